# What `cmake --install` lays out: the camera SDK kit, and in the win64 build
# the measuring program's folder.
#
# The SDK kit (component "sdk"):
#   bin/      the libraries (Windows: the DLLs and the mingw runtime)
#   lib/      the libraries (Linux) or their import libraries (Windows);
#             lib/cmake/KLSDK and lib/cmake/KLGenApi hold the package
#             configurations, lib/pkgconfig the pkg-config files (Linux)
#   include/lensmark/   the public headers, the one folder a program adds
# Targets a program links: KLSDK::KLSDK (the classes), KLSDK::Flat (the C
# function interface), KLGenApi::KLGenApi (the older SDK, classes and
# functions alike).
#
# The program's folder (component "program", win64): Lensmark.exe and what
# it loads, without the simulations the tests and the run command add.
#
# The target `sdk_kit` builds everything the kit installs. Nothing installed
# may link a simulation: the same check as for the shipped modules runs on
# every installed target.

# The fuzz build makes fuzz targets only.
if(LENSMARK_FUZZ)
  return()
endif()

include(GNUInstallDirs)

set(LENSMARK_KIT_INCLUDE include/lensmark)

# The kit's libraries: the two SDKs and everything they load.
set(_kit_targets klsdk infrakit netkit gevkit u3vkit clkit GenApi GCBase CLProtocol clserial klgenapi)
if(WIN32)
  list(APPEND _kit_targets Renderkit)
endif()
foreach(_target IN LISTS _kit_targets)
  if(NOT TARGET ${_target})
    message(FATAL_ERROR "SDK kit: the library ${_target} is not part of this build")
  endif()
endforeach()

add_custom_target(sdk_kit)
add_dependencies(sdk_kit ${_kit_targets})

# The public headers, each named as a program includes it, with the folder it
# comes from. What a public header includes is public too: the check in
# scripts/test compiles every installed header alone against this folder.
set(_kit_headers
  "klsdk/include|klsdk/KLSDKConfig.h"
  "klsdk/include|klsdk/Interface/System.h"
  "klsdk/include|klsdk/Interface/Camera.h"
  "klsdk/include|klsdk/Interface/Controls.h"
  "klsdk/include|klsdk/Interface/EventSubscribe.h"
  "klsdk/include|klsdk/Interface/Frame.h"
  "klsdk/include|klsdk/Interface/GigE.h"
  "klsdk/include|klsdk/Interface/Node.h"
  "klsdk/include|klsdk/Interface/StreamSource.h"
  "klsdk/include|klsdk/CAPI/GenIVozFlat.h"
  # Reached from the classes' headers: the enumerations of connect and
  # grabbing (the facades' headers; their implementations stay inside) and
  # the event records with the stream-event codes (the transport interfaces
  # themselves stay inside).
  "klsdk/include|klsdk/InternalCamera.h"
  "klsdk/include|klsdk/InternalStreamSource.h"
  "klsdk/include|klsdk/InternalSystem.h"
  "klsdk/include|klsdk/EventArgs.h"
  "gentl/include|GenTL/StreamEvents.h"
  "infrakit/include|Memory/Allocator.h"
  "infrakit/include|Memory/Block.h"
  "infrakit/include|Memory/EnableSharedFromThis.h"
  "infrakit/include|Memory/ScopedPtr.h"
  "infrakit/include|Memory/SharedPtr.h"
  "infrakit/include|Vedov/CString.h"
  "infrakit/include|Vedov/Config.h"
  "infrakit/include|Vedov/Function.h"
  "infrakit/include|Vedov/Mutex.h"
  "infrakit/include|Vedov/PrintLog.h"
  "infrakit/include|Vedov/Semaphore.h"
  "infrakit/include|Vedov/SystemCall.h"
  "infrakit/include|Vedov/Thread.h"
  "infrakit/include|Vedov/Time.h"
  "infrakit/include|Vedov/Vector.h"
  "infrakit/include|Vedov/Version.h"
  # The older SDK: its classes and its function interface.
  "klgenapi/include|klgenapi/KLGenApiDefs.h"
  "klgenapi/include|klgenapi/GenSystem.h"
  "klgenapi/include|klgenapi/GenInterfaces.h"
  "klgenapi/include|klgenapi/GenEnumEntry.h"
  "klgenapi/include|klgenapi/GenInfo.h"
  "klgenapi/include|klgenapi/GenString.h"
  "klgenapi/include|klgenapi/GenVector.h"
  "klgenapi/include|klgenapi/CAPIAdapter/KLAPI.h"
)
set(_kit_header_list)
foreach(_entry IN LISTS _kit_headers)
  string(REPLACE "|" ";" _parts "${_entry}")
  list(GET _parts 0 _root)
  list(GET _parts 1 _name)
  get_filename_component(_dir ${_name} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${_root}/${_name}
          DESTINATION ${LENSMARK_KIT_INCLUDE}/${_dir} COMPONENT sdk)
  list(APPEND _kit_header_list ${_name})
