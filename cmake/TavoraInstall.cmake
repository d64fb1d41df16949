# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it.
#
#   bin/tavora, bin/tavora-calc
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
set(TAVORA_LICENSE "LicenseRef-proprietary" CACHE STRING "The program's licence as an SPDX expression")
# The date of this version's release: the man pages and the AppStream data carry it, so it
# is fixed with the version rather than taken from the clock (a rebuild gives the same files).
set(TAVORA_RELEASE_DATE "2026-12-20")

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS tavora-calc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The preview plugin, where tavora-calc looks for it: ../lib/tavora beside its own binary
# (a private library of the program, not one for other programs to link).
if(TARGET tavora_preview_plugin)
  install(TARGETS tavora_preview_plugin LIBRARY DESTINATION lib/tavora)
endif()
if(TARGET tavora)
  install(TARGETS tavora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/gui/help/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tavora/help)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tavora/examples)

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

# cpack -G DEB in the build folder: tavora_<version>_amd64.deb, its library dependencies
# found by dpkg-shlibdeps (dpkg-dev).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tavora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "field patterns of the modes of a circular metal waveguide")
# One string (a set() of several would make a list, parted by semicolons in the control file).
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tavora computes the field pattern of one guided TE or TM mode of a smooth circular metal\n"
    "waveguide on an N x N grid and writes the five non-zero Cartesian components as field\n"
    "files, with VTK (.vti) and NumPy (.npy) exports, a preview picture and a unit-power check.\n"
    "The package holds the window (tavora), the command-line tool (tavora-calc) and the\n"
    "Python module tavora.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tavora developers <tavora@example.org>" CACHE STRING "The package's maintainer")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TAVORA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET tavora_python)
  # The module is built for this Python minor version and hands out NumPy arrays.
  string(REPLACE "." ";" python_version "${TAVORA_PYTHON_VERSION}")
  list(GET python_version 0 python_major)
  list(GET python_version 1 python_minor)
  math(EXPR python_next "${python_minor} + 1")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${python_major}.${python_minor}~), python3 (<< ${python_major}.${python_next}), python3-numpy")
endif()
include(CPack)
