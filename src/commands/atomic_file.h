#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kobaro {

// Replaces the file at `path` with exactly `contents`, never leaving it half written: the text
// goes to a temporary file in the same folder, every write is checked, the data is flushed to
// the disk and the temporary file is renamed over the target. On failure the previous file is
// left whole, the temporary file is removed and the operating system's text is answered as
// "{description} (os error {n})". A new file gets 0666 less the umask; a replaced one keeps its
// permission bits.
std::optional<std::string> write_file_replacing(const std::filesystem::path& path,
                                                std::string_view contents);

// Whether `name` is one that write_file_replacing gives its temporary files
// (".kobaro-write-{pid}-{n}.tmp"): only such files may be swept as leftovers of a killed write.
bool is_replacement_temp_name(std::string_view name);

// "{strerror} (os error {n})", the form every file failure reaches the page in.
std::string os_error_text(int error_number);

}  // namespace kobaro
