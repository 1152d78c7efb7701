# The sources of KLGenApi, shared by its build here and by the 32-bit
# compile-and-link check (i686/).
set(KLGENAPI_INFRAKIT ${CMAKE_CURRENT_LIST_DIR}/../infrakit/Src)
set(KLGENAPI_NETKIT ${CMAKE_CURRENT_LIST_DIR}/../netkit/Src)
set(KLGENAPI_BUILT_IN_SOURCES
  ${KLGENAPI_INFRAKIT}/SystemCall.cpp
  ${KLGENAPI_INFRAKIT}/SystemCall_win.cpp
  ${KLGENAPI_INFRAKIT}/SystemCall_posix.cpp
  ${KLGENAPI_INFRAKIT}/PrintLog.cpp
  ${KLGENAPI_INFRAKIT}/PrintLog_win.cpp
  ${KLGENAPI_INFRAKIT}/PrintLog_posix.cpp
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
  ${KLGENAPI_NETKIT}/Socket/SockPlatform.cpp
  ${KLGENAPI_NETKIT}/Socket/SockPlatform_win.cpp
  ${KLGENAPI_NETKIT}/Socket/SockPlatform_posix.cpp
  ${KLGENAPI_NETKIT}/Socket/GetHostByName.cpp
  ${KLGENAPI_NETKIT}/Socket/SockAddr.cpp
  ${KLGENAPI_NETKIT}/Socket/Sock.cpp
  ${KLGENAPI_NETKIT}/Socket/SockDgram.cpp
)

set(KLGENAPI_SOURCES
  # Failure reports and the log line
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenError.cpp
  # Strings, vectors and utilities
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenVector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenUtils.cpp
  # Description records
  ${CMAKE_CURRENT_LIST_DIR}/Src/TLInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenInfo.cpp
  # Component framework
  ${CMAKE_CURRENT_LIST_DIR}/Src/Component/Unknown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/Component/ComponentFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/Component/ComponentCreator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/Component/ComponentLibrary_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/Component/ComponentLibrary_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/Component/ObjectTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/Component/Client.cpp
  # Transport-layer interfaces
  ${CMAKE_CURRENT_LIST_DIR}/Src/TLInterfaces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/Layout32.cpp
  # The GigE transport
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEDriverClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEDriverClient_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEDriverClient_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEInterface_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEInterface_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEFrameBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEStream_win.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEStream_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GigEFactories.cpp
  # The value engine
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenFormula.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenIntValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenFloatValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenEnumValue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenOtherValues.cpp
  # System, interfaces, devices and parameters
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenInterfaces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenSystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenDevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenParameter.cpp
  # Streams and their frame buffers
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/GenBuffer.cpp
  # The flat function interface
  ${CMAKE_CURRENT_LIST_DIR}/Src/CAPIAdapter/Container.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/CAPIAdapter/System.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/CAPIAdapter/Device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/CAPIAdapter/Parameter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Src/CAPIAdapter/Layout.cpp
)

