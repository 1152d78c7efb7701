/*
 * Finds the cameras behind one USB host controller and describes them. discover picks the
 * controller by its PCI ids, fetches the driver's device list once and lets walkHub descend from
 * the root hub, while readCamera fills a record per camera from its descriptors. The records
 * collect in m_records, which discover empties at the start, and getDeviceRecords copies them out;
 * u3vDeviceInfo turns a record into named text entries. Descriptor bytes come from the devices, so
 * the parsers check their lengths before reading fields.
 */
#include "u3vkit/U3VInterface.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Corvane {
namespace VQGenTL {

namespace {

std::uint16_t const kLanguageZero = 0;
// A string descriptor has at most 255 bytes; less its 2-byte head that leaves room for 126 whole
// UTF-16 units.
unsigned int const kMaxText = 126;

enum : std::uint8_t {
    descDevice = 1,
    descConfiguration = 2,
    descString = 3,
    descInterface = 4,
    descEndpoint = 5,
    descAssociation = 11,
    descCompanion = 0x30,
    descDeviceInfo = 0x24
};

// The request value carries the type in its high byte and the index in its low byte: string 2 is
// 0x0302. The answer is cleared first so that a failed request leaves no old bytes behind.
bool descriptor(U3VHandle hub, unsigned int port, std::uint8_t type, std::uint8_t index, std::uint16_t language,
                std::uint16_t length, std::vector<std::uint8_t>& answer)
{
    answer.clear();
    return usbTopologyAccess().descriptorRequest(hub, port, static_cast<std::uint16_t>((type << 8) | index), language,
                                                 length, answer);
}

// The current configuration: its head first, then the length it announces.
bool readConfiguration(U3VHandle hub, unsigned int port, SUsbConnection const& connection,
                       std::vector<std::uint8_t>& configuration)
{
    configuration.clear();
    if (connection.currentConfigurationValue == 0)
        return false;
    // Configuration values count from 1 and descriptor indexes from 0, so value 1 asks for index
    // 0. Value 0 means no configuration is set and was refused above.
    std::uint8_t index = static_cast<std::uint8_t>(connection.currentConfigurationValue - 1);
    std::vector<std::uint8_t> head;
    if (!descriptor(hub, port, descConfiguration, index, 0, 9, head) || head.size() != 9)
        return false;
    // The total length is little-endian in bytes 2 and 3. Below 10 there is nothing after the
    // 9-byte head.
    std::uint16_t total = static_cast<std::uint16_t>(head[2] | (head[3] << 8));
    if (total < 10)
        return false;
    std::vector<std::uint8_t> whole;
    if (!descriptor(hub, port, descConfiguration, index, 0, total, whole) || whole.size() != total)
        return false;
    // The length is checked again in the second answer, because the two requests are separate and
    // must describe the same configuration. The output stays empty unless everything agrees.
    std::uint16_t announced = static_cast<std::uint16_t>(whole[2] | (whole[3] << 8));
    if (announced != total)
        return false;
    configuration.swap(whole);
    return true;
}

char const* flag(bool set) { return set ? "True" : "False"; }

}  // namespace

// The bytes run from least to most significant, and the top one is printed when it is not zero:
// {0, 1, 1, 0} gives "1.10" and {0, 0, 0, 1} gives "10.00".
std::string u3vVersionText(std::uint8_t const b[4])
{
    char text[32];
    if (b[3] == 0)
        std::snprintf(text, sizeof text, "%d.%d%d", b[2], b[1], b[0]);
    else
        std::snprintf(text, sizeof text, "%d%d.%d%d", b[3], b[2], b[1], b[0]);
    return text;
}

// The entry names are a contract with the code that connects a device, which looks up entries such
// as "Driver Installed" and "Speed"; renaming one breaks that lookup.
CTLInfo u3vDeviceInfo(SU3VDeviceRecord const& r, std::string const& interfaceName)
{
    static char const* const kSpeeds[] = {"Low", "Full", "High", "Super"};
    CTLInfo info;
    info.addMeta("Vendor", r.vendor);
    info.addMeta("Model", r.model);
    info.addMeta("Version", r.version);
    info.addMeta("Manufacture Info", r.manufacturerInfo);
    info.addMeta("Serial Number", r.serialNumber);
    info.addMeta("User Defined Name", r.userDefinedName);
    info.addMeta("Configuration Valid", r.configurationValid);
    info.addMeta("GenCP Version", r.genCPVersion);
    info.addMeta("U3V Version", r.u3vVersion);
    info.addMeta("Device GUID", r.deviceGuid);
    info.addMeta("Family Name", r.familyName);
    info.addMeta("U3V Serial Number", r.u3vSerialNumber);
    info.addMeta("Low Speed Support", flag(r.speedSupport & 1));
    info.addMeta("Full Speed Support", flag(r.speedSupport & 2));
    info.addMeta("High Speed Support", flag(r.speedSupport & 4));
    info.addMeta("Super Speed Support", flag(r.speedSupport & 8));
    // Speeds 0 to 3 index the table; walkHub stores 4 for anything higher, which shows as
    // "Unknown".
    info.addMeta("Speed", r.speed < 4 ? kSpeeds[r.speed] : "Unknown");
    char power[32];
    // The descriptor counts power in units of 8 mA at super speed and 2 mA otherwise: 112 becomes
    // 896 mA at speed 3, and 250 becomes 500 mA at speed 2.
    std::snprintf(power, sizeof power, "%d mA", r.maxPower * (r.speed == 3 ? 8 : 2));
    info.addMeta("Max Power", power);
    info.addMeta("Driver Installed", flag(r.driverInstalled != 0));
    info.addMeta("Interface Name", interfaceName);
    return info;
}

// Brings the path to one form before scanning: the four-character prefix is replaced, letters
// become upper case and backslashes become '#'. A path like \\?\pci#ven_1234&dev_56ab yields
// 0x1234 and 0x56AB. The outputs change only when both numbers were read.
bool u3vHostControllerIds(std::string const& path, unsigned int& vendor, unsigned int& device)
{
    std::string form;
    bool plain = path.size() < 4 || (path[0] != '\\' && path[0] != '#' && path[1] != '\\' && path[1] != '#' &&
                                     path[3] != '\\' && path[3] != '#');
    std::size_t from = plain ? 0 : 4;
    form = "\\\\.\\";
    for (std::size_t i = from; i < path.size(); ++i) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(path[i])));
        form += c == '\\' ? '#' : c;
    }
    unsigned int v = 0, d = 0;
    if (std::sscanf(form.c_str(), "\\\\.\\PCI#VEN_%04x&DEV_%04x", &v, &d) != 2)
        return false;
    vendor = v;
    device = d;
    return true;
}

