// The shell driven in-process, with a fake host behind the platform seam.

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "host/host_api.h"
#include "shell/exports.h"
#include "shell/plugin_module.h"
#include "tests/fake_platform.h"

namespace corvane {
namespace {

// Counts calls to FakeGetStatus, which is how the tests see whether an opened mail reached the
// host; SetUp resets it.
int statusCalls = 0;

const char* CORVANE_STDCALL FakeGetVersion() { return "2.00.06"; }
int CORVANE_STDCALL FakeGetStatus(const char*) {
  ++statusCalls;
  return 1;
}

class VersionedPlatform : public test::FakePlatform {
 public:
  bool hasVersion = true;
  bool outOfMemory = false;
  void* versionAskedFor = nullptr;
  bool ReadLibraryVersion(void* instance, uint16_t parts[4]) override {
    versionAskedFor = instance;
    // As the version block's allocation fails.
    if (outOfMemory) throw std::bad_alloc();
    if (!hasVersion) return false;
    const uint16_t version[4] = {1, 0, 5, 7};
    std::memcpy(parts, version, sizeof version);
    return true;
  }
};

constexpr unsigned long kProcessDetach = 0;
constexpr unsigned long kProcessAttach = 1;
constexpr unsigned long kThreadAttach = 2;
constexpr unsigned long kThreadDetach = 3;

class ShellTest : public ::testing::Test {
 protected:
  // Each test starts from an unbound hostApi, so only its own DllMain call binds the host.
  void SetUp() override {
    host.ExportHostFunctions(&FakeGetVersion);
    host.exports["BKA_GetStatus"] =
        reinterpret_cast<ExportedFunction>(&FakeGetStatus);
    hostApi = HostApi();
    statusCalls = 0;
  }
  // Ending the plug-in here keeps a controller started by one test from carrying into the next.
  void TearDown() override {
    BKC_OnExit();
    hostApi = HostApi();
  }

