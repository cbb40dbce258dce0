/*
 * Deletes stale temporary files from one folder without entering its subfolders. Errors are
 * swallowed throughout, so a missing folder simply ends the sweep.
 */
#include "commands/leftover_temp_files.h"

#include <system_error>

#include "commands/atomic_file.h"

namespace kobaro {
namespace {

namespace fs = std::filesystem;

const fs::file_time_type kProcessStart = fs::file_time_type::clock::now();

bool is_old_leftover(const fs::directory_entry& entry, fs::file_time_type before) {
  std::error_code error;
  // The atomic write makes plain files only; a link or folder of that name is the user's.
  if (!entry.is_regular_file(error) || entry.is_symlink(error)) return false;
  if (!is_replacement_temp_name(entry.path().filename().string())) return false;
  const fs::file_time_type changed = entry.last_write_time(error);
  // A failed last_write_time returns the earliest possible time, which would count as old without
  // the error check.
  return !error && changed < before;
}

}  // namespace

void sweep_leftover_temp_files(const fs::path& folder, fs::file_time_type before) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // A separate code keeps a failed removal from ending the loop, which stops on `error`.
    std::error_code ignored;
    if (is_old_leftover(*entry, before)) fs::remove(entry->path(), ignored);
  }
}

fs::file_time_type process_start_time() { return kProcessStart; }

}  // namespace kobaro
