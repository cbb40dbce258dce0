#include "commands/menu_picture.h"

#include "commands/line_api.h"
#include "commands/picture_fitting.h"

namespace kobaro {

Outcome download_menu_picture(const HttpEnvironment& env, const std::string& token,
                              const std::string& rich_menu_id, std::optional<int> thumbnail_width,
                              bool decoded) {
  Outcome picture = download_rich_menu_image(env, token, rich_menu_id);
  if (!picture.ok()) return picture;
  // A list shows twenty pictures in small boxes: shrunk here, the 1 MiB pictures neither cross
  // into the page nor sit decoded in its memory.
  if (thumbnail_width) {
    return make_thumbnail(picture.bytes().at("imageBytes"), *thumbnail_width, *thumbnail_width);
  }
  if (!decoded) return picture;
  // A loaded set's six pictures are checked as they arrive: the helpers decode two at a time,
  // where the page's one decoder would take them one after another.
  const Outcome size = decoded_size(picture.bytes().at("imageBytes"));
  nlohmann::json answer = picture.value();
  if (size.ok()) {
    answer["decodedSize"] = size.value();
  } else {
    answer["decodeError"] = size.error();
  }
  return Outcome::success_with_bytes(std::move(answer), picture.bytes());
}

}  // namespace kobaro
