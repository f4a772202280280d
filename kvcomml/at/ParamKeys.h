#pragma once
// The keys of the library's parameters and the names of its procedures:
// exact texts that builders, fields and the task compare. Two constants
// carry "MMOBJECT OBJECT ID" (a record's object identifier and that of a
// change record); they compare equal.
namespace kvcomml {

// Procedure names, asked of a driver for a command tree.
inline constexpr const char* Procedure_Manufacturer = "MANU";
inline constexpr const char* Procedure_Model = "PR MODEL";
inline constexpr const char* Procedure_Imei = "PR IMEI";
inline constexpr const char* Procedure_Imsi = "PR IMSI";
inline constexpr const char* Procedure_Revision = "PR REV NBER";
inline constexpr const char* Procedure_SetEncoding = "PR_SETENCODING";
inline constexpr const char* Procedure_SetSoftFlowControl = "PR_SETSOFTFLOWCONTROL";
inline constexpr const char* Procedure_SetHardFlowControl = "PR_SETHARDFLOWCONTROL";
inline constexpr const char* Procedure_UpdateClock = "PR_UPDATECLOCK";
inline constexpr const char* Procedure_CategoryList = "CAT LIST";
inline constexpr const char* Procedure_ObjectList = "OBJ LIST";
inline constexpr const char* Procedure_BeginSync = "MARVO BEGIN SYNC";
inline constexpr const char* Procedure_EndSync = "MARVO END SYNC";
inline constexpr const char* Procedure_ReadObject = "MARVO READ OBJECT";
inline constexpr const char* Procedure_WriteObject = "MARVO WRITE OBJECT";
inline constexpr const char* Procedure_WriteKdObject = "MARVO WRITE KDOBJECT";
inline constexpr const char* Procedure_DeleteObject = "PR_DELETEOBJECT";
inline constexpr const char* Procedure_At = "PR_AT";
inline constexpr const char* Procedure_ResetModem = "PR_RESETMODEM";
inline constexpr const char* Procedure_Detect = "PR_DETECT";
inline constexpr const char* Procedure_Identify = "PR_IDENTIFY";
inline constexpr const char* Procedure_Lock = "PR_LOCK";
inline constexpr const char* Procedure_Unlock = "PR_UNLOCK";
inline constexpr const char* Procedure_MarvoVersion = "PR_MARVO_VERSION";
inline constexpr const char* Procedure_ListSms = "PR_LISTSMS";

// Value keys: identity and general.
inline constexpr const char* ParamKey_InRawValue = "IN RAW VALUE";
inline constexpr const char* ParamKey_InClock = "IN CLOCK";
inline constexpr const char* ParamKey_Manufacturer = "MANU";
inline constexpr const char* ParamKey_Model = "MODEL";
inline constexpr const char* ParamKey_Imei = "IMEI";
inline constexpr const char* ParamKey_OemVersion = "OEM VERSION";
inline constexpr const char* ParamKey_Imsi = "IMSI";
inline constexpr const char* ParamKey_Revision = "REV NBER";
inline constexpr const char* ParamKey_DataSize = "DATA SIZE";
inline constexpr const char* ParamKey_InCharset = "IN_CHARSET";
inline constexpr const char* ParamKey_OutError = "OUT_ERROR";
inline constexpr const char* ParamKey_OutVersion = "OUT_VERSION";

// Value keys: inputs of the object operations.
inline constexpr const char* ParamKey_InAlea = "IN ALEA";
inline constexpr const char* ParamKey_InCategory = "IN CATEGORY";
inline constexpr const char* ParamKey_InObjectId = "IN Object ID";
inline constexpr const char* ParamKey_InFilePath = "IN File Path";
inline constexpr const char* ParamKey_InSmallFilePath = "IN Small File Path";
inline constexpr const char* ParamKey_InLabel = "IN_LABEL";
inline constexpr const char* ParamKey_InMainPath = "IN_MAINPATH";
inline constexpr const char* ParamKey_InMainLength = "IN_MAINLENGTH";
inline constexpr const char* ParamKey_InOptionalPath = "IN_OPTIONALPATH";
inline constexpr const char* ParamKey_InOptionalLength = "IN_OPTIONALLENGTH";
inline constexpr const char* ParamKey_InExtension = "IN_EXTENSION";
inline constexpr const char* ParamKey_OutId = "OUT_ID";

// Value keys: records of lists and transfers.
inline constexpr const char* ParamKey_MmObject = "MMOBJECT";
inline constexpr const char* ParamKey_MmObjectSize = "MMOBJECT SIZE";
inline constexpr const char* ParamKey_MmObjectId = "MMOBJECT OBJECT ID";
inline constexpr const char* ParamKey_MmObjectShowHidden = "MMOBJECT SHOW HIDDEN";
inline constexpr const char* ParamKey_OutMmObjectName = "OUT_MMOBJECT_NAME";
inline constexpr const char* ParamKey_OutMmObjectContent = "OUT_MMOBJECT_CONTENT";
inline constexpr const char* ParamKey_OutCollSmsInfo = "OUT_COLL_SMSINFO";
inline constexpr const char* ParamKey_OutSmsIndex = "OUT_SMSINDEX";
inline constexpr const char* ParamKey_OutSmsStatus = "OUT_SMSSTATUS";
inline constexpr const char* ParamKey_OutSmsLength = "OUT_SMSLENGTH";
inline constexpr const char* ParamKey_OutSmsPdu = "OUT_SMSPDU";
inline constexpr const char* ParamKey_SyncCollection = "SYNC COLLECTION";
inline constexpr const char* ParamKey_SyncAlea = "SYNC ALEA";
inline constexpr const char* ParamKey_SyncAction = "SYNC ACTION";
inline constexpr const char* ParamKey_SyncObjectId = "MMOBJECT OBJECT ID";
inline constexpr const char* ParamKey_RwDataColl = "RW DATA COLL";
inline constexpr const char* ParamKey_RwProtocol = "RW PROTOCOL";
inline constexpr const char* ParamKey_RwMfc = "RW MFC";
inline constexpr const char* ParamKey_RwNature = "RW NATURE";
inline constexpr const char* ParamKey_RwRawData = "RW RAWDATA";
inline constexpr const char* ParamKey_TeRwDataSize = "TE RW DATASIZE";
inline constexpr const char* ParamKey_TeRwObjSize = "TE RW OBJSIZE";
inline constexpr const char* ParamKey_TeMainData = "TE MAIN DATA";

}  // namespace kvcomml
