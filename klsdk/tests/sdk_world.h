/*
 * Lets a registry run its normal discovery against data in memory. The host returns the interface
 * records a test wrote; the filed factories turn each into an SdkInterface, which looks up its
 * devices in the World's wiring, and a listed record is then matched back to a DeviceState to
 * build an SdkDevice. Devices share that state with the test through plain pointers, so the World
 * must outlive them. Tests fill the host and the World first, then discover, and may change either
 * between discoveries.
 */
#pragma once

// A transport world in memory for the camera SDK's registry: fake interface
// and device factories filed under the transports' class ids (the real
// transports' factories are put back afterwards), a host whose interface
// listings the test writes, and devices whose records, connection and
// description the test controls.

#include "klsdk/ImplAccess.h"
#include "klsdk/SystemImpl.h"

#include "Component/ComponentHelper.h"
#include "GenTL/CallbackList.h"
#include "GenTL/TLInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace SdkWorld {

using namespace Corvane;
using namespace Corvane::VQGenTL;

// Entries are added in the order given. That order matters: an interface without a MAC entry is
// looked up by its first value.
inline CTLInfo record(std::vector<std::pair<std::string, std::string>> const& metas)
{
    CTLInfo info;
    for (auto const& m : metas)
        info.addMeta(m.first, m.second);
    return info;
}

// The extra text goes into the model, so it changes the record but not the key: camera("V", "A",
// "changed") has the model "Mchanged" and is still V:A.
inline CTLInfo camera(std::string const& vendor, std::string const& serial, std::string const& extra = "")
{
    return record({{"Vendor", vendor},
                   {"Serial Number", serial},
                   {"Model", "M" + extra},
                   {"User Defined Name", "cam-" + serial}});
}

inline CTLInfo card(std::string const& mac, std::string const& ip)
{
    return record({{"Description", "card " + mac},
                   {"MAC", mac},
                   {"IP Address", ip},
                   {"Subnet Mask", "255.255.255.0"},
                   {"Default Gateway", "0.0.0.0"}});
}

// Declared ahead because SdkInterface keeps a pointer to it; the interface methods that use its
// members are defined after the World.
struct World;

// What a device does, kept by the world so that it outlives the objects.
struct DeviceState {
    // The record listed at the next discovery. A test may change it while an existing device goes
    // on reporting its own older copy.
    CTLInfo info;
    // Kept here and not in the device, so that a test can set or read it directly. Devices built
    // from the same state share it.
    std::atomic<bool> connected{false};
    std::atomic<bool> connectFails{false};
    // Empty means that the device has no description, and the download fails.
    std::vector<unsigned char> xml;
    std::string xmlName;
    std::atomic<int> streamsOpen{0};
    // The device's callbacks, which the test raises as the transport would.
    TCallbackList1<std::string const&> stateProcs{10};
    TCallbackList5<unsigned int, unsigned short, unsigned short, uint64, char const*> eventProcs{10};
    TCallbackList5<unsigned int, EStackEventType, EStackStreamEventStatus, uint64, uint64> streamProcs{10};
    // Callbacks now attached, over the three lists together. Back at zero, it shows that what was
    // attached has been detached.
    std::atomic<int> hooks{0};
    std::atomic<int> messageChannelsOpened{0};
    // Registers and memory, for the tests that turn them on (the others rely
    // on a device whose every access fails): one byte map in the host's
    // order, so that a register holds its value's bytes as the host keeps
    // them. An access that starts at a failing address fails; memory writes
    // are recorded.
    bool keepsMemory = false;
    // Guards the byte map, the failing addresses and the recorded writes. The methods below lock
    // it themselves, so a caller must not hold it: std::mutex can't be locked twice by one thread.
    std::mutex memoryLock;
    std::map<uint64, unsigned char> memory;
    std::set<uint64> failing;
    std::vector<std::pair<uint64, std::vector<unsigned char>>> memoryWrites;

    // Writes byte by byte, so overlapping writes mix: {1, 2} at 16 and then {9} at 17 reads back
    // from 16 as 1, 9, 0.
    void put(uint64 address, std::vector<unsigned char> const& bytes)
    {
        std::lock_guard<std::mutex> lock(memoryLock);
        for (size_t i = 0; i < bytes.size(); ++i)
            memory[address + i] = bytes[i];
    }
    std::vector<unsigned char> at(uint64 address, size_t length)
    {
        std::lock_guard<std::mutex> lock(memoryLock);
        std::vector<unsigned char> bytes(length);
        // Bytes not yet written read as zero. The count test keeps the read from adding entries to
        // the map.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = memory.count(address + i) ? memory[address + i] : 0;
        return bytes;
    }
    bool fails(uint64 address)
    {
        std::lock_guard<std::mutex> lock(memoryLock);
        return !keepsMemory || failing.count(address) != 0;
    }
};

