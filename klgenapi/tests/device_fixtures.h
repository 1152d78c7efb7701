/*
 * Builds a device over an in-memory camera and records what it delivers. Helpers compose the
 * description text and, if wanted, zip it; the rig places it in the camera's memory with a URL
 * that points to it. The device attaches its callbacks to the camera, the test fires them, and the
 * sink keeps the resulting calls as text. Callbacks and records may be touched from several
 * threads, so both the camera and the sink guard them with a lock of their own.
 */
#pragma once

// A camera in memory for the device tests: its first URL at 0x200 and its
// description in memory, callbacks that the test fires by hand, and sinks
// that record what a device delivers.

#include "klgenapi/GenDevice.h"
#include "klgenapi/GenInterface.h"
#include "klgenapi/GenInterfaces.h"
#include "platform/genapi/tests/description_of.h"
#include "fake_transport.h"

#include "Vedov/Mutex.h"
#include "Vedov/Thread.h"
#include "Vedov/Time.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace DeviceTest {

// A zip archive holding one stored (uncompressed) file.
inline std::string storedZip(std::string const& name, std::string const& data)
{
    // Bitwise CRC-32. The mask 0u - (crc & 1u) is all ones when the low bit is set and zero
    // otherwise, so the constant is applied without a branch. Empty data ends as 0 after the final
    // inversion.
    std::uint32_t crc = 0xFFFFFFFFu;
    // Read as unsigned char: a signed byte above 0x7F would extend its sign into the upper bits of
    // the checksum.
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    std::string out;
    // Low byte first, whatever the host's byte order; bits above 16 are dropped, so the name must
    // stay under 65,536 bytes.
    auto le16 = [&out](std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8 & 0xFF);
    };
    auto le32 = [&](std::uint32_t v) {
        le16(v & 0xFFFF);
        le16(v >> 16);
    };
    auto const size = static_cast<std::uint32_t>(data.size());
    auto const nameLength = static_cast<std::uint32_t>(name.size());
    // Local header, 30 bytes before the name. The size is written twice because stored data has
    // equal packed and unpacked lengths.
    le32(0x04034B50);
    le16(20);
    le16(0);
    le16(0);
    le16(0);
    le16(0x21);
    le32(crc);
    le32(size);
    le32(size);
    le16(nameLength);
    le16(0);
    out += name;
    out += data;
    // Offset of the directory, taken before anything of it is written. A 7-byte name and 100 bytes
    // of data give 30 + 7 + 100 = 137.
    auto const central = static_cast<std::uint32_t>(out.size());
    le32(0x02014B50);
    le16(20);
    le16(20);
    le16(0);
    le16(0);
    le16(0);
    le16(0x21);
    le32(crc);
    le32(size);
    le32(size);
    le16(nameLength);
    le16(0);
    le16(0);
    le16(0);
    le16(0);
    le32(0);
    // The entry's local header starts the archive, so its offset is 0.
    le32(0);
    out += name;
    // Must be measured before the end record is appended: 46 bytes plus the name, so 53 for a
    // 7-byte name. With the 22-byte end record that example is 212 bytes long.
    auto const centralSize = static_cast<std::uint32_t>(out.size()) - central;
    le32(0x06054B50);
    le16(0);
    le16(0);
    le16(1);
    le16(1);
    le32(centralSize);
    le32(central);
    le16(0);
    return out;
}

// A description with the given node elements, a Root category listing
// the features, and the port "Device".
inline std::string description(std::string const& nodes, std::string const& features)
{
    std::string root = "<Category Name=\"Root\">";
    std::size_t start = 0;
    // Splits at spaces and skips empty pieces, so "Width  Height" with two spaces still lists two
    // features. After the last name start passes the end of the text and the loop stops. Empty
    // features leave an empty Root category.
    while (start < features.size()) {
        std::size_t end = features.find(' ', start);
        if (end == std::string::npos)
            end = features.size();
        if (end > start)
            root += "<pFeature>" + features.substr(start, end - start) + "</pFeature>";
        start = end + 1;
    }
    root += "</Category>";
    return descriptionOf(root + nodes + "\n");
}

