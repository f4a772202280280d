/*
 * Implements what the models have in common: recognising a phone, looking up types, making anchors
 * and choosing command trees. Type queries go to the shared tables, and procedures go to the tree
 * builders together with the model's WriteEndsWithOk answer. The object write takes a virtual step
 * of its own, so a subclass can replace it alone. The last anchor is the one state shared between
 * drivers.
 */
#include "kvcomml/drivers/ModelDriver.h"

#include <cstdio>
#include <mutex>

#include "commserver/frameworklib/StrlCpy.h"
#include "kvcomml/at/ParamKeys.h"
#include "kvcomml/drivers/CommandBuilders.h"
#include "kvcomml/drivers/ObjectTypes.h"
#include "platform/clock/Clock.h"

namespace kvcomml {

namespace {

// The last anchor made in the process, shared by every driver.
std::mutex g_AleaLock;
// Twelve digits of time, seven zeros and the last digit make 20 characters, plus the terminator. A
// shorter array would cut the stored anchor, and the comparison in NewAlea would then never find a
// repeat.
char g_LastAlea[21] = {};

}  // namespace

CModelDriver::CModelDriver() : CModelDriver("M01 GPRS") {}

// The two names are inherited members, so they are assigned in the body; an initialiser list
// cannot name them.
CModelDriver::CModelDriver(const char* designation) {
  m_Maker = "MARVO";
  m_Designation = designation;
}

const char* CModelDriver::GetCategoryName(std::uint32_t category) { return CategoryNameOf(category); }

bool CModelDriver::GetTypeTag(std::uint32_t category, const char* extension, char* buffer, std::uint32_t size) {
  return GetTypeTagFor(category, extension, buffer, size);
}

const char* CModelDriver::GetTypeExtension(const char* tag) { return ObjectTypeAt(FindTypeByTag(tag)).extension; }

bool CModelDriver::NewAlea(char* out, std::uint32_t size) {
  const plat::SystemTime now = plat::LocalNow();
  std::lock_guard<std::mutex> lock(g_AleaLock);
  char anchor[32] = {};
  for (int digit = 0; digit <= 9; ++digit) {
    std::snprintf(anchor, sizeof anchor, "%02u%02u%02u%02u%02u%02u0000000%d", static_cast<unsigned>(now.year % 100),
                  static_cast<unsigned>(now.month), static_cast<unsigned>(now.day), static_cast<unsigned>(now.hour),
                  static_cast<unsigned>(now.minute), static_cast<unsigned>(now.second), digit);
    if (std::string(anchor) != g_LastAlea) break;
  }
  System::strlcpy(g_LastAlea, anchor, sizeof g_LastAlea);
  if (out != nullptr && size > 0) System::strlcpy(out, anchor, size);
  return true;
}

bool CModelDriver::BuildProcedure(CNodeProcessorTable* task, const std::string& procedure, CCmdSequence** root,
                                  std::uint32_t /*unused*/) {
  // Cleared first, so a caller does not find an old tree there if building fails.
  if (root != nullptr) *root = nullptr;
  if (procedure == Procedure_WriteObject) return BuildWriteObject(task, root);
  return BuildProcedureTree(task, procedure, root, WriteEndsWithOk());
}

bool CModelDriver::BuildWriteObject(CNodeProcessorTable* task, CCmdSequence** root) {
  if (root == nullptr) return false;
  *root = BuildWriteObjectTree(task, WriteEndsWithOk());
  return true;
}

bool CModelDriver::Serves(const std::string& maker, const std::string& designation) const {
  if (maker != m_Maker) return false;
  if (designation == m_Designation) return true;
  if (!m_bFirstWordMatches || designation.empty()) return false;
  // A phone that reports only the designation's first word.
  return designation == m_Designation.substr(0, m_Designation.find(' '));
}

}  // namespace kvcomml
