# Reads the "objdump -p" text of the 32-bit KLGenApi.dll: a 32-bit image
# that exports the library's own classes and nothing of its built-in copy
# of Infrakit and Netkit.
file(READ ${EXPORTS} text)
if(NOT text MATCHES "Magic[ \t]+010b")
  message(FATAL_ERROR "KLGenApi.dll is not a 32-bit image")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table.*" table "${text}")
foreach(name _ZN8KLGenApi10CGenString _ZN8KLGenApi8CGenInfo _ZN8KLGenApi10CGenVectorINS_10CGenStringEE
             _ZN8KLGenApi10CGenSystem _ZN8KLGenApi10IGenDevice _ZN8KLGenApi13IGenParameter _ZN8KLGenApi13IGenEventSink
             _ZN8KLGenApi10CGenVectorINS_8CGenInfoEE)
  string(FIND "${table}" "${name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "KLGenApi.dll does not export ${name}")
  endif()
endforeach()
# The filter-driver client, under the decorated names of its calling convention.
foreach(name _isDriverInstalled@4 _bindFilter@12 _unbindFilter@4 _setFilterInfo@8 _setNeedResend@8
             _getDataItem@12 _releaseDataItem@8 _getLostFrameCount@8 _startFilter@4 _stopFilter@4
             _setStreamEventCallback@12)
  if(NOT table MATCHES "\\] ${name}\n")
    message(FATAL_ERROR "KLGenApi.dll does not export ${name}")
  endif()
endforeach()
# The flat functions, decorated likewise, and the one plain C function.
string(REGEX MATCHALL " _KLAPI_[A-Za-z]+@[0-9]+\n" flat "${table}")
list(LENGTH flat flatCount)
if(NOT flatCount EQUAL 90)
  message(FATAL_ERROR "KLGenApi.dll exports ${flatCount} decorated KLAPI_ functions, not 90")
endif()
if(table MATCHES "\\] KLAPI_")
  message(FATAL_ERROR "KLGenApi.dll exports undecorated KLAPI_ names")
endif()
foreach(name _KLAPI_getLastError@8 _KLAPI_getParamIntMaxMin@12 _KLAPI_setParamRegBuffer@16 _KLAPI_getImageTimeStamp@4)
  if(NOT table MATCHES "\\] ${name}\n")
    message(FATAL_ERROR "KLGenApi.dll does not export ${name}")
  endif()
endforeach()
if(NOT table MATCHES "\\] initItemForContainer\n")
  message(FATAL_ERROR "KLGenApi.dll does not export initItemForContainer")
endif()
foreach(name Vedov Netkit Component VQGenTL)
  string(FIND "${table}" "${name}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "KLGenApi.dll exports something of ${name}")
  endif()
endforeach()
message(STATUS "KLGenApi.dll (i686): export table checked")
