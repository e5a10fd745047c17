// The real plug-in library loaded, started, used, ended and unloaded a
// hundred times in this process, which is the host: the host loads and
// unloads its plug-ins while it runs, so whatever one load of the library
// keeps after it is unloaded, a long session loses again and again. Counted
// through the system: the process's open handles and its committed private
// memory, after a few cycles have warmed up the heaps and caches that every
// cycle reuses.

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/host/data_folder.h"
#include "tests/host/process_usage.h"
#include "tests/host_file_writer.h"
#include "tools/standin_host/host_settings.h"
#include "tools/standin_host/host_state.h"
#include "tools/standin_host/library_loading.h"
#include "tools/standin_host/plugin_library.h"

namespace corvane {
namespace standin {
namespace {

constexpr int kWarmUpCycles = 5;
constexpr int kMeasuredCycles = 100;
// Room for the heaps' own bookkeeping, far below one lost copy of the C++
// runtime's exception pool (73 KiB on x86-64).
constexpr uint64_t kAllowedMemoryGrowth = 64 * 1024;

constexpr char kMailbox[] = "Mailbox1\\";
constexpr char kLangC[] = "Mailbox1\\fj\\comp\\lang\\c\\";
constexpr char kLangCpp[] = "Mailbox1\\fj\\comp\\lang\\cpp\\";
constexpr char kChatter[] = "Mailbox1\\Chatter\\";
constexpr char kMessageId[] = "<cycle@example.net>";
constexpr char kArticle[] = "Mailbox1\\fj\\comp\\lang\\c\\?1";
// The copies the plug-in marks read each time the article opens: one found
// by the group's name, one in the folder an IFilter.def rule names.
constexpr char kCopyInCpp[] = "Mailbox1\\fj\\comp\\lang\\cpp\\?11";
constexpr char kCopyInChatter[] = "Mailbox1\\Chatter\\?21";

// A mailbox with a cross-posted article, unread, and AlwaysRead on, so that
// each opening reads every kind of file the plug-in reads and marks the
// copies. Keeps the user's AlwaysRead aside and puts it back afterwards: on
// Windows it lives in the real registry.
class LoadCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Reset();
    host.SetDataFolder(data.HostPath());
    host.SetCurrentMailbox(kMailbox);
    savedAlwaysRead = LoadAlwaysRead();
    ASSERT_TRUE(StoreAlwaysRead(1));

    data.AddRule(kMailbox, "fj.comp.misc", kChatter);
    for (const char* folder : {kLangC, kLangCpp, kChatter}) {
      data.AddNewsFolder(folder);
    }
    data.AddIndexRecord(kLangC, "1", kMessageId);
    data.AddIndexRecord(kLangCpp, "11", kMessageId);
    data.AddIndexRecord(kChatter, "21", kMessageId);
    ASSERT_FALSE(HasFatalFailure());
    host.DefineMail(kArticle, 0,
                    std::string("From: poster@example.com\r\n"
                                "Message-ID: ") +
                        kMessageId +
                        "\r\nXref: news.example.net fj.comp.lang.c:501 "
                        "fj.comp.lang.cpp:502 fj.comp.misc:503\r\n\r\n");
  }

  void TearDown() override { StoreAlwaysRead(savedAlwaysRead); }

  // One whole life of the library, as the host gives it; `cycle` names it
  // in failures. Checks that the opening marked the copies, so that a cycle
  // that quietly did nothing cannot pass for one that leaks nothing.
  void RunCycle(int cycle) {
    std::unique_ptr<PluginLibrary> plugin;
    std::string error;
    ASSERT_EQ(PluginLibrary::Load(LibraryBesideProgram("Corvane"), &plugin,
                                  &error),
              LoadResult::kLoaded)
        << "cycle " << cycle << ": " << error;
    ASSERT_EQ(plugin->OnStart(), 0);
    host.ClearJournal();
    host.SetCurrentMail(kArticle);
    EXPECT_EQ(plugin->OnOpenMail(kArticle), 0);
    EXPECT_EQ(plugin->OnExit(), 0);
    plugin.reset();

    std::vector<std::string> marked;
    for (const HostEvent& event : host.Journal()) {
      if (event.function == "BKA_SetStatus") marked.push_back(event.text);
    }
    ASSERT_EQ(marked, (std::vector<std::string>{kCopyInCpp, kCopyInChatter}))
        << "cycle " << cycle;
  }

