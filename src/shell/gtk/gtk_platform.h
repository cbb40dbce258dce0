#pragma once

#include <optional>
#include <string>

#include "commands/platform.h"

namespace kobaro {

// File facilities on a freedesktop system: the XDG documents folder and GTK's native save
// dialog, run modally so that the window keeps handling its events while it is open.
class GtkPlatform : public Platform {
 public:
  // `scripted_answer` replaces the dialog in the testable binary: a path, or "" for cancel.
  explicit GtkPlatform(std::optional<std::string> scripted_answer)
      : scripted_answer_(std::move(scripted_answer)) {}

  FolderLookup documents_folder() override;
  SaveChoice choose_save_path(const std::string& proposed_name) override;

 private:
  std::optional<std::string> scripted_answer_;
};

}  // namespace kobaro
