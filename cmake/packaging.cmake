# Installation layout and the Debian package of the application.
#
#   cmake --install <build> --prefix <dir>      installs the layout below
#   cpack -G DEB  (in the build directory)      makes kobaro-line-richmenu-tool_<version>_<arch>.deb
#
# Only the shipped binary, its picture helper, its HTTP module and its web process extension are
# installed; the testable twin and the test suites never are.
include(GNUInstallDirs)

set(KOBARO_APP_ID kobaro-line-tool)
set(KOBARO_PACKAGE_NAME kobaro-line-richmenu-tool)
set(KOBARO_APPSTREAM_ID jp.kobaro.linetool)
set(KOBARO_ICON_DIR ${PROJECT_SOURCE_DIR}/icons)
set(KOBARO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(TARGETS kobaro-line-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The picture helper, which the program starts from ../lib/kobaro-line-tool beside its own folder.
install(TARGETS kobaro-picture-helper RUNTIME DESTINATION lib/kobaro-line-tool)
# The HTTP module (libcurl and OpenSSL), opened from there on the first Messaging API call.
install(TARGETS kobaro-http LIBRARY DESTINATION lib/kobaro-line-tool)
# The web process extension, in its own folder there (the web process loads the whole folder).
install(TARGETS kobaro-answer-parts LIBRARY DESTINATION lib/kobaro-line-tool/web-extension)
# The font configuration the program hands to fontconfig, found there the same way.
install(FILES ${PROJECT_SOURCE_DIR}/src/shell/gtk/fonts.conf DESTINATION lib/kobaro-line-tool)

# The desktop entry names its icon by the application id, so every size goes into the
# hicolor theme under that name.
install(FILES ${KOBARO_ICON_DIR}/icon.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/1024x1024/apps
  RENAME ${KOBARO_APP_ID}.png)
foreach(size 16 32 48 128 256 512)
  install(FILES ${KOBARO_ICON_DIR}/hicolor/${size}x${size}/${KOBARO_APP_ID}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${KOBARO_ICON_DIR}/${KOBARO_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The guide to registering by hand, which the troubleshooting dialog points to, beside the
# package's machine-readable copyright file and its changelog.
set(KOBARO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${KOBARO_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/docs/curl-registration.md ${KOBARO_PACKAGING_DIR}/copyright
  DESTINATION ${KOBARO_DOC_DIR})

# Debian keeps changelogs and manual pages compressed, without a name or time stamp inside, so
# that the same sources always give the same package.
function(kobaro_gzip_for_package source compressed)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${compressed}.in
    COMMAND ${GZIP_PROGRAM} -9nf ${compressed}.in
    COMMAND ${CMAKE_COMMAND} -E rename ${compressed}.in.gz ${compressed}
    DEPENDS ${source}
    VERBATIM)
endfunction()
find_program(GZIP_PROGRAM gzip REQUIRED)
set(KOBARO_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${KOBARO_PACKAGING_OUT})
# The version in the package's name has no Debian revision, so Debian's tools take it for a
# package of its own making, whose changelog is changelog.gz.
kobaro_gzip_for_package(${KOBARO_PACKAGING_DIR}/changelog ${KOBARO_PACKAGING_OUT}/changelog.gz)
kobaro_gzip_for_package(${KOBARO_PACKAGING_DIR}/${KOBARO_APP_ID}.1
  ${KOBARO_PACKAGING_OUT}/${KOBARO_APP_ID}.1.gz)
add_custom_target(kobaro-package-documents ALL
  DEPENDS ${KOBARO_PACKAGING_OUT}/changelog.gz ${KOBARO_PACKAGING_OUT}/${KOBARO_APP_ID}.1.gz)
install(FILES ${KOBARO_PACKAGING_OUT}/changelog.gz DESTINATION ${KOBARO_DOC_DIR})
install(FILES ${KOBARO_PACKAGING_OUT}/${KOBARO_APP_ID}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What software centres show: the AppStream metainfo, named by the application's identifier.
install(FILES ${KOBARO_PACKAGING_DIR}/${KOBARO_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KOBARO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kobaro")
set(CPACK_PACKAGE_CONTACT "Kobaro <support@kobaro.jp>")
# Debian's tools take at most 80 characters a line of the description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "tool to register the six LINE rich menus that Kobaro switches between")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop tool for shops that use the Kobaro store service with a LINE\n\
Official Account. It prepares one rich menu per shop state (six in all) from\n\
a chosen area layout, tap actions and six pictures, registers them through\n\
the LINE Messaging API, and writes the rich menu identifiers into a JSON file\n\
that is then loaded into Kobaro's management pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps (from dpkg-dev) derives the run-time libraries from the program and its modules;
# deb_depends.cmake says why CPack's own option for it stays off.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_depends.cmake)
# The page is Japanese: without a Japanese face its text shows as empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
