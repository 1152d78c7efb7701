#pragma once
// A model of the factory on a simulated camera of its bus, opened: the disk
// models on a simulated drive, the others on the simulated USB driver.

#include <memory>

#include "device/core/MirelClock.h"
#include "device/core/MirelDeviceUSB3R5.h"
#include "device/core/MirelDiskUSB3.h"
#include "device/models/factory/MirelFactory.h"
#include "platform/drivers/sablon/disk/SablonDiskProfiles.h"
#include "platform/drivers/sablon/disk/SablonDiskSim.h"
#include "platform/drivers/sablon/usb/SimSablonUsb.h"

struct Released {
    void operator()(CMirelDevice* d) const { ReleaseDevice(d); }
};

class CSimulatedModel {
public:
    explicit CSimulatedModel(int type) : m_device(CreateMirelDevice(type))
    {
        if (!m_device)
            return;
        int index = 0;
        if (dynamic_cast<CMirelDeviceImplUSB3*>(m_device.get())) {
            const sablon::SimDiskModelProfile* profile = sablon::SimDiskProfile(type);
            if (!profile)
                return;
            m_disk = std::make_unique<sablon::CSimDiskCamera>(profile->modelByte, profile->familyByte, 0x2345);
            m_disk->SetWordForm(profile->wordForm);
            m_disk->SetGeometry(16, 16);
            m_backend.Map(L"\\\\.\\PhysicalDrive1", m_disk.get());
            sablon::SetSectorBackend(&m_backend);
            index = 1;
        } else if (dynamic_cast<CMirelDeviceImplUSB3R5*>(m_device.get())) {
            if (!SimFx3Profile(type))
                return;
            m_driver.AddFx3Model(type);
        } else {
            if (!SimUsbProfile(type))
                return;
            m_driver.AddUsbModel(type, 0);
        }
        m_open = m_device->OpenCamera(index) == 1;
    }
    ~CSimulatedModel()
    {
        m_device.reset();
        if (m_disk)
            sablon::SetSectorBackend(nullptr);
    }
    bool Open() const { return m_open; }
    CMirelDevice& Device() { return *m_device; }
    // Hands the device over, to an owner that releases it while this
    // object still serves its camera.
    CMirelDevice* Take() { return m_device.release(); }

private:
    mirel::CPauseRecorder m_pauses;  // no initialisation table waits
    CSimSablonDriver m_driver;
    sablon::CSimBackend m_backend;
    std::unique_ptr<sablon::CSimDiskCamera> m_disk;
    std::unique_ptr<CMirelDevice, Released> m_device;
    bool m_open = false;
};
