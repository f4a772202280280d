#pragma once
// What the view's tests stand the view in: the extension's context over
// the real cache and the scripted detection, the window classes registered
// for real, a browser of their own (a window of the platform's table that
// records what the view asks of it), and the folders a host binds.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <string>
#include <vector>

#include "kvshx/shell/ControlClasses.h"
#include "kvshx/shell/PidlMgr.h"
#include "kvshx/shell/ShellFolder.h"
#include "kvshx/shell/tests/DetectionFixture.h"
#include "kvshx/shell/InterfaceArt.h"
#include "kvshx/shell/view/ShellView.h"
#include "kvshx/shell/view/tests/TestBrowser.h"
#include "kvshx/shell/window/NSSurface.h"
#include "platform/com/Unknown.h"
#include "platform/messages/Messages.h"

namespace kvshxtest {

inline const ScriptedPhone kViewPhone{21, "MARVO", "M09 GPRS", "351234567890123", 3};

class ViewFixture : public DetectionFixture {
 protected:
  void SetUp() override {
    DetectionFixture::SetUp();
    // Only the views of the test are open.
    context_->UnregisterViewWindow(1);
    context_->ViewClosed();
    // The context here has no media engines, so a player's pane would say
    // once that it cannot cut ranges; the user asked not to be told again
    // (kept in the settings the context reads at its start).
    context_->m_bNoDirectXWarning = 1;
    (void)context_->Write_Registry();
    // The framework's own classes, registered for real.
    (void)kvshx::SetControlClassRegistrar({});
    kvshx::RegisterControls();
    WritePictures();
    phones_.pictureFile = "m09.png";
    phones_.screenArea = {kScreenLeft, kScreenTop, kScreenLeft + kScreenWidth, kScreenTop + kScreenHeight};
    previousMaker_ = kvshx::SetShellViewMaker(&kvshx::CShellView::Make);
    root_ = plat::ComPtr<kvshx::CShellFolder>::Adopt(new kvshx::CShellFolder(nullptr, nullptr));
    browser_ = plat::ComPtr<TestBrowser>::Adopt(new TestBrowser);
  }
  void TearDown() override {
    views_.clear();
    browser_.Reset();
    root_.Reset();
    (void)kvshx::SetShellViewMaker(previousMaker_);
    (void)kvshx::CShellView::SetMobileListUpdater({});
    DetectionFixture::TearDown();
  }

  // The screen of the phone's picture (m09.png, 120 × 170).
  static constexpr int kScreenLeft = 15, kScreenTop = 25, kScreenWidth = 90, kScreenHeight = 72;

  // The installation's interface pictures (our own drawing) and the phone
  // picture, drawn here.
  void WritePictures() {
    const std::filesystem::path folder = PictureFolder();
    ASSERT_TRUE(kvshx::WriteInterfacePictures(folder));
    const auto draw = [&](const char* name, int w, int h, QColor colour) {
      QImage image(w, h, QImage::Format_ARGB32);
      image.fill(colour);
      QPainter painter(&image);
      painter.setPen(Qt::white);
      painter.drawRect(2, 2, w - 5, h - 5);
      painter.end();
      ASSERT_TRUE(image.save(QString::fromStdString((folder / name).string())));
    };
    draw("m09.png", 120, 170, QColor(170, 176, 186));
    context_->LoadBitmapsInterface();  // the context's own, drawn at its start, give way to these
  }

  // A phone of the cache, connected (detected by the scripted library). Its
  // categories were synchronised once unless `neverSynchronised` (a view of
  // a connected phone never synchronised asks whether to synchronise now).
  void AddConnectedPhone(const std::string& screenName, const ScriptedPhone& phone = kViewPhone,
                         bool neverSynchronised = false) {
    phones_.AddPhone(phone);
    PutInCache(phone, screenName);
    kvcache::ICacheDevice* device = nullptr;
    if (neverSynchronised || !CacheRoot()->GetDeviceByScreenName(screenName, device) || device == nullptr) return;
    for (std::uint32_t category : {1u, 2u, 8u}) (void)device->PutLastSyncDate(category, 1165000000);
  }

  plat::LPITEMIDLIST PhoneList(std::u16string_view name) { return pidl_.CreatePhoneItem(name); }
  plat::LPITEMIDLIST FolderList(std::u16string_view phone, std::u16string_view folder) {
    plat::LPITEMIDLIST a = pidl_.CreatePhoneItem(phone);
    plat::LPITEMIDLIST b = pidl_.CreateFolderItem(folder, {});
    plat::LPITEMIDLIST both = pidl_.Concat(a, b);
    pidl_.Delete(a);
    pidl_.Delete(b);
    return both;
  }

  // The view of a folder (null list: the root) as the host makes it.
  plat::ComPtr<plat::IShellView> ViewOf(plat::LPITEMIDLIST list) {
    plat::ComPtr<plat::IShellFolder> folder;
    if (list == nullptr) {
      folder = plat::ComPtr<plat::IShellFolder>(root_.Get());
    } else {
      EXPECT_EQ(root_->BindToObject(list, nullptr, plat::IShellFolder::kIid, folder.PutVoid()), plat::S_OK);
      pidl_.Delete(list);
    }
    plat::ComPtr<plat::IShellView> view;
    EXPECT_EQ(folder->CreateViewObject({}, plat::IShellView::kIid, view.PutVoid()), plat::S_OK);
    return view;
  }
  // Its window made in the browser at 0, 0 of that size.
  kvshx::CShellView* Open(plat::LPITEMIDLIST list, int width, int height, std::uint32_t mode = plat::FVM_ICON) {
    plat::ComPtr<plat::IShellView> view = ViewOf(list);
    if (!view) return nullptr;
    plat::FOLDERSETTINGS settings;
    settings.ViewMode = mode;
    const plat::ShellRect rect{0, 0, width, height};
    plat::WindowHandle hwnd;
    EXPECT_EQ(view->CreateViewWindow(nullptr, &settings, browser_.Get(), &rect, &hwnd), plat::S_OK);
    EXPECT_TRUE(bool(hwnd));
    views_.push_back(view);
    plat::ui::PumpWaitingMessages();
    return static_cast<kvshx::CShellView*>(view.Get());
  }
  void Close(kvshx::CShellView* view) {
    EXPECT_EQ(view->DestroyViewWindow(), plat::S_OK);
    std::erase_if(views_, [&](const plat::ComPtr<plat::IShellView>& v) { return v.Get() == view; });
  }

  static plat::WindowRect Placement(plat::WindowHandle hwnd) {
    plat::WindowRect rect;
    EXPECT_TRUE(plat::GetWindowPlacementRect(hwnd, rect));
    return rect;
  }
  static void Screenshot(plat::WindowHandle root, const std::string& name) {
#ifdef NUV_SCREENSHOT_DIR
    std::filesystem::create_directories(NUV_SCREENSHOT_DIR);
    const QImage image = kvshx::NSRenderWindow(root);
    EXPECT_TRUE(image.save(QString::fromStdString((std::filesystem::path(NUV_SCREENSHOT_DIR) / (name + ".png")).string())));
#else
    (void)root;
    (void)name;
#endif
  }

  kvshx::CPidlMgr pidl_;
  plat::ComPtr<kvshx::CShellFolder> root_;
  plat::ComPtr<TestBrowser> browser_;
  std::vector<plat::ComPtr<plat::IShellView>> views_;
  kvshx::ShellViewMaker previousMaker_;
};

}  // namespace kvshxtest
