// A random description (the bytes before the first zero byte) through every
// value object: every reader and the limits, units, access rules, listings,
// and the bytes after the zero as raw event data for every node. The camera
// is the fake transport with a few registers and memory bytes set.
#include "klgenapi/GenValue.h"
#include "platform/genapi/fuzz/description_input.h"
#include "fake_transport.h"

#include "GCBase/GCException.h"
#include "GenApi/GenApi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace KLGenApi;

namespace {

// Reads a value through the getters of its category, then writes to it. The results are dropped
// because a refusal is a valid answer here; what counts is that no call crashes. The out variables
// are shared between calls and carry no meaning afterwards.
void Ask(IGenValue* value)
{
    int64 i = 0, j = 0;
    double f = 0, g = 0;
    bool b = false;
    uint64 u = 0;
    uint32 a = 0;
    std::string s;
    value->isReadable();
    value->isWriteable();
    value->getRepresentation();
    value->getRegisterAddr(a);
    switch (value->getCategory()) {
    case categoryInt:
        value->getIntValue(i);
        value->getIntMaxMin(i, j);
        value->getIntIncrement(i);
        value->isUnsigned(b);
        // Negative, so nodes whose range starts at zero are asked to take a value below it.
        value->setIntValue(-3);
        break;
    case categoryFloat:
        value->getFloatValue(f);
        value->getFloatMaxMin(f, g);
        value->getUnit(s);
        value->setFloatValue(-2.5);
        break;
    case categoryEnum: {
        std::vector<SEnumEntry> entries;
        std::map<uint64, std::string> symbols;
        value->getEnumValue(u);
        value->getEnumValueSymbol(s);
        value->getEnumEntry(entries);
        value->getEnumEntry(symbols);
        value->setEnumValueBySymbol("On");
        value->setEnumValue(1);
        break;
    }
    case categoryBool:
        value->getBoolValue(b);
        value->setBoolValue(!b);
        break;
    case categoryString:
        value->getStringValue(s);
        value->getMaxStringLen(a);
        value->setStringValue("fuzz");
        break;
    case categoryCommand: value->execute(); break;
    case categoryRegister: {
        std::uint8_t buffer[64] = {};
        value->getRegLength(i);
        // Neither length comes from getRegLength: the read offers 64 bytes and the write 7, which
        // is no multiple of a four-byte register.
        value->getRegBuffer(buffer, sizeof buffer);
        value->setRegBuffer(buffer, 7);
        break;
    }
    default: break;
    }
    std::set<GenApi::INode*> changed;
    value->getReferenceParameter(changed);
}

}  // namespace

// Loads the description, sets up the fake camera behind a protocol object, then takes each node
// through the raw event data and Ask. Input that yields no node map ends early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GenApi::CNodeMapRef map("Device");
    DescriptionInput input;
    if (!LoadDescriptionInput(map, "klgenapi_values_fuzz", data, size, input))
        return 0;
    std::uint8_t const* raw = input.rest;
    std::uint32_t const rawSize = static_cast<std::uint32_t>(input.restSize);
    FakeTransport::FakeDevice* fake = new FakeTransport::FakeDevice;
    // Sixteen registers, 0x00 to 0x3C, each with its own value: address 4 holds 0x12345678 * 5 =
    // 0x5B05B058. Larger products wrap at 32 bits.
    for (unsigned int address = 0; address < 0x40; address += 4)
        fake->registers[address] = 0x12345678u * (address + 1);
    // The cast keeps the low byte: address 36 holds 252, address 37 holds 3 (259 - 256).
    for (unsigned int address = 0; address < 64; ++address)
        fake->memory[address] = static_cast<unsigned char>(address * 7);
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice> device(fake);
    CGenProtocol protocol(device);
    GenApi::node_vector nodes;
    map._GetNodes(nodes);
    // The try encloses the whole loop, so the first exception ends the walk and later nodes are
    // not visited for this input.
    try {
        for (GenApi::INode* node : nodes) {
            // Raw data goes in first, so Ask meets the node after the update.
            IGenValue::updateValueByRawData(node, &protocol, raw, rawSize);
            if (IGenValue* value = IGenValue::createGenValue(node, &protocol))
                Ask(value);
        }
    } catch (const GenIVoz::GenericException&) {
        // GenApi's own exceptions pass through the value objects to the caller.
    }
    return 0;
}
