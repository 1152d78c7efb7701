# Unity builds (LENSMARK_UNITY_BUILD, on in the native and win64 presets): each
# target's sources are compiled in batches, one compiler run a batch, which
# halves the work of the larger targets. The sources below define file-local
# names (or use directives, macros) that another source of their target also
# has: they are compiled on their own. A source that joins a target shifts
# the batches; when two sources then clash, add the later one here.
#
# The test sources of klsdk_tests and shell_tests each hold their helpers,
# fixtures, tests and using directives in a namespace named after the file
# (engine_test, options_dialog_test), so that they batch whatever names they
# choose; a new test source there does the same.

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
  klgenapi/tests/gige_transport_test.cpp
  # The device fixtures' Camera beside the value fixtures' one, both used
  # unqualified.
  klgenapi/tests/device_test.cpp
  klgenapi/tests/flat_test.cpp
  klgenapi/tests/stream_test.cpp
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
  # Windows-only sources (the win64 build).
  # WinSock's headers define s_addr and s6_addr as macros for the sources after it.
  netkit/src/Socket/SockPlatform_win.cpp
  # CopyName, as in filter.cpp.
  platform/dshow/src/pin.cpp
  # Refer to the filter DLL's own g_Templates: in objects of their own, a
  # program that links the base classes without them does not pull them in.
  platform/dshow/src/dllentry.cpp
  platform/dshow/src/dllsetup.cpp
  # The same for the simulated camera's property page, which asks for the
  # filter DLL's module handle: the tests link the camera without it.
  platform/drivers/capture/src/SimCamPage_win.cpp
  # Its default count of camera types stays an object of its own, left out
  # of a program that defines its own count.
  device/models/factory/src/MirelBuiltModels.cpp
  # kFrames, as in graph_test_win.cpp.
  platform/dshow/tests/mjpgenc_test_win.cpp
  # The drawing elements' own Pi, PathDeleter, PolygonDeleter, vertex formats
  # and vertex records, which each of them defines for itself.
  measure/elements/src/DTAngle_win.cpp
  measure/elements/src/DTArc_win.cpp
  measure/elements/src/DTCircle_win.cpp
  measure/elements/src/DTFigure_win.cpp
  measure/elements/src/DTPoints_win.cpp
  measure/elements/src/DTCross_win.cpp
  measure/elements/src/DTLabel_win.cpp
  measure/elements/src/DTText_win.cpp
  # The view tests' own font, view size and text helpers.
  measure/elements/tests/figure_test_win.cpp
  measure/elements/tests/fitted_shapes_test_win.cpp
  measure/elements/tests/marks_test_win.cpp
  measure/elements/tests/project_test_win.cpp
  measure/elements/tests/surface_test_win.cpp
  # Cell, as in DTTextMath.cpp.
  measure/elements/src/DTImage_win.cpp
  # Include commdlg.h, whose FindText macro renames the skin's FindText in
  # the sources after them.
  measure/widgets/src/QenoControlFactory_win.cpp
  measure/widgets/src/QenoPickers_win.cpp
  # WithAlpha, as in the other glass controls.
  measure/widgets/src/QenoVista_win.cpp
  # The tests' own recorded messages and click positions.
  measure/widgets/tests/pickers_test_win.cpp
  measure/widgets/tests/tree_test_win.cpp
  # PumpMessages, as in WindowTests.cpp.
  platform/atl/tests/GdiControlTests.cpp
  # The simulated cameras' own hooks, profiles and byte readers.
  platform/drivers/sablon/usb/src/SimSablonLyrCcd_win.cpp
  platform/drivers/sablon/usb/src/SimSablonUsbWords_win.cpp
  # The USB commands, as in UsbDevice.cpp.
  device/core/src/MirelDeviceUSB.cpp
  # The picture size, as in usb_test.cpp.
  device/core/tests/fx3_test.cpp
  # kRequestControl, as in the other USB 3 sources.
  device/core/src/Fx3Api_win.cpp
  # Counter, as in the other device tests.
  device/core/tests/sata_test.cpp
  # Its own Write record, unlike the fixture's.
  device/models/lyr/tests/lyr_ccd_test.cpp
  # Includes dshow.h, whose windowsx.h makes macros of names (SubclassWindow,
  # SelectFont) the ATL headers of the sources after it declare.
  measure/shell/src/ProjectVideo_win.cpp
  # Include initguid.h to define the identifiers of the headers after it,
  # which a source before them in a batch may have included already (and
  # the sources after them would define again, or find no GUID_NULL).
  platform/drivers/capture/src/SimGuids_win.cpp
  platform/drivers/capture/tests/simcap_test_util_win.cpp
  platform/dshow/tests/TestSource_win.cpp
  platform/dshow/tests/renderer_test_win.cpp
  measure/capture/src/CaptureGuids_win.cpp
  measure/capture/tests/sound_test_win.cpp
  # Its own picture helpers (Pixel, Slice, Expected), as in sata_slices_test.cpp.
  device/models/sata/tests/sata_models_test_win.cpp
)
# Targets whose sources clash too often to batch.
set(LENSMARK_UNITY_SKIP_TARGETS
  # Each model's source names its own camera's registers and commands.
  mirelusb2models
  mirellyrmodels
  mireldiskmodels
  mirelfx3models
  # The main frame's sources include dshow.h (windowsx.h's macros against the
  # ATL headers of the sources after them) and each has its own strip helpers.
  shellui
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
