# Run as a script at build time: embeds the build settings file as text into a source file.
file(READ "${INPUT}" content)
string(JSON ignored ERROR_VARIABLE parse_error TYPE "${content}")
if(parse_error)
  message(FATAL_ERROR "build settings ${INPUT} are not valid JSON: ${parse_error}")
endif()
set(delimiter "zkbs")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from the build settings file; do not edit.\n"
  "#include \"core/buildSettings.hpp\"\n"
  "namespace zarnick::core {\n"
  "std::string_view buildSettingsText() {\n"
  "  static constexpr char kText[] = R\"${delimiter}(${content})${delimiter}\";\n"
  "  return kText;\n"
  "}\n"
  "}  // namespace zarnick::core\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
