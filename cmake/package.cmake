# Installing the program like any other desktop program: `cmake --install`
# rules, and CPack making a .deb (dependencies from the linked libraries) and
# a .tar.gz of the installed tree. Every name comes from the embedded
# manifest, so two projects' packages never clash.
include(GNUInstallDirs)

# A Debian version from the version setting: "v1.2.0" gives 1.2.0, "dev"
# gives 0~dev+ and the commit's first eight characters.
function(trelkin_debian_version out version commit)
  if(version STREQUAL "dev" OR version STREQUAL "")
    string(SUBSTRING "${commit}" 0 8 short)
    set(version "0~dev+${short}")
  else()
    string(REGEX REPLACE "^[vV]" "" version "${version}")
  endif()
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

trelkin_debian_version(TRELKIN_DEB_VERSION "${TRELKIN_VERSION}" "${TRELKIN_COMMIT}")
set(TRELKIN_SCREENSHOT_BASE "${TRELKIN_RAW_HOST}/${repo_path}/HEAD/docs" CACHE STRING
  "where the pictures of docs/ are published, for the AppStream screenshots")

# Dates of this build, honouring SOURCE_DATE_EPOCH for reproducible packages.
string(TIMESTAMP release_date "%Y-%m-%d" UTC)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(docdir "${CMAKE_INSTALL_DATADIR}/doc/${TRELKIN_PACKAGE}")
configure_file(packaging/installer.desktop.in "${CMAKE_BINARY_DIR}/packaging/${TRELKIN_APP_ID}.desktop" @ONLY)
configure_file(packaging/installer.metainfo.xml.in
  "${CMAKE_BINARY_DIR}/packaging/${TRELKIN_APP_ID}.metainfo.xml" @ONLY)
string(TOUPPER "${TRELKIN_PROGRAM}" TRELKIN_PROGRAM_UPPER)
string(REPLACE "-" "\\-" entry_comment_man "${entry_comment}")
configure_file(packaging/installer.1.in "${CMAKE_BINARY_DIR}/packaging/${TRELKIN_PROGRAM}.1" @ONLY)
configure_file(packaging/copyright.in "${CMAKE_BINARY_DIR}/packaging/copyright" @ONLY)
configure_file(packaging/changelog.in "${CMAKE_BINARY_DIR}/packaging/changelog" @ONLY)

install(PROGRAMS "$<TARGET_FILE:trelkin-launcher>" DESTINATION "${CMAKE_INSTALL_BINDIR}"
  RENAME "${TRELKIN_PROGRAM}")
install(FILES "${CMAKE_BINARY_DIR}/packaging/${TRELKIN_APP_ID}.desktop"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_BINARY_DIR}/packaging/${TRELKIN_APP_ID}.metainfo.xml"
  DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${TRELKIN_FONTS_DIR}/OFL.txt" "${CMAKE_BINARY_DIR}/packaging/copyright"
  DESTINATION "${docdir}")
configure_file(packaging/install-extras.cmake.in "${CMAKE_BINARY_DIR}/packaging/install-extras.cmake" @ONLY)
install(SCRIPT "${CMAKE_BINARY_DIR}/packaging/install-extras.cmake")

set(CPACK_PACKAGE_NAME "${TRELKIN_PACKAGE}")
set(CPACK_PACKAGE_VERSION "${TRELKIN_DEB_VERSION}")
set(CPACK_PACKAGE_VENDOR "trelkin")
set(CPACK_PACKAGE_CONTACT "trelkin installer maintainers <maintainers@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${entry_comment}")
set(CPACK_PACKAGE_DESCRIPTION
  "A desktop installer that finds your own copy of the game, downloads the
project's source code, builds it on your computer while it shows the steps,
and then offers Play buttons and desktop shortcuts. It ships no game data.")
set(CPACK_PACKAGE_FILE_NAME "${TRELKIN_PACKAGE}_${TRELKIN_DEB_VERSION}")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# "games" would require the program in /usr/games; this is the installer.
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, xdg-user-dirs, xdg-desktop-portal | zenity | kdialog")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
