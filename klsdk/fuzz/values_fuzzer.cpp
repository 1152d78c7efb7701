// A random description (the bytes before the first zero byte) through the
// value engine: every node's value object asked for its value, limits,
// units, access, listings and references, written once, and fed the bytes
// after the zero as raw event data. The camera is a device in memory with
// a few registers and memory bytes set.
#include "klsdk/GenValue.h"
#include "klsdk/GenProtocol.h"
#include "klsdk/TLDeviceWrap.h"
#include "platform/genapi/fuzz/description_input.h"
#include "fake_device.h"

#include "GCBase/GCException.h"
#include "GenApi/GenApi.h"
#include "Vedov/SystemCall.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Corvane;
using namespace Corvane::GenIVoz;

namespace {

void Ask(IGenValue* value)
{
    int64 i = 0, j = 0;
    double f = 0, g = 0;
    bool b = false;
    uint32 a = 0;
    uint64 u = 0;
    std::string s;
    value->isReadable();
    value->isWriteable();
    value->isAvailable();
    value->isImplemented();
    value->getRepresentation();
    value->getRegisterAddr(&u);
    value->getIntValue(&i);
    value->getIntMaxMin(&i, &j);
    value->getIntIncrement(&i);
    value->isUnsigned(&b);
    value->getFloatValue(&f);
    value->getFloatMaxMin(&f, &g);
    value->getUnit(&s);
    value->getEnumValue(&i);
    value->getEnumValueSymbol(&s);
    std::vector<SEnumEntry> entries;
    std::map<int64, std::string> symbols;
    value->getEnumEntry(entries);
    value->getEnumEntry(symbols);
    value->getBoolValue(&b);
    value->getStringValue(&s);
    value->getMaxStringLen(&a);
    unsigned char buffer[64] = {};
    value->getRegLength(&u);
    value->getRegBuffer(buffer, sizeof buffer);
    switch (value->getType()) {
    case familyInt: value->setIntValue(-3); break;
    case familyFloat: value->setFloatValue(-2.5); break;
    case familyEnum:
        value->setEnumValueBySymbol("On");
        value->setEnumValue(1);
        break;
    case familyBool: value->setBoolValue(!b); break;
    case familyString: value->setStringValue("fuzz"); break;
    case familyCommand: value->execute(); break;
    case familyRegister: value->setRegBuffer(buffer, 7); break;
    default: break;
    }
    std::set<GenApi::INode*> changed;
    value->getReferenceParameter(changed, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GenApi::CNodeMapRef map("Device");
    DescriptionInput input;
    if (!LoadDescriptionInput(map, "klsdk_values_fuzz", data, size, input))
        return 0;
    unsigned char const* raw = input.rest;
    uint64 const rawSize = static_cast<uint64>(input.restSize);
    FakeDevice* fake = new FakeDevice;
    for (unsigned int address = 0; address < 0x40; address += 4)
        fake->put(address, {0x12, 0x34, static_cast<unsigned char>(address), 0x78});
    Memory::TSharedPtr<CTLDeviceWrap> wrap(new CTLDeviceWrap(Component::TComPtr<VQGenTL::ITLDevice>(fake, nullptr)));
    CGenProtocol protocol{Memory::TWeakPtr<CTLDeviceWrap>(wrap)};
    GenApi::node_vector nodes;
    map._GetNodes(nodes);
    try {
        for (GenApi::INode* node : nodes) {
            IGenValue::updateValueByRawData(node, &protocol, raw, rawSize);
            if (IGenValue* value = IGenValue::createGenValue(node, &protocol))
                Ask(value);
        }
    } catch (const ::GenIVoz::GenericException&) {
        // The node map's own exceptions pass through the value objects.
    }
    return 0;
}
