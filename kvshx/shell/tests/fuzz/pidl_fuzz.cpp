// libFuzzer entry for the item identifier readers: the shell hands back
// lists it stored, and anything may be in them. The input is cut into
// items — a 16-bit size, then that many bytes (the input's, zero after it
// runs out) — ended by the list's zero, as the shell's blocks are: each
// item is as long as it says, its contents anything. Every reader must
// stay inside the items and treat a damaged one as no item of ours.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kvshx/shell/PidlMgr.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> list;
  std::size_t at = 0;
  int items = 0;
  while (at + 2 <= size && items < 8) {
    std::size_t cb = data[at] | (data[at + 1] << 8);
    if (cb < 2) break;
    const std::size_t take = std::min(cb, size - at);
    list.insert(list.end(), data + at, data + at + take);
    list.resize(list.size() + (cb - take), 0);
    at += take;
    ++items;
  }
  list.insert(list.end(), {0, 0, 0});
  const auto* first = reinterpret_cast<plat::LPCITEMIDLIST>(list.data());

  using kvshx::CPidlMgr;
  Require(CPidlMgr::GetSize(first) == list.size());
  (void)CPidlMgr::GetFullPath(first);
  (void)CPidlMgr::GetFullPath(first, 14);
  plat::LPCITEMIDLIST last = CPidlMgr::GetLastItem(first);
  Require((last == nullptr) == (items == 0));
  for (plat::LPCITEMIDLIST item = first; item->mkid.cb != 0; item = CPidlMgr::GetNextItem(item)) {
    const std::uint32_t kind = CPidlMgr::GetKind(item);
    const bool valid = CPidlMgr::IsValidItem(item);
    Require(valid == (kind != kvshx::PT_NONE));
    Require(kind == kvshx::PT_ROOT || kind == kvshx::PT_FOLDER || kind == kvshx::PT_FILE || kind == kvshx::PT_NONE);
    char16_t buffer[8];
    const std::u16string name = CPidlMgr::GetName(item, buffer, sizeof buffer);
    const std::u16string id = CPidlMgr::GetObjectId(item);
    const std::u16string type = CPidlMgr::GetTypeText(item);
    Require(name.size() <= kvshx::kPidlTextUnits && id.size() <= kvshx::kPidlTextUnits && type.size() <= kvshx::kPidlTextUnits);
    if (!valid) Require(name.empty() && id.empty() && type.empty() && CPidlMgr::GetItemSize(item) == 0);
    (void)CPidlMgr::GetAttributes(item);
    Require(CPidlMgr::GetDataPointer(item) == reinterpret_cast<const std::uint8_t*>(item) + 2);
  }
  return 0;
}
