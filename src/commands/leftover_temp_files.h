#pragma once

#include <filesystem>

namespace kobaro {

// A process killed in the middle of an atomic write leaves its temporary file behind. Removes
// from `folder` every regular file whose name is one that write_file_replacing gives its temporary
// files and that was last changed before `before`; nothing else is touched. A newer one may be
// the write of a tool still running. A file that cannot be removed stays: it harms nothing.
void sweep_leftover_temp_files(const std::filesystem::path& folder,
                               std::filesystem::file_time_type before);

// When this process began: taken as the program is loaded, before `main`.
std::filesystem::file_time_type process_start_time();

}  // namespace kobaro
