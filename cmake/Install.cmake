# What `cmake --install` and the Debian package (`cpack` in the build folder) put where a desktop finds
# it: the program in bin/, its help page in share/doc/tessevo/, the launcher in share/applications/,
# the software centres' description in share/metainfo/, the icon in share/icons/hicolor/ at every
# size, the manual page. Included once by the top-level CMakeLists.txt.

include(GNUInstallDirs)

set(TESSEVO_MAINTAINER "Tessevo maintainers <tessevo@example.org>"
    CACHE STRING "Name and address in the Debian package's Maintainer field and its changelog")
set(TESSEVO_HOMEPAGE "https://tessevo.example.org"
    CACHE STRING "The program's web page, where the software centres also find its screenshot")
set(TESSEVO_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
find_program(GZIP_PROGRAM gzip REQUIRED)

# The desktop's names of the program: its launcher is tessevo.desktop (start-up gives that name to the
# windows), and its software-centre description <id>.metainfo.xml, under a reverse domain name as the
# software centres want it, that names the launcher.
set(TESSEVO_DESKTOP_ID tessevo)
set(TESSEVO_APP_ID org.example.tessevo)

# ---- The release: its version and date ----
set(TESSEVO_PACKAGE_VERSION ${PROJECT_VERSION})
# The date of the changelog's entry (Mon, 02 Jun 2025 12:00:00 +0000) in seconds since 1970. It is the
# date of the release in the changelog and the metainfo, and the time stamp of every file in the
# package, so that two packagings of one build give the same bytes (unless the environment gives a
# SOURCE_DATE_EPOCH of its own, as Debian's builders do).
set(TESSEVO_RELEASE_EPOCH 1748865600)
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${TESSEVO_RELEASE_EPOCH})
string(TIMESTAMP TESSEVO_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP TESSEVO_RELEASE_DAY "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

# ---- The help page ----
# A copy beside the program in the build folder, the first place the program looks for it.
configure_file(${PROJECT_SOURCE_DIR}/doc/tessevo.html ${CMAKE_BINARY_DIR}/tessevo.html COPYONLY)

# ---- The icon ----
# Written at build time by the program's own drawing code, so the files are the drawing the title bars
# show: dist/hicolor/scalable/apps/tessevo.svg and dist/hicolor/<N>x<N>/apps/tessevo.png at the sizes
# of kProgramIconSizes (app/ProgramIcon.h).
set(TESSEVO_ICON_SIZES 16 24 32 48 64 128 256)
set(TESSEVO_ICON_FILES ${TESSEVO_DIST_DIR}/hicolor/scalable/apps/tessevo.svg)
foreach(size ${TESSEVO_ICON_SIZES})
  list(APPEND TESSEVO_ICON_FILES ${TESSEVO_DIST_DIR}/hicolor/${size}x${size}/apps/tessevo.png)
endforeach()
add_executable(tessevo_write_icons ${PROJECT_SOURCE_DIR}/app/icon_writer/WriteIcons.cpp
               ${PROJECT_SOURCE_DIR}/app/ProgramIcon.cpp ${PROJECT_SOURCE_DIR}/app/ProgramIcon.h)
target_include_directories(tessevo_write_icons PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tessevo_write_icons PRIVATE Qt6::Gui)
add_custom_command(OUTPUT ${TESSEVO_ICON_FILES}
                   COMMAND tessevo_write_icons ${TESSEVO_DIST_DIR}
                   DEPENDS tessevo_write_icons VERBATIM)

# ---- The software centres' description (AppStream) ----
configure_file(${PROJECT_SOURCE_DIR}/dist/${TESSEVO_APP_ID}.metainfo.xml.in
               ${TESSEVO_DIST_DIR}/${TESSEVO_APP_ID}.metainfo.xml @ONLY)

# ---- The manual page and the changelog, compressed without a time stamp ----
configure_file(${PROJECT_SOURCE_DIR}/dist/changelog.in ${TESSEVO_DIST_DIR}/changelog @ONLY)
foreach(pair "${PROJECT_SOURCE_DIR}/dist/tessevo.1|tessevo.1.gz" "${TESSEVO_DIST_DIR}/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 input)
  list(GET pair 1 output)
  add_custom_command(OUTPUT ${TESSEVO_DIST_DIR}/${output}
                     COMMAND sh -c "${GZIP_PROGRAM} -n -9 -c '${input}' > '${TESSEVO_DIST_DIR}/${output}'"
                     DEPENDS ${input} VERBATIM)
endforeach()
add_custom_target(tessevo_dist_files ALL DEPENDS
                  ${TESSEVO_ICON_FILES} ${TESSEVO_DIST_DIR}/tessevo.1.gz ${TESSEVO_DIST_DIR}/changelog.gz)

# ---- Install rules ----
set(TESSEVO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessevo)   # the program looks in ../share/doc/tessevo
install(TARGETS tessevo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/doc/tessevo.html ${PROJECT_SOURCE_DIR}/dist/copyright
              ${TESSEVO_DIST_DIR}/changelog.gz
        DESTINATION ${TESSEVO_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/dist/${TESSEVO_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${TESSEVO_DIST_DIR}/${TESSEVO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(DIRECTORY ${TESSEVO_DIST_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons)
install(FILES ${TESSEVO_DIST_DIR}/tessevo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Lists the help page in the desktop's documentation index (doc-base).
install(FILES ${PROJECT_SOURCE_DIR}/dist/tessevo.doc-base DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base
        RENAME tessevo)

# ---- The Debian package ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessevo)
set(CPACK_PACKAGE_VERSION ${TESSEVO_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessevo")
set(CPACK_PACKAGE_CONTACT "${TESSEVO_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "work on files byte by byte: extract, join, merge, CRC-32, hex edit")
set(CPACK_PACKAGE_DESCRIPTION "Tessevo is a small desktop utility for files and disk images. Its tools:
copy a byte range of a file into a new file, riding over unreadable blocks
of a damaged medium with a filler of the same length, so every readable byte
keeps its offset; join two files into a third; write one file into another
in place from a byte position; compute the standard CRC-32 of a file; view
and patch a file in a hex editor, whole or one 512-byte sector at a time.
Each tool shows its progress in a small window of its own.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSEVO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time dependencies (the Qt libraries and what they stand on) are computed by dpkg-shlibdeps
# from the program itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without Qt's French catalogue the dialogs keep Qt's own words in English; everything else works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# In a Wayland session the program runs through XWayland, where its windows keep their places; Qt's
# Wayland plug-in serves only a session without X, or a user who names the wayland platform.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The same bytes from every packaging of one build. Read by cpack when it runs: the release date as
# SOURCE_DATE_EPOCH, which dates every member of the package, unless the environment gives one.
set(CPACK_PROJECT_CONFIG_FILE ${TESSEVO_DIST_DIR}/CPackDates.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
     "if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})\n  set(ENV{SOURCE_DATE_EPOCH} ${TESSEVO_RELEASE_EPOCH})\nendif()\n")
# Run on the package's tree before it is packed: the installation makes its folders through the umask
# of whoever packages (a umask of 077 gave folders only root could open, the help page unreadable to
# everyone else), so every folder is set to rwxr-xr-x.
set(CPACK_PRE_BUILD_SCRIPTS ${TESSEVO_DIST_DIR}/CPackFolders.cmake)
file(WRITE ${CPACK_PRE_BUILD_SCRIPTS} [=[
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}" AND NOT IS_SYMLINK "${entry}")
    file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                      WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
]=])
include(CPack)

# ---- Checks of the launcher and the package ----
if(TESSEVO_TESTS)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  if(DESKTOP_FILE_VALIDATE)
    add_test(NAME desktop_file COMMAND ${DESKTOP_FILE_VALIDATE} ${PROJECT_SOURCE_DIR}/dist/${TESSEVO_DESKTOP_ID}.desktop)
  endif()
  # The description software centres read, checked as they check it (without fetching its addresses).
  find_program(APPSTREAMCLI appstreamcli)
  if(APPSTREAMCLI)
    add_test(NAME appstream_metainfo
             COMMAND ${APPSTREAMCLI} validate --no-net ${TESSEVO_DIST_DIR}/${TESSEVO_APP_ID}.metainfo.xml)
  endif()
  # Builds the .deb, unpacks it into a scratch root and starts the program installed there.
  add_test(NAME package_install
           COMMAND ${PROJECT_SOURCE_DIR}/tests/package/install_package.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_BINARY_DIR}/package_test)
  set_tests_properties(package_install PROPERTIES LABELS package TIMEOUT 300)
  # Packages the build three times: the same bytes every time.
  add_test(NAME package_reproducible
           COMMAND ${PROJECT_SOURCE_DIR}/tests/package/reproducible_package.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_BINARY_DIR}/package_reproducible)
  set_tests_properties(package_reproducible PROPERTIES LABELS package TIMEOUT 300)
  # The install script waits for another apt run's locks (apt pointed at a scratch state; root only).
  add_test(NAME apt_lock_wait
           COMMAND ${PROJECT_SOURCE_DIR}/tests/package/apt_lock_wait.sh ${CMAKE_BINARY_DIR}/apt_lock_wait)
  set_tests_properties(apt_lock_wait PROPERTIES LABELS package TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()

# The desktop test compares the icon file the build wrote with the windows' icon.
if(TARGET tst_desktop)
  add_dependencies(tst_desktop tessevo_dist_files)
  target_compile_definitions(tst_desktop PRIVATE TESSEVO_DIST_DIR="${TESSEVO_DIST_DIR}")
endif()

# ---- Screenshots ----
# The picture taker of scripts/screenshots.sh; it sits beside the program, where the help page is.
if(TESSEVO_TESTS)
  add_executable(tessevo_screenshots ${PROJECT_SOURCE_DIR}/tests/screenshots/Screenshots.cpp)
  target_link_libraries(tessevo_screenshots PRIVATE tessevo_test_support)
  set_target_properties(tessevo_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
