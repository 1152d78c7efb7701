#pragma once

// A small device description made for one test, loaded into a node map,
// and a fake camera with the protocol object the value engine talks through.

#include "klgenapi/GenValue.h"
#include "platform/genapi/tests/description_of.h"
#include "fake_transport.h"

#include "GenApi/GenApi.h"
#include "Vedov/SystemCall.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace ValueTest {

class Description {
public:
    // nodes: the node elements; a port "Device" is always there.
    explicit Description(std::string const& nodes)
    {
        // The process id keeps copies of the program run side by side
        // in one folder apart.
        static int count = 0;
        std::string const file =
            std::string("value_fixture_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(Corvane::Vedov::getCurrectProcessID()) + "_" + std::to_string(++count) + ".xml";
        {
            std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
            out << descriptionOf(nodes + "\n");
        }
        // Removed also when the description is refused.
        try {
            map._LoadXMLFromFile(file.c_str());
        } catch (...) {
            std::remove(file.c_str());
            throw;
        }
        std::remove(file.c_str());
    }

    GenApi::INode* node(char const* name) const
    {
        GenApi::INode* n = map._GetNode(name);
        EXPECT_NE(n, nullptr) << name;
        return n;
    }

    GenApi::CNodeMapRef map;
};

struct Camera {
    Camera() : fake(new FakeTransport::FakeDevice), device(fake), protocol(device) {}

    KLGenApi::IGenValue* value(Description const& description, char const* name)
    {
        return KLGenApi::IGenValue::createGenValue(description.node(name), &protocol);
    }

    FakeTransport::FakeDevice* fake;
    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice> device;
    KLGenApi::CGenProtocol protocol;
};

}  // namespace ValueTest
