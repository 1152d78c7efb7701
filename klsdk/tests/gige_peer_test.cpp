// The engine end to end over Gevkit: against gvcamsim (beside
// tools/gvcamsim-netns) and against arv-fake-gv-camera-0.8, with
// arv-tool-0.8 as the outside judge of every value read and written.
// The tests skip unless the camera's address is given.

#include "klsdk/GenValue.h"
#include "klsdk/SdkUtils.h"

#include "Component/ComponentHelper.h"
#include "Component/Factory.h"
#include "GenApi/GenApi.h"
#include "Vedov/SystemCall.h"
#include "Vedov/Version.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Declared here with C linkage; PeerCamera::open() calls it before its first factory lookup.
extern "C" GENTL_API void initGevkitComponentLibrary();

namespace gige_peer_test {

using namespace Corvane;
using namespace Corvane::GenIVoz;
using Component::TComPtr;
using VQGenTL::CTLInfo;
using VQGenTL::ITLDevice;
using VQGenTL::ITLInterface;

namespace {

// An unset variable and an empty one look the same to callers, who test only empty(). Building a
// std::string from the null that getenv() returns would be undefined.
std::string env(char const* name)
{
    char const* v = std::getenv(name);
    return v ? v : "";
}

// Gives null both when the lookup finds nothing and when the factory found is of another type,
// since dynamic_cast passes null through. One check in the caller covers both.
template <class Factory>
Factory* factory(char const* interfaceId)
{
    Component::IClient* client = nullptr;
    Component::IFactoryUnknown* f = Component::Detail::CComponentHelper::getComponentFactory(
        interfaceId, Component::ClassID("Gevkit"), Vedov::CString(""), client);
    return dynamic_cast<Factory*>(f);
}

// Describes a network card without asking the system for one. Only the address and the mask matter
// to the callers, so the rest is fixed.
CTLInfo cardRecord(std::string const& ip, std::string const& mask)
{
    CTLInfo card;
    card.addMeta("Description", "test");
    card.addMeta("MAC", "02:00:00:00:00:01");
    card.addMeta("IP Address", ip);
    card.addMeta("Subnet Mask", mask);
    card.addMeta("Default Gateway", "0.0.0.0");
    return card;
}

// A connected camera with its description loaded and the engine's table.
class PeerCamera {
public:
    // Goes from factories to card, device, connection and description, and returns false at the
    // first step that fails. The order matters: the description can only be downloaded once
    // connected, and value() finds nodes only after the description is loaded.
    bool open()
    {
        initGevkitComponentLibrary();
        ITLInterface::IFactory* interfaces = factory<ITLInterface::IFactory>(ITLInterface::interfaceId());
        ITLDevice::IFactory* devices = factory<ITLDevice::IFactory>(ITLDevice::interfaceId());
        if (!interfaces || !devices)
            return false;
        CTLInfo camera;
        if (!env("GVCAMSIM_HOST_IP").empty()) {
            m_ip = env("GVCAMSIM_IP");
            m_card = TComPtr<ITLInterface>(interfaces->create(cardRecord(env("GVCAMSIM_HOST_IP"), "255.255.255.0")),
                                           nullptr);
            // Discovery has to run first, because getDeviceList() reads back what it found.
            if (!m_card || !m_card->discoveryDeviceList())
                return false;
            std::vector<CTLInfo> found;
            m_card->getDeviceList(found);
            // Exactly one camera must answer, otherwise the test could talk to a different one
            // than the address in m_ip names.
            if (found.size() != 1)
                return false;
            camera = found[0];
        } else {
            // A camera on the loopback: its record made by hand.
            m_ip = env("KLSDK_PEER_IP");
            // On the loopback the card and the camera share one address, and no discovery takes
            // place.
            m_card = TComPtr<ITLInterface>(interfaces->create(cardRecord(m_ip, "255.0.0.0")), nullptr);
            camera.addMeta("IP Address", m_ip);
            camera.addMeta("Subnet Mask", "255.0.0.0");
            camera.addMeta("Default Gateway", "0.0.0.0");
            camera.addMeta("MAC", "00:00:00:00:00:00");
            camera.addMeta("IP Configuration", "Valid");
        }
        TComPtr<ITLDevice> device(devices->create(camera, m_card), nullptr);
        if (!device)
            return false;
        m_wrap = Memory::TSharedPtr<CTLDeviceWrap>(new CTLDeviceWrap(device));
        // The protocol holds only a weak reference, so m_wrap has to stay alive for as long as
        // values are read or written through it.
        m_protocol.reset(new CGenProtocol(Memory::TWeakPtr<CTLDeviceWrap>(m_wrap)));
        if (!m_wrap->connect())
            return false;
        unsigned char* data = nullptr;
        unsigned size = 0;
        Vedov::CString name;
        // The device keeps the downloaded bytes.
        if (!m_wrap->downLoadXML(&data, size, name) || !data)
            return false;
        // The process id keeps test processes that run at the same time from overwriting each
        // other's file.
        std::string file = std::string("klsdk_peer_") + std::to_string(Vedov::getCurrectProcessID()) + "_";
        std::string const original = name.c_str();
        // The length is tested first because size() - 4 would wrap around for a shorter name.
        bool const zipped = original.size() > 4 && (original.substr(original.size() - 4) == ".zip" ||
                                                    original.substr(original.size() - 4) == ".ZIP");
        file += zipped ? "description.zip" : "description.xml";
        {
            // Binary mode keeps the bytes of an archive unchanged on Windows. The inner block
            // closes the stream, so the data is on disk before the loader opens the file.
            std::ofstream out(file.c_str(), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<char const*>(data), size);
        }
        try {
            if (zipped)
                m_map._LoadXMLFromZIPFile(file.c_str());
            else
                m_map._LoadXMLFromFile(file.c_str());
        } catch (std::exception const& e) {
            // Records the loader's message here, as the caller only sees false and would print the
            // last system error instead.
            ADD_FAILURE() << e.what();
            std::remove(file.c_str());
            return false;
        }
        std::remove(file.c_str());
        return true;
    }

