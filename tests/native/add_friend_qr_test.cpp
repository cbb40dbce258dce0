// The account's add-friend QR code: the link it stands for, the SVG text the page shows, and that
// the drawn code, painted module by module, reads back with zbarimg as exactly the link.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.h"
#include "bridge/worker_pool.h"
#include "commands/add_friend_qr.h"
#include "support/child_process.h"
#include "support/fake_platform.h"
#include "support/page_call.h"
#include "support/scratch_folder.h"

namespace kobaro {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

struct Drawing {
  int side = 0;                               // of the viewBox, quiet zone included
  std::set<std::pair<int, int>> dark;         // the dark modules, at their viewBox positions
};

// Reads the SVG text back the way it is written: one white square, one black path of rectangles
// "Mx yhNv1h-Nz". Fails the test on anything else, so that nothing outside that form can hide in it.
Drawing read_drawing(const std::string& svg) {
  static const std::regex form(
      "<svg xmlns=\"http://www\\.w3\\.org/2000/svg\" viewBox=\"0 0 (\\d+) \\1\" "
      "shape-rendering=\"crispEdges\"><rect width=\"\\1\" height=\"\\1\" fill=\"#fff\"/>"
      "<path fill=\"#000\" d=\"((?:M\\d+ \\d+h\\d+v1h-\\d+z)*)\"/></svg>");
  std::smatch match;
  Drawing drawing;
  if (!std::regex_match(svg, match, form)) {
    ADD_FAILURE() << "not the expected form: " << svg.substr(0, 300);
    return drawing;
  }
  drawing.side = std::stoi(match[1]);
  static const std::regex run("M(\\d+) (\\d+)h(\\d+)v1h-(\\d+)z");
  const std::string path = match[2];
  for (auto it = std::sregex_iterator(path.begin(), path.end(), run); it != std::sregex_iterator(); ++it) {
    const int x = std::stoi((*it)[1]), y = std::stoi((*it)[2]), length = std::stoi((*it)[3]);
    EXPECT_EQ(length, std::stoi((*it)[4])) << it->str();
    for (int i = 0; i < length; ++i) {
      EXPECT_TRUE(drawing.dark.emplace(x + i, y).second) << "drawn twice: " << it->str();
    }
  }
  return drawing;
}

// What a phone's camera would read: the drawing read back from the SVG text (every byte of which
// read_drawing accounts for), each unit painted as `pixels_per_module` square pixels into a
// greyscale picture, read by zbarimg. (ImageMagick's own SVG renderer, the one Debian's build
// uses, paints a one-unit path rectangle wider than it is, so it cannot stand in for a browser.)
std::string decoded(const std::string& svg, int pixels_per_module) {
  const Drawing drawing = read_drawing(svg);
  const int pixels = drawing.side * pixels_per_module;
  std::string picture = "P5\n" + std::to_string(pixels) + " " + std::to_string(pixels) + "\n255\n";
  const size_t start = picture.size();
  picture.append(static_cast<size_t>(pixels) * pixels, static_cast<char>(255));
  for (const auto& [x, y] : drawing.dark) {
    for (int dy = 0; dy < pixels_per_module; ++dy) {
      const size_t row = start + static_cast<size_t>(y * pixels_per_module + dy) * pixels;
      picture.replace(row + static_cast<size_t>(x) * pixels_per_module, pixels_per_module,
                      pixels_per_module, '\0');
    }
  }
  testing::ScratchFolder scratch;
  const auto file = scratch.path() / "qr.pgm";
  testing::write_file(file, picture);
  testing::ChildProcess reader({"zbarimg", "--quiet", "--raw", file.string()});
  return reader.read_line(30s);
}

TEST(AddFriendQr, TheLinkIsTheAccountsPageWithItsAtSignEncoded) {
  const std::pair<std::string, std::string> cases[] = {
      {"@216ru5ga", "https://line.me/R/ti/p/%40216ru5ga"},
      {"@kobaro.cafe_2-go", "https://line.me/R/ti/p/%40kobaro.cafe_2-go"},
      {"@ABCdef", "https://line.me/R/ti/p/%40ABCdef"},
      // Only the bridge keeps other texts out; here they stay one path segment.
      {"@a/b?c#d", "https://line.me/R/ti/p/%40a%2Fb%3Fc%23d"},
  };
  for (const auto& [basic_id, link] : cases) {
    EXPECT_EQ(add_friend_link(basic_id), link);
    const Outcome drawn = draw_add_friend_qr(basic_id);
    ASSERT_TRUE(drawn.ok()) << drawn.error();
    EXPECT_EQ(drawn.value().at("link"), link);
    EXPECT_EQ(drawn.value().size(), 2u) << drawn.value();
  }
}

TEST(AddFriendQr, TheCodeReadsBackAsExactlyTheLink) {
  const std::string ids[] = {
      "@216ru5ga",
      "@kobaro.cafe_2-go",
      "@MixedCase99",  // a reader must get the case as it was
      "@" + std::string(18, 'x'),
      "@" + std::string(1500, '7'),  // far beyond any real id: a large version still reads
  };
  for (const std::string& id : ids) {
    const Outcome drawn = draw_add_friend_qr(id);
    ASSERT_TRUE(drawn.ok()) << drawn.error();
    const std::string link = drawn.value().at("link");
    EXPECT_EQ(decoded(drawn.value().at("svg"), 4), link) << id.substr(0, 30);
  }
  // At the size a page might show a small code too.
  const Outcome small = draw_add_friend_qr("@216ru5ga");
  EXPECT_EQ(decoded(small.value().at("svg"), 2), "https://line.me/R/ti/p/%40216ru5ga");
}

TEST(AddFriendQr, TheSymbolSitsInAQuietZoneOfFourModulesWithItsFinders) {
  const Outcome drawn = draw_add_friend_qr("@216ru5ga");
  ASSERT_TRUE(drawn.ok()) << drawn.error();
  const Drawing drawing = read_drawing(drawn.value().at("svg"));
  // A QR symbol is 21 modules wide at version 1 and 4 more for each version after it.
  const int symbol = drawing.side - 8;
  ASSERT_GE(symbol, 21);
  EXPECT_EQ((symbol - 21) % 4, 0) << symbol;
  ASSERT_FALSE(drawing.dark.empty());
  for (const auto& [x, y] : drawing.dark) {
    EXPECT_TRUE(x >= 4 && x < 4 + symbol && y >= 4 && y < 4 + symbol) << x << "," << y;
  }
  // The three finder patterns: a dark ring of 7, a light ring of 5, a dark centre of 3.
  for (const auto& [left, top] : {std::pair{4, 4}, {4 + symbol - 7, 4}, {4, 4 + symbol - 7}}) {
    for (int dy = 0; dy < 7; ++dy) {
      for (int dx = 0; dx < 7; ++dx) {
        const int ring = std::min(std::min(dx, dy), std::min(6 - dx, 6 - dy));
        EXPECT_EQ(drawing.dark.count({left + dx, top + dy}) == 1, ring != 1)
            << "finder at " << left << "," << top << " module " << dx << "," << dy;
      }
    }
  }
}

TEST(AddFriendQr, ALinkTooLongForAnyQrCodeIsAnErrorText) {
  const Outcome drawn = draw_add_friend_qr("@" + std::string(3000, 'a'));
  ASSERT_FALSE(drawn.ok());
  EXPECT_EQ(drawn.error(), "QR code could not be drawn: the link is too long");
}

TEST(AddFriendQr, ThePageGetsTheLinkAndTheSvg) {
  testing::FakePlatform platform;
  WorkerPool pool;
  Dispatcher dispatcher(CommandContext{{}, &platform}, pool, [](std::function<void()> job) { job(); });
  const json answer = json::parse(testing::page_call(dispatcher, "draw_add_friend_qr", {{"basicId", "@216ru5ga"}}));
  ASSERT_TRUE(answer.contains("ok")) << answer;
  EXPECT_EQ(answer["ok"]["link"], "https://line.me/R/ti/p/%40216ru5ga");
  EXPECT_EQ(answer["ok"]["svg"], draw_add_friend_qr("@216ru5ga").value().at("svg"));
  EXPECT_TRUE(platform.untouched());
}

}  // namespace
}  // namespace kobaro