// Steps from descriptor to descriptor by the length byte and collects power and camera details.
// Unknown types are skipped; a malformed entry ends the walk, and what was found before it is
// kept. Null data gives an empty result.
CU3VDescriptorWalk::SResult CU3VDescriptorWalk::walk(std::uint8_t const* data, std::size_t length)
{
    SResult result;
    std::size_t at = 0;
    while (data && length - at >= 3) {
        std::uint8_t size = data[at];
        std::uint8_t type = data[at + 1];
        // A size of zero would never advance the loop, and one beyond the remaining bytes would
        // read past the end. This also keeps at from exceeding length, so the subtraction cannot
        // wrap.
        if (size == 0 || size > length - at)
            break;
        std::uint8_t const* d = data + at;
        std::uint8_t wanted = 0;
        switch (type) {
        case descConfiguration: wanted = 9; break;
        case descInterface: wanted = 9; break;
        case descEndpoint: wanted = 7; break;
        case descAssociation: wanted = 8; break;
        case descCompanion: wanted = 6; break;
        case descDeviceInfo: wanted = 20; break;
        default: break;
        }
        // The exact size is checked before any field is read, which is what makes d[8] and d[19]
        // valid below.
        if (wanted && size != wanted)
            break;
        if (type == descConfiguration) {
            result.haveConfiguration = true;
            result.maxPower = d[8];
        } else if (type == descDeviceInfo) {
            // Twenty bytes in all: a 3-byte head, two 4-byte versions, eight string indexes from
            // byte 11 to 18, and the speed bits in byte 19.
            result.haveDeviceInfo = true;
            std::memcpy(result.genCP, d + 3, 4);
            std::memcpy(result.u3v, d + 7, 4);
            std::memcpy(result.stringIndex, d + 11, 8);
            result.speedSupport = d[19];
        }
        at += size;
    }
    return result;
}

