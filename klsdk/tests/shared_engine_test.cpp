// The descriptions both SDKs must read alike, through this SDK's value objects.
#include "featurecore/tests/engine_cases.h"
#include "engine_fixtures.h"

#include <gtest/gtest.h>

using namespace EngineTest;
using Corvane::GenIVoz::IGenValue;

namespace {

struct Access {
    IGenValue* v;
    bool getInt(std::int64_t& x) { return v && v->getIntValue(&x); }
    bool setInt(std::int64_t x) { return v && v->setIntValue(x); }
    bool getFloat(double& x) { return v && v->getFloatValue(&x); }
    bool setFloat(double x) { return v && v->setFloatValue(x); }
    bool getString(std::string& x) { return v && v->getStringValue(&x); }
    bool setString(std::string const& x) { return v && v->setStringValue(x); }
};

struct World {
    Description const description = Description::fromNodes(EngineCases::nodes());
    Camera camera;
    IGenValue* value(std::string const& name) { return camera.value(description, name.c_str()); }
};

using SharedEngine = EngineCases::Fixture<World, Access>;

}  // namespace

ENGINE_CASES_TESTS(SharedEngine)
