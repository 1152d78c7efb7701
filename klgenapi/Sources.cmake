# The sources of KLGenApi, shared by its build here and by the 32-bit
# compile-and-link check (i686/).
set(KLGENAPI_INFRAKIT ${CMAKE_CURRENT_LIST_DIR}/../infrakit/src)
set(KLGENAPI_NETKIT ${CMAKE_CURRENT_LIST_DIR}/../netkit/src)
set(KLGENAPI_GENTL ${CMAKE_CURRENT_LIST_DIR}/../gentl/src)
set(KLGENAPI_BUILT_IN_SOURCES
  ${KLGENAPI_INFRAKIT}/SystemCall.cpp
  ${KLGENAPI_INFRAKIT}/SystemCall_win.cpp
  ${KLGENAPI_INFRAKIT}/SystemCall_posix.cpp
  ${KLGENAPI_INFRAKIT}/PrintLog.cpp
  ${KLGENAPI_INFRAKIT}/PrintLog_win.cpp
  ${KLGENAPI_INFRAKIT}/PrintLog_posix.cpp
  ${KLGENAPI_INFRAKIT}/SdkLog.cpp
  ${KLGENAPI_INFRAKIT}/SdkLog_win.cpp
  ${KLGENAPI_INFRAKIT}/SdkLog_posix.cpp
  ${KLGENAPI_INFRAKIT}/CString.cpp
  ${KLGENAPI_INFRAKIT}/Mutex.cpp
  ${KLGENAPI_INFRAKIT}/Mutex_win.cpp
  ${KLGENAPI_INFRAKIT}/Mutex_posix.cpp
  ${KLGENAPI_INFRAKIT}/Semaphore.cpp
  ${KLGENAPI_INFRAKIT}/Semaphore_win.cpp
  ${KLGENAPI_INFRAKIT}/Semaphore_posix.cpp
  ${KLGENAPI_INFRAKIT}/Version.cpp
  ${KLGENAPI_INFRAKIT}/Version_win.cpp
  ${KLGENAPI_INFRAKIT}/Version_posix.cpp
  ${KLGENAPI_INFRAKIT}/Thread.cpp
  ${KLGENAPI_INFRAKIT}/Thread_win.cpp
  ${KLGENAPI_INFRAKIT}/Thread_posix.cpp
  ${KLGENAPI_INFRAKIT}/Time.cpp
  ${KLGENAPI_INFRAKIT}/Time_win.cpp
  ${KLGENAPI_INFRAKIT}/Time_posix.cpp
  ${KLGENAPI_INFRAKIT}/Timer.cpp
  ${KLGENAPI_INFRAKIT}/Component/OldUnknown.cpp
  ${KLGENAPI_INFRAKIT}/Component/SingletonFactory.cpp
  ${KLGENAPI_INFRAKIT}/Component/ComponentFactory.cpp
  ${KLGENAPI_INFRAKIT}/Component/Client.cpp
  ${KLGENAPI_INFRAKIT}/Component/ClientFactory.cpp
  ${KLGENAPI_NETKIT}/Socket/SockPlatform.cpp
  ${KLGENAPI_NETKIT}/Socket/SockPlatform_win.cpp
  ${KLGENAPI_NETKIT}/Socket/SockPlatform_posix.cpp
  ${KLGENAPI_NETKIT}/Socket/GetHostByName.cpp
  ${KLGENAPI_NETKIT}/Socket/SockAddr.cpp
  ${KLGENAPI_NETKIT}/Socket/Sock.cpp
  ${KLGENAPI_NETKIT}/Socket/SockDgram.cpp
  ${KLGENAPI_GENTL}/TLInfo.cpp
  ${KLGENAPI_GENTL}/TLInterfaces.cpp
)

set(KLGENAPI_SOURCES
  # Failure reports and the log line
  ${CMAKE_CURRENT_LIST_DIR}/src/GenError.cpp
  # Strings, vectors and utilities
  ${CMAKE_CURRENT_LIST_DIR}/src/GenString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenVector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenUtils.cpp
  # Description records
  ${CMAKE_CURRENT_LIST_DIR}/src/GenInfo.cpp
  # The 32-bit layouts
  ${CMAKE_CURRENT_LIST_DIR}/src/Layout32_win.cpp
  # The GigE transport
  ${CMAKE_CURRENT_LIST_DIR}/src/GigEProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GigEDriverClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GigEDriverClient_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GigEDriverClient_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GigEInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GigEDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GigEFrameBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GigEStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GigEFactories.cpp
  # The value engine
  ${CMAKE_CURRENT_LIST_DIR}/src/GenFormula.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenIntValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenFloatValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenEnumValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenOtherValues.cpp
  # System, interfaces, devices and parameters
  ${CMAKE_CURRENT_LIST_DIR}/src/GenInterfaces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenNetCards.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenParameter.cpp
  # Streams and their frame buffers
  ${CMAKE_CURRENT_LIST_DIR}/src/GenStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/GenBuffer.cpp
  # The flat function interface
  ${CMAKE_CURRENT_LIST_DIR}/src/CAPIAdapter/Container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CAPIAdapter/System.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CAPIAdapter/Device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CAPIAdapter/Parameter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/CAPIAdapter/Layout.cpp
)

