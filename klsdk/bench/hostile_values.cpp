// Hostile descriptions (platform/genapi/bench/hostile_descriptions.h)
// against the value engine: each loaded, or refused, and every node asked
// what a panel asks of it (value, access, availability, representation).
//   klsdk_hostile_values chain|ring|wide
// It reports and never fails on what it measures.
#include "fake_device.h"
#include "platform/genapi/bench/hostile_descriptions.h"
#include "klsdk/GenValue.h"

#include "GenApi/GenApi.h"
#include "Memory/SharedPtr.h"

int main(int argc, char** argv)
{
    return HostileDescriptions::Measure("klsdk", argc, argv, [](GenApi::CNodeMapRef& map, const char* kind) {
        std::size_t listed = 0;
        Corvane::Memory::TSharedPtr<Corvane::GenIVoz::CTLDeviceWrap> wrap(new Corvane::GenIVoz::CTLDeviceWrap(
            Corvane::Component::TComPtr<Corvane::VQGenTL::ITLDevice>(new FakeDevice, nullptr)));
        Corvane::GenIVoz::CGenProtocol protocol{Corvane::Memory::TWeakPtr<Corvane::GenIVoz::CTLDeviceWrap>(wrap)};
        const int count = HostileDescriptions::CountOf(kind);
        for (int i = 0; i < count; ++i) {
            Corvane::GenIVoz::IGenValue* value = Corvane::GenIVoz::IGenValue::createGenValue(
                map._GetNode(HostileDescriptions::NameOf(i).c_str()), &protocol);
            if (value == nullptr)
                continue;
            Corvane::GenIVoz::int64 v = 0;
            if (value->getIntValue(&v))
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
