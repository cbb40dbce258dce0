/*
 * Writes texts and pictures to disk, either under the located save folder or at a path from the
 * dialog or the caller. For the save folder, the name is checked first, then the folder is located
 * and created, and the file is written last, so a refused name leaves the disk untouched. All
 * writes go through write_file_replacing, and its error text becomes the failure.
 */
#include "commands/output_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "commands/atomic_file.h"
#include "commands/save_folder.h"
#include "common/utf8.h"

namespace kobaro {
namespace {

// Creates the folder and its missing parents with 0777 before the umask, like `mkdir -p`.
std::optional<std::string> create_folders(const std::filesystem::path& folder) {
  // Grows one component at a time: "/home/a/b" tries "/", "/home", "/home/a" and then "/home/a/b".
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    // EEXIST is also reported when a plain file has that name, so it only means "carry on"; the
    // check after the loop settles the last component.
    if (::mkdir(partial.c_str(), 0777) == 0 || errno == EEXIST) continue;
    return os_error_text(errno);
  }
  // stat follows links, so a link to a folder is accepted, while a plain file in the folder's
  // place is reported as ENOTDIR.
  struct stat info{};
  if (::stat(folder.c_str(), &info) != 0) return os_error_text(errno);
  if (!S_ISDIR(info.st_mode)) return os_error_text(ENOTDIR);
  return std::nullopt;
}

// "pictures-{timestamp}/status-{n}.png": one folder that is no hidden name, then one picture
// file. A name of any other shape could overwrite the ids files or reach past the save folder.
bool is_picture_name(const std::string& name) {
  // Splits at the first slash; any further slash stays in `file`, where is_plain_file_name judges
  // it.
  const auto slash = name.find('/');
  if (slash == std::string::npos) return false;
  const std::string folder = name.substr(0, slash);
  const std::string file = name.substr(slash + 1);
  if (!is_plain_file_name(folder) || folder.front() == '.' || !is_plain_file_name(file)) return false;
  const auto dot = file.rfind('.');
  // A dot at position 0 means a name like ".png", which has nothing before its extension.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string extension = file.substr(dot);
  // The comparison is case-sensitive and looks only from the last dot: "a.b.png" passes, "a.PNG"
  // does not.
  return extension == ".png" || extension == ".jpg";
}

Outcome write_and_answer_path(const std::filesystem::path& path, std::string_view contents) {
  if (auto error = write_file_replacing(path, contents)) return Outcome::failure(*error);
  // File names on Linux may hold any bytes, so the path is made valid UTF-8 for the answer.
  return Outcome::success(to_valid_utf8(path.string()));
}

}  // namespace

// Only works out the path; the folder is not created here.
std::variant<std::filesystem::path, Outcome> automatic_save_folder(Platform& platform) {
  const auto documents = platform.documents_folder();
  if (const auto* error = std::get_if<Platform::FolderError>(&documents)) {
    return Outcome::failure("ドキュメントフォルダを取得できませんでした: " + error->reason);
  }
  return std::get<std::filesystem::path>(documents) / kSaveFolderName;
}

Outcome write_output_file(Platform& platform, const std::string& filename,
                          const std::string& contents) {
  if (!is_plain_file_name(filename)) return Outcome::failure(invalid_name_text(filename));
  const auto located = locate_save_folder(platform);
  if (const auto* error = std::get_if<std::string>(&located)) return Outcome::failure(*error);
  const auto& folder = std::get<std::filesystem::path>(located);
  if (auto error = create_folders(folder)) return Outcome::failure(*error);
  return write_and_answer_path(folder / filename, contents);
}

Outcome write_picture_file(Platform& platform, const std::string& relative_name,
                           std::span<const std::uint8_t> bytes) {
  if (!is_picture_name(relative_name)) return Outcome::failure(invalid_name_text(relative_name));
  const auto located = locate_save_folder(platform);
  if (const auto* error = std::get_if<std::string>(&located)) return Outcome::failure(*error);
  const auto path = std::get<std::filesystem::path>(located) / relative_name;
  // The parent is the picture's own folder, so this creates it together with the save folder above
  // it.
  if (auto error = create_folders(path.parent_path())) return Outcome::failure(*error);
  return write_and_answer_path(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Outcome save_output_file_dialog(Platform& platform, const std::string& filename,
                                const std::string& contents) {
  const auto choice = platform.choose_save_path(filename);
  // Cancelling is a success with null, which callers can tell from a written file's path and from
  // a failure.
  if (std::holds_alternative<Platform::Cancelled>(choice)) return Outcome::success(nullptr);
  if (const auto* not_local = std::get_if<Platform::NotLocal>(&choice)) {
    return Outcome::failure("保存先を取得できませんでした: " + not_local->reason);
  }
  return write_and_answer_path(std::get<std::filesystem::path>(choice), contents);
}

Outcome write_text_file(const std::string& path, const std::string& contents) {
  // System calls end a path at its first NUL, so "a\0b" would write to "a"; such a path is refused
  // instead.
  if (path.find('\0') != std::string::npos) return Outcome::failure(os_error_text(EINVAL));
  if (auto error = write_file_replacing(path, contents)) return Outcome::failure(*error);
  return Outcome::success(nullptr);
}

}  // namespace kobaro
