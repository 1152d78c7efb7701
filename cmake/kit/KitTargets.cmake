# Imported targets of the installed camera SDK kit; the package
# configurations beside this file call it.
#
#   _lensmark_kit_library(<target> <runtime file> <link file>)
#       One of the kit's shared libraries: on Windows the DLL in bin/ and its
#       import library in lib/, elsewhere the library in lib/.

get_filename_component(_LENSMARK_KIT_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(LENSMARK_KIT_INCLUDE_DIR "${_LENSMARK_KIT_PREFIX}/include/lensmark")

function(_lensmark_kit_library target runtime link)
  if(TARGET ${target})
    return()
  endif()
  add_library(${target} SHARED IMPORTED)
  if(WIN32)
    set_target_properties(${target} PROPERTIES
      IMPORTED_LOCATION "${_LENSMARK_KIT_PREFIX}/bin/${runtime}"
      IMPORTED_IMPLIB "${_LENSMARK_KIT_PREFIX}/lib/${link}")
  else()
    set_target_properties(${target} PROPERTIES
      IMPORTED_LOCATION "${_LENSMARK_KIT_PREFIX}/lib/${runtime}")
  endif()
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${LENSMARK_KIT_INCLUDE_DIR}")
  if(NOT EXISTS "${_LENSMARK_KIT_PREFIX}/lib/${link}" AND NOT EXISTS "${_LENSMARK_KIT_PREFIX}/lib/${runtime}")
    message(FATAL_ERROR "The camera SDK kit in ${_LENSMARK_KIT_PREFIX} lacks ${runtime}")
  endif()
endfunction()
