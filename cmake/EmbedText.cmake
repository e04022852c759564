# Turns a text file into a C++ constant: cmake -DINPUT=f -DOUTPUT=f.inc -DNAME=kName -P EmbedText.cmake
file(READ "${INPUT}" text)
string(FIND "${text}" ")embed\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's end marker")
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; edit that file.\nconst char ${NAME}[] = R\"embed(${text})embed\";\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
