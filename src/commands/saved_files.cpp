/*
 * Reads one file from the save folder, or lists the regular files there. Both commands locate the
 * folder first and pass a failure on as its text; a missing file or folder counts as success, with
 * null or an empty list. A read checks the name, opens the file, compares its reported size with
 * the limit and then reads under the same limit.
 */
#include "commands/saved_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "commands/atomic_file.h"
#include "commands/file_descriptor.h"
#include "commands/save_folder.h"
#include "common/utf8.h"

namespace kobaro {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

std::string too_large_text(const std::string& filename) {
  return "ファイルが16MiBを超えているため読み込めません: " + to_valid_utf8(filename);
}

struct Reading {
  std::string contents;
  int error = 0;
  bool too_large = false;
};

// The whole file, stopping once past the limit, so that a file that grew after its size was
// taken is still refused.
Reading read_bounded(int fd) {
  Reading reading;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      // A signal can interrupt a read before a byte arrives; it is retried, not reported.
      if (errno == EINTR) continue;
      reading.error = errno;
      return reading;
    }
    if (count == 0) return reading;
    reading.contents.append(buffer, static_cast<size_t>(count));
    // Checked after appending, so the contents can pass the limit by up to one buffer; exactly
    // 16777216 bytes are still accepted.
    if (reading.contents.size() > kMaxReadableFileBytes) {
      reading.too_large = true;
      return reading;
    }
  }
}

}  // namespace

Outcome read_output_file(Platform& platform, const std::string& filename) {
  if (!is_plain_file_name(filename)) return Outcome::failure(invalid_name_text(filename));
  const auto located = locate_save_folder(platform);
  if (const auto* error = std::get_if<std::string>(&located)) return Outcome::failure(*error);
  const auto path = std::get<std::filesystem::path>(located) / filename;

  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return Outcome::success(nullptr);
    return Outcome::failure(os_error_text(errno));
  }
  struct stat info{};
  if (::fstat(file.get(), &info) != 0) return Outcome::failure(os_error_text(errno));
  // st_size describes the contents only for regular files; other kinds rely on the bounded read
  // alone.
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > kMaxReadableFileBytes) {
    return Outcome::failure(too_large_text(filename));
  }
  const Reading reading = read_bounded(file.get());
  if (reading.error != 0) return Outcome::failure(os_error_text(reading.error));
  if (reading.too_large) return Outcome::failure(too_large_text(filename));
  // The limit counts raw bytes: repair turns a stray byte such as 0xFF into three, so the text can
  // be longer.
  return Outcome::success(to_valid_utf8(reading.contents));
}

Outcome list_output_files(Platform& platform) {
  const auto located = locate_save_folder(platform);
  if (const auto* error = std::get_if<std::string>(&located)) return Outcome::failure(*error);
  const auto& folder = std::get<std::filesystem::path>(located);

  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    if (errno == ENOENT) return Outcome::success(nlohmann::json::array());
    return Outcome::failure(os_error_text(errno));
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    struct stat info{};
    // Flag 0 follows symbolic links, so a link to a regular file is listed; subfolders, "." and
    // ".." and entries that cannot be examined are left out.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
      names.push_back(to_valid_utf8(entry->d_name));
    }
  }
  std::sort(names.begin(), names.end());
  return Outcome::success(names);
}

}  // namespace kobaro
