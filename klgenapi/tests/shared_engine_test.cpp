// The descriptions both SDKs must read alike, through this SDK's value objects.
#include "featurecore/tests/engine_cases.h"
#include "value_fixtures.h"

#include <gtest/gtest.h>

using namespace ValueTest;
using KLGenApi::IGenValue;

namespace {

// Adapts a value object to the calls the shared cases make. With a null v, as for a name that gave
// no value object, each call short-circuits to false, so a case sees a failed read or write
// instead of a crash.
struct Access {
    IGenValue* v;
    bool getInt(std::int64_t& x) { return v && v->getIntValue(x); }
    bool setInt(std::int64_t x) { return v && v->setIntValue(x); }
    bool getFloat(double& x) { return v && v->getFloatValue(x); }
    bool setFloat(double x) { return v && v->setFloatValue(x); }
    bool getString(std::string& x) { return v && v->getStringValue(x); }
    bool setString(std::string const& x) { return v && v->setStringValue(x); }
    // The maximum comes first; both are the same type, so swapped arguments would still compile.
    bool getBounds(std::int64_t& max, std::int64_t& min) { return v && v->getIntMaxMin(max, min); }
    bool getIncrement(std::int64_t& x) { return v && v->getIntIncrement(x); }
    bool getBool(bool& x) { return v && v->getBoolValue(x); }
    bool setBool(bool x) { return v && v->setBoolValue(x); }
    bool execute() { return v && v->execute(); }
    // The vector's size on entry is the length requested, so the caller must size it beforehand.
    bool getBlock(std::vector<unsigned char>& x)
    {
        return v && v->getRegBuffer(x.data(), static_cast<std::int64_t>(x.size()));
    }
    bool setBlock(std::vector<unsigned char> const& x)
    {
        return v && v->setRegBuffer(x.data(), static_cast<std::int64_t>(x.size()));
    }
};

struct World {
    Description const description{EngineCases::nodes() + EngineCases::registerNodes()};
    Camera camera;
    IGenValue* value(std::string const& name) { return camera.value(description, name.c_str()); }
    // The fake transport keeps 4-byte registers as numbers in the camera's
    // order and moves longer ones through its memory.
    void put(unsigned address, std::vector<unsigned char> const& bytes)
    {
        // The first byte is the highest: 12 34 56 78 (hex) becomes 0x12345678. The cast keeps a
        // first byte of 0x80 or more from shifting into the sign bit of an int.
        if (bytes.size() == 4)
            camera.fake->registers[address] =
                static_cast<unsigned>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
        for (std::size_t i = 0; i < bytes.size(); ++i)
            camera.fake->memory[address + static_cast<unsigned>(i)] = bytes[i];
    }
    // Undoes put: a length of 4 is taken from the register word, the first byte by a shift of 24
    // and the last by 0; other lengths come from memory.
    std::vector<unsigned char> get(unsigned address, unsigned length)
    {
        std::vector<unsigned char> bytes(length);
        unsigned const word = camera.fake->registers[address];
        for (unsigned i = 0; i < length; ++i)
            bytes[i] =
                length == 4 ? static_cast<unsigned char>(word >> (24 - 8 * i)) : camera.fake->memory[address + i];
        return bytes;
    }
};

using SharedEngine = EngineCases::Fixture<World, Access>;

}  // namespace

ENGINE_CASES_TESTS(SharedEngine)
