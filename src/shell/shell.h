#pragma once

#include <optional>
#include <string>

#include "assets/embedded_file.h"
#include "http/http_environment.h"
#include "shell/window_settings.h"

namespace kobaro {

// What the platform backend needs to open the main window and serve the page.
struct ShellConfig {
  std::string application_name;
  std::string application_version;
  WindowSettings window;
  const EmbeddedFileTable* page_files = nullptr;
  HttpEnvironment http;
  std::optional<std::string> save_dialog_answer;
  bool automation = false;
};

// Opens the main window and runs the event loop on the calling thread until the window closes
// or the user quits. Answers an error text when the window or web view cannot be created.
// Each platform implements this in its own folder (src/shell/gtk for GTK and WebKitGTK).
std::optional<std::string> run_shell(const ShellConfig& config);

}  // namespace kobaro