endforeach()
# The list the header check walks.
list(JOIN _kit_header_list "\n" _kit_header_text)
file(WRITE ${CMAKE_BINARY_DIR}/kit/headers.txt "${_kit_header_text}\n")
install(FILES ${CMAKE_BINARY_DIR}/kit/headers.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lensmark RENAME sdk-headers.txt COMPONENT sdk)

# The kit's version: the package configurations' version files and the
# pkg-config files carry it; on Linux the libraries' SONAMEs carry its major
# number (libKLSDK.so.1), on Windows the DLLs keep their plain names.
set(LENSMARK_KIT_VERSION 1.0.0)
string(REGEX MATCH "^[0-9]+" LENSMARK_KIT_SOVERSION ${LENSMARK_KIT_VERSION})
if(NOT WIN32)
  # The libraries find each other beside themselves.
  set_target_properties(${_kit_targets} PROPERTIES INSTALL_RPATH "$ORIGIN"
                        VERSION ${LENSMARK_KIT_VERSION} SOVERSION ${LENSMARK_KIT_SOVERSION})
  # What a library exports is what its export markers name, as in the DLLs:
  # nothing of the cores linked into it (gigecore, featurecore; the transport
  # framework, gentl, is Gevkit's to export), and none of the standard
  # library's templates it instantiates (exports.map).
  foreach(_target IN LISTS _kit_targets)
    target_link_options(${_target} PRIVATE "LINKER:--exclude-libs=libgigecore.a:libfeaturecore.a"
                        "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/kit/exports.map")
    set_property(TARGET ${_target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/kit/exports.map)
  endforeach()
endif()
install(TARGETS ${_kit_targets}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sdk
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT sdk)
if(WIN32)
  foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${_dll}
            DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sdk)
  endforeach()
endif()

# The package configurations and pkg-config files name the libraries' files
# as this build makes them.
set(_kit_in ${PROJECT_SOURCE_DIR}/cmake/kit)
foreach(_package KLSDK KLGenApi)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/kit/${_package}Config.cmake
       INPUT ${_kit_in}/${_package}Config.cmake.in)
  install(FILES ${CMAKE_BINARY_DIR}/kit/${_package}Config.cmake
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${_package} COMPONENT sdk)
endforeach()
include(CMakePackageConfigHelpers)
foreach(_package KLSDK KLGenApi)
  # find_package(KLSDK 1.0): the same major version, this one or older.
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/${_package}ConfigVersion.cmake
    VERSION ${LENSMARK_KIT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/kit/${_package}ConfigVersion.cmake
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${_package} COMPONENT sdk)
endforeach()
install(FILES ${_kit_in}/KitTargets.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KLSDK COMPONENT sdk)
install(FILES ${_kit_in}/KitTargets.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/KLGenApi COMPONENT sdk)
if(NOT WIN32)
  foreach(_pc klsdk klsdk-flat klgenapi)
    configure_file(${_kit_in}/${_pc}.pc.in ${CMAKE_BINARY_DIR}/kit/${_pc}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/kit/${_pc}.pc
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT sdk)
  endforeach()
endif()

set(_installed ${_kit_targets})

# The program's folder: what bin/program-files.txt lists, less the
# simulations the tests and the run command add (simcap, simsablon). The
# in-process servers are registered where the folder is put (regsvr32).
if(WIN32 AND TARGET Lensmark)
  set(_program_targets Lensmark filewriter mjpgenc stackblend reportsink)
  install(TARGETS ${_program_targets}
          RUNTIME DESTINATION . COMPONENT program
          LIBRARY DESTINATION . COMPONENT program)
  set(_bin ${CMAKE_BINARY_DIR}/bin)
  install(FILES ${_bin}/Voz.dll ${_bin}/transition.dll ${_bin}/wait.gif
                ${_bin}/libstdc++-6.dll ${_bin}/libgcc_s_seh-1.dll ${_bin}/libwinpthread-1.dll
          DESTINATION . COMPONENT program)
  install(FILES ${_bin}/Font/arial.ttf DESTINATION Font COMPONENT program)
  install(DIRECTORY ${_bin}/MirelVoz DESTINATION . COMPONENT program)
  # The camera SDK the program links, also installed as the kit's own.
  foreach(_target klsdk infrakit netkit gevkit u3vkit clkit GenApi GCBase CLProtocol clserial)
    install(FILES $<TARGET_FILE:${_target}> DESTINATION . COMPONENT program)
  endforeach()
  if(TARGET velcam)
    install(FILES $<TARGET_FILE:velcam> DESTINATION Effect RENAME velcam.effect COMPONENT program)
    list(APPEND _program_targets velcam)
  endif()
  list(APPEND _installed ${_program_targets})

  # The installed folder holds what the list names, less the simulations,
  # and nothing else.
  add_test(NAME lensmark_program_install
           COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/kit/check_program_install.sh ${CMAKE_BINARY_DIR})
endif()

# clserial is the serial layer the kit carries for CLProtocol, which alone
# may take it; every other installed target is checked for what it links.
foreach(_target IN LISTS _installed)
  if(_target STREQUAL "clserial")
    continue()
  endif()
  lensmark_check_links_no_simulator(${_target}
    ALLOW CLProtocol->clserial)
endforeach()
