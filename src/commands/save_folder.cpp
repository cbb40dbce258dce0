/*
 * Tests whether a name is a single path component and builds the save folder's path; failures come
 * back as text.
 */
#include "commands/save_folder.h"

#include "common/utf8.h"

namespace kobaro {

bool is_plain_file_name(const std::string& name) {
  // The length 2 keeps the NUL in the search set, so "a\0b" is refused instead of being opened as
  // "a".
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::string invalid_name_text(const std::string& name) {
  return "ファイル名が不正です: " + to_valid_utf8(name);
}

std::variant<std::filesystem::path, std::string> locate_save_folder(Platform& platform) {
  const auto documents = platform.documents_folder();
  if (const auto* error = std::get_if<Platform::FolderError>(&documents)) {
    return "ドキュメントフォルダを取得できませんでした: " + error->reason;
  }
  return std::get<std::filesystem::path>(documents) / kSaveFolderName;
}

}  // namespace kobaro
