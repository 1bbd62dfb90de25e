# The Debian package. Its dependencies are what dpkg-shlibdeps finds the stripped binary linked
# against, so they follow the libraries of the machine that builds it rather than a list kept
# by hand.
include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Plinkbox authors <authors@plinkbox.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 is loaded only when the program first needs it, so dpkg-shlibdeps cannot see it; it is
# named here and joins what dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION
    "Plinkbox opens a small window shaped like an old green television set and\n"
    "shows the current sound on its screen as a green trace. Next! makes a new\n"
    "random one-second sound, a low tone mixed with noise. Play plays it, save...\n"
    "writes it as a 16-bit mono 44.1 kHz WAV file.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

# The copyright file in Debian's machine-readable form; the MIT licence is "Expat" there, its
# text indented one space with " ." for an empty line.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${license}")
set(copyright_holder "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" start)
string(SUBSTRING "${license}" ${start} -1 license_text)
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text "${license_text}")
set(copyright_file ${PROJECT_BINARY_DIR}/debian/copyright)
file(WRITE ${copyright_file}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Plinkbox\n"
  "\n"
  "Files: *\n"
  "Copyright: ${copyright_holder}\n"
  "License: Expat\n"
  " ${license_text}\n")

# The changelog names this version on its release day; gzip -n keeps the build reproducible.
# The version has no Debian revision, so this is a native package and its changelog is
# changelog.gz.
execute_process(COMMAND date -u -R -d "${PLINKBOX_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE release_stamp OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(changelog ${PROJECT_BINARY_DIR}/debian/changelog)
file(WRITE ${changelog}
  "plinkbox (${PROJECT_VERSION}) stable; urgency=medium\n"
  "\n"
  "  * Release ${PROJECT_VERSION}.\n"
  "\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${release_stamp}\n")
execute_process(COMMAND gzip -9nf ${changelog} COMMAND_ERROR_IS_FATAL ANY)

install(FILES ${copyright_file} ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
