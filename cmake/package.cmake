# What `cmake --install` puts beside the programs and manual pages, and the
# Debian package `cpack -G DEB` makes of it.

# share/doc/framesequence: the README, the licence, and the pictures the
# README shows (the monitor page's screenshot).
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The pictures keep their folder, so that the README's links hold there too.
if(EXISTS ${PROJECT_SOURCE_DIR}/docs)
  install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR} FILES_MATCHING PATTERN "*.png")
endif()

# Who answers for the Debian package: a role address of the project, never
# a person's own and never one on localhost. A distributor sets their own.
set(SEQ_PACKAGE_MAINTAINER "Frame Sequence Tools maintainers <maintainers@framesequence.org>"
  CACHE STRING "The Debian package's Maintainer field (and the changelog's and copyright file's contact)")

# What Debian wants in share/doc beside them: the copyright file in its
# machine-readable form, made from LICENSE (the MIT licence, which Debian
# calls Expat), and the changelog, compressed.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "\nCopyright (c) " at)
if(at EQUAL -1)
  message(FATAL_ERROR "LICENSE has no \"Copyright (c) ...\" line before the licence text")
endif()
math(EXPR at "${at} + 15")
string(SUBSTRING "${license}" ${at} -1 license)
string(FIND "${license}" "\n" at)
string(SUBSTRING "${license}" 0 ${at} SEQ_COPYRIGHT)
string(SUBSTRING "${license}" ${at} -1 license)
string(STRIP "${license}" license)
# In the copyright file the text is a field's continuation: every line
# indented by one blank, and a blank line written as " .".
string(REPLACE "\n" "\n " license " ${license}")
string(REGEX REPLACE "\n \n" "\n .\n" SEQ_LICENSE_TEXT "${license}")
set(debian_doc ${CMAKE_BINARY_DIR}/debian-doc)
configure_file(cmake/debian/copyright.in ${debian_doc}/copyright @ONLY)
configure_file(cmake/debian/changelog.in ${debian_doc}/changelog @ONLY)
add_custom_command(
  OUTPUT ${debian_doc}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DGZIP=${GZIP_EXECUTABLE} -DIN=${debian_doc}/changelog -DOUT=${debian_doc}/changelog.gz
          -P ${PROJECT_SOURCE_DIR}/cmake/debian/gzip_file.cmake
  DEPENDS ${debian_doc}/changelog cmake/debian/gzip_file.cmake
  COMMENT "changelog.gz"
  VERBATIM)
add_custom_target(debian_doc ALL DEPENDS ${debian_doc}/changelog.gz)
install(FILES ${debian_doc}/copyright ${debian_doc}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The two static programs are so on purpose (the file says why): lintian is
# told, where it looks for a package's overrides.
install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME ${PROJECT_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SEQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SEQ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools for numbered Targa frame sequences")
# Debian shows these lines as they stand: under 80 characters each.
set(CPACK_PACKAGE_DESCRIPTION
  "Nine interactive console tools list, copy, rename, renumber, pad, erase,
fill in and play numbered Targa frames (listseq, dupeseq, nameseq,
bumpseq, dummyseq, unpadseq, padseq, wipeseq, playseq), with the viewer
picload, the command interpreter seqcmd they hand their commands to, and
targplus, a display board with a live web monitor that picload and
playseq draw on.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries' packages (libstdc++, libspng, the monitor's web server)
# found from the programs themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
