#pragma once

// The camera registry behind the system facade: for one bus at a time it
// lists the host's interfaces, lets the transport layer find their devices
// and keeps cameras, device wrappers and interface records keyed so that
// what is found again keeps its identity. Listing the host is left to a
// subclass for each host system.

#include "klsdk/InterfaceInfo.h"
#include "klsdk/InternalCamera.h"
#include "klsdk/InternalSystem.h"

#include "GenTL/TLInfo.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Corvane {
namespace GenIVoz {

class CInternalSystem::Impl {
public:
    typedef Vedov::TVector<Memory::TSharedPtr<CInternalCamera>> CameraList;
    typedef Memory::TSharedPtr<CInternalGigEInterfaceInfo> GigEInfoPtr;
    typedef Memory::TSharedPtr<CInternalUsbInterfaceInfo> UsbInfoPtr;
    typedef Memory::TSharedPtr<CInternalCLInterfaceInfo> CLInfoPtr;
    typedef Memory::TSharedPtr<CInternalCamera> CameraPtr;
    typedef Memory::TSharedPtr<CTLDeviceWrap> DevicePtr;

    enum EObjectType { objectCamera = 0, objectGigEInfo = 1, objectUsbInfo = 2, objectCLInfo = 3 };

    Impl();
    virtual ~Impl();
    Impl(Impl const&) = delete;
    Impl& operator=(Impl const&) = delete;

    // Host listings: append one record per interface, answer the count.
    virtual int getGigEInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) = 0;
    virtual int getUsbInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) = 0;
    virtual int getCLInterfaceInfo(std::vector<VQGenTL::CTLInfo>& infos) = 0;

    bool discovery(int type, CameraList& cameras);
    void swapLists();
    // A discovery that failed: the next swap keeps every list as it was.
    void uncoverAll() { m_covered[0] = m_covered[1] = m_covered[2] = false; }
    bool getCamera(std::string const& key, CameraPtr& camera);
    bool getCameraListByInterface(GigEInfoPtr const& info, CameraList& cameras);
    bool getCameraListByInterface(UsbInfoPtr const& info, CameraList& cameras);
    GigEInfoPtr getGigEInterfaceInfoByCamera(CameraPtr const& camera);
    UsbInfoPtr getUsbInterfaceInfoByCamera(CameraPtr const& camera);
    CLInfoPtr getCLInterfaceInfoByCamera(CameraPtr const& camera);
    bool getGigEInterfaceInfoList(Vedov::TVector<GigEInfoPtr>& list);
    bool getUsbInterfaceInfoList(Vedov::TVector<UsbInfoPtr>& list);
    bool getCLInterfaceInfoList(Vedov::TVector<CLInfoPtr>& list);
    std::mutex& getMutex() { return m_mutex; }

    // Looks a camera up without the system mutex; for work that runs while
    // a facade call may hold it (a camera's relation task).
    bool peekCamera(std::string const& key, CameraPtr& camera);

    std::string generateKey(VQGenTL::CTLInfo const& device);
    std::string getInterfaceClassId(int type);
    void releaseObject(void* object, int type);

    // Orders records by their values, index by index, up to the shorter.
    struct InfoLess {
        bool operator()(VQGenTL::CTLInfo const& a, VQGenTL::CTLInfo const& b) const;
    };

private:
    typedef std::map<std::string, std::pair<VQGenTL::CTLInfo, GigEInfoPtr>> GigETable;
    typedef std::map<VQGenTL::CTLInfo, UsbInfoPtr, InfoLess> UsbTable;
    typedef std::map<VQGenTL::CTLInfo, CLInfoPtr, InfoLess> CLTable;
    typedef std::map<std::string, CameraPtr> CameraTable;
    typedef std::map<std::string, DevicePtr> DeviceTable;

    bool findInterface(int type, std::vector<VQGenTL::CTLInfo>& infos);
    bool createTLInterface(int type, VQGenTL::CTLInfo const& info,
                           Component::TComPtr<VQGenTL::ITLInterface>& tlInterface);
    bool checkNetInteface(VQGenTL::CTLInfo const& info);
    bool updateInterfaceInfo(int type, VQGenTL::CTLInfo const& info,
                             Component::TComPtr<VQGenTL::ITLInterface> const& tlInterface);
    bool queryGigEInterfaceInfo(VQGenTL::CTLInfo const& info, GigEInfoPtr& record);
    bool queryUsbInterfaceInfo(VQGenTL::CTLInfo const& info, UsbInfoPtr& record);
    bool queryCLInterfaceInfo(VQGenTL::CTLInfo const& info, CLInfoPtr& record);
    bool addGigEInterfaceInfo(VQGenTL::CTLInfo const& info, GigEInfoPtr const& record);
    bool addUsbInterfaceInfo(VQGenTL::CTLInfo const& info, UsbInfoPtr const& record);
    bool addCLInterfaceInfo(VQGenTL::CTLInfo const& info, CLInfoPtr const& record);
    bool updateCameraList(VQGenTL::CTLInfo const& device, int type,
                          Component::TComPtr<VQGenTL::ITLInterface> const& tlInterface, CameraPtr& camera);
    bool queryDevice(VQGenTL::CTLInfo const& device, CameraPtr& camera, DevicePtr& wrapper);
    bool addDevice(VQGenTL::CTLInfo const& device, CameraPtr const& camera, DevicePtr const& wrapper);
    // A lost camera found again (see m_gone) with its device; false where
    // none is kept or the camera moved.
    bool comeBack(VQGenTL::CTLInfo const& device, CameraPtr& camera, DevicePtr& wrapper);

    std::mutex m_mutex;
    // Guards the current tables against lookups that do not take m_mutex.
    std::mutex m_tableMutex;

    GigETable m_gigeTables[2];
    UsbTable m_usbTables[2];
    CLTable m_clTables[2];
    // Cameras go before their device wrappers, so that a camera's last
    // disconnect still reaches its device.
    DeviceTable m_deviceTables[2];
    CameraTable m_cameraTables[2];
    GigETable* m_gigeCurrent;
    GigETable* m_gigeNext;
    UsbTable* m_usbCurrent;
    UsbTable* m_usbNext;
    CLTable* m_clCurrent;
    CLTable* m_clNext;
    CameraTable* m_cameraCurrent;
    CameraTable* m_cameraNext;
    DeviceTable* m_deviceCurrent;
    DeviceTable* m_deviceNext;
    // The types that discoveries since the last commit covered.
    bool m_covered[3];
    // Cameras the program had connected whose link was lost, once a
    // discovery no longer found them: kept until they are found again or
    // the program disconnects them, so that they come back as the same
    // objects and what the program subscribed to hears of their return.
    // The camera goes before its device.
    struct Gone {
        DevicePtr device;
        CameraPtr camera;
    };
    std::map<std::string, Gone> m_gone;
};

}  // namespace GenIVoz
}  // namespace Corvane
