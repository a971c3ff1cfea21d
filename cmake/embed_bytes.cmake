# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P embed_bytes.cmake
# Writes a C++ source defining jet::SYMBOL (the bytes of INPUT) and
# jet::SYMBOL_size, one source line per line of the input.
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _digits)
math(EXPR _size "${_digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REPLACE "0x0a," "0x0a,\n" _bytes "${_bytes}")
file(WRITE "${OUTPUT}.tmp"
     "// Generated from ${INPUT}; do not edit.\n#include <cstddef>\nnamespace jet {\n"
     "extern const unsigned char ${SYMBOL}[];\nextern const size_t ${SYMBOL}_size;\n"
     "const unsigned char ${SYMBOL}[] = {\n${_bytes}0};\nconst size_t ${SYMBOL}_size = ${_size};\n}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
