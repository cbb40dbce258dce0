// The page files compiled into the binary: each served whole with its content type, any other
// path answered by the start page, and the Brotli expansion that sits underneath.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/brotli.h"
#include "assets/page_assets.h"
#include "support/scratch_folder.h"

namespace kobaro {
namespace {

std::filesystem::path source_dir() {
  const char* dir = std::getenv("KOBARO_SOURCE_DIR");
  // A path built from a null pointer is undefined behaviour, so an unset variable has to end here,
  // with a message that tells how to run the test.
  if (!dir) throw std::runtime_error("KOBARO_SOURCE_DIR is not set (run the test through CTest)");
  return dir;
}

// Gives the tests their Brotli input. The buffer is sized for the worst case, so it is cut back to
// the written length before it is returned.
std::string brotli_compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  // Goes in as the room in the buffer and comes back as the number of bytes written.
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  // Without this cut the zero bytes left over would follow the stream, and a stream with trailing
  // bytes is one that brotli_decompress is expected to refuse.
  out.resize(size);
  return out;
}

// The sheets page/styles.css imports, joined in its order: what the shipped styles.css must be.
std::string joined_source_sheets() {
  const std::filesystem::path page = source_dir() / "page";
  const std::string index = testing::read_file(page / "styles.css");
  const std::regex import_rule(R"re(@import url\("([^"]+)"\);)re");
  std::string joined;
  size_t sheets = 0;
  for (std::sregex_iterator it(index.begin(), index.end(), import_rule), end; it != end; ++it, ++sheets) {
    joined += testing::read_file(page / (*it)[1].str());
  }
  if (sheets == 0) throw std::runtime_error("page/styles.css imports no sheet");
  return joined;
}

// The folder the build makes the shipped page in, from page/.
std::filesystem::path shipped_page_dir() {
  const char* dir = std::getenv("KOBARO_SHIPPED_PAGE_DIR");
  if (!dir) throw std::runtime_error("KOBARO_SHIPPED_PAGE_DIR is not set (run the test through CTest)");
  return dir;
}

// Works on its own copy of the text. Throws when `from` is absent or occurs twice, so a changed
// source page stops the test instead of being compared after a replacement that did nothing or hit
// the wrong place.
std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  // The second search starts one character on, not after the whole match, so an overlapping repeat
  // counts too.
  if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
    throw std::runtime_error("expected exactly one " + from);
  }
  return text.replace(at, from.size(), to);
}

TEST(PageAssets, ServesEveryShippedPageFileUnchangedWithItsContentType) {
  const struct {
    const char* path;
    const char* content_type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/styles.css", "text/css; charset=utf-8"},
      {"/app.bundle.js", "text/javascript; charset=utf-8"},
      {"/assets/tool-overview.png", "image/png"},
      {"/vendor/uplot.js", "text/javascript; charset=utf-8"},
      {"/vendor/uplot.css", "text/css; charset=utf-8"},
      {"/vendor/budoux-ja.js", "text/javascript; charset=utf-8"},
      {"/stats/stats.css", "text/css; charset=utf-8"},
      {"/stats/stats.js", "text/javascript; charset=utf-8"},
  };
  ASSERT_EQ(kPageFiles.count, std::size(cases));
  for (const auto& c : cases) {
    const PageAsset asset = load_page_asset(kPageFiles, c.path);
    EXPECT_EQ(asset.path, c.path);
    EXPECT_EQ(asset.content_type, c.content_type) << c.path;
    const std::string expected = testing::read_file(shipped_page_dir() / (c.path + 1));
    EXPECT_FALSE(expected.empty()) << c.path;
    EXPECT_TRUE(asset.bytes == expected) << c.path << " differs from the built file";
  }
}