// A readable and writable four-byte register on the port "Device". The fixed text and up to 8
// address digits take 111 characters, so a name of up to 144 fits the buffer; a longer one would
// cut the XML. The extra elements are joined outside the buffer and may have any length.
inline std::string reg(char const* name, unsigned int address, std::string const& extra = "")
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "<IntReg Name=\"%s\"><Address>0x%x</Address><Length>4</Length><AccessMode>RW</AccessMode>"
                  "<pPort>Device</pPort>",
                  name, address);
    return text + extra + "</IntReg>\n";
}

// A camera whose callbacks the test fires, and that can refuse to let go,
// lie about what it read, or read nothing.
class Camera : public FakeTransport::FakeDevice {
public:
    // The device's update thread asks while the test connects.
    bool connect() override
    {
        bool const done = FakeDevice::connect();
        connected = done;
        return done;
    }
    bool disConnect() override
    {
        // A refusal leaves everything as it was: isConnected still answers true and the base class
        // is not called.
        if (refuseDisconnect)
            return false;
        connected = false;
        return FakeDevice::disConnect();
    }
    bool isConnected() override { return connected; }
    bool readMemory(unsigned char* buffer, FakeTransport::uint64 address, unsigned int& length) override
    {
        if (!FakeDevice::readMemory(buffer, address, length))
            return false;
        // Only the reported length is altered, after a successful read; the buffer keeps the real
        // bytes. zeroReads wins over overReport. With overReport at 2, a length of 4 is reported
        // as 6.
        if (zeroReads)
            length = 0;
        else if (overReport)
            length += overReport;
        return true;
    }
    bool openMessageChannel(unsigned short) override
    {
        accesses.push_back("openMessageChannel");
        return true;
    }
    bool attachState(Corvane::VQGenTL::ITLDevice::StateProc proc) override
    {
        // There is one slot per kind of callback: a later attach replaces the earlier one, and
        // detach clears the slot whichever callback it is given.
        Corvane::Vedov::CMutexGuard guard(lock);
        state = proc;
        return true;
    }
    bool detachState(Corvane::VQGenTL::ITLDevice::StateProc, bool) override
    {
        Corvane::Vedov::CMutexGuard guard(lock);
        state = Corvane::VQGenTL::ITLDevice::StateProc();
        return true;
    }
    bool attachEvent(Corvane::VQGenTL::ITLDevice::EventProc proc) override
    {
        Corvane::Vedov::CMutexGuard guard(lock);
        event = proc;
        return true;
    }
    bool detachEvent(Corvane::VQGenTL::ITLDevice::EventProc, bool) override
    {
        Corvane::Vedov::CMutexGuard guard(lock);
        event = Corvane::VQGenTL::ITLDevice::EventProc();
        return true;
    }
    bool attachStreamEvent(Corvane::VQGenTL::ITLDevice::StreamEventProc proc) override
    {
        Corvane::Vedov::CMutexGuard guard(lock);
        streamEvent = proc;
        return true;
    }
    bool detachStreamEvent(Corvane::VQGenTL::ITLDevice::StreamEventProc, bool) override
    {
        Corvane::Vedov::CMutexGuard guard(lock);
        streamEvent = Corvane::VQGenTL::ITLDevice::StreamEventProc();
        return true;
    }