// A thin object over a DeviceState: it owns just its copy of the record and the lists of callbacks
// it attached, while the rest lives in the state and survives it.
class SdkDevice : public ITLDevice {
public:
    // The device keeps the record it was made with, as transports do.
    SdkDevice(DeviceState* state, std::atomic<int>* alive) : m_state(state), m_alive(alive), m_info(state->info)
    {
        ++*m_alive;
    }
    // The device's callbacks go with it, as a transport device's lists do.
    ~SdkDevice() override
    {
        // Uses the unhook that takes a result alone. The other one erases from the vector, which
        // would break the loop that is walking it.
        for (auto const& p : m_stateHooks)
            unhook(m_state->stateProcs.detach(p, false));
        for (auto const& p : m_eventHooks)
            unhook(m_state->eventProcs.detach(p, false));
        for (auto const& p : m_streamHooks)
            unhook(m_state->streamProcs.detach(p, false));
        // Comes after the last use of the state: once the count is zero, the World may stop
        // waiting and free the states.
        --*m_alive;
    }
    // Deletes the object itself, so it must have been made with new, as the factory does.
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("SdkDevice", 1, 0, 0, "", __DATE__); }
    std::string getName() override { return "SdkDevice"; }
    // Gives the copy from construction, not the state's present record. The difference between the
    // two is how a changed device can be noticed.
    void getInformation(CTLInfo& info) override { info = m_info; }
    bool connect() override
    {
        // A refused connection leaves the connected flag as it was.
        if (m_state->connectFails)
            return false;
        m_state->connected = true;
        return true;
    }
    bool disConnect() override
    {
        m_state->connected = false;
        return true;
    }
    bool isConnected() override { return m_state->connected; }
    bool downLoadXML(unsigned char** data, unsigned int& size, Vedov::CString& fileName) override
    {
        // On failure the outputs stay untouched. On success the caller gets a pointer into the
        // state's own vector, so it must not free it, and the test must not change the xml while
        // it is in use.
        if (m_state->xml.empty())
            return false;
        *data = m_state->xml.data();
        size = static_cast<unsigned int>(m_state->xml.size());
        fileName = m_state->xmlName.c_str();
        return true;
    }
    // Counts the opening but leaves the stream pointer as it came in; closing counts down again.
    bool openStreamChannel(Component::TComPtr<ITLStream>&, unsigned short) override
    {
        ++m_state->streamsOpen;
        return true;
    }
    bool closeStreamChannel(Component::TComPtr<ITLStream> const&) override
    {
        --m_state->streamsOpen;
        return true;
    }
    bool getRegister(uint64 address, uint64* value, unsigned int& length, bool) override
    {
        // The value has room for 8 bytes, so a longer register is refused before anything is
        // copied.
        if (m_state->fails(address) || length > 8)
            return false;
        std::vector<unsigned char> bytes = m_state->at(address, length);
        *value = 0;
        // The value was zeroed first, so a short register leaves the remaining bytes zero. On a
        // little-endian host the 2 bytes 0x34, 0x12 read as 0x1234.
        std::memcpy(value, bytes.data(), length);
        return true;
    }
    bool setRegister(uint64 address, uint64 value, unsigned int& length, bool) override
    {
        if (m_state->fails(address) || length > 8)
            return false;
        std::vector<unsigned char> bytes(length);
        // Takes the first bytes of the value as the host stores them: on a little-endian host
        // 0x12345678 with length 2 keeps 0x78, 0x56. Register writes are not added to
        // memoryWrites.
        std::memcpy(bytes.data(), &value, length);
        m_state->put(address, bytes);
        return true;
    }
    bool readMemory(unsigned char* buffer, uint64 address, unsigned int& length) override
    {
        if (m_state->fails(address))
            return false;
        std::vector<unsigned char> bytes = m_state->at(address, length);
        std::memcpy(buffer, bytes.data(), length);
        return true;
    }
    bool writeMemory(unsigned char* buffer, uint64 address, unsigned int& length) override
    {
        if (m_state->fails(address))
            return false;
        std::vector<unsigned char> bytes(buffer, buffer + length);
        m_state->put(address, bytes);
        // Locked after put has returned, because put takes the same mutex and would block for good
        // if it were already held here.
        std::lock_guard<std::mutex> lock(m_state->memoryLock);
        m_state->memoryWrites.emplace_back(address, bytes);
        return true;
    }
    bool openMessageChannel(unsigned short) override
    {
        ++m_state->messageChannelsOpened;
        return true;
    }
    bool attachState(StateProc proc) override { return hook(m_state->stateProcs.attach(proc, 0), m_stateHooks, proc); }
    bool detachState(StateProc proc, bool wait) override
    {
        return unhook(m_state->stateProcs.detach(proc, wait), m_stateHooks, proc);
    }
    bool attachEvent(EventProc proc) override { return hook(m_state->eventProcs.attach(proc, 0), m_eventHooks, proc); }
    bool detachEvent(EventProc proc, bool wait) override
    {
        return unhook(m_state->eventProcs.detach(proc, wait), m_eventHooks, proc);
    }
    bool attachStreamEvent(StreamEventProc proc) override
    {
        return hook(m_state->streamProcs.attach(proc, 0), m_streamHooks, proc);
    }
    bool detachStreamEvent(StreamEventProc proc, bool wait) override
    {
        return unhook(m_state->streamProcs.detach(proc, wait), m_streamHooks, proc);
    }

