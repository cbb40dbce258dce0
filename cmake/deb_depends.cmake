# Run by CPack once the package's files are staged (CPACK_PRE_BUILD_SCRIPTS): the package's
# run-time dependencies, found by dpkg-shlibdeps from the program, its modules and its picture
# helper (the one that links libvips).
#
# CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS finds the same, but whenever it sees a shared object
# directly below a folder of /usr/lib it also writes postinst and postrm scripts that run ldconfig.
# The modules live in the package's private folder, which ldconfig never reads, so those scripts
# would only cost every installation a cache rebuild.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE elf_files LIST_DIRECTORIES false RELATIVE "${stage}"
  "${stage}/usr/bin/*" "${stage}/usr/lib/*.so" "${stage}/usr/lib/*/kobaro-picture-helper")
if(NOT elf_files)
  message(FATAL_ERROR "no program or module staged in ${stage}")
endif()

# dpkg-shlibdeps wants a source package's debian/control in its working folder, and DEBIAN/ to
# tell where the package's root is.
file(MAKE_DIRECTORY "${stage}/debian" "${stage}/DEBIAN")
file(WRITE "${stage}/debian/control" "")
execute_process(COMMAND dpkg-shlibdeps --ignore-missing-info -O ${elf_files}
  WORKING_DIRECTORY "${stage}"
  OUTPUT_VARIABLE substitutions
  ERROR_VARIABLE complaints
  RESULT_VARIABLE status)
file(REMOVE_RECURSE "${stage}/debian" "${stage}/DEBIAN")
if(NOT status EQUAL 0 OR NOT substitutions MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${status}): ${complaints}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
