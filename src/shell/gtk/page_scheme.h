#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>

#include "assets/embedded_file.h"
#include "bridge/dispatcher.h"

namespace kobaro {

// The page's own origin, "kobaro://app/": the embedded page files, and the bridge's calls.
inline constexpr const char* kPageScheme = "kobaro";
inline constexpr const char* kPageOrigin = "kobaro://app/";

struct PageScheme {
  const EmbeddedFileTable* files = nullptr;
  Dispatcher* dispatcher = nullptr;
  WebKitWebView* view = nullptr;  // the only view whose requests are answered
  std::uint64_t next_parts_message = 1;  // numbers the messages that carry answers' parts
};

// Registers the scheme on the context; `scheme` must outlive the context.
void register_page_scheme(WebKitWebContext* context, PageScheme* scheme);

}  // namespace kobaro
