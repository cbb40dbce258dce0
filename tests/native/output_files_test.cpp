// The three file commands in a temporary home folder: the automatic save folder and its lookup,
// replacing files whole, refused names, the operating system's texts, and the save dialog's
// answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bridge/call_message.h"
#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "commands/documents_folder.h"
#include "commands/output_files.h"
#include "support/fake_platform.h"
#include "support/scratch_folder.h"

namespace kobaro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::list_tree;
using testing::read_file;
using testing::write_file;

// Tests compare the encoded JSON answer, so they pin down its whole shape, {"ok": value} or
// {"error": text}, and not just the value inside the outcome. The helpers ok() and error() build
// the expected side.
json answer_of(const Outcome& outcome) { return json::parse(encode_answer(outcome)); }
json ok(const json& value) { return {{"ok", value}}; }
json error(const std::string& text) { return {{"error", text}}; }

// The file-creation mask belongs to the whole process, so it has to be put back even when an
// ASSERT leaves a test early. Instances nest: a test's own 027 gives way to the fixture's 022, and
// that to the mask found at the start.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// The working folder is process-wide too. The old one is read in the initializer, before the body
// changes it, and a local instance is destroyed before the fixture's members, so the process has
// left the scratch folder by the time those go.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedWorkingFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

// Masking with 07777 drops the file-type bits, so a regular file's 0100640 compares as 0640. A
// path that cannot be examined gives 0, which matches none of the modes expected here.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Runs `command` in a child process that cannot ignore permission bits, and answers what it
// answered. The tests run as root, and root writes into any folder whatever its bits say; the
// child drops to the unprivileged "nobody" user (or, run by an ordinary user, stays that user),
// so a folder or file without write permission refuses it as it refuses the tool's user.
json answer_without_privilege(const std::function<Outcome()>& command) {
  // The child works on a copy of the memory, so its outcome has to come back as bytes through this
  // pipe. For the same reason, nothing the command changes in platform_ is seen by the parent.
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups. Keeping a root group could let the command write where "nobody" may not.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(3);
    }
    // Each path through the child ends in _exit, not in a return or exit(). Otherwise the copied
    // fixture would run its destructors, and the child would carry on with the remaining tests.
    const std::string report = encode_answer(command());
    // A short write counts as a failure and gives exit status 4, so the parent never parses half a
    // report as the answer.
    const bool sent =
        ::write(pipe_ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(sent ? 0 : 4);
  }
  ::close(pipe_ends[1]);
  // The parent has just closed its own writing end. Were it still open, read() would not report
  // the end of the stream after the child exits, and the loop would wait until the deadline.
  std::string report;
  // One fixed point in time bounds the whole exchange. Each round waits just for what is left, so
  // a child that sends its report in pieces cannot stretch the limit beyond 20 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    pollfd ready{pipe_ends[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A timeout (0) and a poll error (-1) end the same way. Killing the child first keeps the
    // waitpid below from blocking, and a killed child has not exited normally, so the status check
    // reports it.
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(child, SIGKILL);
      break;
    }
    char buffer[4096];
    const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
    // 0 means that the child has closed its end, which is how a complete report finishes.
    if (got <= 0) break;
    report.append(buffer, static_cast<size_t>(got));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Exit code 3 means that the privileges could not be dropped, and 4 that the report was not sent
  // whole. The null answered here equals no expected error object, so the caller's comparison
  // fails as well.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the unprivileged child failed, status " << status;
    return nullptr;
  }
  return json::parse(report);
}