    // May run before a connection exists, hence the check. After an explicit close() the
    // destructor calls it a second time.
    void close()
    {
        if (m_wrap)
            m_wrap->disConnect();
    }

    ~PeerCamera() { close(); }

    // Null when the description has no node of that name. The value works through a protocol owned
    // by this object, so the tests use it only while the camera is in scope.
    IGenValue* value(char const* name)
    {
        GenApi::INode* node = m_map._GetNode(name);
        return node ? IGenValue::createGenValue(node, m_protocol.get()) : nullptr;
    }

    GenApi::CNodeMapRef& map() { return m_map; }
    CGenProtocol* protocol() { return m_protocol.get(); }
    std::string const& ip() const { return m_ip; }

private:
    std::string m_ip;
    TComPtr<ITLInterface> m_card;
    Memory::TSharedPtr<CTLDeviceWrap> m_wrap;
    std::unique_ptr<CGenProtocol> m_protocol;
    // Members are destroyed in reverse order: the node map goes first, then the protocol, the
    // connection and the card.
    GenApi::CNodeMapRef m_map;
};

#if !defined(_WIN32)
// Follows pValue links from a feature to the node that supplies its value, since the polling time
// may sit on that node rather than on the feature. If A points to B and B has a PollingTime, the
// second round finds it. At most eight nodes are visited, so links that form a circle still end.
bool polled(IGenValue* value)
{
    for (int depth = 0; value && depth < 8; ++depth) {
        if (value->hasProperty("PollingTime"))
            return true;
        std::string target;
        if (!value->getPropertyAsString("pValue", &target))
            return false;
        value = value->createChildIfExist(target);
    }
    return false;
}

// Accepts the same two settings between which PeerCamera::open() chooses.
bool peerPresent() { return !env("GVCAMSIM_HOST_IP").empty() || !env("KLSDK_PEER_IP").empty(); }

// Runs arv-tool-0.8 and gives "Name = value" answers by name.
struct ArvAnswers {
    std::map<std::string, std::string> text;
    std::map<std::string, std::string> number;
};

// Asks for the features in batches and collects the answers under each name, once as full text and
// once cut to the bare number. A feature without an answer is absent from both maps.
ArvAnswers arvControl(std::string const& ip, std::vector<std::string> const& features)
{
    ArvAnswers result;
    std::map<std::string, std::string>& answers = result.text;
    std::map<std::string, std::string>& numbers = result.number;
    // Forty names per command keep the command line short and give every batch its own time limit;
    // 95 features become runs of 40, 40 and 15.
    for (std::size_t start = 0; start < features.size(); start += 40) {
        std::string command = "timeout 60 arv-tool-0.8 -a " + ip + " control";
        for (std::size_t i = start; i < features.size() && i < start + 40; ++i)
            command += " " + features[i];
        command += " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            continue;
        char line[1024];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            // Lines without this separator are not answers and are passed over.
            std::size_t const eq = text.find(" = ");
            if (eq == std::string::npos)
                continue;
            std::string value = text.substr(eq + 3);
            // Numbers come with their limits after them.
            std::size_t const limits = value.find(" min:");
            if (limits != std::string::npos)
                value.erase(limits);
            // The full text is kept beside the number because a string value may itself contain
            // spaces. "Gain = 1.5 dB min:0" would give the text "1.5 dB" and the number "1.5".
            answers[text.substr(0, eq)] = value;
            // Numbers may carry their unit after them.
            std::size_t const space = value.find(' ');
            // Without a space the position is npos, and substr() then takes the whole value.
            numbers[text.substr(0, eq)] = value.substr(0, space);
        }
        pclose(pipe);
    }
    return result;
}
#endif

}  // namespace

