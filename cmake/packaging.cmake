# How the program is packaged, from the same install rules as `cmake --install`: on Linux a
# Debian package made by CPack, on Windows the portable zip by CPack and the installer by NSIS.
# tools/release.sh builds all of them into dist/.
set(CPACK_PACKAGE_NAME plinkbox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Plinkbox authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "toy that makes random one-second sound samples")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# Directories come out 0755 whatever the umask of the machine that builds the package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(PLINKBOX_PLATFORM STREQUAL "linux")
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-debian.cmake)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
endif()

include(CPack)
