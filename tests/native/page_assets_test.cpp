// The page files compiled into the binary: each served whole with its content type, any other
// path answered by the start page, and the Brotli expansion that sits underneath.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <cstdlib>
#include <filesystem>
#include <random>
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
  if (!dir) throw std::runtime_error("KOBARO_SOURCE_DIR is not set (run the test through CTest)");
  return dir;
}

std::string brotli_compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

TEST(PageAssets, ServesEveryPageFileUnchangedWithItsContentType) {
  const struct {
    const char* path;
    const char* file;
    const char* content_type;
  } cases[] = {
      {"/index.html", "page/index.html", "text/html; charset=utf-8"},
      {"/styles.css", "page/styles.css", "text/css; charset=utf-8"},
      {"/app.js", "page/app.js", "text/javascript; charset=utf-8"},
      {"/core.js", "page/core.js", "text/javascript; charset=utf-8"},
      {"/account.js", "page/account.js", "text/javascript; charset=utf-8"},
      {"/line-answers.js", "page/line-answers.js", "text/javascript; charset=utf-8"},
      {"/line-validation.js", "page/line-validation.js", "text/javascript; charset=utf-8"},
      {"/menu-groups.js", "page/menu-groups.js", "text/javascript; charset=utf-8"},
      {"/menu-list.js", "page/menu-list.js", "text/javascript; charset=utf-8"},
      {"/menu-pictures.js", "page/menu-pictures.js", "text/javascript; charset=utf-8"},
      {"/stopped-cleanup.js", "page/stopped-cleanup.js", "text/javascript; charset=utf-8"},
      {"/journal.js", "page/journal.js", "text/javascript; charset=utf-8"},
      {"/picture-fitting.js", "page/picture-fitting.js", "text/javascript; charset=utf-8"},
      {"/assets/tool-overview.png", "page/assets/tool-overview.png", "image/png"},
  };
  ASSERT_EQ(kPageFiles.count, std::size(cases));
  for (const auto& c : cases) {
    const PageAsset asset = load_page_asset(kPageFiles, c.path);
    EXPECT_EQ(asset.path, c.path);
    EXPECT_EQ(asset.content_type, c.content_type) << c.path;
    const std::string expected = testing::read_file(source_dir() / c.file);
    EXPECT_FALSE(expected.empty()) << c.file;
    EXPECT_TRUE(asset.bytes == expected) << c.path << " differs from " << c.file;
  }
}

TEST(PageAssets, EveryOtherPathGetsTheStartPage) {
  const std::string start = testing::read_file(source_dir() / "page/index.html");
  const char* paths[] = {"/",        "/nope",          "/assets",       "/index",
                         "",         "/app",           "/APP.JS",       "/assets/tool-overview",
                         "/app.js/", "/../index.html", "/index.html?x", "/core.js%00"};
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
  struct Stored {
    std::string path;
    std::string compressed;
  };
  FallbackOrder() {
    for (const char* path : {"/index.html", "/guide.html", "/guide/index.html", "/docs/index.html",
                             "/data.json", "/blob"}) {
      stored_.push_back({path, brotli_compress(std::string("contents of ") + path)});
    }
    for (const auto& s : stored_) {
      files_.push_back({s.path.c_str(), reinterpret_cast<const unsigned char*>(s.compressed.data()),
                        s.compressed.size()});
    }
    table_ = {files_.data(), files_.size()};
  }

  std::vector<Stored> stored_;
  std::vector<EmbeddedFile> files_;
  EmbeddedFileTable table_{};
};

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
  stored_[1].compressed = "not brotli";
  files_[1] = {stored_[1].path.c_str(),
               reinterpret_cast<const unsigned char*>(stored_[1].compressed.data()),
               stored_[1].compressed.size()};
  EXPECT_THROW(load_page_asset(table_, "/guide.html"), std::logic_error);

  const EmbeddedFileTable without_start_page{files_.data() + 1, files_.size() - 1};
  EXPECT_THROW(load_page_asset(without_start_page, "/missing"), std::logic_error);
}

TEST(BrotliDecompress, ExpandsWholeStreamsLargerThanOneOutputBuffer) {
  std::mt19937 random(7);
  std::string bytes(300 * 1024, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() % 16);  // compressible, not trivial
  const auto expanded = brotli_decompress(brotli_compress(bytes));
  ASSERT_TRUE(expanded.has_value());
  EXPECT_TRUE(*expanded == bytes);
  EXPECT_EQ(brotli_decompress(brotli_compress("")), std::string());
}

TEST(BrotliDecompress, AnswersNothingForDataThatIsNotACompleteStream) {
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
