# Helpers every module's CMakeLists.txt uses.
#
#   lensmark_add_module(<dir> [NATIVE])
#       Adds a module folder. Modules marked NATIVE build in every build;
#       the others only in the win64 build.
#   lensmark_library(<name> SHARED|STATIC|MODULE SOURCES ... [LIBS ...] [DEPS ...]
#                    [INCLUDES ...] [PUBLIC_INCLUDES ...])
#       Sources named *_win.cpp build only for Windows, *_posix.cpp only for
#       Linux. DEPS are outside libraries (see Dependencies.cmake).
#   lensmark_executable(<name> [WIN32] SOURCES ... [LIBS ...] [DEPS ...])
#   lensmark_test(<name> SOURCES ... [LIBS ...] [DEPS ...] [DATA <dir>]
#                 [WINE_SHARDS <n>] [OWN_PCH])
#       One GoogleTest program per module, registered with ctest. Under the
#       win64 build it runs through Wine. LENSMARK_TEST_DATA holds the data
#       folder as a path the program can open on its own platform.
#       WINE_SHARDS splits a long program's run under Wine into n ctest
#       entries <name>_<i>of<n> (GoogleTest's sharding), each in a copy of
#       the Wine prefix of its own (scripts/wine-own-prefix) and a working
#       folder of its own, so that they run side by side; the list of its
#       test names is left in <name>_TEST_NAMES.
#       The test framework's header is precompiled once for all test
#       programs (lensmark_test_pch); OWN_PCH gives the program a
#       precompiled header of its own instead: for a program whose compiler
#       options differ from the others' (also through a library it links),
#       or one that precompiles more headers, or has C sources (CMake
#       wants a C header where it reuses one from).
#   lensmark_benchmark(<name> SOURCES ... [LIBS ...] [DEPS ...])
#   lensmark_fuzzer(<name> SOURCES ... CORPUS <dir> [SYSTEM_SEEDS <glob>...]
#                   [LIBS ...] [DEPS ...])
#       SYSTEM_SEEDS are files kept out of the corpus folder (files of
#       installed packages whose licence keeps them out of the tree, files
#       the configure makes): at configure time they join a copy of CORPUS
#       in the build folder, which is then the target's seed corpus.
#       The fuzz preset links libFuzzer; with LENSMARK_FUZZ_REPLAY (the
#       native preset) the same entry point is linked with a main that runs
#       each file given once (tools/fuzzreplay), which scripts/test uses for
#       the seed pass.

set_property(GLOBAL PROPERTY LENSMARK_FUZZERS "")

function(lensmark_add_module dir)
  cmake_parse_arguments(M "NATIVE" "" "" ${ARGN})
  if(WIN32 OR M_NATIVE)
    add_subdirectory(${dir})
  endif()
endfunction()

function(_lensmark_platform_filter out)
  set(result)
  foreach(src ${ARGN})
    get_filename_component(stem ${src} NAME_WE)
    if(stem MATCHES "_win$" AND NOT WIN32)
      continue()
    endif()
    if(stem MATCHES "_posix$" AND WIN32)
      continue()
    endif()
    list(APPEND result ${src})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_lensmark_link target)
  cmake_parse_arguments(L "" "" "LIBS;DEPS;PUBLIC_DEPS" ${ARGN})
  foreach(dep ${L_DEPS})
    lensmark_dependency(${dep})
    target_link_libraries(${target} PRIVATE Lensmark::${dep})
  endforeach()
  foreach(dep ${L_PUBLIC_DEPS})
    lensmark_dependency(${dep})
    target_link_libraries(${target} PUBLIC Lensmark::${dep})
  endforeach()
  if(L_LIBS)
    target_link_libraries(${target} PUBLIC ${L_LIBS})
  endif()
endfunction()

