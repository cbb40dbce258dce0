#include <cstdlib>
#include <sstream>

#include "app/seams.h"

namespace kobaro {

// The testable binary: the same application, with its seams read from the environment.
Seams load_seams() {
  Seams seams;
  if (const char* connect_to = std::getenv("KOBARO_TEST_CONNECT_TO")) {
    std::stringstream entries(connect_to);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
      if (!entry.empty()) seams.connect_to.push_back(entry);
    }
  }
  if (const char* ca_file = std::getenv("KOBARO_TEST_CA_FILE"); ca_file && *ca_file) {
    seams.extra_ca_file = ca_file;
  }
  if (const char* answer = std::getenv("KOBARO_TEST_SAVE_DIALOG")) seams.save_dialog_answer = answer;
  if (const char* mib = std::getenv("KOBARO_TEST_PICTURE_MEMORY_MIB"); mib && *mib) {
    seams.picture_memory_limit = std::stoull(mib) * 1024 * 1024;
  }
  if (const char* marker = std::getenv("KOBARO_TEST_PICTURE_CRASH"); marker && *marker) {
    seams.picture_crash_marker = marker;
  }
  // WebKitWebDriver announces itself through this variable when it starts the binary.
  seams.automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  return seams;
}

}  // namespace kobaro
