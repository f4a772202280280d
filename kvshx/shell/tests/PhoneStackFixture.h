#pragma once
// The explorer's real library stack over a simulated phone behind a fake
// serial port: the cache server registered through the component model,
// the installation values written, the module attached with the real
// kvcomml and cache client, the cache and pictures ready, a view open and
// detection running. On virtual time, as the device library's tests run.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "kvcomml/tests/DeviceTestSupport.h"
#include "kvcomml/tests/KvcommlTestSupport.h"
#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/KvcCacheClient.h"
#include "kvshx/shell/KvsCommLibrary.h"
#include "kvshx/shell/Module.h"
#include "kvshx/shell/tests/ShellStackFakes.h"
#include "platform/com/InprocServer.h"
#include "platform/library/Library.h"
#include "platform/ui/MessagePump.h"
#include "testing/VirtualTime.h"
#include "testing/phonesim/PhoneSim.h"
#include "testing/uidriver/UiDriver.h"

namespace kvshxtest {

class PhoneStackFixture : public kvcommltest::TransportFixture {
 protected:
  // Call from SetUp, then return when HasFatalFailure().
  void StartStack(nuvtest::PhoneState state) {
    TransportFixture::SetUp();
    ProbeEveryKind();
    plat::ui::EnsureQtApplication();
    m_Clock.emplace();
    plat::Library server;
    ASSERT_TRUE(server.Load(KVCACHS_LIBRARY_PATH));
    const auto registerServer = server.EntryAs<plat::DllRegisterServerProc>("DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), plat::S_OK);
    ASSERT_TRUE(WriteShellInstallation(dataRoot() / "install" / ""));
    m_Phone = std::make_unique<nuvtest::PhoneSim>(std::move(state), kvcommltest::DevicePhoneLine());
    m_Port = std::make_unique<kvcommltest::FakePhonePort>(3);
    m_Port->Attach(*m_Phone);
    kvshx::ModuleHost host;
    host.comm = &m_Library;
    host.cache = &m_Cache;
    ASSERT_TRUE(kvshx::ModuleAttach(host));
    m_Context = kvshx::CAppDatas::PeekInstance();
    ASSERT_TRUE(m_Context->InitCache());
    ASSERT_TRUE(m_Context->InitGDIPlus());
    m_Context->ViewOpened();
    ASSERT_TRUE(m_Context->StartDetection());
  }
  void TearDown() override {
    kvshx::ModuleDetach();
    m_Port.reset();
    m_Phone.reset();
    m_Clock.reset();
    TransportFixture::TearDown();
  }

  std::optional<nuvtest::VirtualTimeScope> m_Clock;
  std::unique_ptr<nuvtest::PhoneSim> m_Phone;
  std::unique_ptr<kvcommltest::FakePhonePort> m_Port;
  kvshx::CKvsCommLibrary m_Library;
  kvshx::CKvcCacheClient m_Cache;
  kvshx::CAppDatas* m_Context = nullptr;
  nuvtest::UiDriver m_Ui;
};

}  // namespace kvshxtest
