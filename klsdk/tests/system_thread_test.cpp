// The system from several threads at once, as programs use it: one thread
// discovers (and drops a camera now and then) while others look cameras up,
// connect them and read their features. Run under ThreadSanitizer in the
// native-tsan build; a deadlock shows as a test that never ends.

#include "platform/genapi/tests/description_of.h"
#include "klsdk/ParameterNode.h"
#include "infrakit/tests/log_lines.h"
#include "sdk_world.h"

#include <atomic>
#include <thread>

namespace system_thread_test {

using namespace SdkWorld;
using Corvane::GenIVoz::CInternalCamera;
using Corvane::GenIVoz::CInternalParameterNode;
using Corvane::GenIVoz::CInternalSystem;
using Corvane::GenIVoz::ImplAccess;
using Corvane::Memory::TSharedPtr;

namespace {

std::string description()
{
    std::string nodes = "<Category Name=\"Root\">";
    for (int i = 0; i < 20; ++i)
        nodes += "<pFeature>F" + std::to_string(i) + "</pFeature>";
    nodes += "</Category>\n";
    for (int i = 0; i < 20; ++i)
        nodes += "<Integer Name=\"F" + std::to_string(i) + "\"><Value>" + std::to_string(i) +
                 "</Value><PollingTime>100</PollingTime></Integer>\n";
    return descriptionOf(nodes);
}

class SystemThreads : public FakeTransports {};

}  // namespace

TEST_F(SystemThreads, DiscoveryBesideLookupsConnectsAndReads)
{
#if defined(_WIN32)
    int const rounds = 10;
#else
    int const rounds = 60;
#endif
    LogLines log(2);
    FakeHost* host = new FakeHost;
    std::unique_ptr<CInternalSystem> const owned(ImplAccess::newSystem(host));
    CInternalSystem& system = *owned;
    host->cards = {card("02:00:00:00:00:01", "10.0.0.1")};
    std::string const xml = description();
    char const* const serials[3] = {"A", "B", "C"};
    for (char const* serial : serials) {
        DeviceState& state = world.add("02:00:00:00:00:01", serial, camera("V", serial));
        state.xml.assign(xml.begin(), xml.end());
        state.xmlName = "Fixture.xml";
    }
    CInternalSystem::CameraList first;
    ASSERT_TRUE(system.discovery(first, 0));

    std::atomic<bool> stop(false);
    std::thread discoverer([&] {
        for (int i = 0; i < rounds; ++i) {
            // Camera C leaves and comes back: a camera is dropped during a
            // discovery while its relation task may still run.
            if (i % 2)
                world.wiring["02:00:00:00:00:01"] = {"A", "B"};
            else
                world.wiring["02:00:00:00:00:01"] = {"A", "B", "C"};
            CInternalSystem::CameraList cameras;
            system.discovery(cameras, i % 3 == 2 ? 3 : 0);
        }
        stop = true;
    });
    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t) {
        users.emplace_back([&, t] {
            std::string const key = std::string("V:") + serials[t];
            while (!stop) {
                TSharedPtr<CInternalCamera> camera = system.getCameraPtr(key.c_str());
                if (!camera)
                    continue;
                if (camera->connect(CInternalCamera::accessControl)) {
                    CInternalParameterNode node(camera, "F3");
                    CInternalParameterNode::int64 value = 0;
                    node.getIntValue(value);
                    node.setIntValue(value + 1);
                }
                system.getGigEInterfaceInfoByCamera(camera);
                if (t == 2)
                    camera->disConnect();
            }
        });
    }
    discoverer.join();
    for (auto& u : users)
        u.join();
    SUCCEED();
}

}  // namespace system_thread_test
