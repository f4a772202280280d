#pragma once
// CDropSource: the drag source of the view's own objects dragged out: the
// drag goes on while the left button is down, drops when it is released
// and ends on Escape; the default cursors show the effect.
#include "kvshx/shell/ObjectCounter.h"
#include "platform/com/Unknown.h"
#include "platform/shell/ShellInterfaces.h"

namespace kvshx {

class CDropSource final : public plat::RefCounted<plat::IDropSource> {
 public:
  CDropSource() = default;
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
    return QueryOneOf<plat::IDropSource>(iid, out);
  }
  plat::HRESULT QueryContinueDrag(bool escapePressed, std::uint32_t keys) override {
    if (escapePressed) return plat::DRAGDROP_S_CANCEL;
    if ((keys & plat::MK_LBUTTON) == 0) return plat::DRAGDROP_S_DROP;
    return plat::S_OK;
  }
  plat::HRESULT GiveFeedback(std::uint32_t) override { return plat::DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  ~CDropSource() override = default;
  CObjectCounter m_Counter;
};

}  // namespace kvshx
