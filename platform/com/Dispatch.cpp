/*
 * Resolves names to dispids and runs handlers by scanning the member table in order; the first row
 * that fits wins.
 */
#include "platform/com/Dispatch.h"

namespace plat {
namespace {

char16_t FoldAsciiCase(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

bool SameMemberName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

HRESULT DispatchTable::GetIDsOfNames(const std::u16string_view* names, std::uint32_t count, DISPID* ids) const {
  if ((count != 0 && (!names || !ids))) return E_POINTER;
  HRESULT result = S_OK;
  for (std::uint32_t i = 0; i < count; ++i) {
    ids[i] = DISPID_UNKNOWN;
    for (const DispatchMember& member : members_) {
      if (SameMemberName(member.name, names[i])) {
        ids[i] = member.id;
        break;
      }
    }
    // The loop goes on after a miss, so the names that follow still get their ids.
    if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
  }
  return result;
}

HRESULT DispatchTable::Invoke(DISPID id, std::uint16_t flags, const std::vector<Variant>& args,
                              Variant* result) const {
  if (result) *result = Variant{};
  for (const DispatchMember& member : members_) {
    // A get and a put can share one dispid as separate rows; a row whose flags do not overlap the
    // call's is passed over.
    if (member.id != id || (member.flags & flags) == 0) continue;
    if (args.size() != member.argumentCount) return DISP_E_BADPARAMCOUNT;
    if (!member.call) return E_NOTIMPL;
    // The handler thus gets a non-null result even when the caller wants none.
    Variant ignored;
    return member.call(args, result ? result : &ignored);
  }
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace plat
