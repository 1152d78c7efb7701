// Hostile descriptions (platform/genapi/bench/hostile_descriptions.h)
// against the value engine: each loaded, or refused, and every node asked
// what a panel asks of it (value, access, availability, representation).
//   klgenapi_hostile_values chain|ring|wide
// It reports and never fails on what it measures.
#include "fake_transport.h"
#include "hostile_descriptions.h"
#include "klgenapi/GenValue.h"

#include "GenApi/GenApi.h"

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
    } catch (const std::exception& e) {
        outcome = std::string("refused: ") + std::string(e.what()).substr(0, 60);
    }
    HostileDescriptions::Report("klgenapi", kind, xml.size(), outcome, listed, start);
    return 0;
}
