#pragma once
// A browser of the tests' own for the folder view: a window of the
// platform's table as the browser's window, the toolbar messages and the
// navigations the view asks for, recorded; no tree.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kvshx/shell/PidlMgr.h"
#include "platform/com/Unknown.h"
#include "platform/messages/Messages.h"
#include "platform/shell/ShellInterfaces.h"
#include "platform/ui/Menu.h"

namespace kvshxtest {

// The browser: its window, its toolbar messages and its navigations.
class TestBrowser final : public plat::RefCounted<plat::IShellBrowser> {
 public:
  TestBrowser() {
    static const bool registered = plat::RegisterClass(plat::WindowClass{"ViewTestBrowser", {}, false});
    (void)registered;
    window = plat::CreateWindow("ViewTestBrowser");
  }
  // A browser whose window is another's (a window of the program on the
  // screen, as a host's browser window is): not destroyed with it.
  explicit TestBrowser(plat::WindowHandle shown) : window(shown), ownsWindow_(false) {}
  plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override { return QueryOneOf<plat::IShellBrowser>(iid, out); }
  plat::HRESULT GetWindow(plat::WindowHandle* out) override {
    *out = window;
    return plat::S_OK;
  }
  plat::HRESULT ContextSensitiveHelp(bool) override { return plat::E_NOTIMPL; }
  // A File and an Edit popup, as a browser numbers them (the Edit menu's commands from 0xA040).
  plat::HRESULT InsertMenusSB(plat::ui::Menu* shared, plat::OLEMENUGROUPWIDTHS*) override {
    for (const auto& [text, id] : {std::pair<const char*, unsigned>{"&File", 0xA001}, {"&Edit", 0xA041}}) {
      auto popup = std::make_unique<plat::ui::Menu>();
      (void)popup->CreatePopupMenu();
      (void)popup->AppendMenu(0, id, text);
      (void)shared->AppendPopup(std::move(popup), text);
    }
    return plat::S_OK;
  }
  plat::HRESULT SetMenuSB(plat::ui::Menu* shared, void*, plat::WindowHandle) override {
    menuShown = shared;
    return plat::S_OK;
  }
  plat::HRESULT RemoveMenusSB(plat::ui::Menu*) override { return plat::S_OK; }
  plat::HRESULT SetStatusTextSB(const char16_t*) override { return plat::S_OK; }
  plat::HRESULT EnableModelessSB(bool) override { return plat::S_OK; }
  plat::HRESULT TranslateAcceleratorSB(plat::MessageId, plat::WParam, plat::LParam, std::uint16_t) override {
    return plat::S_FALSE;
  }
  plat::HRESULT BrowseObject(plat::LPCITEMIDLIST pidl, std::uint32_t) override {
    browsed.push_back(kvshx::CPidlMgr::GetFullPath(pidl));
    return plat::S_OK;
  }
  plat::HRESULT GetViewStateStream(std::uint32_t, plat::IUnknown** out) override {
    *out = nullptr;
    return plat::E_NOTIMPL;
  }
  plat::HRESULT GetControlWindow(std::uint32_t, plat::WindowHandle* out) override {
    *out = {};
    return plat::E_NOTIMPL;
  }
  plat::HRESULT SendControlMsg(std::uint32_t id, plat::MessageId message, plat::WParam wParam, plat::LParam lParam,
                               plat::LResult* result) override {
    controlMessages.push_back({id, message, wParam, lParam});
    if (id == plat::FCW_STATUS && message == plat::SB_SETTEXTW && lParam != 0)
      statusTexts[int(wParam)] = reinterpret_cast<const char16_t*>(lParam);
    if (result != nullptr) *result = 0;
    return plat::S_OK;
  }
  plat::HRESULT QueryActiveShellView(plat::IShellView** out) override {
    *out = nullptr;
    return plat::E_FAIL;
  }
  plat::HRESULT OnViewWindowActive(plat::IShellView*) override { return plat::S_OK; }
  plat::HRESULT SetToolbarItems(const plat::TBBUTTON*, std::uint32_t, std::uint32_t) override { return plat::S_OK; }

  struct ControlMessage {
    std::uint32_t control;
    plat::MessageId message;
    plat::WParam wParam;
    plat::LParam lParam;
  };
  plat::WindowHandle window;
  std::vector<ControlMessage> controlMessages;
  // The status bar's parts as the view last set them.
  std::map<int, std::u16string> statusTexts;
  std::vector<std::u16string> browsed;
  plat::ui::Menu* menuShown = nullptr;

 private:
  ~TestBrowser() override {
    if (ownsWindow_) (void)plat::DestroyWindow(window);
  }
  bool ownsWindow_ = true;
};

}  // namespace kvshxtest
