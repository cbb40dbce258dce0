#include "commands/menu_picture.h"

#include "commands/line_api.h"
#include "commands/picture_fitting.h"

namespace kobaro {

Outcome download_menu_picture(const HttpEnvironment& env, const std::string& token,
                              const std::string& rich_menu_id, std::optional<int> thumbnail_width) {
  Outcome picture = download_rich_menu_image(env, token, rich_menu_id);
  if (!thumbnail_width || !picture.ok()) return picture;
  // A list shows twenty pictures in small boxes: shrunk here, the 1 MiB pictures neither cross
  // into the page nor sit decoded in its memory.
  return make_thumbnail(picture.bytes().at("imageBytes"), *thumbnail_width, *thumbnail_width);
}

}  // namespace kobaro
