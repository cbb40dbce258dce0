// Reading back what the tool saved: one file's text from the automatic save folder, and the
// names of the files there, with the same name rules as writing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bridge/call_message.h"
#include "commands/output_files.h"
#include "commands/saved_files.h"
#include "support/fake_platform.h"
#include "support/scratch_folder.h"

namespace kobaro {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::write_file;

// Goes through the bridge's encoder, so the tests compare the whole answer the page would get, not
// just the Outcome.
json answer_of(const Outcome& outcome) { return json::parse(encode_answer(outcome)); }
json ok(const json& value) { return {{"ok", value}}; }
json error(const std::string& text) { return {{"error", text}}; }

class SavedFiles : public ::testing::Test {
 protected:
  SavedFiles() { fs::create_directory(home_); }

  // With folder_answer unset the fake runs the real lookup, which the tests expect to give
  // Documents under the scratch HOME.
  fs::path save_folder() const { return home_ / "Documents" / "KobaroLineTool"; }

  testing::ScratchFolder scratch_;
  // Member order matters: home_ is built from scratch_, and home_variable_ from home_. They go in
  // reverse, so both environment objects are destroyed before the scratch folder.
  fs::path home_ = scratch_.path() / "home";
  testing::ScopedEnvironment home_variable_{"HOME", home_.string()};
  testing::ScopedEnvironment no_config_home_{"XDG_CONFIG_HOME", std::nullopt};
  testing::FakePlatform platform_;
};

TEST_F(SavedFiles, AWrittenFileReadsBackAsItsText) {
  const std::string contents = "[\n  {\n    \"name\": \"kobaro-20261216010203-1\"\n  }\n]";
  ASSERT_TRUE(write_output_file(platform_, "richmenu-ids-latest.json", contents).ok());
  EXPECT_EQ(answer_of(read_output_file(platform_, "richmenu-ids-latest.json")), ok(contents));
  // Bytes that are not UTF-8 arrive repaired, never as an unencodable answer.
  write_file(save_folder() / "broken.json", std::string("[\"a\xff\"]"));
  // 0xFF never occurs in valid UTF-8. The one bad byte becomes EF BF BD, the encoding of U+FFFD,
  // and its neighbours stay as they were.
  EXPECT_EQ(answer_of(read_output_file(platform_, "broken.json")), ok("[\"a\xEF\xBF\xBD\"]"));
}

TEST_F(SavedFiles, AMissingFileOrFolderIsNull) {
  EXPECT_EQ(answer_of(read_output_file(platform_, "richmenu-ids-latest.json")), ok(nullptr));
  EXPECT_FALSE(fs::exists(save_folder())) << "reading never creates the folder";
  // The first read had no folder at all; now the folder is there and only the file is missing.
  fs::create_directories(save_folder());
  EXPECT_EQ(answer_of(read_output_file(platform_, "richmenu-ids-latest.json")), ok(nullptr));
}

TEST_F(SavedFiles, NamesAreRefusedLikeWritingRefusesThem) {
  fs::create_directories(save_folder());
  // The file really exists, so a name that got through would read it; a missing file would answer
  // null instead of failing.
  write_file(home_ / "Documents" / "outside.json", "secret");
  for (const std::string name : {"", ".", "..", "../outside.json", "/etc/passwd", "a/b"}) {
    const Outcome read = read_output_file(platform_, name);
    const Outcome written = write_output_file(platform_, name, "x");
    ASSERT_FALSE(read.ok()) << name;
    EXPECT_EQ(read.error(), "ファイル名が不正です: " + name);
    EXPECT_EQ(read.error(), written.error());
  }
}

TEST_F(SavedFiles, FilesOverSixteenMebibytesAreRefused) {
  fs::create_directories(save_folder());
  const fs::path limit = save_folder() / "limit.json";
  // Exactly the limit is still accepted; one byte more is refused.
  write_file(limit, std::string(kMaxReadableFileBytes, 'x'));
  const Outcome fits = read_output_file(platform_, "limit.json");
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(fits.value().get<std::string>().size(), kMaxReadableFileBytes);

  fs::resize_file(limit, kMaxReadableFileBytes + 1);
  EXPECT_EQ(answer_of(read_output_file(platform_, "limit.json")),
            error("ファイルが16MiBを超えているため読み込めません: limit.json"));
}

TEST_F(SavedFiles, TheSystemsTextsAndTheFolderLookupReachThePage) {
  // A directory under a readable name passes the name check, so the failure comes from the system,
  // with Linux's text for error 21, EISDIR.
  fs::create_directories(save_folder() / "folder.json");
  EXPECT_EQ(answer_of(read_output_file(platform_, "folder.json")),
            error("Is a directory (os error 21)"));
  platform_.folder_answer = Platform::FolderError{"unknown path"};
  const json expected = error("ドキュメントフォルダを取得できませんでした: unknown path");
  EXPECT_EQ(answer_of(read_output_file(platform_, "a.json")), expected);
  EXPECT_EQ(answer_of(list_output_files(platform_)), expected);
}

TEST_F(SavedFiles, TheListNamesTheFolderFilesSorted) {
  EXPECT_EQ(answer_of(list_output_files(platform_)), ok(json::array()));
  // A subfolder must not show up among the names.
  fs::create_directories(save_folder() / "sub");
  for (const char* name : {"richmenu-ids-latest.json", "richmenu-ids-FAILED-20261216010203.json",
                           ".hidden", "richmenu-ids-20261216010203.json"}) {
    write_file(save_folder() / name, "[]");
  }
  // The order is by byte value: '.' comes before 'r', and after the shared prefix '2' comes before
  // 'F' and 'F' before 'l'.
  EXPECT_EQ(answer_of(list_output_files(platform_)),
            ok({".hidden", "richmenu-ids-20261216010203.json",
                "richmenu-ids-FAILED-20261216010203.json", "richmenu-ids-latest.json"}));
}

}  // namespace
}  // namespace kobaro