class OutputFiles : public ::testing::Test {
 protected:
  // The members are set up before this body runs, so HOME already names the home folder when it is
  // created here. No test may rely on Documents existing, because it is left out on purpose of
  // nothing but an empty home.
  OutputFiles() {
    fs::create_directory(home_);
    // Let the unprivileged child of the permission tests reach the home folder.
    fs::permissions(scratch_.path(), fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
  }

  // This just computes the path. The folder exists once a write or the test itself has created it,
  // and it is the expected place as long as no user-dirs.dirs names another.
  fs::path save_folder() const { return home_ / "Documents" / "KobaroLineTool"; }

  // The order of these members matters: home_ is built from scratch_, and home_variable_ from
  // home_. Destruction runs in reverse, so the environment is restored before the scratch folder
  // goes, and the mask last.
  ScopedUmask umask_{022};
  testing::ScratchFolder scratch_;
  fs::path home_ = scratch_.path() / "home";
  testing::ScopedEnvironment home_variable_{"HOME", home_.string()};
  // With the variable unset, the lookup reads .config under the temporary home. A value inherited
  // from the user running the tests would point it at that user's real settings.
  testing::ScopedEnvironment no_config_home_{"XDG_CONFIG_HOME", std::nullopt};
  testing::FakePlatform platform_;
};

TEST_F(OutputFiles, FirstWriteCreatesTheSaveFolderAndAnswersTheFullPath) {
  // This differs from the fixture's 022, so the modes checked below show that the current mask is
  // applied and not a fixed 0755 and 0644.
  ScopedUmask mask(027);
  const Outcome written = write_output_file(platform_, "richmenu-ids-latest.json", "[\"r1\"]");
  const fs::path path = save_folder() / "richmenu-ids-latest.json";
  EXPECT_EQ(answer_of(written), ok(path.string()));
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(read_file(path), "[\"r1\"]");
  EXPECT_EQ(list_tree(home_), (std::vector<std::string>{"Documents/", "Documents/KobaroLineTool/",
                                                        "Documents/KobaroLineTool/"
                                                        "richmenu-ids-latest.json"}));
  // Folders get 0777 and files 0666, less the file-creation mask.
  EXPECT_EQ(mode_of(home_ / "Documents"), 0750u);
  EXPECT_EQ(mode_of(save_folder()), 0750u);
  // 0666 less 027 keeps read and write for the owner, read for the group and nothing for others.
  EXPECT_EQ(mode_of(path), 0640u);
}

TEST_F(OutputFiles, TheSameNameTwiceLeavesOnlyTheSecondTextAtTheSamePath) {
  const Outcome first = write_output_file(platform_, "richmenu-ids-latest.json",
                                          "[\"richmenu-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"]");
  // The second text is much shorter than the first. A write over the old bytes without truncating
  // would leave the first text's tail behind "[]".
  const Outcome second = write_output_file(platform_, "richmenu-ids-latest.json", "[]");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value(), second.value());
  EXPECT_EQ(read_file(save_folder() / "richmenu-ids-latest.json"), "[]");
  EXPECT_EQ(list_tree(save_folder()), std::vector<std::string>{"richmenu-ids-latest.json"});
}

TEST_F(OutputFiles, EmptyContentsMakeAnEmptyFile) {
  ASSERT_TRUE(write_output_file(platform_, "empty.json", "").ok());
  EXPECT_EQ(fs::file_size(save_folder() / "empty.json"), 0u);
  // Empty contents must also empty a file that had text. Treating them as nothing to do would pass
  // the check above on a new file but fail here.
  ASSERT_TRUE(write_output_file(platform_, "was-full.json", "{\"a\":1}").ok());
  ASSERT_TRUE(write_output_file(platform_, "was-full.json", "").ok());
  EXPECT_EQ(fs::file_size(save_folder() / "was-full.json"), 0u);
}

TEST_F(OutputFiles, JapaneseTextIsWrittenAsUtf8AndReadsBackUnchanged) {
  const std::string contents =
      "{\n  \"name\": \"ステータス1「営業中」\",\n  \"label\": \"予約する \xF0\x9F\x93\x85\"\n}";
  const Outcome written = write_output_file(platform_, "設定-コバロ.json", contents);
  const fs::path path = save_folder() / "設定-コバロ.json";
  EXPECT_EQ(answer_of(written), ok(path.string()));
  // Exactly the text's bytes: no byte-order mark, no final line break.
  EXPECT_EQ(read_file(path), contents);
}

