#pragma once

#include <filesystem>
#include <string>
#include <variant>

namespace kobaro {

// What the file commands need from the desktop they run on.
class Platform {
 public:
  struct Cancelled {};
  struct NotLocal {
    std::string reason;
  };
  using SaveChoice = std::variant<std::filesystem::path, Cancelled, NotLocal>;
  struct FolderError {
    std::string reason;
  };
  using FolderLookup = std::variant<std::filesystem::path, FolderError>;

  virtual ~Platform() = default;
  // The user's documents folder, looked up afresh on every call.
  virtual FolderLookup documents_folder() = 0;
  // A modal save dialog: title "名前を付けて保存", the proposed name, one "JSON" filter.
  virtual SaveChoice choose_save_path(const std::string& proposed_name) = 0;
};

}  // namespace kobaro
