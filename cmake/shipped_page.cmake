# The page as the program ships it, made from page/ at build time into one folder:
#   index.html       the page's HTML, its module script tag replaced by the classic script below;
#   app.bundle.js    the controller module with every module it imports, from page/'s folders
#                    too, joined by esbuild into one strict classic script;
#   styles.css       the sheets of the page's folders, joined in the order page/styles.css imports
#                    them, so that the start loads one sheet;
#   assets/tool-overview.png   copied unchanged.
# Why: WebKit runs a module script only after the page's first layout and paint, so a start with
# modules lays the page out twice (once without what the controller draws). A classic script at
# the end of the body runs before the first layout. page/ stays the modules' source, which the
# browser suite loads as modules.
find_program(ESBUILD esbuild REQUIRED)

# shipped_page(FOLDER PAGE_DIR): the rules that make FOLDER's files; what embeds them depends on
# them.
function(shipped_page folder page_dir)
  file(GLOB_RECURSE modules CONFIGURE_DEPENDS ${page_dir}/*.js)
  add_custom_command(
    OUTPUT ${folder}/app.bundle.js
    COMMAND ${ESBUILD} ${page_dir}/app.js --bundle --format=iife "--banner:js=\"use strict\";"
      --charset=utf8 --log-level=warning --outfile=${folder}/app.bundle.js
    DEPENDS ${modules}
    COMMENT "Joining the page's modules into app.bundle.js"
    VERBATIM)
  add_custom_command(
    OUTPUT ${folder}/index.html
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${page_dir}/index.html -DOUTPUT=${folder}/index.html
      -P ${PROJECT_SOURCE_DIR}/cmake/shipped_index.cmake
    DEPENDS ${page_dir}/index.html ${PROJECT_SOURCE_DIR}/cmake/shipped_index.cmake
    COMMENT "Pointing the shipped index.html at app.bundle.js"
    VERBATIM)
  file(GLOB_RECURSE sheets CONFIGURE_DEPENDS ${page_dir}/*.css)
  add_custom_command(
    OUTPUT ${folder}/styles.css
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${page_dir}/styles.css -DOUTPUT=${folder}/styles.css
      -P ${PROJECT_SOURCE_DIR}/cmake/shipped_styles.cmake
    DEPENDS ${sheets} ${PROJECT_SOURCE_DIR}/cmake/shipped_styles.cmake
    COMMENT "Joining the page's style sheets into styles.css"
    VERBATIM)
  foreach(file assets/tool-overview.png)
    add_custom_command(
      OUTPUT ${folder}/${file}
      COMMAND ${CMAKE_COMMAND} -E copy ${page_dir}/${file} ${folder}/${file}
      DEPENDS ${page_dir}/${file}
      VERBATIM)
  endforeach()
endfunction()
