#include "commands/add_friend_qr.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "http/url_segment.h"

namespace kobaro {
namespace {

// The light border a reader needs around the symbol, in modules.
constexpr int kQuietZone = 4;

struct QrFree {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

// The dark modules as one path: a rectangle for each run of dark modules in a row.
std::string dark_modules(const QRcode& code) {
  std::string path;
  const int width = code.width;
  for (int y = 0; y < width; ++y) {
    const unsigned char* row = code.data + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width;) {
      if (!(row[x] & 1)) {
        ++x;
        continue;
      }
      int run = 1;
      while (x + run < width && (row[x + run] & 1)) ++run;
      path += "M" + std::to_string(x + kQuietZone) + " " + std::to_string(y + kQuietZone) + "h" +
              std::to_string(run) + "v1h-" + std::to_string(run) + "z";
      x += run;
    }
  }
  return path;
}

}  // namespace

std::string add_friend_link(const std::string& basic_id) {
  return "https://line.me/R/ti/p/" + http::path_segment(basic_id);
}

Outcome draw_add_friend_qr(const std::string& basic_id) {
  const std::string link = add_friend_link(basic_id);
  // The smallest version that holds the link, at level M (about 15 % may be lost), in 8-bit
  // mode with its case kept.
  errno = 0;
  const std::unique_ptr<QRcode, QrFree> code(
      QRcode_encodeString(link.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
  if (!code) {
    return Outcome::failure(std::string("QR code could not be drawn: ") +
                            (errno == ERANGE ? "the link is too long" : std::strerror(errno)));
  }
  const std::string side = std::to_string(code->width + 2 * kQuietZone);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + " " + side +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"" + side + "\" height=\"" +
                    side + "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + dark_modules(*code) +
                    "\"/></svg>";
  return Outcome::success({{"link", link}, {"svg", std::move(svg)}});
}

}  // namespace kobaro
