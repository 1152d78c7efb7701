# The measuring program's folder (win64 build): Lensmark.exe and everything
# it loads at run time, made by one target, `lensmark_runtime`, and listed in
# bin/program-files.txt. scripts/run builds the target, checks that every
# listed file is there and registers the in-process servers.
#
# A list line is KIND|FILE|WHAT, FILE relative to bin/:
#   program  the program itself
#   server   an in-process COM server the program creates by class (regsvr32)
#   library  a DLL the program loads by name
#   plug-in  a plug-in the program loads from one of its folders
#   file     a data file the program reads
#   kit      a file for outside programs that the program itself never loads
if(NOT WIN32 OR NOT TARGET Lensmark)
  return()
endif()

set(_program_files
  "program|$<TARGET_FILE_NAME:Lensmark>|the measuring program"
  "server|$<TARGET_FILE_NAME:filewriter>|the File Writer filter that writes recordings"
  "server|$<TARGET_FILE_NAME:mjpgenc>|the MJPEG compressor of compressed recordings"
  "server|$<TARGET_FILE_NAME:simcap>|the simulated DirectShow cameras and sound inputs"
  "library|Voz.dll|the skin: the program's pictures, layouts and texts"
  "library|$<TARGET_FILE_NAME:stackblend>|Image Processing > Fuse Images"
  "library|$<TARGET_FILE_NAME:reportsink>|the measurement reports"
  "library|transition.dll|the slide show's transitions"
  "library|$<TARGET_FILE_NAME:simsablon>|the simulated cameras LENSMARK_SIMULATED_CAMERA asks for"
  "plug-in|Effect/velcam.effect|the image effects"
  "file|wait.gif|the waiting animation"
  "file|Font/arial.ttf|the fallback font"
)
# The camera SDK the program links (GenIVoz cameras), with the transports and
# the libraries it loads in turn.
foreach(_target klsdk infrakit netkit gevkit u3vkit clkit GenApi GCBase CLProtocol clserial)
  list(APPEND _program_files "library|$<TARGET_FILE_NAME:${_target}>|the camera SDK")
endforeach()
foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  list(APPEND _program_files "library|${_dll}|the C++ run time")
endforeach()
# The COM camera server for scripts and outside programs, with its kit.
get_property(_mirelvoz_kit GLOBAL PROPERTY LENSMARK_MIRELVOZ_KIT)
foreach(_file IN LISTS _mirelvoz_kit)
  list(APPEND _program_files "kit|MirelVoz/${_file}|the COM camera server's kit (MirelVoz/MirelVoz.md)")
endforeach()
list(JOIN _program_files "\n" _program_files)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bin/program-files.txt CONTENT "${_program_files}\n")

add_custom_target(lensmark_runtime)
add_dependencies(lensmark_runtime Lensmark filewriter mjpgenc simcap simsablon stackblend reportsink widgets_skin
                 lensmark_program_files lensmark_transitions mirelvoz_kit)
if(TARGET lensmark_effects)
  add_dependencies(lensmark_runtime lensmark_effects)
endif()

# The folder the build lays out lacks nothing its list names, and the run
# command's check names what a folder lacks.
add_test(NAME lensmark_program_files
         COMMAND bash ${CMAKE_SOURCE_DIR}/measure/shell/tests/check_program_folder.sh ${CMAKE_BINARY_DIR}/bin)