function(lensmark_library name kind)
  cmake_parse_arguments(L "" "" "SOURCES;LIBS;DEPS;PUBLIC_DEPS;INCLUDES;PUBLIC_INCLUDES" ${ARGN})
  _lensmark_platform_filter(srcs ${L_SOURCES})
  add_library(${name} ${kind} ${srcs})
  target_compile_options(${name} PRIVATE ${LENSMARK_WARNINGS})
  target_include_directories(${name} PRIVATE ${L_INCLUDES} PUBLIC ${L_PUBLIC_INCLUDES})
  if(NOT kind STREQUAL "STATIC")
    # Like a DLL: only what is marked for export is seen from outside.
    set_target_properties(${name} PROPERTIES C_VISIBILITY_PRESET hidden
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  if(WIN32 AND NOT kind STREQUAL "STATIC")
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  _lensmark_link(${name} LIBS ${L_LIBS} DEPS ${L_DEPS} PUBLIC_DEPS ${L_PUBLIC_DEPS})
endfunction()

function(lensmark_executable name)
  cmake_parse_arguments(E "WIN32" "" "SOURCES;LIBS;DEPS" ${ARGN})
  _lensmark_platform_filter(srcs ${E_SOURCES})
  if(E_WIN32 AND WIN32)
    add_executable(${name} WIN32 ${srcs})
  else()
    add_executable(${name} ${srcs})
  endif()
  target_compile_options(${name} PRIVATE ${LENSMARK_WARNINGS})
  _lensmark_link(${name} LIBS ${E_LIBS} DEPS ${E_DEPS})
endfunction()

# The test framework's header, precompiled once for every test program
# (about 6 s of compiler each, in either build). A program of its own in
# the top folder, with the test programs' options: a header precompiled
# with other options (-fpie, macros it reads) is refused by the compiler,
# which -Winvalid-pch turns into an error; options it does not check
# (visibility) lensmark_test_pch_check() compares.
function(_lensmark_test_pch)
  set(main ${CMAKE_BINARY_DIR}/test-pch/main.cpp)
  file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
  add_executable(lensmark_test_pch EXCLUDE_FROM_ALL ${main})
  set_target_properties(lensmark_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-pch)
  _lensmark_test_options(lensmark_test_pch)
  _lensmark_link(lensmark_test_pch DEPS gtest)
  target_precompile_headers(lensmark_test_pch PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>")
endfunction()

# What every test program compiles with, the shared header's program too.
function(_lensmark_test_options name)
  target_compile_options(${name} PRIVATE ${LENSMARK_WARNINGS})
  # The optimised builds compile a test's own code for debugging: it needs
  # no speed, and it builds in about half the time.
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    target_compile_options(${name} PRIVATE -Og)
  endif()
endfunction()

# Stops the configuration when a test program sharing the precompiled
# header gets compiler options of its own or from a library it links; call
# after the last module.
function(lensmark_test_pch_check)
  if(NOT TARGET lensmark_test_pch)
    return()
  endif()
  get_target_property(reference lensmark_test_pch COMPILE_OPTIONS)
  get_property(tests GLOBAL PROPERTY LENSMARK_TEST_PCH_USERS)
  foreach(test ${tests})
    get_target_property(options ${test} COMPILE_OPTIONS)
    if(NOT "${options}" STREQUAL "${reference}")
      message(FATAL_ERROR "${test} has compiler options of its own (${options}): give it OWN_PCH")
    endif()
    set(seen)
    get_target_property(pending ${test} LINK_LIBRARIES)
    while(pending)
      list(POP_FRONT pending lib)
      if(NOT TARGET "${lib}" OR lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      get_target_property(aliased ${lib} ALIASED_TARGET)
      if(aliased)
        list(APPEND pending ${aliased})
        continue()
      endif()
      get_target_property(imported ${lib} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(interface ${lib} INTERFACE_COMPILE_OPTIONS)
      if(interface)
        message(FATAL_ERROR "${test} gets compiler options from ${lib} (${interface}): give it OWN_PCH")
      endif()
      get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND pending ${more})
      endif()
    endwhile()
  endforeach()
endfunction()

# A test, benchmark or fuzzer names another module's helpers by their path
# from the top of the tree ("device/core/tests/FakeBus.h").
function(_lensmark_tree_includes target)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(lensmark_test name)
  if(LENSMARK_FUZZ)
    return()
  endif()
  cmake_parse_arguments(T "OWN_PCH" "DATA;WINE_SHARDS" "SOURCES;LIBS;DEPS" ${ARGN})
  _lensmark_platform_filter(srcs ${T_SOURCES})
  add_executable(${name} ${srcs})
  _lensmark_test_options(${name})
  _lensmark_tree_includes(${name})
  _lensmark_link(${name} LIBS ${T_LIBS} DEPS gtest ${T_DEPS})
  # Every test file includes the test framework; compiling its header once
  # rather than once per file saves a fifth of the build.
  if(T_OWN_PCH)
    target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>")
  else()
    target_precompile_headers(${name} REUSE_FROM lensmark_test_pch)
    set_property(GLOBAL APPEND PROPERTY LENSMARK_TEST_PCH_USERS ${name})
  endif()
  if(NOT T_DATA)
    set(T_DATA ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  if(WIN32)
    # Wine maps the Linux root to drive Z:.
    set(data_path "Z:${T_DATA}")
  else()
    set(data_path "${T_DATA}")
  endif()
  target_compile_definitions(${name} PRIVATE LENSMARK_TEST_DATA="${data_path}")
  set(tests ${name})
  if(WIN32 AND T_WINE_SHARDS GREATER 1)
    set(tests)
    math(EXPR last "${T_WINE_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(test ${name}_${number}of${T_WINE_SHARDS})
      set(folder ${CMAKE_CURRENT_BINARY_DIR}/${test})
      file(MAKE_DIRECTORY ${folder})
      add_test(NAME ${test} COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-own-prefix $<TARGET_FILE:${name}>
               WORKING_DIRECTORY ${folder})
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
                   GTEST_TOTAL_SHARDS=${T_WINE_SHARDS} GTEST_SHARD_INDEX=${index})
      list(APPEND tests ${test})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(WIN32)
    # A death test starts a second copy of the program for every statement;
    # under Wine those copies are slow and now and then take the whole run
    # down with them. What they check is the same code on every platform, and
    # the native builds run them.
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-*DeathTest*")
  endif()
  set(${name}_TEST_NAMES ${tests} PARENT_SCOPE)
endfunction()

function(lensmark_benchmark name)
  if(NOT LENSMARK_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;DEPS" ${ARGN})
  _lensmark_platform_filter(srcs ${B_SOURCES})
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${LENSMARK_WARNINGS})
  _lensmark_tree_includes(${name})
  _lensmark_link(${name} LIBS ${B_LIBS} DEPS benchmark ${B_DEPS})
  # Every benchmark program and what it links: what the test command builds
  # of the bench preset.
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

function(lensmark_fuzzer name)
  if(NOT LENSMARK_FUZZ AND NOT LENSMARK_FUZZ_REPLAY)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS;DEPS;SYSTEM_SEEDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE ${LENSMARK_WARNINGS})
  _lensmark_tree_includes(${name})
  if(LENSMARK_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    _lensmark_fuzz_replay_main()
    target_link_libraries(${name} PRIVATE lensmark_fuzz_replay)
  endif()
  _lensmark_link(${name} LIBS ${F_LIBS} DEPS ${F_DEPS})
  if(NOT F_CORPUS)
    message(FATAL_ERROR "fuzzer ${name} needs a seed CORPUS folder")
  endif()
  get_filename_component(corpus ${F_CORPUS} ABSOLUTE)
  if(F_SYSTEM_SEEDS)
    set(seeds ${CMAKE_CURRENT_BINARY_DIR}/seeds-${name})
    file(REMOVE_RECURSE ${seeds})
    file(GLOB own ${corpus}/*)
    file(GLOB_RECURSE system ${F_SYSTEM_SEEDS})
    list(LENGTH system found)
    if(found EQUAL 0)
      message(STATUS "${name}: no seeds of installed packages (${F_SYSTEM_SEEDS})")
    endif()
    file(COPY ${own} DESTINATION ${seeds})
    foreach(f ${system})
      # Seeds beyond the fuzzers' input length would only be cut short.
      file(SIZE ${f} bytes)
      if(bytes GREATER 400000)
        continue()
      endif()
      # Named after their place, since packages reuse file names.
      string(REGEX REPLACE "[^A-Za-z0-9._-]" "_" flat "${f}")
      configure_file(${f} ${seeds}/${flat} COPYONLY)
    endforeach()
    set(corpus ${seeds})
  endif()
  set_property(GLOBAL APPEND PROPERTY LENSMARK_FUZZERS "${name}|$<TARGET_FILE:${name}>|${corpus}")
  # Every fuzz target and nothing else of the tree: what scripts/fuzz builds.
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()

# The replaying main and the header-only FuzzedDataProvider of clang's
# libFuzzer, for fuzz targets built by another compiler.
function(_lensmark_fuzz_replay_main)
  if(TARGET lensmark_fuzz_replay)
    return()
  endif()
  file(GLOB provider_dirs /usr/lib/llvm-*/lib/clang/*/include)
  find_path(LENSMARK_FUZZED_DATA_PROVIDER_DIR fuzzer/FuzzedDataProvider.h HINTS ${provider_dirs})
  if(NOT LENSMARK_FUZZED_DATA_PROVIDER_DIR)
    message(FATAL_ERROR "fuzzer/FuzzedDataProvider.h not found (Debian package clang)")
  endif()
  add_library(lensmark_fuzz_replay STATIC ${PROJECT_SOURCE_DIR}/tools/fuzzreplay/src/replay_main.cpp)
  target_compile_options(lensmark_fuzz_replay PRIVATE ${LENSMARK_WARNINGS})
  # Only this header of clang's folder: its other headers would stand in
  # for the compiler's own.
  set(inc ${CMAKE_BINARY_DIR}/fuzz-include)
  file(MAKE_DIRECTORY ${inc}/fuzzer)
  configure_file(${LENSMARK_FUZZED_DATA_PROVIDER_DIR}/fuzzer/FuzzedDataProvider.h
                 ${inc}/fuzzer/FuzzedDataProvider.h COPYONLY)
  target_include_directories(lensmark_fuzz_replay INTERFACE ${inc})
endfunction()

# Writes build/<preset>/fuzzers.txt: one "name|program|seed corpus" a line,
# read by scripts/fuzz and scripts/test.
function(lensmark_write_fuzz_manifest)
  get_property(fuzzers GLOBAL PROPERTY LENSMARK_FUZZERS)
  string(REPLACE ";" "\n" lines "${fuzzers}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${lines}\n")
endfunction()

if(NOT LENSMARK_FUZZ)
  _lensmark_test_pch()
endif()
