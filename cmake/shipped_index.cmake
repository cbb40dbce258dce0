# cmake -DSOURCE=page/index.html -DOUTPUT=… -P shipped_index.cmake
# The shipped index.html: the page's one module script becomes the classic script of the bundle;
# everything else is kept byte for byte. A page whose script tag has changed, or that refers to
# a module elsewhere, stops the build rather than ship a page that loads modules.
file(READ "${SOURCE}" html)
set(module_tag "<script type=\"module\" src=\"app.js\"></script>")
string(FIND "${html}" "${module_tag}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE}: the module script tag ${module_tag} is missing")
endif()
string(REPLACE "${module_tag}" "<script src=\"app.bundle.js\"></script>" html "${html}")
if(html MATCHES "type=\"module\"|modulepreload")
  message(FATAL_ERROR "${SOURCE}: a module reference is left in the shipped page")
endif()
file(WRITE "${OUTPUT}" "${html}")