TEST_F(OutputFiles, NamesThatAreNotOnePlainFileNameAreRefusedAndNothingIsWritten) {
  // Creating the folder first makes the final listing exact, whatever a refused call does about
  // folders. The listing starts at the scratch root, above home, so a name that climbs with ".."
  // would show up too.
  fs::create_directories(save_folder());
  // The explicit length 3 keeps the NUL inside the name. Built from the literal alone, the string
  // would stop at "a", which is a plain name.
  const std::string names[] = {"",     ".",      "..", "a/b",
                               "../x", "/etc/x", "x/", std::string("a\0b", 3)};
  for (const auto& name : names) {
    const Outcome refused = write_output_file(platform_, name, "{}");
    ASSERT_FALSE(refused.ok()) << ::testing::PrintToString(name);
    EXPECT_EQ(refused.error().rfind("ファイル名が不正です", 0), 0u) << refused.error();
  }
  EXPECT_EQ(
      list_tree(scratch_.path()),
      (std::vector<std::string>{"home/", "home/Documents/", "home/Documents/KobaroLineTool/"}));
}

TEST_F(OutputFiles, UnusualButPlainNamesAreWritten) {
  // A backslash is an ordinary character in a Linux file name, so it must not split the path. The
  // 255-byte name leaves no room for a suffix, so a temporary name made by lengthening it would
  // fail here.
  const std::string names[] = {"...", ".hidden.json", "a b.json", "a\\b.json",
                               std::string(250, 'n') + ".json"};  // 255 bytes, the longest name
  for (const auto& name : names) {
    EXPECT_EQ(answer_of(write_output_file(platform_, name, "x")),
              ok((save_folder() / name).string()));
    EXPECT_EQ(read_file(save_folder() / name), "x");
  }
  EXPECT_EQ(list_tree(save_folder()).size(), std::size(names));
  // 251 letters and ".json" make 256 bytes, one too many. The name has an acceptable shape, so the
  // answer is the system's own text and not the refusal that the test above expects.
  EXPECT_EQ(answer_of(write_output_file(platform_, std::string(251, 'n') + ".json", "x")),
            error("File name too long (os error 36)"));
}

