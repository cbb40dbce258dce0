#include "shell/gtk/page_fonts.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/program_files.h"

namespace kobaro {
namespace {

constexpr const char* kFontConfigurationFile = "fonts.conf";
// Where the application's configuration takes in the system's. A configuration the user's
// environment names takes this element's place, so that the user's own font set-up holds.
constexpr std::string_view kSystemConfiguration =
    "<include ignore_missing=\"no\">/etc/fonts/fonts.conf</include>";
// Under the user's runtime folder (a tmpfs that the session clears), which only the user reads.
constexpr const char* kBuiltFolder = "kobaro-line-tool";
constexpr std::size_t kNameDigits = 16;

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};
using GText = std::unique_ptr<char, GFree>;

std::optional<std::string> program_configuration() {
  std::string error;
  const std::optional<std::string> executable = running_executable(error);
  if (!executable) return std::nullopt;
  for (const std::string& file : program_file_locations(*executable, kFontConfigurationFile)) {
    if (g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) return file;
  }
  return std::nullopt;
}

// The application's configuration (its text `ours`) built on `base` instead of the system's;
// nullopt when `ours` does not say where the system's goes or `base` is no UTF-8 the XML reader
// takes. fontconfig looks an included name up exactly as it looks up the variable's own value
// (relative names and "~" alike), and a base it cannot read fails the whole configuration just as
// it would alone.
std::optional<std::string> built_on(std::string ours, const char* base) {
  const std::size_t at = ours.find(kSystemConfiguration);
  if (at == std::string::npos || !g_utf8_validate(base, -1, nullptr)) return std::nullopt;
  const GText escaped(g_markup_escape_text(base, -1));
  ours.replace(at, kSystemConfiguration.size(),
               std::string("<include ignore_missing=\"no\">") + escaped.get() + "</include>");
  return ours;
}

// Keeps `text` as a file of its own, named after its contents: instances started on different
// bases never share one, and a later start on the same base finds it made. The file stays, since
// fontconfig reads the configuration again whenever it finds the fonts changed.
std::optional<std::string> kept_configuration(const std::string& text) {
  const GText digest(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()), text.size()));
  const GText folder(g_build_filename(g_get_user_runtime_dir(), kBuiltFolder, nullptr));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) return std::nullopt;
  const std::string name = "fonts-" + std::string(digest.get(), kNameDigits) + ".conf";
  const GText path(g_build_filename(folder.get(), name.c_str(), nullptr));
  char* existing = nullptr;
  gsize length = 0;
  if (g_file_get_contents(path.get(), &existing, &length, nullptr)) {
    const GText held(existing);
    if (std::string_view(held.get(), length) == text) return std::string(path.get());
  }
  // Written beside and renamed into place: fontconfig never reads half a configuration.
  if (!g_file_set_contents_full(path.get(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr)) {
    return std::nullopt;
  }
  return std::string(path.get());
}

// The configuration to hand on when the environment names `base`; nullopt leaves the user's as
// it is (their fonts hold; only the page's first layout takes longer).
std::optional<std::string> configuration_on(const std::string& ours, const char* base) {
  if (ours == base) return ours;
  char* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(ours.c_str(), &text, &length, nullptr)) return std::nullopt;
  const GText held(text);
  const std::optional<std::string> built = built_on(std::string(held.get(), length), base);
  if (!built) return std::nullopt;
  return kept_configuration(*built);
}

}  // namespace

void use_page_font_configuration() {
  const std::optional<std::string> ours = program_configuration();
  if (!ours) return;
  const char* base = g_getenv("FONTCONFIG_FILE");
  // An empty value would leave fontconfig without any font, which nobody sets on purpose: it counts
  // as unset.
  const std::optional<std::string> handed =
      base == nullptr || *base == '\0' ? ours : configuration_on(*ours, base);
  // The web processes inherit the environment, and fontconfig reads this variable there too.
  if (handed) g_setenv("FONTCONFIG_FILE", handed->c_str(), TRUE);
}

}  // namespace kobaro
