// The registration journal's three commands on real files in a temporary documents folder:
// writing and removing a run's journal, refused timestamps, and the start-up recovery that turns a
// left journal into a FAILED file without ever overwriting one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/registration_journal.h"
#include "support/fake_platform.h"
#include "support/scratch_folder.h"

namespace kobaro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::list_tree;
using testing::read_file;
using testing::write_file;

constexpr const char* kStamp = "20261216235959";
const std::string kJournal = ".richmenu-ids-journal-20261216235959.json";
// Compared byte for byte, line breaks and indentation included, so a command that parsed and
// reformatted the records would fail.
const std::string kRecords = "[\n  {\n    \"number\": 1,\n    \"richMenuId\": \"richmenu-1\"\n  }\n]";

// GoogleTest builds a new fixture for each test, so each starts with its own scratch folder, a
// platform with no recorded use, and no save folder until a command or leave() makes one.
class RegistrationJournal : public ::testing::Test {
 protected:
  void SetUp() override { platform.folder_answer = scratch.path(); }
  fs::path save_folder() const { return scratch.path() / "KobaroLineTool"; }
  void leave(const std::string& name, const std::string& text) {
    fs::create_directories(save_folder());
    write_file(save_folder() / name, text);
  }
  json recovered_entry(const std::string& name, const std::string& text) const {
    return {{"fileName", name}, {"path", (save_folder() / name).string()}, {"contents", text}};
  }

  testing::ScratchFolder scratch;
  testing::FakePlatform platform;
};

TEST_F(RegistrationJournal, IsWrittenWholeUnderItsHiddenNameAndRemoved) {
  const Outcome written = write_registration_journal(platform, kStamp, kRecords);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value(), (save_folder() / kJournal).string());
  EXPECT_EQ(read_file(save_folder() / kJournal), kRecords);
  // Listing from the scratch root rather than the save folder also shows stray files: one
  // temporary file left beside the journal would break the match.
  EXPECT_EQ(list_tree(scratch.path()), (std::vector<std::string>{"KobaroLineTool/", "KobaroLineTool/" + kJournal}));

  // A second write under the same stamp replaces the first. The new text is shorter, so leftover
  // bytes of the old one would show.
  ASSERT_TRUE(write_registration_journal(platform, kStamp, "[]").ok());
  EXPECT_EQ(read_file(save_folder() / kJournal), "[]");

  EXPECT_TRUE(remove_registration_journal(platform, kStamp).ok());
  EXPECT_EQ(list_tree(scratch.path()), std::vector<std::string>{"KobaroLineTool/"});
  // Removing it again, or one that never was, is no failure.
  EXPECT_TRUE(remove_registration_journal(platform, kStamp).ok());
}

TEST_F(RegistrationJournal, TimestampsOtherThanFourteenDigitsAreRefused) {
  // Thirteen digits, fifteen digits and thirteen digits plus a letter sit just beside the rule;
  // the two paths show that a stamp cannot steer the file name to another folder.
  for (const std::string stamp : {"", "2026121623595", "202612162359590", "../../../etc/x",
                                  "2026121623595a", "/tmp/journal0000"}) {
    const Outcome written = write_registration_journal(platform, stamp, "[]");
    ASSERT_FALSE(written.ok()) << stamp;
    EXPECT_EQ(written.error(), "タイムスタンプが不正です: " + stamp);
    EXPECT_FALSE(remove_registration_journal(platform, stamp).ok()) << stamp;
  }
  // No folder lookup was counted, so each refusal came before the platform was asked for anything.
  EXPECT_TRUE(platform.untouched());
}

TEST_F(RegistrationJournal, RecoveryWithoutAFolderOrJournalFindsNothing) {
  EXPECT_EQ(recover_registration_journals(platform).value(), json::array());
  leave("richmenu-ids-latest.json", kRecords);
  leave(".richmenu-ids-journal-2026.json", kRecords);  // not a journal's name
  EXPECT_EQ(recover_registration_journals(platform).value(), json::array());
  EXPECT_EQ(list_tree(save_folder()).size(), 2u);
}

TEST_F(RegistrationJournal, ALeftJournalBecomesItsRunsFailedFile) {
  leave(kJournal, kRecords);
  const Outcome recovered = recover_registration_journals(platform);
  ASSERT_TRUE(recovered.ok()) << recovered.error();
  const std::string failed = "richmenu-ids-FAILED-20261216235959.json";
  EXPECT_EQ(recovered.value(), json::array({recovered_entry(failed, kRecords)}));
  EXPECT_EQ(list_tree(save_folder()), std::vector<std::string>{failed});
  EXPECT_EQ(read_file(save_folder() / failed), kRecords);
  // Done once: a second start finds nothing.
  EXPECT_EQ(recover_registration_journals(platform).value(), json::array());
}

TEST_F(RegistrationJournal, RecoveryNeverOverwritesAndDropsJournalsAFileAlreadyHolds) {
  // Each case plants its files beside the same journal. In the first, the plain name and -2 hold
  // other records, so the recovery takes -3 and three files remain. In the second, the plain name
  // already holds the same text, so that file is reported and no -2 copy is made. In the third,
  // the history file has the records, so nothing is reported and only the journal goes.
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> present;
    std::string expected_file;  // empty: no FAILED file holds the records
    size_t files_after;
  } cases[] = {
      {"other FAILED files take the first names",
       {{"richmenu-ids-FAILED-20261216235959.json", "[1]"},
        {"richmenu-ids-FAILED-20261216235959-2.json", "[2]"}},
       "richmenu-ids-FAILED-20261216235959-3.json", 3},
      {"the run stopped and wrote its FAILED file before it died",
       {{"richmenu-ids-FAILED-20261216235959.json", kRecords}},
       "richmenu-ids-FAILED-20261216235959.json", 1},
      {"the run completed: its history file holds the records",
       {{"richmenu-ids-20261216235959.json", kRecords}},
       "", 1},
  };
  for (const auto& c : cases) {
    // The cases share one fixture, so files of the case before would otherwise take names and
    // spoil the counts.
    fs::remove_all(save_folder());
    for (const auto& [name, text] : c.present) leave(name, text);
    leave(kJournal, kRecords);
    const Outcome recovered = recover_registration_journals(platform);
    ASSERT_TRUE(recovered.ok()) << c.what;
    const json expected = c.expected_file.empty()
                              ? json::array()
                              : json::array({recovered_entry(c.expected_file, kRecords)});
    EXPECT_EQ(recovered.value(), expected) << c.what;
    for (const auto& [name, text] : c.present) {
      EXPECT_EQ(read_file(save_folder() / name), text) << c.what << ": " << name;
    }
    EXPECT_FALSE(fs::exists(save_folder() / kJournal)) << c.what;
    EXPECT_EQ(list_tree(save_folder()).size(), c.files_after) << c.what;
  }
}

TEST_F(RegistrationJournal, SeveralLeftJournalsAreRecoveredInTheOrderOfTheirRuns) {
  // Planted with the later run first, so an answer in the order of creation would fail.
  leave(".richmenu-ids-journal-20261216000002.json", "[2]");
  leave(".richmenu-ids-journal-20261216000001.json", "[1]");
  const Outcome recovered = recover_registration_journals(platform);
  ASSERT_TRUE(recovered.ok());
  EXPECT_EQ(recovered.value(),
            json::array({recovered_entry("richmenu-ids-FAILED-20261216000001.json", "[1]"),
                         recovered_entry("richmenu-ids-FAILED-20261216000002.json", "[2]")}));
}

}  // namespace
}  // namespace kobaro