    // The callback is copied under the lock and called after it is released, so it may itself
    // attach or detach. A detach that falls between the copy and the call does not stop that call.
    // The other two fire methods work the same way.
    void fireState(char const* text)
    {
        Corvane::VQGenTL::ITLDevice::StateProc proc;
        {
            Corvane::Vedov::CMutexGuard guard(lock);
            proc = state;
        }
        if (proc)
            proc(text);
    }
    void fireMessage(unsigned short id, std::vector<unsigned char> const& data)
    {
        Corvane::VQGenTL::ITLDevice::EventProc proc;
        {
            Corvane::Vedov::CMutexGuard guard(lock);
            proc = event;
        }
        // An empty vector's data() may be null, so an empty string stands in for it.
        if (proc)
            proc(static_cast<unsigned int>(data.size()), id, 3, 77,
                 data.empty() ? "" : reinterpret_cast<char const*>(data.data()));
    }
    void fireStream(unsigned int type)
    {
        Corvane::VQGenTL::ITLDevice::StreamEventProc proc;
        {
            Corvane::Vedov::CMutexGuard guard(lock);
            proc = streamEvent;
        }
        if (proc)
            proc(1, static_cast<Corvane::EStackEventType>(type), static_cast<Corvane::EStackStreamEventStatus>(0x5), 42,
                 99);
    }

    // The URL text at 0x200 (zero-padded; 512 bytes or more fill it all)
    // and the image at its address.
    void serve(std::string const& url, unsigned int address, std::string const& image)
    {
        // All 512 bytes are written, so no tail of an earlier, longer URL remains. A text of 512
        // bytes or more leaves no closing zero.
        for (unsigned int i = 0; i < 512; ++i)
            memory[0x200 + i] = i < url.size() ? static_cast<unsigned char>(url[i]) : 0;
        // Only the image's own bytes are written; those of an earlier, longer image stay beyond
        // its end.
        for (std::size_t i = 0; i < image.size(); ++i)
            memory[address + static_cast<unsigned int>(i)] = static_cast<unsigned char>(image[i]);
    }

    std::atomic<bool> connected{false};
    bool refuseDisconnect = false;
    bool zeroReads = false;
    unsigned int overReport = 0;
    // Guards the three callback slots below.
    Corvane::Vedov::CMutex lock;
    Corvane::VQGenTL::ITLDevice::StateProc state;
    Corvane::VQGenTL::ITLDevice::EventProc event;
    Corvane::VQGenTL::ITLDevice::StreamEventProc streamEvent;
};

// A device over a Camera, found on a GigE card.
struct Rig {
    // A card of another type finds its transport's factories under that
    // type's class id.
    explicit Rig(unsigned int cardType = 0, Camera* cam = new Camera)
        : camera(cam),
          card(cardType, cardInfo(),
               Corvane::Component::TComPtr<Corvane::VQGenTL::ITLInterface>(new FakeTransport::FakeInterface)),
          device(new KLGenApi::CGenDevice(Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice>(camera), &card))
    {}
    // Runs before the members are destroyed, so the card the device was given still exists while
    // the device goes.
    ~Rig() { KLGenApi::IGenDevice::destroyDevice(&device); }
    // A copy would hold the same device pointer and destroy it a second time.
    Rig(Rig const&) = delete;
    Rig& operator=(Rig const&) = delete;

    static KLGenApi::CGenInfo cardInfo()
    {
        KLGenApi::CGenInfo info;
        info.addMeta("IP Address", "192.168.77.1");
        return info;
    }
    // The described image served as a plain file under the URL text.
    void serveXml(std::string const& xml, std::string const& name = "Dev.xml")
    {
        char url[128];
        // Address and length are hexadecimal without a prefix, and the address must match the one
        // given to serve. A 300-byte text gives "Local:Dev.xml;10000;12C". Names of up to 106
        // characters fit the buffer.
        std::snprintf(url, sizeof url, "Local:%s;10000;%X", name.c_str(), static_cast<unsigned int>(xml.size()));
        camera->serve(url, 0x10000, xml);
    }
    // The unchecked cast holds because the constructor makes a CGenDevice.
    KLGenApi::CGenDevice* inner() { return static_cast<KLGenApi::CGenDevice*>(device); }