TEST(GigEPeer, EightByteRegisterThroughGevkit)
{
    if (env("GVCAMSIM_CTL").empty())
        GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
    // The timestamp register pair holds 5 (set by the script under Wine).
    if (env("KLSDK_REGISTERS_SET").empty()) {
        std::string const ctl = "'" + env("GVCAMSIM") + "' ctl '" + env("GVCAMSIM_CTL") + "' ";
        // The high half is set to 0 and the low half to 5. Read in the right order the pair gives
        // 5; with the halves swapped it would be 5 * 2^32 = 21474836480.
        ASSERT_EQ(std::system((ctl + "'setreg 0x948 0' >/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((ctl + "'setreg 0x94C 5' >/dev/null").c_str()), 0);
    }
    PeerCamera camera;
    ASSERT_TRUE(camera.open()) << Vedov::getErrMsg(Vedov::getLastError());
    IGenValue* timestamp = camera.value("GevTimestampValue");
    ASSERT_NE(timestamp, nullptr);
    int64 v = 0;
    ASSERT_TRUE(timestamp->getIntValue(&v));
    EXPECT_EQ(v, 5);
}

// The resulting frame rate is the lower of the set rate and what the
// exposure time allows.
TEST(GigEPeer, ResultingFrameRateFollowsExposureAndRate)
{
    if (env("GVCAMSIM_CTL").empty())
        GTEST_SKIP() << "runs beside gvcamsim (tools/gvcamsim-netns)";
    PeerCamera camera;
    ASSERT_TRUE(camera.open()) << Vedov::getErrMsg(Vedov::getLastError());
    IGenValue* exposure = camera.value("ExposureTime");
    IGenValue* rate = camera.value("AcquisitionFrameRate");
    IGenValue* resulting = camera.value("ResultingFrameRate");
    ASSERT_TRUE(exposure && rate && resulting);
    ASSERT_TRUE(rate->setFloatValue(30.0));
    struct Case {
        double exposureUs, expected;
    };
    // An exposure of 50000 us allows 1000000 / 50000 = 20 frames per second, below the set 30, so
    // 20 is expected. 10000 us would allow 100, so the set rate wins. The second round also shows
    // that the result follows a new exposure and is not kept from the first.
    for (Case const c : {Case{50000.0, 20.0}, Case{10000.0, 30.0}}) {
        ASSERT_TRUE(exposure->setFloatValue(c.exposureUs));
        double got = 0;
        ASSERT_TRUE(resulting->getFloatValue(&got));
        EXPECT_NEAR(got, c.expected, 1e-6) << "exposure " << c.exposureUs;
    }
    camera.close();
}

#if !defined(_WIN32)
// Every readable feature of the camera's description, read through the
// engine, against arv-tool-0.8; then a write through the engine read back.
TEST(GigEPeer, AravisAgreesOnEveryFeature)
{
    if (!peerPresent() || env("KLSDK_ARAVIS").empty())
        GTEST_SKIP() << "runs with arv-tool-0.8 beside a camera (tests/aravis_oracle.sh)";
    // These outlive the camera object below: the engine reads everything first and disconnects,
    // and only then does arv-tool connect, so the two never compete for control of the camera.
    std::map<std::string, std::string> ours;
    std::vector<std::string> names;
    std::map<std::string, int> families;
    {
        PeerCamera camera;
        ASSERT_TRUE(camera.open()) << Vedov::getErrMsg(Vedov::getLastError());
        GenApi::node_vector nodes;
        camera.map()._GetNodes(nodes);
        for (GenApi::INode* node : nodes) {
            if (!node->IsFeature())
                continue;
            IGenValue* value = IGenValue::createGenValue(node, camera.protocol());
            // A feature that the camera does not offer at the moment has no value to compare.
            if (!value || !value->isReadable() || !value->isImplemented() || !value->isAvailable())
                continue;
            std::string const name = node->GetName().str();
            // Values that change on their own (a polled temperature) differ
            // between two readers by their timing alone.
            if (polled(value))
                continue;
            std::string text;
            bool ok = false;
            switch (value->getType()) {
            case familyInt: {
                int64 v = 0;
                ok = value->getIntValue(&v);
                text = std::to_string(v);
                break;
            }
            case familyFloat: {
                double d = 0;
                ok = value->getFloatValue(&d);
                char buffer[64];
                // Seventeen significant digits bring a double back unchanged when the text is
                // parsed again.
                std::snprintf(buffer, sizeof buffer, "%.17g", d);
                text = buffer;
                break;
            }
            case familyBool: {
                bool b = false;
                ok = value->getBoolValue(&b);
                // Booleans are later compared as plain text, so the words have to match those
                // arv-tool prints.
                text = b ? "true" : "false";
                break;
            }
            case familyEnum: ok = value->getEnumValueSymbol(&text); break;
            case familyString: ok = value->getStringValue(&text); break;
            // This continues the loop over the nodes, so features of other types, such as
            // commands, never reach the list of names.
            default: continue;
            }
            names.push_back(name);
            families[name] = value->getType();
            // The marker sets a failed read apart from a string that is really empty.
            ours[name] = ok ? text : "<unread>";
        }
        camera.close();
    }
    // Without a minimum the test would pass on a description from which nothing was read.
    ASSERT_GT(names.size(), 10u);
    std::string const ip = peerPresent() && !env("GVCAMSIM_IP").empty() ? env("GVCAMSIM_IP") : env("KLSDK_PEER_IP");
    ArvAnswers const theirs = arvControl(ip, names);
    ASSERT_FALSE(theirs.text.empty());
    int compared = 0;
    for (std::string const& name : names) {
        auto const it = theirs.text.find(name);
        if (it == theirs.text.end()) {
            // What arv-tool cannot read, the engine must not claim either.
            EXPECT_EQ(ours[name], "<unread>") << name;
            continue;
        }
        ++compared;
        bool const numeric = families[name] == familyFloat || families[name] == familyInt;
        // arvControl() fills both maps under the same key, so at() cannot miss once the text was
        // found.
        std::string const their = numeric ? theirs.number.at(name) : it->second;
        if (ours[name] == "<unread>") {
            // A formula that fails gives arv-tool a 0, and an enumeration
            // value without entry no symbol; the engine reports the failure.
            EXPECT_TRUE(their == "0" || (families[name] == familyEnum && their == "(null)")) << name << " " << their;
        } else if (families[name] == familyFloat) {
            double const a = std::strtod(ours[name].c_str(), nullptr);
            double const b = std::strtod(their.c_str(), nullptr);
            // The relative part allows for the digits lost in arv-tool's printing, the absolute
            // part for values at or near zero. For 30 the margin is about 0.0003, for 0 it is
            // 1e-9.
            EXPECT_NEAR(a, b, std::fabs(b) * 1e-5 + 1e-9) << name;
        } else {
            EXPECT_EQ(ours[name], their) << name;
        }
    }
    // Counts only features that arv-tool answered for, so a run with hardly any answers does not
    // pass.
    EXPECT_GT(compared, 10);

    // A write through the engine reads back through arv-tool, on a feature
    // that the camera lets a client change.
    std::string const feature = env("KLSDK_WRITE_FEATURE");
    if (!feature.empty()) {
        PeerCamera camera;
        ASSERT_TRUE(camera.open());
        IGenValue* value = camera.value(feature.c_str());
        ASSERT_NE(value, nullptr);
        int64 before = 0;
        ASSERT_TRUE(value->getIntValue(&before));
        // The new value always differs from the current one, 256 becoming 320 and anything else
        // 256, so a write without effect cannot pass unnoticed.
        int64 const wanted = before == 256 ? 320 : 256;
        ASSERT_TRUE(value->setIntValue(wanted));
        // Disconnects before arv-tool opens its own connection, which also proves that the value
        // lives in the camera and not in the engine.
        camera.close();
        ArvAnswers after = arvControl(ip, {feature});
        // If arv-tool gives no answer, operator[] yields an empty string and the comparison fails
        // with a message instead of throwing.
        EXPECT_EQ(after.number[feature], std::to_string(wanted));
    }
}
#endif

}  // namespace gige_peer_test