  test::DataFolder data;
  HostState& host = TheHost();
  std::optional<uint32_t> savedAlwaysRead;
};

TEST_F(LoadCycleTest, ProbesSeeWhatTheProcessTakes) {
  // Check that both probes work here at all and move with what the process
  // takes, so that the cycle test below cannot pass by measuring nothing.
  std::optional<size_t> handles = test::CountOpenHandles();
  ASSERT_TRUE(handles.has_value());
  {
    test::HostFileWriter file((data.PathOf(kLangC) / "held.txt").string());
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(test::CountOpenHandles(), *handles + 1);
  }
  EXPECT_EQ(test::CountOpenHandles(), handles);

  uint64_t memory = test::CommittedPrivateBytes();
  std::vector<char> block(4 * 1024 * 1024, 'x');
  EXPECT_GE(test::CommittedPrivateBytes(), memory + block.size());
}

TEST_F(LoadCycleTest, EachLoadGivesBackItsHandlesAndMemory) {
  for (int cycle = 0; cycle < kWarmUpCycles; ++cycle) {
    ASSERT_NO_FATAL_FAILURE(RunCycle(cycle));
  }
  std::optional<size_t> handlesBefore = test::CountOpenHandles();
  uint64_t memoryBefore = test::CommittedPrivateBytes();
  ASSERT_TRUE(handlesBefore.has_value());

  for (int cycle = kWarmUpCycles; cycle < kWarmUpCycles + kMeasuredCycles;
       ++cycle) {
    ASSERT_NO_FATAL_FAILURE(RunCycle(cycle));
  }

  std::optional<size_t> handlesAfter = test::CountOpenHandles();
  uint64_t memoryAfter = test::CommittedPrivateBytes();
  ASSERT_TRUE(handlesAfter.has_value());
  std::cout << kMeasuredCycles << " cycles: open handles " << *handlesBefore
            << " -> " << *handlesAfter << ", committed private memory "
            << memoryBefore << " -> " << memoryAfter << " bytes\n";
  EXPECT_LE(*handlesAfter, *handlesBefore)
      << "handles left open by " << kMeasuredCycles << " cycles";
  int64_t growth = static_cast<int64_t>(memoryAfter) -
                   static_cast<int64_t>(memoryBefore);
  EXPECT_LT(growth, static_cast<int64_t>(kAllowedMemoryGrowth))
      << "committed private memory grew by " << growth << " bytes over "
      << kMeasuredCycles << " cycles";
}

// The 32-bit library hands its unwind tables to the unwinder only when an
// exception first needs them, since registering them at load loses a handle.
// Checks on a library built the same way that exceptions still unwind
// through it: the first one, a later one, and the first after a reload.
TEST(UnwindTablesTest, ExceptionsUnwindInALibraryBuiltAsThePluginIs) {
  using ThrowThroughFrames = int (*)(int depth);
  for (int load = 0; load < 2; ++load) {
    void* library = nullptr;
    std::string error;
    ASSERT_EQ(OpenLibrary(LibraryBesideProgram("corvane_unwind_probe"),
                          &library, &error),
              LoadResult::kLoaded)
        << error;
    auto probe = reinterpret_cast<ThrowThroughFrames>(
        FindLibraryExport(library, "ThrowThroughFrames"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(3), 4) << "load " << load << ", first exception";
    EXPECT_EQ(probe(5), 6) << "load " << load << ", second exception";
    CloseLibrary(library);
  }
}

}  // namespace
}  // namespace standin
}  // namespace corvane
