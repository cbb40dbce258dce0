#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/platform.h"

namespace kobaro::testing {

// A desktop whose answers the test sets and whose use it records. The documents folder comes
// from the real freedesktop lookup (so HOME and user-dirs.dirs decide it) unless `folder_answer`
// is set; the save dialog answers `save_answer` without showing anything.
class FakePlatform : public Platform {
 public:
  std::optional<FolderLookup> folder_answer;
  SaveChoice save_answer = Cancelled{};

  int folder_lookups = 0;
  std::vector<std::string> proposed_names;  // one per dialog "shown"

  FolderLookup documents_folder() override;
  SaveChoice choose_save_path(const std::string& proposed_name) override;

  bool untouched() const { return folder_lookups == 0 && proposed_names.empty(); }
};

}  // namespace kobaro::testing
