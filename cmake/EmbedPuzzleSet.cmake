# Run as a script at build time: compiles the puzzle set (a JSON text) into a source file. The text is
# cut into pieces below the length of string literal every compiler must accept, and joined once at
# run time.
file(READ "${INPUT}" content)
string(JSON ignored ERROR_VARIABLE parse_error TYPE "${content}")
if(parse_error)
  message(FATAL_ERROR "puzzle set ${INPUT} is not valid JSON: ${parse_error}")
endif()
set(delimiter "zkps")
string(LENGTH "${content}" length)
set(pieces "")
set(offset 0)
while(offset LESS length)
  string(SUBSTRING "${content}" ${offset} 60000 piece)
  string(APPEND pieces "      R\"${delimiter}(${piece})${delimiter}\",\n")
  math(EXPR offset "${offset} + 60000")
endwhile()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from resources/puzzles.json; do not edit.\n"
  "#include <string>\n"
  "#include <string_view>\n"
  "#include \"puzzle/appData.hpp\"\n"
  "namespace zarnick::puzzle {\n"
  "std::string_view embeddedPuzzleSetText() {\n"
  "  static const std::string text = [] {\n"
  "    constexpr std::string_view kPieces[] = {\n"
  "${pieces}"
  "    };\n"
  "    std::string joined;\n"
  "    for (const std::string_view piece : kPieces) {\n"
  "      joined.append(piece);\n"
  "    }\n"
  "    return joined;\n"
  "  }();\n"
  "  return text;\n"
  "}\n"
  "}  // namespace zarnick::puzzle\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
