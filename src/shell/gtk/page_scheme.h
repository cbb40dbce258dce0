#pragma once

#include <webkit2/webkit2.h>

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
};

// Registers the scheme on the context; `scheme` must outlive the context.
void register_page_scheme(WebKitWebContext* context, PageScheme* scheme);

}  // namespace kobaro
