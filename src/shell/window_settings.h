/*
 * Plain values describing the window to open; both size pairs start at zero.
 */
#pragma once

#include <string>

namespace kobaro {

struct WindowSettings {
  std::string label;
  std::string title;
  std::string start_page;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
};

}  // namespace kobaro
