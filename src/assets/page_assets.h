#pragma once

#include <string>
#include <string_view>

#include "assets/embedded_file.h"

namespace kobaro {

struct PageAsset {
  std::string path;  // the embedded path that answered
  std::string content_type;
  std::string bytes;  // expanded
};

// The page files compiled into the binary (Brotli-compressed).
extern const EmbeddedFileTable kPageFiles;

// Answers a request path from the table: the path itself, then with ".html", then with
// "/index.html", and finally the start page "/index.html", so every path gets an answer.
PageAsset load_page_asset(const EmbeddedFileTable& table, std::string_view request_path);

std::string_view content_type_for(std::string_view path);

}  // namespace kobaro
