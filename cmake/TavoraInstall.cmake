# What `cmake --install` puts under the prefix; debian/rules builds the Debian package from it
# (dpkg-buildpackage; debhelper strips, compresses the man pages and adds the copyright).
#
#   bin/tavora, bin/tavora-calc
#   <TAVORA_PLUGIN_DIR>/tavora-preview.so (<libdir>/tavora by default: src/cli/CMakeLists.txt)
#   share/tavora/help, share/tavora/examples
#   share/applications/tavora.desktop, share/metainfo/<id>.metainfo.xml
#   share/icons/hicolor/{16,32,48,64,128}x../apps/tavora.png, scalable/apps/tavora.svg
#   share/man/man1/tavora.1, tavora-calc.1
#   share/bash-completion/completions/tavora-calc
#   lib/python3/dist-packages/tavora*.so (python/CMakeLists.txt)

set(TAVORA_APP_ID "org.tavora.Tavora" CACHE STRING "The AppStream id of the program")
set(TAVORA_HOMEPAGE "https://example.org/tavora" CACHE STRING "The program's home page, for the AppStream data")
set(TAVORA_SCREENSHOT_URL "${TAVORA_HOMEPAGE}/screenshot.png" CACHE STRING
    "Where docs/screenshot.png is published, for the AppStream data")
set(TAVORA_LICENSE "MIT" CACHE STRING "The program's licence as an SPDX expression (LICENSE)")
# The date of this version's release: the man pages and the AppStream data carry it, so it
# is fixed with the version rather than taken from the clock (a rebuild gives the same files).
set(TAVORA_RELEASE_DATE "2026-12-20")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS tavora-calc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The preview plugin, where tavora-calc looks for it: TAVORA_PLUGIN_DIR (src/cli/CMakeLists.txt),
# a private folder of the program, not one the linker searches.
if(TARGET tavora_preview_plugin)
  install(TARGETS tavora_preview_plugin LIBRARY DESTINATION ${TAVORA_PLUGIN_DIR})
endif()
if(TARGET tavora)
  install(TARGETS tavora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/gui/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tavora/help)
# The examples keep their modes: the job script and the MEEP example are run as they stand.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tavora/examples
        USE_SOURCE_PERMISSIONS)

install(FILES ${packaging}/tavora.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${packaging}/tavora.metainfo.xml.in ${generated}/${TAVORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${TAVORA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach(size 16 32 48 64 128)
  install(FILES ${packaging}/icons/tavora-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tavora.png)
endforeach()
install(FILES ${packaging}/icons/tavora.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

foreach(page tavora tavora-calc)
  configure_file(${packaging}/man/${page}.1.in ${generated}/${page}.1 @ONLY)
  install(FILES ${generated}/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

install(FILES ${packaging}/bash-completion/tavora-calc DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
