# The page as the program ships it, made from page/ at build time into one folder:
#   index.html       the page's HTML, its module script tag replaced by the classic script below;
#   app.bundle.js    the controller module with every module it imports, from page/'s folders
#                    too, joined by esbuild into one strict classic script;
#   styles.css       the sheets of the page's folders, joined in the order page/styles.css imports
#                    them, so that the start loads one sheet;
#   stats/stats.js   the statistics folder's modules with what they import, joined by esbuild
#                    into one module that the page imports by its address when a set's statistics
#                    are first asked for, so that the start never parses them (esbuild's classic
#                    bundle would hold every dynamically imported module);
#   assets/tool-overview.png, stats/stats.css   copied unchanged (the statistics view's sheet is
#                    not imported by styles.css: the view links it when it first opens);
#   vendor/uplot.js, vendor/uplot.css   the chart library of the statistics view (npm's uplot),
#                    its module minified and its style sheet copied, fetched by the page only when
#                    that view opens: the view imports it by its address, so the bundle, which
#                    every start parses, does not hold it;
#   vendor/budoux-ja.js   the phrase parser that wraps the picture maker's labels (npm's budoux,
#                    its parser and Japanese model, joined from tools/phrase-parser.js and
#                    minified), asked for by its address when the maker first opens, for the same
#                    reason.
# Why: WebKit runs a module script only after the page's first layout and paint, so a start with
# modules lays the page out twice (once without what the controller draws). A classic script at
# the end of the body runs before the first layout. page/ stays the modules' source, which the
# browser suite loads as modules.
find_program(ESBUILD esbuild REQUIRED)
set(CHART_LIBRARY_DIR ${PROJECT_SOURCE_DIR}/node_modules/uplot/dist)
if(NOT EXISTS ${CHART_LIBRARY_DIR}/uPlot.esm.js)
  message(FATAL_ERROR "The chart library is missing: run npm install (scripts/install-deps) first")
endif()
set(PHRASE_PARSER_DIR ${PROJECT_SOURCE_DIR}/node_modules/budoux/module)
if(NOT EXISTS ${PHRASE_PARSER_DIR}/parser.js)
  message(FATAL_ERROR "The phrase parser is missing: run npm install (scripts/install-deps) first")
endif()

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
  add_custom_command(
    OUTPUT ${folder}/stats/stats.js
    COMMAND ${ESBUILD} ${page_dir}/stats/stats.js --bundle --format=esm --charset=utf8
      --log-level=warning --outfile=${folder}/stats/stats.js
    DEPENDS ${modules}
    COMMENT "Joining the statistics modules into stats/stats.js"
    VERBATIM)
  add_custom_command(
    OUTPUT ${folder}/vendor/uplot.js
    COMMAND ${ESBUILD} ${CHART_LIBRARY_DIR}/uPlot.esm.js --minify --format=esm --charset=utf8
      --log-level=warning --outfile=${folder}/vendor/uplot.js
    DEPENDS ${CHART_LIBRARY_DIR}/uPlot.esm.js
    COMMENT "Minifying the chart library into vendor/uplot.js"
    VERBATIM)
  add_custom_command(
    OUTPUT ${folder}/vendor/budoux-ja.js
    COMMAND ${ESBUILD} ${PROJECT_SOURCE_DIR}/tools/phrase-parser.js --bundle --minify --format=esm
      --charset=utf8 --log-level=warning --outfile=${folder}/vendor/budoux-ja.js
    DEPENDS ${PROJECT_SOURCE_DIR}/tools/phrase-parser.js ${PHRASE_PARSER_DIR}/parser.js
      ${PHRASE_PARSER_DIR}/data/models/ja.js
    COMMENT "Joining the phrase parser into vendor/budoux-ja.js"
    VERBATIM)
  add_custom_command(
    OUTPUT ${folder}/vendor/uplot.css
    COMMAND ${CMAKE_COMMAND} -E copy ${CHART_LIBRARY_DIR}/uPlot.min.css ${folder}/vendor/uplot.css
    DEPENDS ${CHART_LIBRARY_DIR}/uPlot.min.css
    VERBATIM)
  foreach(file assets/tool-overview.png stats/stats.css)
    add_custom_command(
      OUTPUT ${folder}/${file}
      COMMAND ${CMAKE_COMMAND} -E copy ${page_dir}/${file} ${folder}/${file}
      DEPENDS ${page_dir}/${file}
      VERBATIM)
  endforeach()
endfunction()
