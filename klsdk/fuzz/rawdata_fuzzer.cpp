// Event and chunk payloads of any length and content against a description
// whose payload registers have every width, both byte orders, and one field
// that lies past any short payload: parsing never reads outside the
// payload, answers true exactly for the registered ids, and names only the
// visible features that read through the payload.
#include "klsdk/EventFactory.h"
#include "klsdk/GenProtocol.h"
#include "klsdk/TLDeviceWrap.h"

#include "GenApi/GenApi.h"
#include "Vedov/SystemCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Corvane;
using namespace Corvane::GenIVoz;

// Feeds fuzzed payloads to parseRawDataParameter and aborts when its answer or the names it
// returns break the rules. This description gives an event port and a chunk port their registers;
// World loads it once into a node map and registers both ports under their ids. Each input then
// picks a kind, an id and a payload, and the result is compared with what the description allows.
// EvHidden is invisible and so must never be named.
char const kNodes[] = "<Category Name=\"Root\"><pFeature>EvA</pFeature><pFeature>EvB</pFeature><pFeature>ChA</pFeature>"
                      "<pFeature>ChFar</pFeature></Category>\n"
                      "<Port Name=\"EvPort\"><EventID>9001</EventID></Port>\n"
                      "<Integer Name=\"EvA\"><pValue>EvAReg</pValue></Integer>\n"
                      "<IntReg Name=\"EvAReg\"><Address>0</Address><Length>2</Length><AccessMode>RO</AccessMode>"
                      "<pPort>EvPort</pPort><Endianess>BigEndian</Endianess></IntReg>\n"
                      "<Integer Name=\"EvB\"><pValue>EvBReg</pValue></Integer>\n"
                      "<IntReg Name=\"EvBReg\"><Address>3</Address><Length>8</Length><AccessMode>RO</AccessMode>"
                      "<pPort>EvPort</pPort><Endianess>LittleEndian</Endianess></IntReg>\n"
                      "<Integer Name=\"EvHidden\"><Visibility>Invisible</Visibility><pValue>EvOdd</pValue></Integer>\n"
                      "<IntReg Name=\"EvOdd\"><Address>1</Address><Length>3</Length><AccessMode>RO</AccessMode>"
                      "<pPort>EvPort</pPort></IntReg>\n"
                      "<Port Name=\"ChPort\"><ChunkID>101</ChunkID></Port>\n"
                      "<Integer Name=\"ChA\"><pValue>ChAReg</pValue></Integer>\n"
                      "<IntReg Name=\"ChAReg\"><Address>0</Address><Length>1</Length><AccessMode>RO</AccessMode>"
                      "<pPort>ChPort</pPort></IntReg>\n"
                      "<Integer Name=\"ChFar\"><pValue>ChFarReg</pValue></Integer>\n"
                      "<IntReg Name=\"ChFarReg\"><Address>4096</Address><Length>4</Length><AccessMode>RO</AccessMode>"
                      "<pPort>ChPort</pPort></IntReg>\n"
                      "<Port Name=\"Device\"/>\n";

// The least device a CTLDeviceWrap can be built on: it has a name and a version and leaves the
// information record untouched.
class QuietDevice : public VQGenTL::ITLDevice {
public:
    // Deletes itself, so an instance has to come from new, as in World.
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("QuietDevice", 1, 0, 0, "", __DATE__); }
    std::string getName() override { return "QuietDevice"; }
    void getInformation(VQGenTL::CTLInfo&) override {}
};

struct World {
    World()
        : map(new GenApi::CNodeMapRef("Device")),
          wrap(new CTLDeviceWrap(Component::TComPtr<VQGenTL::ITLDevice>(new QuietDevice, nullptr))),
          table(new CGenProtocol(Memory::TWeakPtr<CTLDeviceWrap>(wrap)))
    {
        // The process id in the name keeps fuzzers running side by side in one directory from
        // overwriting each other's file.
        std::string const file = "rawdata_fuzzer_" + std::to_string(Vedov::getCurrectProcessID()) + ".xml";
        {
            // The inner scope closes the stream, so the whole text is on disk before the node map
            // loads it.
            std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
            out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<RegisterDescription ModelName=\"Fuzz\" VendorName=\"Lensmark\" StandardNameSpace=\"None\""
                   " SchemaMajorVersion=\"1\" SchemaMinorVersion=\"1\" SchemaSubMinorVersion=\"0\""
                   " MajorVersion=\"1\" MinorVersion=\"0\" SubMinorVersion=\"0\" ProductGuid=\"0\""
                   " VersionGuid=\"0\" xmlns=\"http://www.genicam.org/GenApi/Version_1_1\">\n"
                << kNodes << "</RegisterDescription>\n";
        }
        map->_LoadXMLFromFile(file.c_str());
        std::remove(file.c_str());
        // The ids in the description are hexadecimal digits without a prefix: EventID 9001 there
        // is 0x9001 here, and ChunkID 101 is 0x101.
        table->addIdNode(CGenProtocol::idEvent, 0x9001, map->_GetNode("EvPort"));
        table->addIdNode(CGenProtocol::idChunk, 0x101, map->_GetNode("ChPort"));
    }
    // Members are initialised in this order, whatever the constructor's list says: wrap must come
    // before table, which is given a weak pointer to it.
    Memory::TSharedPtr<GenApi::CNodeMapRef> map;
    Memory::TSharedPtr<CTLDeviceWrap> wrap;
    Memory::TSharedPtr<CGenProtocol> table;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built on the first input and kept, which saves loading the description each time; the same
    // nodes therefore serve every later input.
    static World world;
    // One byte for the kind, one for the id and at least one of payload, so the payload is never
    // empty.
    if (size < 3)
        return 0;
    int const kind = data[0] & 1;
    // Two registered ids and two unknown ones. The kind is chosen separately, so a registered id
    // also turns up under the wrong kind: bytes 0 and 1 ask for the chunk id 0x101 as an event,
    // which must be refused.
    unsigned int const ids[4] = {0x9001, 0x101, 0x9002, 0};
    unsigned int const id = ids[data[1] & 3];
    // The payload in a buffer of its own size, so that a read past its end
    // is seen.
    std::vector<unsigned char> payload(data + 2, data + size);
    Vedov::TVector<Vedov::CString> names;
    bool const ok =
        parseRawDataParameter(Memory::TWeakPtr<CTLDeviceWrap>(world.wrap), Memory::TWeakPtr<CGenProtocol>(world.table),
                              kind, id, payload.data(), static_cast<unsigned int>(payload.size()), names);
    // The payload's length plays no part: a registered id must be accepted even when the payload
    // is too short for some of its features.
    bool const known = (kind == 0 && id == 0x9001) || (kind == 1 && id == 0x101);
    if (ok != known)
        std::abort();
    // These names may appear but need not. EvB covers bytes 3 to 10 and so needs 11 bytes of
    // payload; ChFar covers 4096 to 4099 and needs 4100.
    std::set<std::string> const allowed =
        kind == 0 ? std::set<std::string>{"EvA", "EvB"} : std::set<std::string>{"ChA", "ChFar"};
    // A refused payload must leave the list empty, so any name at all aborts when ok is false.
    for (auto const& n : names)
        if (!ok || !allowed.count(n.c_str()))
            std::abort();
    return 0;
}
