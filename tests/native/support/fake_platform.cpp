/*
 * Notes each folder lookup and each proposed name before answering, so a test can tell afterwards
 * whether a command asked the platform at all.
 */
#include "support/fake_platform.h"

#include "commands/documents_folder.h"

namespace kobaro::testing {

Platform::FolderLookup FakePlatform::documents_folder() {
  ++folder_lookups;
  if (folder_answer) return *folder_answer;
  return xdg_documents_folder();
}

Platform::SaveChoice FakePlatform::choose_save_path(const std::string& proposed_name) {
  proposed_names.push_back(proposed_name);
  return save_answer;
}

}  // namespace kobaro::testing
