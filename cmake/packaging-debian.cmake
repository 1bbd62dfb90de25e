# The Debian packages: plinkbox, the program; libplinkbox1, the shared library, named after its
# soname as Debian's policy has it; libplinkbox-dev, what compiling against it needs. Their
# dependencies are what dpkg-shlibdeps finds the stripped binaries linked against, so they follow
# the libraries of the machine that builds them rather than a list kept by hand.
include(GNUInstallDirs)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plinkbox library dev)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE plinkbox)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Plinkbox authors <authors@plinkbox.org>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Each package's description begins with its own synopsis, not the common one.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PLINKBOX_PACKAGE_NAME plinkbox)
set(CPACK_DEBIAN_PLINKBOX_PACKAGE_SECTION sound)
# SDL2 is loaded only when the program first needs it, so dpkg-shlibdeps cannot see it; it is
# named here and joins what dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PLINKBOX_PACKAGE_DEPENDS "libsdl2-2.0-0")
set(CPACK_COMPONENT_PLINKBOX_DESCRIPTION
    "toy that makes random one-second sound samples\n"
    "Plinkbox opens a small window shaped like an old green television set and\n"
    "shows the current sound on its screen as a green trace. Next! makes a new\n"
    "random one-second sound, a low tone mixed with noise. Play plays it, save...\n"
    "writes it as a 16-bit mono 44.1 kHz WAV file.")

set(library_description
    "Plinkbox's sounds are each named by a nine-character code. This library\n"
    "makes the sound of a code, as samples or as the WAV file Plinkbox saves for\n"
    "it, byte for byte, and makes new codes. Its calls are pure and may be made\n"
    "on any number of threads at once.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libplinkbox${PLINKBOX_SOVERSION})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# dpkg runs ldconfig once for all packages through its trigger, not from scripts of each.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/lib/debian/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/lib/debian/drop-ldconfig-scripts.cmake)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "Plinkbox's one-second sounds from their codes\n${library_description}")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libplinkbox-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "${CPACK_DEBIAN_LIBRARY_PACKAGE_NAME} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Plinkbox's one-second sounds from their codes (development files)\n"
    "${library_description}\n.\nThis package holds the C header, the static library, the\n"
    "pkg-config module plinkbox and the CMake package plinkbox.")
foreach(component PLINKBOX LIBRARY DEV)
  string(REPLACE ";" "" CPACK_COMPONENT_${component}_DESCRIPTION
         "${CPACK_COMPONENT_${component}_DESCRIPTION}")
endforeach()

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
execute_process(COMMAND date -u +%s -d "${PLINKBOX_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE PLINKBOX_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_PLINKBOX_RELEASE_EPOCH ${PLINKBOX_RELEASE_EPOCH})
set(changelog ${PROJECT_BINARY_DIR}/debian/changelog)
file(WRITE ${changelog}
  "plinkbox (${PROJECT_VERSION}) stable; urgency=medium\n"
  "\n"
  "  * Release ${PROJECT_VERSION}.\n"
  "\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${release_stamp}\n")
execute_process(COMMAND gzip -9nf ${changelog} COMMAND_ERROR_IS_FATAL ANY)

install(FILES ${copyright_file} ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
foreach(component IN ITEMS LIBRARY DEV)
  string(TOLOWER ${component} name)
  install(FILES ${copyright_file} ${changelog}.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${component}_PACKAGE_NAME}
          COMPONENT ${name})
endforeach()
