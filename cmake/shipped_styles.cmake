# cmake -DSOURCE=page/styles.css -DOUTPUT=… -P shipped_styles.cmake
# The shipped style sheet: the folders' sheets that page/styles.css imports, joined in its order
# into one file, so that the shipped page's start loads one sheet as before. Anything in it other
# than comments and those imports, or an import that names no sheet, stops the build rather than
# be left out of the shipped page.
file(READ "${SOURCE}" index)
get_filename_component(page_dir "${SOURCE}" DIRECTORY)
set(import_rule "@import url\\(\"([^\"]+)\"\\)")
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" rest "${index}")
string(REGEX MATCHALL "${import_rule}" imports "${rest}")
string(REGEX REPLACE "${import_rule};" "" rest "${rest}")
string(STRIP "${rest}" rest)
if(NOT rest STREQUAL "")
  message(FATAL_ERROR "${SOURCE}: more than comments and @import url(\"…\"); lines: ${rest}")
endif()
if(NOT imports)
  message(FATAL_ERROR "${SOURCE}: imports no sheet")
endif()
set(joined "")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "${import_rule}" "\\1" sheet "${import}")
  if(NOT EXISTS "${page_dir}/${sheet}")
    message(FATAL_ERROR "${SOURCE}: ${sheet} is missing")
  endif()
  file(READ "${page_dir}/${sheet}" text)
  string(APPEND joined "${text}")
endforeach()
file(WRITE "${OUTPUT}" "${joined}")
