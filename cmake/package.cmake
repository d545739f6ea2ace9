# What `cmake --install` puts beside the programs and manual pages, and the
# Debian package `cpack -G DEB` makes of it.

# share/doc/framesequence: the README, the licence, and the pictures the
# README shows (the monitor page's screenshot).
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pictures keep their folder, so that the README's links hold there too.
if(EXISTS ${PROJECT_SOURCE_DIR}/docs)
  install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.png")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Frame Sequence Tools authors <framesequence@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Tools to list, copy, rename, renumber, pad, erase, fill in and preview numbered Targa frames")
set(CPACK_PACKAGE_DESCRIPTION
  "Nine interactive console tools for numbered Targa frame sequences (listseq, dupeseq,
nameseq, bumpseq, dummyseq, unpadseq, padseq, wipeseq, playseq), the viewer picload,
the command interpreter seqcmd they hand their commands to, and targplus, a display
board with a live web monitor that picload and playseq draw on.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries' packages (libstdc++, libspng, the monitor's web server)
# found from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