private:
    template <class Proc>
    bool hook(int result, std::vector<Proc>& hooks, Proc const& proc)
    {
        // An attach counts as done from 1 up. Just then is the callback remembered and counted, so
        // the destructor does not try to detach one that was refused.
        if (result < 1)
            return false;
        hooks.push_back(proc);
        ++m_state->hooks;
        return true;
    }
    template <class Proc>
    bool unhook(int result, std::vector<Proc>& hooks, Proc const& proc)
    {
        // Forgotten whatever detach returned, so the destructor won't detach it a second time.
        hooks.erase(std::remove(hooks.begin(), hooks.end(), proc), hooks.end());
        return unhook(result);
    }
    bool unhook(int result)
    {
        // Here 0 is a success, unlike for attach: a detach that returns 0 still lowers the count.
        if (result < 0)
            return false;
        --m_state->hooks;
        return true;
    }
    // The state's callback lists may also hold callbacks of other devices built from the same
    // state, so each device remembers its own and removes no others.
    std::vector<StateProc> m_stateHooks;
    std::vector<EventProc> m_eventHooks;
    std::vector<StreamEventProc> m_streamHooks;
    // Not owned; it points into the World's map, as the next pointer points at the World's
    // counter.
    DeviceState* m_state;
    std::atomic<int>* m_alive;
    CTLInfo m_info;
};

class SdkInterface : public ITLInterface {
public:
    SdkInterface(CTLInfo const& key, World* world) : m_key(key), m_world(world) {}
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("SdkInterface", 1, 0, 0, "", __DATE__); }
    bool discoveryDeviceList() override;
    void getInformation(CTLInfo& info) override { info = m_key; }
    void getDeviceList(std::vector<CTLInfo>& devices) override;
    std::string getName() override { return "SdkInterface"; }

private:
    CTLInfo m_key;
    World* m_world;
};

class SdkStream : public ITLStream {
public:
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("SdkStream", 1, 0, 0, "", __DATE__); }
};

struct World {
    // Devices behind each interface, by the interface record's first value.
    std::map<std::string, std::vector<std::string>> wiring;
    // A std::map keeps its elements in place as it grows, which the devices' pointers and the
    // references from add rely on.
    std::map<std::string, DeviceState> devices;  // by "vendor:serial" or any name
    std::atomic<int> alive{0};

