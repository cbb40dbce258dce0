/*
 * Fills in the fixed identity and window settings, then proves the start page loads before reading
 * the seams; an exception leaves no context.
 */
#include "app/app_context.h"

#include <stdexcept>

#include "assets/page_assets.h"

namespace kobaro {

AppContext assemble_app_context() {
  AppContext context;
  context.identity = Identity{
      .product_name = "コバロ LINE設定ツール",
      .version = "0.1.13",
      .package_name = "kobaro-line-richmenu-tool",
      .bundle_identifier = "jp.kobaro.linetool",
  };
  // The title copies the product name, so the identity must be filled in first.
  context.window = WindowSettings{
      .label = "main",
      .title = context.identity.product_name,
      .start_page = "index.html",
      .width = 1180,
      .height = 820,
      .min_width = 980,
      .min_height = 720,
      .resizable = true,
  };
  context.page_files = &kPageFiles;
  // The start page must expand, or the window would open on nothing.
  const PageAsset start = load_page_asset(kPageFiles, "/" + context.window.start_page);
  if (start.bytes.empty()) throw std::runtime_error("the start page is empty");
  // This can throw too: the testable binary parses the memory limit with std::stoull.
  context.seams = load_seams();
  return context;
}

}  // namespace kobaro
