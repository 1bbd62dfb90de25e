# Writes the npm package's module: TEMPLATE with the core's WebAssembly (WASM) in it as base64,
# and its VERSION, into OUTPUT.
execute_process(COMMAND base64 -w0 ${WASM} OUTPUT_VARIABLE PLINKBOX_WASM_BASE64
                COMMAND_ERROR_IS_FATAL ANY)
set(PROJECT_VERSION ${VERSION})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