    // A device's last holder may be a thread of the SDK that holds it for a
    // moment; the states stay until every device is gone.
    ~World()
    {
        // Gives up after 5000 sleeps of at least 1 ms, so a device that is held for good delays
        // the end by some seconds but does not hang it. The members are still intact while this
        // body runs.
        for (int i = 0; alive > 0 && i < 5000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Adding a known name again replaces its record and keeps the rest of its state. The reference
    // returned lets a test alter the device later.
    DeviceState& add(std::string const& itf, std::string const& name, CTLInfo const& info)
    {
        wiring[itf].push_back(name);
        DeviceState& state = devices[name];
        state.info = info;
        return state;
    }
    // Compares with the present records, so a record listed before a change may no longer be
    // found. If several states match, the first by name wins.
    DeviceState* find(CTLInfo const& info)
    {
        for (auto& d : devices) {
            CTLInfo copy(d.second.info);
            if (copy == info)
                return &d.second;
        }
        return nullptr;
    }
};

inline bool SdkInterface::discoveryDeviceList() { return true; }

inline void SdkInterface::getDeviceList(std::vector<CTLInfo>& devices)
{
    std::string name, first;
    m_key.getMeta(0, name, first);
    std::string mac;
    // A card's first value is its description, such as "card 02:00:00:00:00:01", so the MAC takes
    // its place as the lookup key. A port has no MAC and keeps its first value.
    if (m_key.getMetaValue("MAC", mac))
        first = mac;
    // An interface with no wiring gets an empty list. Records are read at this moment, so a test's
    // change shows from the next listing on.
    for (auto const& d : m_world->wiring[first])
        devices.push_back(m_world->devices[d].info);
}

// Holds its own copy of the class id, so the pointer returned by getClassID stays valid as long as
// the factory does.
template <class Base>
class ClassFactory : public Base {
public:
    explicit ClassFactory(std::string const& classId) : m_classId(classId) {}
    char const* getClassID() override { return m_classId.c_str(); }

protected:
    std::string m_classId;
};

class InterfaceFactory : public ClassFactory<ITLInterface::IFactory> {
public:
    InterfaceFactory(std::string const& classId, World* world) : ClassFactory(classId), m_world(world) {}
    ITLInterface* create(CTLInfo const& key) override { return new SdkInterface(key, m_world); }

private:
    World* m_world;
};

class DeviceFactory : public ClassFactory<ITLDevice::IFactory> {
public:
    DeviceFactory(std::string const& classId, World* world) : ClassFactory(classId), m_world(world) {}
    ITLDevice* create(CTLInfo const& info, Component::TComPtr<ITLInterface> const&) override
    {
        DeviceState* state = m_world->find(info);
        // A record that matches no state gives null instead of a device. The new device raises the
        // World's count until it is destroyed.
        return state ? new SdkDevice(state, &m_world->alive) : nullptr;
    }

private:
    World* m_world;
};

class StreamFactory : public ClassFactory<ITLStream::IFactory> {
public:
    using ClassFactory::ClassFactory;
    ITLStream* create(unsigned short) override { return new SdkStream; }
};

// The host: whatever the test lists.
class FakeHost : public Corvane::GenIVoz::CInternalSystem::Impl {
public:
    // Read afresh at each request, so assigning a new list between discoveries plays the part of
    // hardware that comes, goes or changes.
    std::vector<CTLInfo> cards, controllers, ports;
    int getGigEInterfaceInfo(std::vector<CTLInfo>& infos) override { return append(cards, infos); }
    int getUsbInterfaceInfo(std::vector<CTLInfo>& infos) override { return append(controllers, infos); }
    int getCLInterfaceInfo(std::vector<CTLInfo>& infos) override { return append(ports, infos); }

private:
    static int append(std::vector<CTLInfo> const& from, std::vector<CTLInfo>& infos)
    {
        infos.insert(infos.end(), from.begin(), from.end());
        // The size after appending, which is the number listed when the caller starts with an
        // empty vector: two cards give 2, none gives 0.
        return static_cast<int>(infos.size());
    }
};

// Files the fakes under the three class ids for one test and puts back
// whatever was filed there before.
class FakeTransports : public ::testing::Test {
public:
    // Declared before the factories that point to it, so it is destroyed after them.
    World world;

    void SetUp() override
    {
        static char const* const ids[3] = {"Gevkit", "U3vkit", "Clkit"};
        // One factory of each kind for each id, nine in all, so a discovery on any of the three
        // buses meets the fakes.
        for (char const* id : ids) {
            interfaces.emplace_back(new InterfaceFactory(id, &world));
            deviceFactories.emplace_back(new DeviceFactory(id, &world));
            streams.emplace_back(new StreamFactory(id));
            file(ITLInterface::interfaceId(), interfaces.back().get());
            file(ITLDevice::interfaceId(), deviceFactories.back().get());
            file(ITLStream::interfaceId(), streams.back().get());
        }
    }
    void TearDown() override
    {
        // The fakes are withdrawn before the old factories are filed again under the same ids, and
        // before the fixture frees them.
        for (auto& f : interfaces)
            f->unregisterFactory(ITLInterface::interfaceId());
        for (auto& f : deviceFactories)
            f->unregisterFactory(ITLDevice::interfaceId());
        for (auto& f : streams)
            f->unregisterFactory(ITLStream::interfaceId());
        for (auto& saved : previous) {
            // Null means that nothing was filed under this id before, so there is nothing to put
            // back.
            if (saved.second)
                saved.second->registerFactory(saved.first.c_str());
        }
    }

private:
    void file(char const* interfaceId, Component::IFactoryUnknown* factory)
    {
        Component::IClient* client = nullptr;
        // Looked up before the fake is registered; afterwards the same lookup could return the
        // fake, and the earlier factory would be lost.
        Component::IFactoryUnknown* before = Component::Detail::CComponentHelper::getComponentFactory(
            interfaceId, Component::ClassID(factory->getClassID()), Vedov::CString(""), client);
        previous.emplace_back(interfaceId, before);
        factory->registerFactory(interfaceId);
    }
    // Pairs of interface id and earlier factory, since registering again needs both. The factories
    // are not owned here, unlike the fakes below.
    std::vector<std::pair<std::string, Component::IFactoryUnknown*>> previous;
    std::vector<std::unique_ptr<InterfaceFactory>> interfaces;
    std::vector<std::unique_ptr<DeviceFactory>> deviceFactories;
    std::vector<std::unique_ptr<StreamFactory>> streams;
};

}  // namespace SdkWorld
