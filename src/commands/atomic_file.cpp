/*
 * Replaces a file's contents as a whole: the data goes to a temporary file in the target's folder,
 * is flushed, and is then renamed over the target. Until the rename a reader sees the old file,
 * and a failure before it leaves the target as it was. is_replacement_temp_name recognises the
 * names temp_name makes.
 */
#include "commands/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "commands/file_descriptor.h"

namespace kobaro {
namespace {

std::atomic<unsigned> temp_counter{0};

constexpr std::string_view kTempPrefix = ".kobaro-write-";
constexpr std::string_view kTempSuffix = ".tmp";

std::string temp_name(unsigned number) {
  return std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(number) +
         std::string(kTempSuffix);
}

bool is_decimal(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool write_all(int fd, std::string_view data, int& error) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    // write may take only part of the data, so the loop goes on with the rest.
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

// ".kobaro-write-812-3.tmp" matches with process 812 and number 3; ".kobaro-write-812.tmp" does
// not, having no second number.
bool is_replacement_temp_name(std::string_view name) {
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  name.remove_prefix(kTempPrefix.size());
  name.remove_suffix(kTempSuffix.size());
  const size_t dash = name.find('-');
  return dash != std::string_view::npos && is_decimal(name.substr(0, dash)) &&
         is_decimal(name.substr(dash + 1));
}

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

std::optional<std::string> write_file_replacing(const std::filesystem::path& path,
                                                std::string_view contents) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");

  struct stat existing{};
  const bool replacing = ::stat(path.c_str(), &existing) == 0;
  if (replacing && S_ISDIR(existing.st_mode)) return os_error_text(EISDIR);
  // Writing in place would be refused for a write-protected file; renaming over it would not.
  if (replacing && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return os_error_text(errno);
  }

  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Not derived from the target's name: a name near the length limit must still be writable.
    temp = folder / temp_name(temp_counter.fetch_add(1));
    // O_EXCL makes open fail on an existing name instead of overwriting it; the loop then tries
    // the next number.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return os_error_text(errno);
  }
  if (fd < 0) return os_error_text(EEXIST);
  FileDescriptor file(fd);

  int error = 0;
  // The new file would otherwise lose the old one's permission bits, since the mode given to open
  // is also cut by the umask.
  if (replacing && ::fchmod(file.get(), existing.st_mode & 07777) != 0) error = errno;
  if (!error) write_all(file.get(), contents, error);
  // Flushed before the rename, so that a crash does not leave the target's name on data that never
  // reached the disk.
  if (!error && ::fsync(file.get()) != 0) error = errno;
  // Closed even after an earlier failure, whose error is kept as the one to report.
  if (file.close() != 0 && !error) error = errno;
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    return os_error_text(error);
  }
  return std::nullopt;
}

}  // namespace kobaro
