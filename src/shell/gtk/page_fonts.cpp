#include "shell/gtk/page_fonts.h"

#include <glib.h>

#include <optional>
#include <string>

#include "common/program_files.h"

namespace kobaro {
namespace {

constexpr const char* kFontConfigurationFile = "fonts.conf";

}  // namespace

void use_page_font_configuration() {
  std::string error;
  const std::optional<std::string> executable = running_executable(error);
  if (!executable) return;
  for (const std::string& file : program_file_locations(*executable, kFontConfigurationFile)) {
    if (g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) {
      // The web processes inherit the environment, and fontconfig reads this variable there too.
      g_setenv("FONTCONFIG_FILE", file.c_str(), TRUE);
      return;
    }
  }
}

}  // namespace kobaro