    // The order matters: members are initialised as declared, and device needs both camera and the
    // card's address. This raw pointer owns nothing; the reference went to the TComPtr given to
    // the device, so do not use it once the device is destroyed.
    Camera* camera;
    KLGenApi::CGenInterface card;
    KLGenApi::IGenDevice* device;
};

// One parameter notification, with the names copied as text so they outlive the vector passed in.
struct Update {
    std::vector<std::string> names;
    bool polled;
};

// Records every call with its arguments, in order.
class Sink : public KLGenApi::IGenEventSink {
public:
    explicit Sink(unsigned char mask) { setEventMask(mask); }

    void notifyConnected() override { add("connected"); }
    void notifyDisconnected() override { add("disconnected"); }
    void notifyParamUpdate(KLGenApi::CGenVector<KLGenApi::CGenString>& names, bool polled) override
    {
        Update update{{}, polled};
        for (unsigned int i = 0; i < names.size(); ++i)
            update.names.push_back(names[i].c_str());
        // Both lists grow under one lock, so once waitUpdates has seen an update, its line is in
        // calls as well.
        Corvane::Vedov::CMutexGuard guard(lock);
        updates.push_back(update);
        calls.push_back(polled ? "update polled" : "update");
    }
    void notifyStreamEvent(KLGenApi::uint32 channel, KLGenApi::uint32 status, KLGenApi::uint64 blockId,
                           KLGenApi::uint64 timestamp) override
    {
        char text[96];
        // The 64-bit values are cut to their low 32 bits for %u: a timestamp of 0x100000002 prints
        // as 2.
        std::snprintf(text, sizeof text, "stream %u %u %u %u", channel, status, static_cast<unsigned>(blockId),
                      static_cast<unsigned>(timestamp));
        add(text);
    }
    void notifyMessageEvent(unsigned short id, unsigned short channel, KLGenApi::uint64 timestamp,
                            KLGenApi::CGenInfo& values) override
    {
        std::string text = "message " + std::to_string(id) + " " + std::to_string(channel) + " " +
                           std::to_string(static_cast<unsigned>(timestamp));
        KLGenApi::CGenString name, value;
        // getMeta ends the loop by returning false past the last entry; each entry adds "
        // name=value".
        for (unsigned short i = 0; values.getMeta(i, name, value); ++i)
            text += std::string(" ") + name.c_str() + "=" + value.c_str();
        add(text);
    }

    // Returns a copy, so a test can examine it while other threads go on recording.
    std::vector<std::string> seen()
    {
        Corvane::Vedov::CMutexGuard guard(lock);
        return calls;
    }
    std::vector<Update> seenUpdates()
    {
        Corvane::Vedov::CMutexGuard guard(lock);
        return updates;
    }
    // Waits up to timeout for at least count updates.
    bool waitUpdates(std::size_t count, unsigned int timeout = 5000)
    {
        Corvane::Vedov::UInt64 const end = Corvane::Vedov::CTime::getCurrentMilliSecond() + timeout;
        // Looks every 10 ms. The lock is held only inside seenUpdates, never during the sleep, so
        // updates can arrive.
        while (Corvane::Vedov::CTime::getCurrentMilliSecond() < end) {
            if (seenUpdates().size() >= count)
                return true;
            Corvane::Vedov::CThread::sleep(10);
        }
        // A last look catches an update that came during the final sleep, and is the only look
        // when timeout is 0.
        return seenUpdates().size() >= count;
    }

private:
    // Takes the lock itself, so notifyParamUpdate, which already holds it, appends to calls
    // directly.
    void add(std::string const& text)
    {
        Corvane::Vedov::CMutexGuard guard(lock);
        calls.push_back(text);
    }

    Corvane::Vedov::CMutex lock;
    std::vector<std::string> calls;
    std::vector<Update> updates;
};

}  // namespace DeviceTest
