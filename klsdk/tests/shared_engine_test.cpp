// The descriptions both SDKs must read alike, through this SDK's value objects.
#include "featurecore/tests/engine_cases.h"
#include "engine_fixtures.h"

#include <gtest/gtest.h>

using namespace EngineTest;
using Corvane::GenIVoz::IGenValue;

namespace {

// Runs the shared engine cases against this SDK's value objects by giving one test fixture two
// adapters. World turns the cases' description nodes into one Description and looks nodes up by
// name through a Camera, whose fake also lets a case write and read raw register bytes. Access
// wraps the IGenValue pointer such a lookup gives and reduces each call to true or false, so a
// null pointer answers false instead of being dereferenced.
struct Access {
    IGenValue* v;
    bool getInt(std::int64_t& x) { return v && v->getIntValue(&x); }
    bool setInt(std::int64_t x) { return v && v->setIntValue(x); }
    bool getFloat(double& x) { return v && v->getFloatValue(&x); }
    bool setFloat(double x) { return v && v->setFloatValue(x); }
    bool getString(std::string& x) { return v && v->getStringValue(&x); }
    bool setString(std::string const& x) { return v && v->setStringValue(x); }
    bool getBounds(std::int64_t& max, std::int64_t& min) { return v && v->getIntMaxMin(&max, &min); }
    bool getIncrement(std::int64_t& x) { return v && v->getIntIncrement(&x); }
    bool getBool(bool& x) { return v && v->getBoolValue(&x); }
    bool setBool(bool x) { return v && v->setBoolValue(x); }
    bool execute() { return v && v->execute(); }
    // The vector's size on entry is the length asked for, so the caller must size it first.
    bool getBlock(std::vector<unsigned char>& x) { return v && v->getRegBuffer(x.data(), x.size()); }
    bool setBlock(std::vector<unsigned char> const& x) { return v && v->setRegBuffer(x.data(), x.size()); }
};

struct World {
    Description const description = Description::fromNodes(EngineCases::nodes() + EngineCases::registerNodes());
    Camera camera;
    IGenValue* value(std::string const& name) { return camera.value(description, name.c_str()); }
    void put(unsigned address, std::vector<unsigned char> const& bytes) { camera.fake->put(address, bytes); }
    std::vector<unsigned char> get(unsigned address, unsigned length) { return camera.fake->get(address, length); }
};

using SharedEngine = EngineCases::Fixture<World, Access>;

}  // namespace

ENGINE_CASES_TESTS(SharedEngine)
