# What `cmake --install` puts into a prefix, and the Debian package made of
# the same files (`./dev package`, CPack).
#
#   bin/vondrix-uploader, bin/vondrix-upload, bin/vondrix-service
#   share/applications/vondrix-uploader.desktop
#   share/icons/hicolor/{16..256}/apps/vondrix-uploader.png, scalable/.../.svg
#   share/metainfo/example.vondrix.uploader.metainfo.xml
#   share/man/man1/vondrix-uploader.1.gz, vondrix-upload.1.gz, vondrix-service.1.gz
#   share/vondrix-uploader/installed      tells the program it is installed
#   share/doc/vondrix-uploader/copyright, changelog.Debian.gz

set(_dist ${CMAKE_SOURCE_DIR}/dist)
set(_out ${CMAKE_BINARY_DIR}/dist)
set(VX_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(VX_DEB_VERSION ${VX_VERSION}-1)

install(TARGETS vondrix-uploader vondrix-upload vondrix-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${VX_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

configure_file(${_dist}/vondrix-uploader.metainfo.xml
               ${_out}/example.vondrix.uploader.metainfo.xml @ONLY)
install(FILES ${_out}/example.vondrix.uploader.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${_dist}/installed DESTINATION ${CMAKE_INSTALL_DATADIR}/vondrix-uploader)

# Manual pages and the Debian changelog go in gzip-compressed, without a
# time stamp in the header, as Debian wants them.
set(_gz)
foreach(_page vondrix-uploader vondrix-upload vondrix-service)
  configure_file(${_dist}/man/${_page}.1 ${_out}/${_page}.1 @ONLY)
  add_custom_command(OUTPUT ${_out}/${_page}.1.gz
                     COMMAND gzip -9 -n -c ${_out}/${_page}.1 > ${_out}/${_page}.1.gz
                     DEPENDS ${_out}/${_page}.1)
  list(APPEND _gz ${_out}/${_page}.1.gz)
  install(FILES ${_out}/${_page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${_dist}/debian/changelog.in ${_out}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${_out}/changelog.Debian.gz
                   COMMAND gzip -9 -n -c ${_out}/changelog.Debian > ${_out}/changelog.Debian.gz
                   DEPENDS ${_out}/changelog.Debian)
list(APPEND _gz ${_out}/changelog.Debian.gz)
add_custom_target(dist_files ALL DEPENDS ${_gz})
install(FILES ${_dist}/debian/copyright ${_out}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vondrix-uploader)

# The desktop entry starts the program by its full installed path, which is
# known only when installing (`cmake --install --prefix` may change it).
install(CODE "
  set(VX_DESKTOP_IN \"${_dist}/vondrix-uploader.desktop.in\")
  set(VX_DESKTOP_OUT \"${_out}/desktop\")
  set(VX_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(VX_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_desktop_entry.cmake)

# ---- the Debian package ----

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vondrix-uploader)
set(CPACK_PACKAGE_VERSION ${VX_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vondrix Uploader developers")
set(CPACK_PACKAGE_CONTACT "The Vondrix Uploader developers <support@vondrix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for the Vondrix file-hosting service")
# CPack puts the summary on the first line and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vondrix Uploader puts files onto the Vondrix one-click file-hosting service
and hands back, for every file, its download link and its delete link. It
uploads one file after another with progress, speed and remaining time,
retries failed uploads, keeps an upload history and copies or saves links
as plain text, HTML or BBCode. The interface is in English and German.

vondrix-upload does the same from a terminal or a script, without a window:
it prints the links on standard output and records them in the same history.

The package also contains vondrix-service, a local stand-in for the hosting
service on a loopback address, for trying the program out.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vondrix.example/")
# The libraries (Qt 6, libcurl, libsodium, the C++ runtime) come from the
# binaries themselves; Qt's window-system plugins are loaded at run time, so
# they are named here. 7-Zip packs the files that are too big to upload.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "7zip, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
