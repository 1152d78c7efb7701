# Compiler flags, output folders and the test runner of the two builds.

if(WIN32)
  # A Windows program folder: every executable and DLL side by side in bin/.
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                          _WIN32_WINNT=0x0601 __USE_MINGW_ANSI_STDIO=1)

  # The mingw runtime DLLs travel with the program, without their debugging
  # sections: Wine reads a DLL whose sections are not page-aligned in its
  # file whole into memory, and libstdc++'s 19 MB of them stayed resident in
  # every process that loads it.
  file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
      message(FATAL_ERROR "mingw runtime ${dll} not found")
    endif()
    set(stripped 1)
    if(CMAKE_STRIP)
      execute_process(COMMAND ${CMAKE_STRIP} --strip-debug -o ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${dll} ${dll_path}
                      RESULT_VARIABLE stripped)
    endif()
    if(NOT stripped EQUAL 0)
      file(COPY ${dll_path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    endif()
  endforeach()

  # Sections page-aligned in the file too: Wine maps such an image from its
  # file and only the pages a process touches stay resident; one aligned to
  # 512 bytes it reads whole into memory of the process's own.
  add_link_options(-Wl,--file-alignment,0x1000)

  # Tests run under Wine, in the test run's own prefix (scripts/wine-run).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run)
else()
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  if(LENSMARK_SANITIZE)
    string(REPLACE ";" "," _san "${LENSMARK_SANITIZE}")
    add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=${_san})
  endif()
  if(LENSMARK_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "LENSMARK_FUZZ needs clang (use the fuzz preset)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
endif()

# Source files are named relative to the tree wherever a build writes their
# name (log lines and exceptions through __FILE__, debug information), so
# that a shipped library or program carries no trace of where it was built.
# The compiler cache hands the compiler paths relative to the build folder
# (../../infrakit/...), so that form is mapped too.
file(RELATIVE_PATH _source_from_build ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
string(REGEX REPLACE "/$" "" _source_from_build "${_source_from_build}")
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/= -ffile-prefix-map=${_source_from_build}/=)

# Warnings for the project's own targets (dependencies keep their own flags).
set(LENSMARK_WARNINGS -Wall -Wextra)
if(LENSMARK_WERROR)
  list(APPEND LENSMARK_WARNINGS -Werror)
endif()

if(NOT DEFINED LENSMARK_BENCHMARKS_DEFAULT)
  if(WIN32 OR LENSMARK_FUZZ)
    set(LENSMARK_BENCHMARKS OFF)
  elseif(NOT LENSMARK_BENCHMARKS)
    # The sanitizer build compiles the benchmarks too, so they never rot;
    # numbers come from the bench preset.
    set(LENSMARK_BENCHMARKS ON)
  endif()
endif()
