# Writes a C++ file that holds a text file as one array, so that a program carries a document it
# answers from (the language server's hover help comes from the user documents themselves).
#   cmake -DINPUT=docs/rembic.md -DOUTPUT=out.cpp -DNAME=kRembicReference -P embed_text.cmake
# The program declares it as: extern const char* const NAME;
file(READ "${INPUT}" HEX HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," BYTES "${HEX}")
file(WRITE "${OUTPUT}" "// Made by cmake/embed_text.cmake from ${INPUT}; do not edit.\n"
  "static const unsigned char kBytes[] = {${BYTES}0};\n"
  "extern const char* const ${NAME};\n"
  "const char* const ${NAME} = reinterpret_cast<const char*>(kBytes);\n")