// The shipped page is page/ as written, except that its controller arrives as one classic script
// joined from the modules and its style sheet as one sheet joined from the folders' sheets; the
// picture is the source file itself.
TEST(PageAssets, TheShippedPageIsTheSourcePageWithTheControllerJoined) {
  const std::string source_html = testing::read_file(source_dir() / "page/index.html");
  EXPECT_EQ(load_page_asset(kPageFiles, "/index.html").bytes,
            replaced_once(source_html, R"(<script type="module" src="app.js"></script>)",
                          R"(<script src="app.bundle.js"></script>)"));
  const std::string sheet = load_page_asset(kPageFiles, "/styles.css").bytes;
  EXPECT_TRUE(sheet == joined_source_sheets());
  EXPECT_EQ(sheet.find("@import"), std::string::npos);
  for (const char* rule : {".topbar {", ".menu-group {", ".maker-body {", ".cleanup-actions:empty {"}) {
    EXPECT_NE(sheet.find(rule), std::string::npos) << rule;
  }
  // The statistics view's sheet stays apart, linked when the view first opens.
  EXPECT_EQ(sheet.find(".stats-area {"), std::string::npos);
  for (const char* file : {"assets/tool-overview.png", "stats/stats.css"}) {
    EXPECT_TRUE(load_page_asset(kPageFiles, std::string("/") + file).bytes ==
                testing::read_file(source_dir() / "page" / file))
        << file;
  }
  // One strict script that holds the controller and what it imports, with no module syntax left.
  const std::string bundle = load_page_asset(kPageFiles, "/app.bundle.js").bytes;
  EXPECT_EQ(bundle.rfind("\"use strict\";", 0), 0u);
  for (const char* text : {"Runtime: ${SHELL_NAME} command bridge is available.", "function boxOfArea(",
                           "function createJournal(", "function offerCleanup("}) {
    EXPECT_NE(bundle.find(text), std::string::npos) << text;
  }
  for (const char* module_syntax : {"\nimport ", "\nexport ", "import(\"./", "import('./"}) {
    EXPECT_EQ(bundle.find(module_syntax), std::string::npos) << module_syntax;
  }
  // The statistics and their chart library come beside the bundle, asked for by address when a
  // set's statistics are first needed: the start does not parse them.
  EXPECT_NE(bundle.find("\"/stats/stats.js\""), std::string::npos);
  for (const char* statistics : {"function statusSentence(", "/vendor/uplot.js", "u-legend"}) {
    EXPECT_EQ(bundle.find(statistics), std::string::npos) << statistics;
  }
  const std::string view = load_page_asset(kPageFiles, "/stats/stats.js").bytes;
  for (const char* text : {"function statusSentence(", "\"/vendor/uplot.js\"", "export {"}) {
    EXPECT_NE(view.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(view.find("u-legend"), std::string::npos);
  const std::string chart = load_page_asset(kPageFiles, "/vendor/uplot.js").bytes;
  EXPECT_NE(chart.find("export{"), std::string::npos);
  // The phrase parser of the maker's labels likewise: the bundle names its address only, and the
  // model's tables come in their own module.
  EXPECT_NE(bundle.find("\"/vendor/budoux-ja.js\""), std::string::npos);
  const std::string phrases = load_page_asset(kPageFiles, "/vendor/budoux-ja.js").bytes;
  for (const char* parser : {"baseScore", "UW3"}) {
    EXPECT_NE(phrases.find(parser), std::string::npos) << parser;
    EXPECT_EQ(bundle.find(parser), std::string::npos) << parser;
  }
  EXPECT_NE(phrases.find("export{"), std::string::npos);
}

TEST(PageAssets, EveryOtherPathGetsTheStartPage) {
  const std::string start = testing::read_file(shipped_page_dir() / "index.html");
  // Mostly near misses of real names: other letter case, a slash or query at the end, an escaped
  // zero byte, a missing extension. "/app.js" is the module the source page loads, which the
  // bundle replaces.
  const char* paths[] = {"/",        "/nope",          "/assets",       "/index",
                         "",         "/app",           "/APP.BUNDLE.JS", "/assets/tool-overview",
                         "/app.bundle.js/", "/../index.html", "/index.html?x", "/app.bundle.js%00",
                         "/app.js",  "/core.js"};
  for (const char* path : paths) {
    const PageAsset asset = load_page_asset(kPageFiles, path);
    EXPECT_EQ(asset.path, "/index.html") << path;
    EXPECT_EQ(asset.content_type, "text/html; charset=utf-8") << path;
    EXPECT_TRUE(asset.bytes == start) << path;
  }
}

// A table of our own shows the order of the fallbacks, which the real page cannot: it has no
// second HTML file and no folder with an index.
class FallbackOrder : public ::testing::Test {
 protected:
  // Owns the text that the table's raw pointers refer to, so it has to live as long as the table
  // does.
  struct Stored {
    std::string path;
    std::string compressed;
  };
  // Runs in two passes on purpose. Pointers are taken only once stored_ is complete, because a
  // growing vector moves its strings, and a short one such as "/blob" may keep its characters
  // inside the string object itself.
  FallbackOrder() {
    for (const char* path : {"/index.html", "/guide.html", "/guide/index.html", "/docs/index.html",
                             "/data.json", "/blob"}) {
      // Each file's contents name its own path, so the bytes served prove which entry answered.
      stored_.push_back({path, brotli_compress(std::string("contents of ") + path)});
    }
    for (const auto& s : stored_) {
      files_.push_back({s.path.c_str(), reinterpret_cast<const unsigned char*>(s.compressed.data()),
                        s.compressed.size()});
    }
    // Points into files_, so nothing may be added to files_ after this.
    table_ = {files_.data(), files_.size()};
  }

  std::vector<Stored> stored_;
  std::vector<EmbeddedFile> files_;
  EmbeddedFileTable table_{};
};

// "/guide" could be answered by two entries and so shows their order. "/docs" reaches its folder's
// index while "/docs/" gets the start page, so a slash at the end is not ignored. "/blob" has no
// extension and gets the general binary type.
TEST_F(FallbackOrder, TriesTheExactPathThenHtmlThenIndexThenTheStartPage) {
  const struct {
    const char* request;
    const char* answered_by;
    const char* content_type;
  } cases[] = {
      {"/guide.html", "/guide.html", "text/html; charset=utf-8"},
      {"/guide", "/guide.html", "text/html; charset=utf-8"},  // ".html" wins over "/index.html"
      {"/guide/index.html", "/guide/index.html", "text/html; charset=utf-8"},
      {"/docs", "/docs/index.html", "text/html; charset=utf-8"},
      {"/docs/", "/index.html", "text/html; charset=utf-8"},
      {"/data.json", "/data.json", "application/json"},
      {"/blob", "/blob", "application/octet-stream"},
      {"/missing", "/index.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    const PageAsset asset = load_page_asset(table_, c.request);
    EXPECT_EQ(asset.path, c.answered_by) << c.request;
    EXPECT_EQ(asset.bytes, std::string("contents of ") + c.answered_by) << c.request;
    EXPECT_EQ(asset.content_type, c.content_type) << c.request;
  }
}

TEST_F(FallbackOrder, ABrokenTableIsABuildFaultNotAPageServedWrong) {
  // Entry 1 is "/guide.html". The assignment may move the string's data, so the entry is built
  // again below; table_ sees the change because it points at the same array.
  stored_[1].compressed = "not brotli";
  files_[1] = {stored_[1].path.c_str(),
               reinterpret_cast<const unsigned char*>(stored_[1].compressed.data()),
               stored_[1].compressed.size()};
  EXPECT_THROW(load_page_asset(table_, "/guide.html"), std::logic_error);

  // Leaves out entry 0, "/index.html". The request matches no other entry, so the lookup runs
  // through to a start page that is not there.
  const EmbeddedFileTable without_start_page{files_.data() + 1, files_.size() - 1};
  EXPECT_THROW(load_page_asset(without_start_page, "/missing"), std::logic_error);
}

TEST(BrotliDecompress, ExpandsWholeStreamsLargerThanOneOutputBuffer) {
  // The fixed seed gives the same bytes on every run.
  std::mt19937 random(7);
  std::string bytes(300 * 1024, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() % 16);  // compressible, not trivial
  const auto expanded = brotli_decompress(brotli_compress(bytes));
  ASSERT_TRUE(expanded.has_value());
  EXPECT_TRUE(*expanded == bytes);
  // An empty text still compresses to a real stream, so the answer is an empty string and not
  // "nothing". Input of no bytes at all is the opposite case, in the next test.
  EXPECT_EQ(brotli_decompress(brotli_compress("")), std::string());
}

TEST(BrotliDecompress, AnswersNothingForDataThatIsNotACompleteStream) {
  // The long run of one letter makes the stream tiny, and half of it is still a proper beginning
  // that merely lacks its end.
  const std::string whole = brotli_compress(std::string(10000, 'k') + "end");
  const std::string cases[] = {
      "",
      "garbage that is not brotli at all",
      std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8),
      whole.substr(0, whole.size() / 2),  // cut short
      whole + "trailing bytes",
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_FALSE(brotli_decompress(cases[i]).has_value()) << "case " << i;
  }
}

}  // namespace
}  // namespace kobaro
