# Install rules and the Debian package.
#
# An installed copy is laid out as below; the programs find their shipped
# files from bin/ through ../share/phoneloc (core/base/AppFolders.h), so the
# two folder names are fixed whatever CMAKE_INSTALL_* say:
#   bin/phoneloc, bin/phoneloc-cli
#   share/phoneloc/            Data.mdb, its snapshot Data.mdb.cache, the
#                              skins, DevLocal.ini
#   share/applications/        the menu entry
#   share/metainfo/            the AppStream description
#   share/icons/hicolor/       the icon, SVG and PNG
#   share/man/man1/            phoneloc-cli(1)
#
# cmake --install build --prefix P      the tree under P
# cpack --config build/CPackConfig.cmake -G DEB -B build/package
#                                       phoneloc_VERSION_ARCH.deb (./test.sh --package)
include(GNUInstallDirs)

set(PHONELOC_APP_ID com.tolmera.phoneloc)
set(PHONELOC_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(PHONELOC_SHARE_DIR share/phoneloc)

install(TARGETS phoneloc-cli RUNTIME DESTINATION bin)
install(FILES ${PHONELOC_APP_DIR}/Data.mdb ${PHONELOC_APP_DIR}/Data.mdb.cache DESTINATION ${PHONELOC_SHARE_DIR})
# Who owns what the package holds: the default database is made from
# libphonenumber's data, which comes under the Apache License.
install(FILES ${PHONELOC_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/phoneloc)

if(TARGET phoneloc)
  install(TARGETS phoneloc RUNTIME DESTINATION bin)
  install(FILES
    ${PROJECT_SOURCE_DIR}/src/ui/skins/Office2013.skinres
    ${PROJECT_SOURCE_DIR}/src/ui/skins/Office2016Dark.skinres
    ${PROJECT_SOURCE_DIR}/src/ui/skins/DevLocal.ini
    DESTINATION ${PHONELOC_SHARE_DIR})
  install(FILES ${PHONELOC_PACKAGING_DIR}/${PHONELOC_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PHONELOC_PACKAGING_DIR}/${PHONELOC_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PHONELOC_PACKAGING_DIR}/${PHONELOC_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # The PNG sizes are drawn from the SVG when the program is built.
  set(PHONELOC_ICON_SIZES 16 24 32 48 64 128 256)
  find_program(PHONELOC_RSVG_CONVERT rsvg-convert)
  if(PHONELOC_RSVG_CONVERT)
    set(_pngs)
    foreach(_size ${PHONELOC_ICON_SIZES})
      set(_png ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}/${PHONELOC_APP_ID}.png)
      add_custom_command(OUTPUT ${_png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${_size}x${_size}
        COMMAND ${PHONELOC_RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png} ${PHONELOC_PACKAGING_DIR}/${PHONELOC_APP_ID}.svg
        DEPENDS ${PHONELOC_PACKAGING_DIR}/${PHONELOC_APP_ID}.svg
        VERBATIM)
      list(APPEND _pngs ${_png})
      install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
    endforeach()
    add_custom_target(phoneloc_icons ALL DEPENDS ${_pngs})
  else()
    message(WARNING "rsvg-convert not found (package librsvg2-bin): the PNG icons are not installed")
  endif()
endif()

# Debian wants its manual pages compressed, without a time stamp inside.
find_program(PHONELOC_GZIP gzip)
set(_man ${CMAKE_BINARY_DIR}/man/phoneloc-cli.1)
if(PHONELOC_GZIP)
  add_custom_command(OUTPUT ${_man}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${PHONELOC_GZIP} -9nc ${PHONELOC_PACKAGING_DIR}/phoneloc-cli.1 > ${_man}.gz
    DEPENDS ${PHONELOC_PACKAGING_DIR}/phoneloc-cli.1)
  add_custom_target(phoneloc_man ALL DEPENDS ${_man}.gz)
  install(FILES ${_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  install(FILES ${PHONELOC_PACKAGING_DIR}/phoneloc-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The package: its Depends are what dpkg-shlibdeps finds the programs linked
# to, plus what Qt loads at run time as plugins (the SVG icons).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME phoneloc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Tolmera)
set(CPACK_PACKAGE_CONTACT "Tolmera <support@tolmera.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch home-location lookup of Chinese telephone numbers")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop program and a command line (phoneloc-cli) that look up the province, city,\n"
  "area code, postal code and card type of Chinese mobile and fixed-line numbers in\n"
  "batches, from typed lists, text files and spreadsheet workbooks, with export to\n"
  "Excel, text, CSV, XML and HTML.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET phoneloc)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
endif()
set(CPACK_STRIP_FILES ON)
# cpack packs what was built; it does not build the whole tree (tests and
# benchmarks included) first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
