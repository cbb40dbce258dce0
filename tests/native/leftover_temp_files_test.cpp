// The start-up sweep of the save folder on real files: temporary files that atomic writes of an
// earlier, killed run left are removed; files of the user with similar names, and a temporary
// file newer than this process (another running tool's write), stay.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commands/atomic_file.h"
#include "commands/leftover_temp_files.h"
#include "commands/output_files.h"
#include "commands/registration_journal.h"
#include "support/fake_platform.h"
#include "support/scratch_folder.h"

namespace kobaro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::list_tree;
using testing::read_file;
using testing::write_file;

class LeftoverTempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.folder_answer = scratch.path();
    fs::create_directories(folder());
  }
  fs::path folder() const { return scratch.path() / "KobaroLineTool"; }
  // A file last written an hour before this process began.
  void leave_old(const std::string& name, const std::string& text = "[") {
    write_file(folder() / name, text);
    fs::last_write_time(folder() / name, process_start_time() - 1h);
  }
  // A file written after this process began, past the file system's clock granularity.
  void leave_fresh(const std::string& name) {
    const auto since_start = fs::file_time_type::clock::now() - process_start_time();
    if (since_start < 50ms) std::this_thread::sleep_for(50ms - since_start);
    write_file(folder() / name, "[");
  }

  testing::ScratchFolder scratch;
  testing::FakePlatform platform;
};

// The names of a folder's own entries, sorted; a link counts under its own name.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string> kUsersLookalikes = {
    ".kobaro-write-notes.tmp", "kobaro-write-4242-0.tmp",   ".kobaro-write-4242-0.tmp.bak",
    ".kobaro-write-4242.tmp",  ".kobaro-write--1.tmp",      ".kobaro-write-4242-0.TMP",
    ".kobaro-write-42a-0.tmp", ".kobaro-write-4242-0-.tmp", "richmenu-ids-latest.json",
};

TEST_F(LeftoverTempFiles, StartUpRecoveryRemovesOnlyOldTempFilesOfTheAtomicWrite) {
  leave_old(".kobaro-write-4242-0.tmp");
  leave_old(".kobaro-write-1-17.tmp", std::string(4096, 'x'));
  for (const auto& name : kUsersLookalikes) leave_old(name, "mine");
  // A folder or a link of such a name is no file the atomic write made.
  fs::create_directory(folder() / ".kobaro-write-9-9.tmp");
  fs::last_write_time(folder() / ".kobaro-write-9-9.tmp", process_start_time() - 1h);
  leave_old("target.txt", "linked");
  fs::create_symlink("target.txt", folder() / ".kobaro-write-8-8.tmp");
  leave_fresh(".kobaro-write-77-1.tmp");

  const Outcome recovered = recover_registration_journals(platform);
  ASSERT_TRUE(recovered.ok()) << recovered.error();

  std::vector<std::string> expected = kUsersLookalikes;
  expected.insert(expected.end(), {".kobaro-write-77-1.tmp", ".kobaro-write-8-8.tmp",
                                   ".kobaro-write-9-9.tmp", "target.txt"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names_in(folder()), expected);
  EXPECT_TRUE(fs::is_symlink(folder() / ".kobaro-write-8-8.tmp"));
  for (const auto& name : kUsersLookalikes) EXPECT_EQ(read_file(folder() / name), "mine") << name;
  EXPECT_EQ(read_file(folder() / "target.txt"), "linked");
}

// The names the atomic write really gives its temporary files, seen as the folder gets them.
std::vector<std::string> names_created_while(const fs::path& folder,
                                             const std::function<void()>& act) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
  act();
  std::vector<std::string> names;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0) names.emplace_back(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  return names;
}

TEST_F(LeftoverTempFiles, TheSweepKnowsTheNamesTheAtomicWriteUses) {
  const auto created = names_created_while(folder(), [&] {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(write_output_file(platform, "a.json", "[]").ok());
  });
  std::vector<std::string> temps;
  for (const auto& name : created) {
    if (name != "a.json") temps.push_back(name);
  }
  ASSERT_EQ(temps.size(), 3u);
  for (const auto& name : temps) {
    EXPECT_TRUE(is_replacement_temp_name(name)) << name;
    leave_old(name);
  }
  sweep_leftover_temp_files(folder(), process_start_time());
  EXPECT_EQ(list_tree(folder()), std::vector<std::string>{"a.json"});
}

TEST_F(LeftoverTempFiles, AMissingSaveFolderIsNoFailure) {
  fs::remove_all(folder());
  sweep_leftover_temp_files(folder(), process_start_time());
  EXPECT_TRUE(recover_registration_journals(platform).ok());
}

}  // namespace
}  // namespace kobaro
