# The npm package plinkbox-<version>.tgz: the same core compiled once more, on its own, to a
# WebAssembly module that imports nothing of a page (no threads, no shared memory: the page's
# -pthread is not among these flags), inside an ES module of its own.
set(npm_stage ${CMAKE_CURRENT_BINARY_DIR}/npm)
set(npm_wasm ${CMAKE_CURRENT_BINARY_DIR}/plinkbox-core.wasm)
set(npm_tarball ${CMAKE_CURRENT_BINARY_DIR}/plinkbox-${PROJECT_VERSION}.tgz)
set(npm_source ${CMAKE_CURRENT_SOURCE_DIR}/npm)

add_custom_command(
  OUTPUT ${npm_wasm}
  COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -O3 -fno-exceptions -ffp-contract=off
          -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}
          -DPLINKBOX_VERSION="${PROJECT_VERSION}" ${library_sources}
          # A reactor: no main, its calls exported, memory that grows only if ever needed.
          -sSTANDALONE_WASM --no-entry -sFILESYSTEM=0
          -sEXPORTED_FUNCTIONS=_plinkbox_sound,_plinkbox_wav,_plinkbox_code,_plinkbox_state,_plinkbox_next,_malloc,_free
          -sINITIAL_MEMORY=1048576 -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=65536
          -o ${npm_wasm}
  DEPENDS ${library_sources} ${PROJECT_SOURCE_DIR}/lib/plinkbox.h
  COMMENT "Compiling the core to WebAssembly for the npm package"
  VERBATIM)

add_custom_command(
  OUTPUT ${npm_stage}/plinkbox.js
  COMMAND ${CMAKE_COMMAND} -DWASM=${npm_wasm} -DTEMPLATE=${npm_source}/plinkbox.js.in
          -DOUTPUT=${npm_stage}/plinkbox.js -DVERSION=${PROJECT_VERSION}
          -P ${npm_source}/make-module.cmake
  DEPENDS ${npm_wasm} ${npm_source}/plinkbox.js.in ${npm_source}/make-module.cmake)
configure_file(${npm_source}/package.json.in ${npm_stage}/package.json @ONLY)

set(npm_files ${npm_stage}/plinkbox.js ${npm_stage}/package.json)
foreach(file IN ITEMS plinkbox.d.ts README.md)
  add_custom_command(
    OUTPUT ${npm_stage}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${npm_source}/${file} ${npm_stage}/${file}
    DEPENDS ${npm_source}/${file})
  list(APPEND npm_files ${npm_stage}/${file})
endforeach()
add_custom_command(
  OUTPUT ${npm_stage}/LICENSE
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${npm_stage}/LICENSE
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
list(APPEND npm_files ${npm_stage}/LICENSE)

find_program(NPM npm REQUIRED)
add_custom_command(
  OUTPUT ${npm_tarball}
  COMMAND ${NPM} pack --silent --pack-destination ${CMAKE_CURRENT_BINARY_DIR}
  WORKING_DIRECTORY ${npm_stage}
  DEPENDS ${npm_files}
  COMMENT "Packing the npm package ${npm_tarball}"
  VERBATIM)
add_custom_target(plinkbox_npm ALL DEPENDS ${npm_tarball})
