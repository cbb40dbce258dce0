#pragma once

#include <cstddef>
#include <string>

#include "commands/platform.h"
#include "common/outcome.h"

namespace kobaro {

// The largest file read_output_file hands to the page.
inline constexpr std::size_t kMaxReadableFileBytes = 16 * 1024 * 1024;

// The text of `filename` in the automatic save folder (invalid UTF-8 repaired), or null when
// there is no such file; the same name rules as write_output_file.
Outcome read_output_file(Platform& platform, const std::string& filename);
// The names of the regular files in the automatic save folder, sorted; an empty list while the
// folder does not exist.
Outcome list_output_files(Platform& platform);

}  // namespace kobaro
