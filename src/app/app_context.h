#pragma once

#include <string>

#include "app/seams.h"
#include "assets/embedded_file.h"
#include "shell/window_settings.h"

namespace kobaro {

struct Identity {
  std::string product_name;
  std::string version;
  std::string package_name;
  std::string bundle_identifier;
};

// Everything fixed about the application, assembled once at start-up.
struct AppContext {
  Identity identity;
  WindowSettings window;
  const EmbeddedFileTable* page_files = nullptr;
  Seams seams;
};

// Assembles the context; throws when the embedded page cannot be served.
AppContext assemble_app_context();

}  // namespace kobaro
