/*
 * Maps a request path to an embedded page file, expands its Brotli data and returns it with a
 * content type. load_page_asset tries its candidate paths in order through find and stops at the
 * first hit. It throws std::logic_error when even the start page is absent or the data does not
 * expand.
 */
#include "assets/page_assets.h"

#include <array>
#include <stdexcept>

#include "assets/brotli.h"

namespace kobaro {
namespace {

const EmbeddedFile* find(const EmbeddedFileTable& table, std::string_view path) {
  for (size_t i = 0; i < table.count; ++i) {
    if (path == table.entries[i].path) return &table.entries[i];
  }
  return nullptr;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".json", "application/json"},
  }};
  // Suffixes match case-sensitively. "/data.json" does not end in ".js", so the order of the rows
  // does not matter.
  for (const auto& [suffix, type] : kTypes) {
    if (ends_with(path, suffix)) return type;
  }
  return "application/octet-stream";
}

PageAsset load_page_asset(const EmbeddedFileTable& table, std::string_view request_path) {
  const std::string path(request_path);
  const EmbeddedFile* file = find(table, path);
  // A request for "/" tries "/", "/.html" and "//index.html" before the start page answers it.
  if (!file) file = find(table, path + ".html");
  if (!file) file = find(table, path + "/index.html");
  if (!file) file = find(table, "/index.html");
  if (!file) throw std::logic_error("the start page is not embedded");
  auto bytes = brotli_decompress(
      std::string_view(reinterpret_cast<const char*>(file->data), file->size));
  // The table is produced by our own build; a broken entry is a build fault, not user input.
  if (!bytes) throw std::logic_error(std::string("embedded file is corrupt: ") + file->path);
  // The type comes from the path that answered: a request for "/edit" answered by "/edit.html"
  // must be labelled as HTML, and "/edit" itself has no suffix to go by.
  return PageAsset{file->path, std::string(content_type_for(file->path)), std::move(*bytes)};
}

}  // namespace kobaro
