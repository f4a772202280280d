#pragma once
// What the AT response analyzer (ATInputAnalyzer.h) needs of the channel it
// serves: the channel's input and output buffers and port interface, the
// purge of its port with the abort of the pending input wait, the task's
// processors (the error line's value goes to the call context through
// them) and transfer progress, and whether the channel is open for
// identification. The device channel implements it; tests use small
// channels of their own.
//
// IIdentificationTarget is the identification record of a detected channel
// as the detection fills it: model, manufacturer, serial number and the
// identified flag.
//
// Every member may return null (a channel that is closing): the analyzer
// then stops instead of failing.
namespace TransportLayer {
class CCommSerial;
class CInputBuffer;
class COutputBuffer;
}  // namespace TransportLayer

namespace kvcomml {
class CNodeProcessorTable;
class ITransferProgress;
}  // namespace kvcomml

namespace DeviceManagment {

class IAnalyzerChannel {
 public:
  virtual ~IAnalyzerChannel() = default;
  virtual TransportLayer::CInputBuffer* get_InputBuffer() = 0;
  virtual TransportLayer::COutputBuffer* get_OutputBuffer() = 0;
  virtual TransportLayer::CCommSerial* get_PortInterface() = 0;
  // Empties the port's queues and ends the input buffer's pending wait.
  virtual void PurgePortAndAbortWait() = 0;
  virtual kvcomml::CNodeProcessorTable* get_Processors() = 0;
  virtual kvcomml::ITransferProgress* get_TransferProgress() = 0;
  // The channel was opened to identify its phone (state bits 0x300).
  virtual bool IsOpenForIdentification() = 0;
};

class IIdentificationTarget {
 public:
  virtual ~IIdentificationTarget() = default;
  virtual void put_Model(const char* text) = 0;
  virtual void put_Manufacturer(const char* text) = 0;
  virtual void put_SerialNumber(const char* text) = 0;
  virtual void put_Identified(bool identified) = 0;
};

}  // namespace DeviceManagment
