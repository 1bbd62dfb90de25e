# The Windows packages: the portable zip holds plinkbox.exe alone; the installer target builds
# the NSIS installer around the same stripped program when makensis is there; the sdk target
# zips libplinkbox (plinkbox.dll, its import library and .def file, the header) for developers.
install(TARGETS plinkbox RUNTIME DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_SYSTEM_NAME win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The program's component alone: build folder, project, component, where in the zip.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};plinkbox;plinkbox;/")

set(sdk_name plinkbox-${PROJECT_VERSION}-win32-sdk)
set(sdk_stage ${PROJECT_BINARY_DIR}/sdk-stage)
set(sdk_zip ${PROJECT_BINARY_DIR}/${sdk_name}.zip)
add_custom_target(sdk
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${sdk_stage}
  COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --strip --component sdk
          --prefix ${sdk_stage}/${sdk_name}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${sdk_stage}/${sdk_name}/LICENSE
  COMMAND ${CMAKE_COMMAND} -E rm -f ${sdk_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${sdk_stage} ${CMAKE_COMMAND} -E tar cf ${sdk_zip}
          --format=zip ${sdk_name}
  DEPENDS plinkbox_shared
  BYPRODUCTS ${sdk_zip}
  COMMENT "Building the developers' zip ${sdk_zip}"
  VERBATIM)

find_program(MAKENSIS makensis)
if(MAKENSIS)
  set(stage ${PROJECT_BINARY_DIR}/installer-stage)
  set(setup ${PROJECT_BINARY_DIR}/plinkbox-${PROJECT_VERSION}-setup.exe)
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} --install ${PROJECT_BINARY_DIR} --strip --component plinkbox
            --prefix ${stage}
    COMMAND ${MAKENSIS} -V2 -NOCD
            -DVERSION=${PROJECT_VERSION}
            -DVERSION_QUAD=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0
            -DPUBLISHER=${CPACK_PACKAGE_VENDOR}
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
