# Unity builds (LENSMARK_UNITY_BUILD, on in the native presets): each
# target's sources are compiled in batches, one compiler run a batch, which
# halves the work of the larger targets. The sources below define file-local
# names (or use directives, macros) that another source of their target also
# has: they are compiled on their own. A source that joins a target shifts
# the batches; when two sources then clash, add the later one here.

option(LENSMARK_UNITY_BUILD "Compile each target's sources in batches" OFF)
set(LENSMARK_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the unity build")

set(LENSMARK_UNITY_SKIP
  # System socket headers whose macros (s6_addr) would reach the next source.
  netkit/src/Socket/SockPlatform_posix.cpp
  infrakit/src/Utils/Sha1cpp.cpp
  infrakit/src/PrintLog.cpp
  infrakit/src/Memory/PacketInternal.cpp
  infrakit/tests/client_test.cpp
  infrakit/tests/thread_test.cpp
  netkit/tests/media_sender_test.cpp
  measure/imaging/src/decode_bitmap.cpp
  measure/imaging/tests/stretch_test.cpp
  measure/geometry/src/PArc.cpp
  measure/geometry/src/PStroke.cpp
  measure/geometry/tests/path_test.cpp
  measure/imaging/fusion/tests/method_test.cpp
  measure/imaging/fusion/tests/golden_test.cpp
  measure/elements/src/DTCircleMath.cpp
  measure/elements/src/DTAngleMath.cpp
  klgenapi/src/CAPIAdapter/Layout.cpp
  klgenapi/src/Component/Client.cpp
  klgenapi/tests/gige_transport_test.cpp
  device/image/src/Demosaic5x5Sse2.cpp
  clkit/tests/interface_test.cpp
  clkit/tests/device_test.cpp
  infrakit/src/Timer.cpp
  netkit/src/Socket/SockStream.cpp
  infrakit/tests/packet_test.cpp
  infrakit/tests/version_test.cpp
  netkit/tests/stream_sender_test.cpp
  klgenapi/tests/gige_camera_test.cpp
  klgenapi/tests/gige_driver_test.cpp
  gevkit/tests/gige_stream_test.cpp
  u3vkit/tests/u3v_stream_test.cpp
  # Includes the system socket headers after other tests opened Netkit.
  netkit/tests/tn_console_test.cpp
)
# Targets whose sources clash too often to batch (most of their files
# open namespaces with using directives).
set(LENSMARK_UNITY_SKIP_TARGETS
  klsdk_tests
)

if(LENSMARK_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${LENSMARK_UNITY_BATCH_SIZE})
  # In a batch every source but the first is an included file to the
  # compiler, whose types in anonymous namespaces it would warn about.
  add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
endif()

# Marks the listed sources in every folder that may compile them (a module
# may build another module's sources); call after the last module.
function(lensmark_unity_skips)
  if(NOT LENSMARK_UNITY_BUILD)
    return()
  endif()
  set(files)
  foreach(f ${LENSMARK_UNITY_SKIP})
    list(APPEND files ${PROJECT_SOURCE_DIR}/${f})
  endforeach()
  set(dirs ${PROJECT_SOURCE_DIR})
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    list(APPEND pending ${subdirs})
  endwhile()
  set_source_files_properties(${files} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  foreach(target ${LENSMARK_UNITY_SKIP_TARGETS})
    if(TARGET ${target})
      set_property(TARGET ${target} PROPERTY UNITY_BUILD OFF)
    endif()
  endforeach()
endfunction()