  VersionedPlatform host;
  // Declared after `host`, so it is built after the fake and undone before it, as ScopedPlatform
  // requires.
  test::ScopedPlatform usingHost{&host};
  // Its address serves as the instance handle given to DllMain.
  int instance = 0;
};

TEST_F(ShellTest, EntryPointBindsOnlyOnProcessAttach) {
  for (unsigned long reason : {kProcessDetach, kThreadAttach, kThreadDetach}) {
    int other = 0;
    // Detach and thread reasons still record the instance and return nonzero, but look up no
    // exports.
    EXPECT_NE(0, DllMain(&other, reason, nullptr)) << reason;
    EXPECT_EQ(&other, pluginModule.instance) << reason;
    EXPECT_TRUE(host.exportLookups.empty()) << reason;
  }
  EXPECT_NE(0, DllMain(&instance, kProcessAttach, nullptr));
  EXPECT_EQ(&instance, pluginModule.instance);
  EXPECT_NE(nullptr, hostApi.hostModule);
}

TEST_F(ShellTest, EntryPointRefusesAHostWithoutConnect) {
  // Without BKA_Connect, Bind fails, so DllMain answers 0 and no host module stays bound.
  host.exports.erase("BKA_Connect");
  EXPECT_EQ(0, DllMain(&instance, kProcessAttach, nullptr));
  EXPECT_EQ(nullptr, hostApi.hostModule);
}

// A mail reaches the status function only between OnStart and OnExit; a null id is dropped, a
// second exit is harmless, and starting again works.
TEST_F(ShellTest, OpenedMailsReachTheControllerOnlyWhileStarted) {
  ASSERT_NE(0, DllMain(&instance, kProcessAttach, nullptr));
  EXPECT_EQ(0, BKC_OnOpenMail("box\\?1"));
  EXPECT_EQ(0, statusCalls) << "before start";

  EXPECT_EQ(0, BKC_OnStart());
  EXPECT_EQ(0, BKC_OnOpenMail("box\\?1"));
  EXPECT_EQ(1, statusCalls) << "started";
  EXPECT_EQ(0, BKC_OnOpenMail(nullptr));
  EXPECT_EQ(1, statusCalls) << "a missing mail id";

  EXPECT_EQ(0, BKC_OnExit());
  EXPECT_EQ(nullptr, pluginModule.controller);
  EXPECT_EQ(0, BKC_OnExit()) << "a second exit";
  EXPECT_EQ(0, BKC_OnOpenMail("box\\?1"));
  EXPECT_EQ(1, statusCalls) << "after exit";

  EXPECT_EQ(0, BKC_OnStart());
  EXPECT_EQ(0, BKC_OnOpenMail("box\\?1"));
  EXPECT_EQ(2, statusCalls) << "started again";
}

TEST_F(ShellTest, IgnoredCallbacksAnswerZeroAndTouchNothing) {
  ASSERT_NE(0, DllMain(&instance, kProcessAttach, nullptr));
  ASSERT_EQ(0, BKC_OnStart());
  // Kept to prove that none of the ignored callbacks replaces or clears the controller.
  CrosspostReader* controller = pluginModule.controller;
  EXPECT_EQ(0, BKC_OnMenuInit(1, 2, 3));
  EXPECT_EQ(0, BKC_OnOpenFolder(1));
  EXPECT_EQ(0, BKC_OnEveryMinute());
  EXPECT_EQ(0, BKC_OnOpenCompose(1, 2));
  EXPECT_EQ(0, BKC_OnOutgoing(1, 2));
  EXPECT_EQ(0, BKC_OnKeyDispatch(1, 2, 3));
  EXPECT_EQ(0, BKC_OnRetrieve(1, 2));
  EXPECT_EQ(0, BKC_OnSend(1));
  EXPECT_EQ(0, BKC_OnFinishRetrieve(1));
  EXPECT_EQ(0, BKC_OnPlugInSetup(1));
  EXPECT_EQ(0, BKC_OnDragDrop(1, 2, 3, 4));
  EXPECT_EQ(controller, pluginModule.controller);
  EXPECT_EQ(0, statusCalls);
}

TEST_F(ShellTest, PluginInfoWorksWithoutHostOrController) {
  // A thread attach records the instance without binding, so the info callback runs with no host
  // and no controller.
  DllMain(&instance, kThreadAttach, nullptr);
  unsigned char record[400];
  // The 0xA5 fill shows which bytes the callback leaves alone.
  std::memset(record, 0xA5, sizeof record);
  EXPECT_EQ(0, BKC_OnPlugInInfo(reinterpret_cast<PluginInfo*>(record)));
  EXPECT_STREQ("1.0.5.7", reinterpret_cast<char*>(record + 160));
  EXPECT_EQ(&instance, host.versionAskedFor);
  EXPECT_EQ(0xA5, record[328]);

  // Without a version, the name is still written and the version bytes stay as filled.
  host.hasVersion = false;
  std::memset(record, 0xA5, sizeof record);
  EXPECT_EQ(0, BKC_OnPlugInInfo(reinterpret_cast<PluginInfo*>(record)));
  EXPECT_STREQ("Corvane plug-in", reinterpret_cast<char*>(record));
  for (int i = 160; i < 240; ++i) ASSERT_EQ(0xA5, record[i]) << i;
  EXPECT_EQ(0, BKC_OnPlugInInfo(nullptr));
}

TEST_F(ShellTest, PluginInfoLetsNoExceptionIntoTheHost) {
  // Even when ReadLibraryVersion throws, the callback must answer 0 and fill in the name fields.
  host.outOfMemory = true;
  unsigned char record[400];
  std::memset(record, 0xA5, sizeof record);
  EXPECT_EQ(0, BKC_OnPlugInInfo(reinterpret_cast<PluginInfo*>(record)));
  EXPECT_STREQ("Corvane plug-in", reinterpret_cast<char*>(record));
  EXPECT_STREQ("Quendra", reinterpret_cast<char*>(record + 80));
  for (int i = 160; i < 240; ++i) ASSERT_EQ(0xA5, record[i]) << i;
}

}  // namespace
}  // namespace corvane
