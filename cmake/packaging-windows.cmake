# The Windows packages: the portable zip holds plinkbox.exe alone; the installer target builds
# the NSIS installer around the same stripped program when makensis is there.
install(TARGETS plinkbox RUNTIME DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

find_program(MAKENSIS makensis)
if(MAKENSIS)
  set(stage ${PROJECT_BINARY_DIR}/installer-stage)
  set(setup ${PROJECT_BINARY_DIR}/plinkbox-${PROJECT_VERSION}-setup.exe)
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --strip --prefix ${stage}
    COMMAND ${MAKENSIS} -V2 -NOCD
            -DVERSION=${PROJECT_VERSION}
            -DVERSION_QUAD=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0
            -DPROGRAM=${stage}/plinkbox.exe
            -DICON=${PLINKBOX_ICON}
            -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
            -DOUTFILE=${setup}
            ${PROJECT_SOURCE_DIR}/ports/windows/installer.nsi
    DEPENDS plinkbox ${PROJECT_SOURCE_DIR}/ports/windows/installer.nsi
    BYPRODUCTS ${setup}
    COMMENT "Building the installer ${setup}"
    VERBATIM)
endif()
