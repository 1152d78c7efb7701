/*
 * Gives engine tests a real GenApi node map and a fake device to run against. A Description parses
 * XML once, in its constructor, and hands out nodes by name; a Camera turns such a node into a
 * value object bound to its own protocol. Reads and writes made through that object then reach the
 * fake device's memory, which tests fill and inspect with the byte helpers.
 */
#pragma once

// A device description loaded into a node map, and a camera: a fake device
// behind the device wrapper and the node table the engine works through.

#include "platform/genapi/tests/description_of.h"
#include "klsdk/GenValue.h"
#include "fake_device.h"

#include "GenApi/GenApi.h"
#include "Memory/SharedPtr.h"
#include "Vedov/SystemCall.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace EngineTest {

// A description from tests/data, or one made of the given node elements.
class Description {
public:
    static Description fromFile(char const* name)
    {
        return Description(std::string(LENSMARK_TEST_DATA) + "/" + name, true);
    }
    static Description fromNodes(std::string const& nodes) { return Description(nodes, false); }

    // A missing name records a test failure but does not stop the test, so the null pointer still
    // reaches the caller.
    GenApi::INode* node(char const* name) const
    {
        GenApi::INode* n = map->_GetNode(name);
        EXPECT_NE(n, nullptr) << name;
        return n;
    }

    // The nodes handed out belong to this map, so a Description must outlive the pointers and
    // values taken from it.
    Corvane::Memory::TSharedPtr<GenApi::CNodeMapRef> map;

private:
    // With isFile set, source is a path; otherwise it is node XML, which goes through a temporary
    // file because loading takes a file name.
    Description(std::string const& source, bool isFile) : map(new GenApi::CNodeMapRef("Device"))
    {
        if (isFile) {
            map->_LoadXMLFromFile(source.c_str());
            return;
        }
        static int count = 0;
        // The process id separates test processes sharing a working directory, and the counter
        // separates descriptions within one process.
        std::string const file = "klsdk_nodes_" + std::to_string(Corvane::Vedov::getCurrectProcessID()) + "_" +
                                 std::to_string(++count) + ".xml";
        {
            // The inner scope closes the stream, flushing the text to disk before the loader opens
            // the file.
            std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
            out << descriptionOf(source + "\n");
        }
        // Removed also when the description is refused.
        try {
            map->_LoadXMLFromFile(file.c_str());
        } catch (...) {
            std::remove(file.c_str());
            // Rethrown unchanged, so a test can expect the loader's own exception type.
            throw;
        }
        std::remove(file.c_str());
    }
};

struct Camera {
    Camera()
        : fake(new FakeDevice), wrap(new Corvane::GenIVoz::CTLDeviceWrap(
                                    Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice>(fake, nullptr))),
          protocol(Corvane::Memory::TWeakPtr<Corvane::GenIVoz::CTLDeviceWrap>(wrap))
    {}

    Corvane::GenIVoz::IGenValue* value(Description const& description, char const* name)
    {
        return Corvane::GenIVoz::IGenValue::createGenValue(description.node(name), &protocol);
    }

    // Members initialise in declaration order: wrap needs fake, and protocol needs wrap. The
    // protocol holds wrap only weakly, so resetting wrap simulates a lost device.
    FakeDevice* fake;
    Corvane::Memory::TSharedPtr<Corvane::GenIVoz::CTLDeviceWrap> wrap;
    Corvane::GenIVoz::CGenProtocol protocol;
};

// Most significant byte first: 0x11223344 becomes 11 22 33 44, whatever the host's byte order.
inline std::vector<unsigned char> be32(std::uint32_t v)
{
    return {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
}

// Least significant byte first: 0x11223344 becomes 44 33 22 11.
inline std::vector<unsigned char> le32(std::uint32_t v)
{
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

}  // namespace EngineTest
