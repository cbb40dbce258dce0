#include "commands/registration_journal.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/atomic_file.h"
#include "commands/leftover_temp_files.h"
#include "commands/output_files.h"
#include "commands/save_folder.h"
#include "common/utf8.h"

namespace kobaro {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJournalPrefix = ".richmenu-ids-journal-";
constexpr std::string_view kJournalSuffix = ".json";
constexpr size_t kTimestampDigits = 14;

bool is_timestamp(std::string_view text) {
  return text.size() == kTimestampDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The timestamp a journal's file name carries, if the name is a journal's.
std::optional<std::string> journal_timestamp(std::string_view name) {
  if (!name.starts_with(kJournalPrefix) || !name.ends_with(kJournalSuffix)) return std::nullopt;
  name.remove_prefix(kJournalPrefix.size());
  name.remove_suffix(kJournalSuffix.size());
  if (!is_timestamp(name)) return std::nullopt;
  return std::string(name);
}

Outcome bad_timestamp(const std::string& timestamp) {
  return Outcome::failure("タイムスタンプが不正です: " + to_valid_utf8(timestamp));
}

// The whole file, or nullopt when it cannot be read (missing included).
std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  return std::move(text).str();
}

std::string failed_file_name(const std::string& timestamp, int attempt) {
  const std::string suffix = attempt == 1 ? "" : "-" + std::to_string(attempt);
  return "richmenu-ids-FAILED-" + timestamp + suffix + ".json";
}

// Moves `from` to `to` unless `to` exists; 0 or the error number (EEXIST when taken). Where the
// file system cannot refuse in the rename itself, a hard link does the refusing.
int move_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

// Makes the folder's new entries last through a power loss.
void flush_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Where a left journal's records end up.
struct Settlement {
  std::string failed_file;  // empty when the run's history file holds them
  std::string error;        // empty when the journal is settled
};

Settlement removed_as_kept_in(std::string failed_file, const fs::path& journal) {
  if (::unlink(journal.c_str()) != 0) return {{}, os_error_text(errno)};
  return {std::move(failed_file), {}};
}

Settlement settle(const fs::path& folder, const fs::path& journal, const std::string& timestamp,
                  const std::string& text) {
  if (read_whole(folder / ("richmenu-ids-" + timestamp + ".json")) == text) {
    return removed_as_kept_in({}, journal);
  }
  for (int attempt = 1;; ++attempt) {
    std::string name = failed_file_name(timestamp, attempt);
    const fs::path target = folder / name;
    // The run stopped and wrote its FAILED file, but died before removing the journal.
    if (read_whole(target) == text) return removed_as_kept_in(std::move(name), journal);
    const int error = move_without_replacing(journal, target);
    if (error == 0) return {std::move(name), {}};
    if (error != EEXIST) return {{}, os_error_text(error)};
  }
}

}  // namespace

std::string journal_file_name(const std::string& timestamp) {
  return std::string(kJournalPrefix) + timestamp + std::string(kJournalSuffix);
}

Outcome write_registration_journal(Platform& platform, const std::string& timestamp,
                                   const std::string& contents) {
  if (!is_timestamp(timestamp)) return bad_timestamp(timestamp);
  return write_output_file(platform, journal_file_name(timestamp), contents);
}

Outcome remove_registration_journal(Platform& platform, const std::string& timestamp) {
  if (!is_timestamp(timestamp)) return bad_timestamp(timestamp);
  auto found = locate_save_folder(platform);
  if (auto* failure = std::get_if<std::string>(&found)) return Outcome::failure(*failure);
  const fs::path journal = std::get<fs::path>(found) / journal_file_name(timestamp);
  if (::unlink(journal.c_str()) != 0 && errno != ENOENT) {
    return Outcome::failure(os_error_text(errno));
  }
  return Outcome::success(nullptr);
}

Outcome recover_registration_journals(Platform& platform) {
  auto found = locate_save_folder(platform);
  if (auto* failure = std::get_if<std::string>(&found)) return Outcome::failure(*failure);
  const fs::path& folder = std::get<fs::path>(found);
  // The first thing the page asks at start-up: the writes a killed tool left half-made go too.
  sweep_leftover_temp_files(folder, process_start_time());

  std::vector<std::pair<std::string, fs::path>> journals;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (auto timestamp = journal_timestamp(entry->path().filename().string())) {
      journals.emplace_back(std::move(*timestamp), entry->path());
    }
  }
  // A folder not made yet holds no journal.
  if (error && error != std::errc::no_such_file_or_directory) {
    return Outcome::failure(os_error_text(error.value()));
  }
  std::sort(journals.begin(), journals.end());

  nlohmann::json recovered = nlohmann::json::array();
  for (const auto& [timestamp, journal] : journals) {
    errno = 0;
    const std::optional<std::string> text = read_whole(journal);
    if (!text) return Outcome::failure(os_error_text(errno ? errno : EIO));
    const Settlement settled = settle(folder, journal, timestamp, *text);
    if (!settled.error.empty()) return Outcome::failure(settled.error);
    flush_folder(folder);
    if (!settled.failed_file.empty()) {
      recovered.push_back({{"fileName", settled.failed_file},
                           {"path", to_valid_utf8((folder / settled.failed_file).string())},
                           {"contents", to_valid_utf8(*text)}});
    }
  }
  return Outcome::success(std::move(recovered));
}

}  // namespace kobaro
