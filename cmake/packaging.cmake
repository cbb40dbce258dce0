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
set(KOBARO_ICON_DIR ${PROJECT_SOURCE_DIR}/icons)

install(TARGETS kobaro-line-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The picture helper, which the program starts from ../lib/kobaro-line-tool beside its own folder.
install(TARGETS kobaro-picture-helper RUNTIME DESTINATION lib/kobaro-line-tool)
# The HTTP module (libcurl and OpenSSL), opened from there on the first Messaging API call.
install(TARGETS kobaro-http LIBRARY DESTINATION lib/kobaro-line-tool)
# The web process extension, in its own folder there (the web process loads the whole folder).
install(TARGETS kobaro-answer-parts LIBRARY DESTINATION lib/kobaro-line-tool/web-extension)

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

# The guide to registering by hand, which the troubleshooting dialog points to.
install(FILES ${PROJECT_SOURCE_DIR}/docs/curl-registration.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${KOBARO_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KOBARO_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kobaro")
set(CPACK_PACKAGE_CONTACT "Kobaro <support@kobaro.jp>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Registers the six LINE rich menus that the Kobaro store service switches between")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop tool for shops that use the Kobaro store service with a LINE Official Account.\n\
It prepares one rich menu per shop state (six in all) from a chosen area layout, tap actions\n\
and six pictures, registers them through the LINE Messaging API, and writes the rich menu\n\
identifiers into a JSON file that is then loaded into Kobaro's management pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps (from dpkg-dev) derives the run-time libraries from the binary itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The page is Japanese: without a Japanese face its text shows as empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