// Accepts an answer whose length byte is even and equals the bytes received; otherwise text is
// left alone. Text ends at a zero unit, and units outside ASCII become '?', so a surrogate pair
// gives two of them.
bool u3vStringDescriptor(std::vector<std::uint8_t> const& answer, std::string& text)
{
    if (answer.size() < 2 || answer[1] != descString || (answer[0] & 1) || answer[0] != answer.size())
        return false;
    text.clear();
    for (std::size_t i = 2; i + 1 < answer.size() && text.size() < kMaxText; i += 2) {
        unsigned int unit = answer[i] | (answer[i + 1] << 8);
        if (unit == 0)
            break;
        text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return true;
}

// False means the controller was not found or could not be opened, and the records are then empty.
// True says nothing about whether cameras were found.
bool CU3VTopology::discover(unsigned int vendorId, unsigned int deviceId)
{
    IUsbTopologyAccess& usb = usbTopologyAccess();
    std::vector<SUsbHostController> controllers;
    usb.listHostControllers(controllers);
    std::string path;
    for (auto const& controller : controllers) {
        unsigned int vendor = 0, device = 0;
        // The loop runs on after a match, so the last controller with these ids is used.
        if (u3vHostControllerIds(controller.path, vendor, device) && vendor == vendorId && device == deviceId)
            path = controller.path.substr(0, 259);
    }
    m_records.clear();
    if (path.empty())
        return false;
    U3VHandle controller = usb.openPath(path);
    if (!controller)
        return false;
    std::vector<SU3VDriverDevice> drivers;
    u3vDriverAccess().listDevices(drivers);
    std::string rootHub;
    if (usb.rootHubName(controller, rootHub) && rootHub.size() < 256)
        walkHub(rootHub, drivers);
    usb.closePath(controller);
    return true;
}

std::size_t CU3VTopology::getDeviceRecords(std::vector<SU3VDeviceRecord>& records) const
{
    records = m_records;
    return records.size();
}

// Goes through the tree depth first. A hub's handle stays open while its children are walked, and
// every return after opening closes it.
void CU3VTopology::walkHub(std::string const& name, std::vector<SU3VDriverDevice> const& drivers)
{
    IUsbTopologyAccess& usb = usbTopologyAccess();
    U3VHandle hub = usb.openPath("\\\\.\\" + name);
    if (!hub)
        return;
    unsigned int ports = 0;
    if (!usb.portCount(hub, ports)) {
        usb.closePath(hub);
        return;
    }
    // USB hub ports are numbered from 1.
    for (unsigned int port = 1; port <= ports; ++port) {
        bool superSpeed = false;
        bool haveV2 = usb.connectionInfoV2(hub, port, superSpeed);
        SUsbConnection connection;
        if (usb.connectionInfoEx(hub, port, connection)) {
            // Speed 2 is raised to 3 when the second query reports super speed. The simpler query
            // below tells just low speed from the rest, hence 0 or 1; a port that answers neither
            // is skipped.
            if (connection.speed == 2 && haveV2 && superSpeed)
                connection.speed = 3;
        } else if (usb.connectionInfo(hub, port, connection)) {
            connection.speed = connection.lowSpeed ? 0 : 1;
        } else {
            continue;
        }
        std::uint8_t const type = connection.deviceDescriptor[1];
        std::uint8_t const deviceClass = connection.deviceDescriptor[4];
        std::vector<std::uint8_t> configuration;
        if (type == descDevice || deviceClass == 0xEF)
            readConfiguration(hub, port, connection, configuration);
        // Hubs are handled before the camera test: they are descended into and never recorded
        // themselves.
        if (connection.deviceIsHub) {
            std::string child;
            if (usb.hubName(hub, port, child) && child.size() < 256)
                walkHub(child, drivers);
            continue;
        }
        if (type != descDevice || deviceClass != 0xEF)
            continue;
        SU3VDeviceRecord record;
        readCamera(hub, port, connection, configuration, record);
        record.speed = connection.speed > 4 ? 4 : connection.speed;
        std::uint8_t const configurations = connection.deviceDescriptor[17];
        // Byte 17 is the number of configurations. With one configuration, value 1 is valid while
        // 0 and 2 are not.
        record.configurationValid =
            connection.currentConfigurationValue != 0 && connection.currentConfigurationValue <= configurations
                ? "True"
                : "False";
        // The port's own driver device: its driver key names it. Only when
        // the key cannot be read does the bus address (the port number,
        // which repeats on every hub) decide.
        std::string key;
        bool haveKey = usb.driverKeyName(hub, port, key);
        for (auto const& driver : drivers) {
            // The choice between key and bus address is made for each driver entry, since an entry
            // may lack its key even when the port's key was read. The first match wins.
            bool match = haveKey && driver.hasDriverKey ? driver.driverKey == key
                                                        : driver.hasBusAddress && driver.busAddress == port;
            if (match) {
                record.deviceInstanceId = driver.instanceId;
                record.driverInstalled = 1;
                break;
            }
        }
        // A camera without a matching driver entry is recorded as well, so it can be listed even
        // though it cannot be opened.
        m_records.push_back(record);
    }
    usb.closePath(hub);
}

// String 0 lists the languages the device offers, and without it the record stays as it was. The
// serial number and power are read before the camera descriptor is required, so a device lacking
// that descriptor still gets them.
void CU3VTopology::readCamera(U3VHandle hub, unsigned int port, SUsbConnection const& connection,
                              std::vector<std::uint8_t> const& configuration, SU3VDeviceRecord& record)
{
    std::vector<std::uint8_t> answer;
    if (!descriptor(hub, port, descString, 0, kLanguageZero, 255, answer) || answer.size() < 2 ||
        answer[1] != descString)
        return;
    std::vector<std::uint16_t> languages;
    // Uses the smaller of the announced and the received length. The bytes {4, 3, 9, 4} give one
    // language, 0x0409.
    std::size_t length = answer[0] < answer.size() ? answer[0] : answer.size();
    for (std::size_t i = 2; i + 1 < length; i += 2)
        languages.push_back(static_cast<std::uint16_t>(answer[i] | (answer[i + 1] << 8)));

    std::map<std::uint8_t, std::string> fetched;
    // Index 0 means no string. Every language is asked and the last one that answers validly wins.
    // Just successful results are cached, so an index that failed is requested again. The shared
    // answer buffer may be overwritten because languages was already copied out of it.
    auto text = [&](std::uint8_t index) -> std::string {
        if (index == 0)
            return std::string();
        auto found = fetched.find(index);
        if (found != fetched.end())
            return found->second;
        std::string value;
        bool any = false;
        for (std::uint16_t language : languages) {
            std::string copy;
            if (descriptor(hub, port, descString, index, language, 255, answer) && u3vStringDescriptor(answer, copy)) {
                value = copy;
                any = true;
            }
        }
        if (any)
            fetched[index] = value;
        return value;
    };

    record.serialNumber = text(connection.deviceDescriptor[16]);
    CU3VDescriptorWalk::SResult walked = CU3VDescriptorWalk::walk(configuration.data(), configuration.size());
    if (walked.haveConfiguration)
        record.maxPower = walked.maxPower;
    if (!walked.haveDeviceInfo)
        return;
    record.genCPVersion = u3vVersionText(walked.genCP);
    record.u3vVersion = u3vVersionText(walked.u3v);
    // The order of the eight indexes is fixed by the descriptor's layout and must match the fields
    // here.
    record.deviceGuid = text(walked.stringIndex[0]);
    record.vendor = text(walked.stringIndex[1]);
    record.model = text(walked.stringIndex[2]);
    record.familyName = text(walked.stringIndex[3]);
    record.version = text(walked.stringIndex[4]);
    record.manufacturerInfo = text(walked.stringIndex[5]);
    record.u3vSerialNumber = text(walked.stringIndex[6]);
    record.userDefinedName = text(walked.stringIndex[7]);
    record.speedSupport = walked.speedSupport;
}

}  // namespace VQGenTL
}  // namespace Corvane
