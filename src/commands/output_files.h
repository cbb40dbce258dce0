#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "commands/platform.h"
#include "common/outcome.h"

namespace kobaro {

// Writes `contents` as `filename` into the automatic save folder, creating it on demand;
// answers the full path.
Outcome write_output_file(Platform& platform, const std::string& filename,
                          const std::string& contents);
// Asks for a place with the save dialog and writes there; answers the path, or null when the
// user cancelled.
Outcome save_output_file_dialog(Platform& platform, const std::string& filename,
                                const std::string& contents);
// Writes to the path the caller names (relative to the working folder); answers null.
Outcome write_text_file(const std::string& path, const std::string& contents);

}  // namespace kobaro