TEST_F(OutputFiles, AMadePictureGoesIntoItsOwnFolderByteForByte) {
  std::vector<std::uint8_t> bytes(300'000);
  // The conversion wraps at 256: the bytes start 7, 38, 69, reach 255 at index 8 and go on with
  // 30. Since 31 is odd, each run of 256 holds every byte value, including line breaks and
  // sequences that are not UTF-8.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31 + 7);
  bytes[5] = 0;  // a NUL inside the picture is a byte like any other
  const std::string name = "pictures-20261217113000/status-1.png";
  const Outcome written = write_picture_file(platform_, name, bytes);
  const fs::path path = save_folder() / "pictures-20261217113000" / "status-1.png";
  EXPECT_EQ(answer_of(written), ok(path.string()));
  const std::string read = read_file(path);
  EXPECT_EQ(std::vector<std::uint8_t>(read.begin(), read.end()), bytes);
  // A second picture goes into the folder that the first one made, so finding that folder in place
  // must not be an error.
  ASSERT_TRUE(write_picture_file(platform_, "pictures-20261217113000/status-2.jpg", bytes).ok());
  EXPECT_EQ(list_tree(save_folder()),
            (std::vector<std::string>{"pictures-20261217113000/",
                                      "pictures-20261217113000/status-1.png",
                                      "pictures-20261217113000/status-2.jpg"}));
}

TEST_F(OutputFiles, PictureNamesOfAnyOtherShapeAreRefusedAndNothingIsWritten) {
  fs::create_directories(save_folder());
  const std::vector<std::uint8_t> bytes{0x89, 'P', 'N', 'G'};
  // The accepted shape is one folder, one slash and a name ending in .png or .jpg. These break it
  // by a missing or extra level, another extension, an empty stem or file name, a folder part that
  // starts with a dot, an absolute path, or a NUL kept by the explicit length 8.
  const std::string names[] = {"status-1.png",           "richmenu-ids-latest.json",
                               "p/richmenu-ids.json",    "p/status-1.gif",
                               "p/.png",                 "../p/status-1.png",
                               "p/../status-1.png",      "./status-1.png",
                               ".journal/status-1.png",  "/tmp/status-1.png",
                               "p/q/status-1.png",       "p/",
                               std::string("p/a\0.png", 8)};
  for (const auto& name : names) {
    const Outcome refused = write_picture_file(platform_, name, bytes);
    ASSERT_FALSE(refused.ok()) << ::testing::PrintToString(name);
    EXPECT_EQ(refused.error().rfind("ファイル名が不正です", 0), 0u) << refused.error();
  }
  // Not even the folder "p" appears, so the name is checked before any folder is made.
  EXPECT_EQ(list_tree(save_folder()), std::vector<std::string>{});
}

TEST_F(OutputFiles, TheConfiguredDocumentsFolderIsUsed) {
  fs::create_directories(home_ / ".config");
  // The desktop entry stands first, so the lookup has to match the key and not take the first
  // value it finds. $HOME is replaced by the temporary home.
  write_file(home_ / ".config" / "user-dirs.dirs",
             "# written by xdg-user-dirs-update\n"
             "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
             "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  const Outcome written = write_output_file(platform_, "richmenu-ids.json", "[]");
  const fs::path path = home_ / "Dokumente" / "KobaroLineTool" / "richmenu-ids.json";
  EXPECT_EQ(answer_of(written), ok(path.string()));
  EXPECT_EQ(read_file(path), "[]");
  EXPECT_FALSE(fs::exists(home_ / "Documents"));
}

TEST_F(OutputFiles, DocumentsFolderLookup) {
  const fs::path other_config = scratch_.path() / "config";
  const struct {
    std::string user_dirs;  // empty: no file
    bool in_other_config;
    fs::path expected;
  } cases[] = {
      {"", false, home_ / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", false, home_ / "Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n", false, home_ / "Mes documents"},
      {"XDG_DOCUMENTS_DIR=\"/srv/shop/docs\"\n", false, "/srv/shop/docs"},
      // The home folder itself means the user switched the folder off.
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", false, home_ / "Documents"},
      {"#XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n", false, home_ / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", false, home_ / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n", true, home_ / "Elsewhere"},
  };
  for (const auto& c : cases) {
    const fs::path config = c.in_other_config ? other_config : home_ / ".config";
    // Both possible places are cleared, so a file from the previous case cannot supply the answer.
    // In the last case, "Elsewhere" can then be found through XDG_CONFIG_HOME alone.
    fs::remove_all(home_ / ".config");
    fs::remove_all(other_config);
    fs::create_directories(config);
    if (!c.user_dirs.empty()) write_file(config / "user-dirs.dirs", c.user_dirs);
    // The optional stays empty except in the last case. It is destroyed at the end of each round,
    // which leaves the variable unset again.
    std::optional<testing::ScopedEnvironment> config_home;
    if (c.in_other_config) config_home.emplace("XDG_CONFIG_HOME", other_config.string());
    const auto found = xdg_documents_folder();
    ASSERT_TRUE(std::holds_alternative<fs::path>(found)) << c.user_dirs;
    EXPECT_EQ(std::get<fs::path>(found), c.expected) << c.user_dirs;
  }
}

TEST_F(OutputFiles, WithoutHomeTheUserDatabaseGivesTheHomeFolder) {
  const passwd* user = ::getpwuid(::getuid());
  ASSERT_NE(user, nullptr);
  // An empty HOME must count as unset. Taken literally, it would give a path that does not start
  // in the user's home.
  const std::optional<std::string> unset_or_empty[] = {std::nullopt, ""};
  for (const auto& value : unset_or_empty) {
    testing::ScopedEnvironment no_home("HOME", value);
    const auto found = xdg_documents_folder();
    ASSERT_TRUE(std::holds_alternative<fs::path>(found));
    const std::string path = std::get<fs::path>(found).string();
    // Just the beginning is compared, because the part below the home folder can depend on that
    // user's own user-dirs.dirs.
    EXPECT_EQ(path.rfind(fs::path(user->pw_dir).string(), 0), 0u) << path;
  }
}

TEST_F(OutputFiles, AnUnknownDocumentsFolderIsReportedAndNothingIsWritten) {
  // The platform's reason is appended to a fixed Japanese sentence, and the write stops before it
  // creates a folder.
  platform_.folder_answer = Platform::FolderError{"unknown path"};
  EXPECT_EQ(answer_of(write_output_file(platform_, "a.json", "{}")),
            error("ドキュメントフォルダを取得できませんでした: unknown path"));
  EXPECT_TRUE(list_tree(home_).empty());
}

TEST_F(OutputFiles, TheAnsweredPathReplacesBytesThatAreNotUtf8) {
  // The byte FF occurs in no valid UTF-8 text, yet Linux accepts it in a file name. The JSON
  // answer carries U+FFFD (EF BF BD) in its place, while the file is written under the real bytes,
  // so the answered path is for display and does not open this file.
  const fs::path odd_home = scratch_.path() / "home\xFF";
  fs::create_directory(odd_home);
  testing::ScopedEnvironment home("HOME", odd_home.string());
  const Outcome written = write_output_file(platform_, "a.json", "{}");
  EXPECT_EQ(answer_of(written),
            ok((scratch_.path() / "home\xEF\xBF\xBD" / "Documents" / "KobaroLineTool" / "a.json")
                   .string()));
  EXPECT_EQ(read_file(odd_home / "Documents" / "KobaroLineTool" / "a.json"), "{}");
}

TEST_F(OutputFiles, ASaveFolderThatCannotBeCreatedGivesTheSystemsTextAlone) {
  write_file(home_ / "Documents", "a file where the folder should be");
  // Making KobaroLineTool below a regular file fails with ENOTDIR, 20. The answer must be that
  // text and not that "Documents" already exists, with no path or sentence put before it.
  EXPECT_EQ(answer_of(write_output_file(platform_, "a.json", "{}")),
            error("Not a directory (os error 20)"));
  EXPECT_EQ(read_file(home_ / "Documents"), "a file where the folder should be");
}

TEST_F(OutputFiles, NoWritePermissionGivesTheSystemsTextAlone) {
  const json denied = error("Permission denied (os error 13)");
  const auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;

  // The home folder cannot take the documents folder.
  fs::permissions(home_, read_only);
  EXPECT_EQ(answer_without_privilege([&] { return write_output_file(platform_, "a.json", "{}"); }),
            denied);
  EXPECT_TRUE(list_tree(home_).empty());
  // An ordinary user running the tests needs the write permission back to create the save folder
  // below.
  fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add);

  // The save folder exists but cannot take files.
  fs::create_directories(save_folder());
  fs::permissions(save_folder(), read_only);
  EXPECT_EQ(answer_without_privilege([&] { return write_output_file(platform_, "a.json", "{}"); }),
            denied);
  EXPECT_EQ(answer_without_privilege(
                [&] { return write_text_file((save_folder() / "b.json").string(), "{}"); }),
            denied);
  // This is set before the fork inside the helper, so the child's copy of platform_ gives the same
  // answer.
  platform_.save_answer = save_folder() / "c.json";
  EXPECT_EQ(answer_without_privilege(
                [&] { return save_output_file_dialog(platform_, "richmenu-ids.json", "{}"); }),
            denied);
  EXPECT_TRUE(list_tree(save_folder()).empty());

  // A write-protected file in a writable folder is not replaced behind the user's back.
  const fs::path open_folder = scratch_.path() / "open";
  fs::create_directory(open_folder);
  // With the folder open to everyone, the file's own 0444 is the one thing that can refuse.
  // Renaming a new file over the old one needs permission on the folder alone, so a replacement
  // that skipped the check on the file would succeed.
  fs::permissions(open_folder, fs::perms::all);
  write_file(open_folder / "kept.json", "old");
  fs::permissions(open_folder / "kept.json",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(answer_without_privilege(
                [&] { return write_text_file((open_folder / "kept.json").string(), "new"); }),
            denied);
  EXPECT_EQ(read_file(open_folder / "kept.json"), "old");
  EXPECT_EQ(list_tree(open_folder), std::vector<std::string>{"kept.json"});
}

TEST_F(OutputFiles, NewFilesGet0666LessTheMaskAndReplacedFilesKeepTheirBits) {
  const struct {
    mode_t mask;
    mode_t mode;
  } masks[] = {{022, 0644}, {077, 0600}, {0, 0666}, {027, 0640}};
  for (const auto& m : masks) {
    ScopedUmask mask(m.mask);
    // std::to_string writes the mask in decimal, so 022 gives "new-18.json". The names still
    // differ, so each round creates a new file and does not replace one.
    const std::string name = "new-" + std::to_string(m.mask) + ".json";
    ASSERT_TRUE(write_output_file(platform_, name, "{}").ok());
    EXPECT_EQ(mode_of(save_folder() / name), m.mode) << name;
  }

  // With no mask, a newly made file would get 0666. None of the modes below equals that, so a
  // replacement that forgot to copy the old bits would be noticed.
  ScopedUmask mask(0);
  // 0755 has execute bits that a new file does not get, and 0440 has no write bit at all, which
  // does not hold root back.
  for (const mode_t kept : {0600, 0604, 0755, 0440}) {
    const fs::path path = save_folder() / ("kept-" + std::to_string(kept) + ".json");
    write_file(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), kept), 0);
    ASSERT_TRUE(write_text_file(path.string(), "new").ok());
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(mode_of(path), kept) << path;
  }
}

// A full disk while "richmenu-ids-latest.json" is replaced must not cost the identifiers of
// menus that already exist at LINE. A 64 KiB tmpfs mounted over the documents folder runs out
// of space for real; the mount lives in a mount namespace of this test process only.
class FullDisk : public OutputFiles {
 protected:
  void SetUp() override {
    // Both calls must come before the tmpfs is mounted. The new namespace may still share mount
    // events with the one it was copied from; marking everything private, recursively, keeps the
    // tmpfs from appearing outside this process.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "mount namespaces are not permitted here (needs root with CAP_SYS_ADMIN): "
                   << std::strerror(errno);
    }
    fs::create_directory(documents_);
    if (::mount("tmpfs", documents_.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      // A missing permission is a property of the machine and skips the test. Any other error
      // means that the set-up itself failed.
      if (errno == EPERM) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
      FAIL() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    // This is set only after the mount succeeded, because TearDown also runs when SetUp skipped or
    // failed.
    mounted_ = true;
  }
  void TearDown() override {
    // The unmount comes before the fixture's destructors, since a folder with something mounted on
    // it cannot be removed. MNT_DETACH lets it succeed even while a file in there is still open.
    if (mounted_) ::umount2(documents_.c_str(), MNT_DETACH);
  }

  // The base class is complete before these are initialized, so they can use home_ and
  // save_folder(). The save folder lies below the mount point, so what the tests write there
  // counts against the 64 KiB.
  const fs::path documents_ = home_ / "Documents";
  const fs::path latest_ = save_folder() / "richmenu-ids-latest.json";
  const std::string old_ids_ = "[\"richmenu-1\",\"richmenu-2\",\"richmenu-3\"]";
  // 200 KiB cannot fit into 64 KiB, so the write fails partway with some bytes already stored, and
  // not at opening.
  const std::string too_big_ = std::string(200 * 1024, 'x');
  const json no_space_ = error("No space left on device (os error 28)");

 private:
  bool mounted_ = false;
};

TEST_F(FullDisk, AFailedReplaceLeavesTheOldFileWhole) {
  ASSERT_TRUE(write_output_file(platform_, "richmenu-ids-latest.json", old_ids_).ok());
  // The mask would give a new file 0644. With 0600 set here, the check after the failure also
  // notices a file that was deleted and made again with the same text.
  ASSERT_EQ(::chmod(latest_.c_str(), 0600), 0);

  EXPECT_EQ(answer_of(write_output_file(platform_, "richmenu-ids-latest.json", too_big_)),
            no_space_);
  EXPECT_EQ(read_file(latest_), old_ids_);
  EXPECT_EQ(mode_of(latest_), 0600u);

  // This target does not exist yet, so the failed save must leave no partial file under that name
  // either.
  platform_.save_answer = save_folder() / "richmenu-ids.json";
  EXPECT_EQ(answer_of(save_output_file_dialog(platform_, "richmenu-ids.json", too_big_)),
            no_space_);
  // No temporary file is left behind to hold the space.
  EXPECT_EQ(list_tree(save_folder()), std::vector<std::string>{"richmenu-ids-latest.json"});

  // 40 KiB fits beside the small old file, but would not if the failed attempts still held their
  // space. It therefore also catches space kept by a file that no longer shows in the listing.
  const std::string fits(40 * 1024, 'y');
  EXPECT_TRUE(write_output_file(platform_, "richmenu-ids.json", fits).ok());
  EXPECT_EQ(read_file(save_folder() / "richmenu-ids.json"), fits);
}

TEST_F(FullDisk, SavingThroughTheDialogOverAnExistingFileLeavesItWhole) {
  ASSERT_TRUE(write_output_file(platform_, "richmenu-ids-latest.json", old_ids_).ok());
  // The chosen path differs from the proposed name, and the chosen one decides which file is at
  // stake.
  platform_.save_answer = latest_;
  EXPECT_EQ(answer_of(save_output_file_dialog(platform_, "richmenu-ids.json", too_big_)),
            no_space_);
  EXPECT_EQ(read_file(latest_), old_ids_);
  EXPECT_EQ(list_tree(save_folder()), std::vector<std::string>{"richmenu-ids-latest.json"});
}

// What the page receives: the bridge's answer to its call, with the real file commands.
TEST_F(FullDisk, TheSystemsTextReachesThePageThroughTheBridge) {
  ASSERT_TRUE(write_output_file(platform_, "richmenu-ids-latest.json", old_ids_).ok());
  platform_.save_answer = latest_;
  WorkerPool pool(1);
  // The callback is the dispatcher's way to run something later, and calling it fails the test.
  // File commands have to answer before dispatch() returns, which is why the answers are counted
  // right after the call.
  Dispatcher dispatcher(CommandContext{{}, &platform_}, pool,
                        [](std::function<void()>) { ADD_FAILURE() << "a file command ran late"; });
  for (const char* command : {"write_output_file", "save_output_file_dialog"}) {
    // Both commands take the same arguments. For the dialog, the filename is just a proposal, and
    // save_answer makes it end at the same file as the direct write.
    const json call = {
        {"command", command},
        {"args", {{"filename", "richmenu-ids-latest.json"}, {"contents", too_big_}}}};
    std::vector<std::string> answers;
    dispatcher.dispatch(call.dump(),
                        [&answers](std::string answer) { answers.push_back(std::move(answer)); });
    ASSERT_EQ(answers.size(), 1u) << command;
    EXPECT_EQ(json::parse(answers[0]), no_space_) << command;
    EXPECT_EQ(read_file(latest_), old_ids_) << command;
  }
}

TEST_F(OutputFiles, SaveDialogAnswers) {
  const fs::path chosen = scratch_.path() / "chosen.json";

  // Cancelling is a normal answer, ok with null, so the page can tell it from both a saved path
  // and an error.
  platform_.save_answer = Platform::Cancelled{};
  EXPECT_EQ(answer_of(save_output_file_dialog(platform_, "richmenu-ids.json", "[]")), ok(nullptr));
  EXPECT_EQ(list_tree(scratch_.path()), std::vector<std::string>{"home/"});

  platform_.save_answer = chosen;
  EXPECT_EQ(answer_of(save_output_file_dialog(platform_, "richmenu-bodies.json", "[1]")),
            ok(chosen.string()));
  EXPECT_EQ(read_file(chosen), "[1]");
  EXPECT_EQ(answer_of(save_output_file_dialog(platform_, "richmenu-bodies.json", "[2]")),
            ok(chosen.string()));
  EXPECT_EQ(read_file(chosen), "[2]");

  platform_.save_answer = Platform::NotLocal{"URL is not a valid path"};
  EXPECT_EQ(answer_of(save_output_file_dialog(platform_, "richmenu-ids.json", "[]")),
            error("保存先を取得できませんでした: URL is not a valid path"));

  // The dialog's folder exists by its nature; none is created for a path that names another.
  platform_.save_answer = scratch_.path() / "gone" / "richmenu-ids.json";
  EXPECT_EQ(answer_of(save_output_file_dialog(platform_, "richmenu-ids.json", "[]")),
            error("No such file or directory (os error 2)"));

  EXPECT_EQ(list_tree(scratch_.path()), (std::vector<std::string>{"chosen.json", "home/"}));
  // The five calls each proposed their name, including the cancelled one and the two that failed,
  // in the order of the calls.
  EXPECT_EQ(
      platform_.proposed_names,
      (std::vector<std::string>{"richmenu-ids.json", "richmenu-bodies.json", "richmenu-bodies.json",
                                "richmenu-ids.json", "richmenu-ids.json"}));
  // The user picks the place in the dialog, so the documents folder is not looked up, and a
  // failing lookup could not block this way of saving.
  EXPECT_EQ(platform_.folder_lookups, 0);
}

TEST_F(OutputFiles, WriteTextFileTakesPathsAsGiven) {
  const fs::path work = scratch_.path() / "work";
  fs::create_directory(work);
  fs::create_directory(work / "sub");
  // Relative paths are resolved against the process's working folder, so the test needs one of its
  // own.
  ScopedWorkingFolder in_work(work);

  // The caller already knows the path, so success is ok with null, unlike the full path that
  // write_output_file answers.
  EXPECT_EQ(answer_of(write_text_file("out.json", "relative")), ok(nullptr));
  EXPECT_EQ(read_file(work / "out.json"), "relative");
  EXPECT_EQ(answer_of(write_text_file("sub/../sub/in.txt", "dotted")), ok(nullptr));
  EXPECT_EQ(read_file(work / "sub" / "in.txt"), "dotted");
  EXPECT_EQ(answer_of(write_text_file((work / "abs.txt").string(), "absolute")), ok(nullptr));
  EXPECT_EQ(read_file(work / "abs.txt"), "absolute");

  // Each text is the system's own for its error. "out.json/x" relies on the file written above,
  // and the name with a NUL must give error 22 and not be cut to "a".
  const struct {
    std::string path;
    std::string text;
  } failures[] = {
      {"missing/out.json", "No such file or directory (os error 2)"},
      {"", "No such file or directory (os error 2)"},
      {"sub", "Is a directory (os error 21)"},
      {"out.json/x", "Not a directory (os error 20)"},
      {std::string("a\0b", 3), "Invalid argument (os error 22)"},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(answer_of(write_text_file(f.path, "x")), error(f.text))
        << ::testing::PrintToString(f.path);
  }
  // Neither "missing/" nor "a" has appeared: the command creates no parent folders, and the failed
  // calls left nothing behind.
  EXPECT_EQ(list_tree(work),
            (std::vector<std::string>{"abs.txt", "out.json", "sub/", "sub/in.txt"}));
}

}  // namespace
}  // namespace kobaro
