/*
 * Wires a model to a simulated camera of its own type and hands tests the register writes that
 * camera logged. The constructor installs the sector backend before it creates the model, and a
 * second live fixture would replace the first one's backend.
 */
#pragma once
// A disk-protocol model over its simulated camera on "\\.\PhysicalDrive1".

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device/core/MirelClock.h"
#include "device/models/usb3disk/MirelDiskModels.h"
#include "platform/drivers/sablon/disk/SablonDiskProfiles.h"
#include "platform/drivers/sablon/disk/SablonDiskSim.h"

using Bytes = std::vector<uint8_t>;
using Write = std::pair<int, int>;

template <class Model>
struct DiskModel {
    explicit DiskModel(uint16_t cameraId = 0x2345) : camera(Profile()->modelByte, Profile()->familyByte, cameraId)
    {
        camera.SetWordForm(Profile()->wordForm);
        camera.SetGeometry(16, 16);
        backend.Map(L"\\\\.\\PhysicalDrive1", &camera);
        sablon::SetSectorBackend(&backend);
        device = std::make_unique<Model>();
    }
    // The model goes first, while the backend is still installed.
    ~DiskModel()
    {
        device.reset();
        sablon::SetSectorBackend(nullptr);
    }
    // Static, so the constructor can call it while camera is being initialised; a throwaway Model
    // supplies the camera type.
    static const sablon::SimDiskModelProfile* Profile()
    {
        Model probe;
        return sablon::SimDiskProfile(probe.GetCameraType());
    }
    bool Open() { return device->OpenCamera(1) == 1; }
    CMirelDeviceProperty* P() { return device->GetProperty(); }
    // Register writes since the last ClearWrites, in order.
    std::vector<Write> Writes()
    {
        std::vector<Write> all = camera.RegisterWrites();
        return std::vector<Write>(all.begin() + static_cast<long>(m_seen), all.end());
    }
    // Only moves a mark; the camera's own log keeps growing.
    void ClearWrites() { m_seen = camera.RegisterWrites().size(); }

    sablon::CSimBackend backend;
    sablon::CSimDiskCamera camera;
    std::unique_ptr<Model> device;

private:
    size_t m_seen = 0;
};
