// One camera's engine used from several threads at once, as the SDK uses it:
// application threads read and write values while the event thread stores
// payloads, the polling thread lists polled nodes and the relation builder
// fills the relations. Run under ThreadSanitizer in the native-tsan build.

#include "engine_fixtures.h"

#include <atomic>
#include <thread>
#include <vector>

namespace thread_test {

using namespace Corvane::GenIVoz;
using EngineTest::Camera;
using EngineTest::Description;

TEST(EngineThreads, ReadersWritersEventsPollingAndRelations)
{
#if defined(_WIN32)
    int const rounds = 40;
#else
    int const rounds = 300;
#endif
    Description description = Description::fromFile("engine.xml");
    Camera camera;
    CGenProtocol& p = camera.protocol;
    GenApi::INode* eventNode = description.node("EventReg");
    std::atomic<bool> failed(false);

    std::vector<std::thread> threads;
    // Application threads: values built on first use by whichever thread
    // comes first, register reads and cached writes, batches of reads.
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                IGenValue* gain = camera.value(description, "Gain");
                IGenValue* mode = camera.value(description, "TriggerMode");
                IGenValue* plain = camera.value(description, "Plain");
                if (!gain || !mode || !plain) {
                    failed = true;
                    return;
                }
                int64 v = 0;
                if (!gain->setIntValue(t * 1000 + i) || !gain->getIntValue(&v))
                    failed = true;
                std::map<int64, std::string> symbols;
                if (!mode->getEnumEntry(symbols) || symbols.size() != 2)
                    failed = true;
                plain->setIntValue(i);
                plain->getIntValue(&v);
                std::set<GenApi::INode*> nodes;
                gain->getReferenceParameter(nodes, nullptr);
            }
        });
    }
    // The event thread.
    threads.emplace_back([&] {
        unsigned char payload[4] = {0, 0, 0, 0};
        for (int i = 0; i < rounds; ++i) {
            payload[3] = static_cast<unsigned char>(i);
            IGenValue::updateValueByRawData(eventNode, &p, payload, sizeof payload);
            p.findIdNode(CGenProtocol::idEvent, 7);
        }
    });
    // The polling thread and the relation builder.
    threads.emplace_back([&] {
        for (int i = 0; i < rounds; ++i) {
            std::vector<SPolledNode> polled;
            p.pollParameters(polled);
            p.getPollingSwitch();
        }
    });
    threads.emplace_back([&] {
        GenApi::node_vector nodes;
        description.map->_GetNodes(nodes);
        for (int i = 0; i < rounds; ++i) {
            GenApi::INode* a = nodes[static_cast<std::size_t>(i) % nodes.size()];
            GenApi::INode* b = nodes[static_cast<std::size_t>(i + 1) % nodes.size()];
            p.addInvalidator(a, b);
            p.addVariable(a, b);
            p.setPollingTime(a, 100);
            p.addIdNode(CGenProtocol::idEvent, static_cast<std::uint32_t>(i), a);
            p.setPollingSwitch(i % 2 == 0);
        }
    });
    for (std::thread& t : threads)
        t.join();
    EXPECT_FALSE(failed);
    int64 v = 0;
    EXPECT_TRUE(camera.value(description, "Gain")->getIntValue(&v));
}

}  // namespace thread_test
