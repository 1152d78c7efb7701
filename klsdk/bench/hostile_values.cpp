// Hostile descriptions (platform/genapi/bench/hostile_descriptions.h)
// against the value engine: each loaded, or refused, and every node asked
// what a panel asks of it (value, access, availability, representation).
//   klsdk_hostile_values chain|ring|wide
// It reports and never fails on what it measures.
#include "fake_device.h"
#include "hostile_descriptions.h"
#include "klsdk/GenValue.h"

#include "GenApi/GenApi.h"
#include "Memory/SharedPtr.h"

#include <exception>

int main(int argc, char** argv)
{
    const char* kind = argc > 1 ? argv[1] : "chain";
    const std::string xml = HostileDescriptions::Text(kind);
    const auto start = std::chrono::steady_clock::now();
    std::string outcome = "loaded";
    std::size_t listed = 0;
    try {
        GenApi::CNodeMapRef map("Device");
        map._LoadXMLFromString(xml.c_str());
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
    } catch (const std::exception& e) {
        outcome = std::string("refused: ") + std::string(e.what()).substr(0, 60);
    }
    HostileDescriptions::Report("klsdk", kind, xml.size(), outcome, listed, start);
    return 0;
}
