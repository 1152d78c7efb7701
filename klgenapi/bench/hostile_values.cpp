// Hostile descriptions (platform/genapi/bench/hostile_descriptions.h)
// against the value engine: each loaded, or refused, and every node asked
// what a panel asks of it (value, access, availability, representation).
//   klgenapi_hostile_values chain|ring|wide
// It reports and never fails on what it measures.
#include "fake_transport.h"
#include "platform/genapi/bench/hostile_descriptions.h"
#include "klgenapi/GenValue.h"

#include "GenApi/GenApi.h"

int main(int argc, char** argv)
{
    return HostileDescriptions::Measure("klgenapi", argc, argv, [](GenApi::CNodeMapRef& map, const char* kind) {
        std::size_t listed = 0;
        auto* fake = new FakeTransport::FakeDevice;
        Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice> device(fake);
        KLGenApi::CGenProtocol protocol(device);
        const int count = HostileDescriptions::CountOf(kind);
        for (int i = 0; i < count; ++i) {
            KLGenApi::IGenValue* value =
                KLGenApi::IGenValue::createGenValue(map._GetNode(HostileDescriptions::NameOf(i).c_str()), &protocol);
            if (value == nullptr)
                continue;
            KLGenApi::int64 v = 0;
            if (value->getIntValue(v))
                ++listed;
            value->isReadable();
            value->isWriteable();
            value->isAvailable();
            value->isImplemented();
            value->getRepresentation();
        }
        return listed;
    });
}
