# Writes the bytes of INPUT as a C++ array named NAME into OUTPUT (and NAME + "Size"), with a
# header OUTPUT_HEADER declaring both: the page has no files beside it to load the skin from.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT_HEADER} "#pragma once\n#include <cstddef>\n#include <cstdint>\nextern const std::uint8_t ${NAME}[];\nextern const std::size_t ${NAME}Size;\n")
file(WRITE ${OUTPUT} "#include \"${HEADER_INCLUDE}\"\nconst std::uint8_t ${NAME}[] = {\n${bytes}};\nconst std::size_t ${NAME}Size = ${size};\n")
