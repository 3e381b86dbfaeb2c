# Shared compile settings and the helpers that turn each src/ folder into one library.

add_library(zarnick_options INTERFACE)
# Designated initializers leave later members at their defaults on purpose.
target_compile_options(zarnick_options INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports std::string copies inlined at -O3 as overlapping (a known false positive).
  target_compile_options(zarnick_options INTERFACE -Wno-restrict)
endif()
if(ZARNICK_WERROR)
  target_compile_options(zarnick_options INTERFACE -Werror)
endif()
if(ZARNICK_SANITIZE)
  # float-cast-overflow (a double out of an integer's range cast to it) is named on its own: g++ leaves it
  # out of "undefined".
  target_compile_options(zarnick_options INTERFACE -fsanitize=address,undefined,float-cast-overflow
                                                   -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(zarnick_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
if(ZARNICK_LIBFUZZER)
  # Coverage instrumentation of everything the fuzz targets call, so libFuzzer sees into the decoders
  # and not only into the harness files; the fuzz targets add libFuzzer itself (-fsanitize=fuzzer).
  target_compile_options(zarnick_options INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(zarnick_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# zarnick_folder(<folder> [DEPS targets...] [EXCLUDE sources...])
# Builds src/<folder>/ (recursively) into the library zarnick_<folder>, leaving out the EXCLUDE sources
# (absolute paths) that another target builds. A folder with no sources yet becomes an interface library
# so that the chain of layers can be declared before it is filled.
function(zarnick_folder folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  # A folder's main.cpp is the entry of a program, not part of its library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${ARG_EXCLUDE})
  endif()
  set(target zarnick_${folder})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} zarnick_options)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} zarnick_options)
  endif()
endfunction()

# zarnick_executable(<name> SOURCES ... DEPS ...)
function(zarnick_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zarnick_options)
endfunction()

# zarnick_puzzle_model_sources(<out-var>)
# The .cpp files of the pure puzzle model, from src/puzzle/modelFiles.txt (the list scripts/check-layers
# reads too), as absolute paths.
function(zarnick_puzzle_model_sources out)
  set(list_file "${CMAKE_SOURCE_DIR}/src/puzzle/modelFiles.txt")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  file(STRINGS "${list_file}" names REGEX "^[^#]")
  set(sources "")
  foreach(name ${names})
    string(STRIP "${name}" name)
    if(name MATCHES "\\.cpp$")
      list(APPEND sources "${CMAKE_SOURCE_DIR}/src/puzzle/${name}")
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
