// The adapter between one serial port and one device module.

#include "clkit/CLProtocolAdapter.h"
#include "clkit_test_util.h"
#include "infrakit/tests/log_capture.h"

#include "ClSerial/SimProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Corvane::VQGenTL;
using namespace ClkitTest;
using ClSerial::SSimRequest;

namespace {

char const kPort[] = "Fixture#COM1";

// The rates of every request of one kind, in order.
std::vector<std::uint32_t> ratesOf(int op, bool valueInsteadOfRate = false)
{
    // count is the value a request carries and baud the rate it ran at: for opSetBaud the flag
    // yields the rates that were set, without it the rates in force.
    std::vector<std::uint32_t> rates;
    for (auto const& r : camera(kPort).requests())
        if (r.op == op)
            rates.push_back(valueInsteadOfRate ? r.count : r.baud);
    return rates;
}

}  // namespace

// Checks how far initCLProtocol gets by what it still holds afterwards: no port, port and module
// but a missing function, or everything.
TEST(CLProtocolAdapter, RefusesUnknownPortsAndIncompleteModules)
{
    // The config comes first in each test: it writes the port list, points the environment
    // variable at it and resets the simulated camera.
    CConfig config({kPort}, {});
    // A null logged means that init must succeed; the last two fields are what is held while the
    // adapter lives, even after a refusal.
    struct Case {
        char const* port;
        bool noParam;
        char const* logged;
        long referencesWhileHeld;
        bool moduleWhileHeld;
    } const cases[] = {
        {"Nowhere#COM9", false, "initCLProtocolAdapter error : get port is NULL Nowhere#COM9", 0, false},
        {kPort, true, "initCLProtocolAdapter error : Cannot find function 'clpIsParamSupported'", 1, true},
        {kPort, false, nullptr, 1, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.port);
        LogCapture log(4);
        {
            // The inner scope ends the adapter, so the checks after it see the destructor's
            // effect.
            CCLProtocolAdapter adapter;
            EXPECT_EQ(c.logged == nullptr, adapter.initCLProtocol(c.port, fixturePath(c.noParam)));
            if (c.logged) {
                EXPECT_NE(std::string::npos, log.text().find(c.logged)) << log.text();
            }
            EXPECT_EQ(c.referencesWhileHeld, ClSerial::simulatedPortReferences(kPort));
            EXPECT_EQ(c.moduleWhileHeld, moduleLoaded(fixturePath(c.noParam)));
        }
        // The destructor gives everything back.
        EXPECT_EQ(0, ClSerial::simulatedPortReferences(kPort));
        EXPECT_FALSE(moduleLoaded(fixturePath(c.noParam)));
    }

    LogCapture log(4);
    // This load fails after the port is found, so the adapter holds a port but no bound functions
    // for the calls that follow.
    CCLProtocolAdapter adapter;
    EXPECT_FALSE(adapter.initCLProtocol(kPort, fixturePath() + ".missing"));
    EXPECT_NE(std::string::npos, log.text().find("LoadLibrary error dllname ")) << log.text();
    // Nothing bound: every use fails without a call.
    std::string id;
    EXPECT_FALSE(adapter.probeDevice(id, false));
    unsigned char byte = 0;
    EXPECT_EQ(-1, adapter.readRegister(0, &byte, 1));
    EXPECT_EQ(-1, adapter.writeRegister(0, &byte, 1));
    SXmlFileInfo file{nullptr, 0, std::string()};
    EXPECT_FALSE(adapter.getXMLDescription(file));
    // The failures above came from the adapter's own null checks; the camera saw no request.
    EXPECT_TRUE(camera(kPort).requests().empty());
}

// What a device module logs goes to the SDK's log, never to the standard
// output of the program using the SDK.
TEST(CLProtocolAdapter, ModuleLogLinesGoToTheLogNotTheOutput)
{
    CConfig config({kPort}, {});
    LogCapture log(6);
    // The capture surrounds the adapter's whole life, so output from loading, initialising or
    // unloading the module would be caught.
    testing::internal::CaptureStdout();
    {
        CCLProtocolAdapter adapter;
        ASSERT_TRUE(adapter.initCLProtocol(kPort, fixturePath()));
    }
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_NE(std::string::npos, log.text().find("fixture module ready for FIXTURE\n")) << log.text();
}

TEST(CLProtocolAdapter, DiscoveryReadsTheIdentityAndCleansTheId)
{
    CConfig config({kPort}, {});
    // Tabs sit inside and at the end of the id; discoveryDevice drops them all, giving
    // FIXTURE#CL-4000#SN0001 below.
    camera(kPort).setDeviceId("FIXTURE#CL-\t4000#SN\t0001\t");
    CCLProtocolAdapter adapter;
    ASSERT_TRUE(adapter.initCLProtocol(kPort, fixturePath()));
    CTLInfo info;
    ASSERT_TRUE(adapter.discoveryDevice(info));
    std::vector<std::string> names;
    info.getMetaNames(names);
    // The order is that of the identity table, with the device id added last.
    EXPECT_EQ(
        (std::vector<std::string>{"Vendor", "Model", "Version", "Manufacture Info", "Serial Number", "Device ID"}),
        names);
    EXPECT_EQ("Fixture Optics", value(info, "Vendor"));
    EXPECT_EQ("CL-4000", value(info, "Model"));
    EXPECT_EQ("1.0.2", value(info, "Version"));
    EXPECT_EQ("simulated line", value(info, "Manufacture Info"));
    EXPECT_EQ("SN0001", value(info, "Serial Number"));
    EXPECT_EQ("FIXTURE#CL-4000#SN0001", value(info, "Device ID"));

    // A block that fills all 64 bytes gives all 64; a failing read, nothing.
    std::string full(64, 'x');
    // With no zero among the 64 bytes, only the buffer size ends the text.
    camera(kPort).writeBytes(0x0044, full.data(), full.size());
    // The failing read leaves the zeroed buffer alone, so the entry is present but empty.
    camera(kPort).setAddressError(0x0104, -10020);
    CTLInfo again;
    ASSERT_TRUE(adapter.discoveryDevice(again));
    EXPECT_EQ(full, value(again, "Model"));
    EXPECT_EQ("", value(again, "Manufacture Info"));

    // An id that the module's template does not match makes the probe fail before the first
    // addMeta, hence the zero count.
    camera(kPort).setDeviceId("OTHER#CL-1");
    CTLInfo none;
    EXPECT_FALSE(adapter.discoveryDevice(none));
    EXPECT_EQ(0, none.getCount());
}

TEST(CLProtocolAdapter, DownloadRunsAtTheFastestRateAndRestoresIt)
{
    CConfig config({kPort}, {});
    // In the first case the mask 0x1F has 16 as its top bit: the adapter sets 16, downloads, then
    // sets 1 again, so rateChanges is {16, 1}. In the last, with an empty mask, only the restoring
    // call sets a rate.
    struct Case {
        std::uint32_t current;
        std::uint32_t supported;
        std::uint32_t downloadRate;
        std::vector<std::uint32_t> rateChanges;
    } const cases[] = {
        {1, 0x1F, 16, {16, 1}},
        {4, 0xFF, 128, {128, 4}},
        // Nothing supported: the download runs at the current rate.
        {2, 0, 2, {2}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.supported);
        // Clears the requests of the case before, which ratesOf would count as well.
        camera(kPort).reset();
        camera(kPort).setBaudRates(c.current, c.supported);
        camera(kPort).setXmlId("Fixture_CL4000\t");
        CCLProtocolAdapter adapter;
        ASSERT_TRUE(adapter.initCLProtocol(kPort, fixturePath()));
        // The download needs the cookie that connecting stores.
        ASSERT_TRUE(adapter.connectDevice("FIXTURE#CL-4000#SN0001"));
        SXmlFileInfo file{nullptr, 0, std::string()};
        ASSERT_TRUE(adapter.getXMLDescription(file));
        EXPECT_EQ("Fixture_CL4000.xml", file.name);
        for (std::uint32_t rate : ratesOf(ClSerial::opXmlRead))
            EXPECT_EQ(c.downloadRate, rate);
        EXPECT_EQ(c.rateChanges, ratesOf(ClSerial::opSetBaud, true));
        // Asks the camera itself, since a failed restore would only be logged.
        EXPECT_EQ(c.current, camera(kPort).currentBaud());
        delete[] file.data;
    }
}

TEST(CLProtocolAdapter, DescriptionSizesAndFailures)
{
    CConfig config({kPort}, {});
    CCLProtocolAdapter adapter;
    ASSERT_TRUE(adapter.initCLProtocol(kPort, fixturePath()));
    ASSERT_TRUE(adapter.connectDevice("FIXTURE"));

    // Beyond the first 2 MiB buffer: exactly one more call, with the size
    // the first one reported.
    std::string big(0x200000 + 12345, '\0');
    // Varied bytes let the memcmp below notice a misplaced copy.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    camera(kPort).setDescription(big);
    camera(kPort).clearRequests();
    SXmlFileInfo file{nullptr, 0, std::string()};
    ASSERT_TRUE(adapter.getXMLDescription(file));
    // The text has 2097152 + 12345 = 2109497 bytes, and 2109498 with the zero, so the first call
    // finds the buffer too small and the second gets the file.
    EXPECT_EQ(2u, countRequests(kPort, ClSerial::opXmlSize));
    ASSERT_EQ(big.size(), file.size);
    EXPECT_EQ(0, std::memcmp(big.data(), file.data, big.size()));
    EXPECT_EQ("Fixture_CL4000_1_0.xml", file.name);
    delete[] file.data;

    // A small file needs one call; the size leaves out the terminating zero.
    camera(kPort).setDescription("<RegisterDescription/>");
    camera(kPort).clearRequests();
    ASSERT_TRUE(adapter.getXMLDescription(file));
    EXPECT_EQ(1u, countRequests(kPort, ClSerial::opXmlSize));
    // The 22 characters of the text; the module reported 23.
    EXPECT_EQ(22u, file.size);
    EXPECT_EQ("<RegisterDescription/>", std::string(reinterpret_cast<char*>(file.data), file.size));
    delete[] file.data;

    // A module that reports an empty file gave none; the rate goes back all
    // the same.
    {
        LogCapture log(2);
        camera(kPort).setDescriptionBytes("");
        SXmlFileInfo empty{nullptr, 0, std::string()};
        EXPECT_FALSE(adapter.getXMLDescription(empty));
        EXPECT_EQ(nullptr, empty.data);
        // 1 is the rate before the download, so the restore ran although no file came.
        EXPECT_EQ(1u, camera(kPort).currentBaud());
        EXPECT_NE(std::string::npos, log.text().find("xml file size 0 invalid")) << log.text();
    }

    // Each entry breaks one step before the download begins: the ids, the current rate, the
    // supported rates, or raising the rate.
    struct Failure {
        int op;
        char const* logged;
    } const failures[] = {
        {ClSerial::opXmlIds, "get xml IDs error ret -10030"},
        {ClSerial::opGetBaud, "get CLP_DEVICE_BAUDERATE param error ret -10030"},
        {ClSerial::opGetSupported, "get CLP_DEVICE_SUPPORTED_BAUDERATES param error ret -10030"},
        {ClSerial::opSetBaud, "set CLP_DEVICE_BAUDERATE param value 16 error ret -10030"},
    };
    camera(kPort).setDescription("<RegisterDescription/>");
    for (auto const& f : failures) {
        SCOPED_TRACE(f.logged);
        LogCapture log(2);
        camera(kPort).setError(f.op, -10030);
        SXmlFileInfo failed{nullptr, 0, std::string()};
        EXPECT_FALSE(adapter.getXMLDescription(failed));
        EXPECT_NE(std::string::npos, log.text().find(f.logged)) << log.text();
        // Cleared again, or the next case would stop at this step and log the wrong text.
        camera(kPort).setError(f.op, 0);
    }
}

TEST(CLProtocolAdapter, ProbeAndRegistersKeepToTheCookie)
{
    CConfig config({kPort}, {});
    CCLProtocolAdapter adapter;
    ASSERT_TRUE(adapter.initCLProtocol(kPort, fixturePath()));
    std::string id;
    // Probing comes first because the register calls below use the cookie it stores.
    ASSERT_TRUE(adapter.probeDevice(id, false));
    EXPECT_EQ("FIXTURE#CL-4000#SN0001", id);

    unsigned char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(0, adapter.writeRegister(0x2000, bytes, 4));
    // Looks into the camera's memory directly, so the write is checked without relying on
    // readRegister.
    EXPECT_EQ(std::string("\x01\x02\x03\x04", 4), camera(kPort).readBytes(0x2000, 4));
    unsigned char back[4] = {};
    EXPECT_EQ(0, adapter.readRegister(0x2000, back, 4));
    EXPECT_EQ(0, std::memcmp(bytes, back, 4));

    // A given id is the template and stays as it was.
    std::string given = "FIXTURE#CL";
    EXPECT_TRUE(adapter.probeDevice(given, true));
    EXPECT_EQ("FIXTURE#CL", given);
    std::string wrong = "OTHER";
    LogCapture log(4);
    EXPECT_FALSE(adapter.probeDevice(wrong, true));
    EXPECT_NE(std::string::npos, log.text().find("clpProbeDevice failed return value")) << log.text();
    // The module's own error comes back as it is.
    camera(kPort).setAddressError(0x2000, -10077);
    // This differs from the -1 of an unbound function, so callers can tell the two apart.
    EXPECT_EQ(-10077, adapter.readRegister(0x2000, back, 4));
}

// The heartbeat reads register 0 while a connect probes and downloads on the
// same line; a request never lands between another's write and its answer.
TEST(CLProtocolAdapter, LineCallsDoNotOverlap)
{
    CConfig config({kPort}, {});
    CCLProtocolAdapter adapter;
    ASSERT_TRUE(adapter.initCLProtocol(kPort, fixturePath()));
    ASSERT_TRUE(adapter.connectDevice("FIXTURE"));
#if defined(_WIN32)
    int const rounds = 20;
#else
    int const rounds = 100;
#endif
    std::atomic<bool> done(false);
    std::atomic<int> failedReads(0);
    // Failures are only counted in this thread and asserted after the join.
    std::thread heartbeat([&] {
        while (!done) {
            unsigned char value[4];
            if (adapter.readRegister(0, value, 4) != 0)
                ++failedReads;
        }
    });
    int failedConnects = 0;
    for (int i = 0; i < rounds; ++i) {
        SXmlFileInfo file{nullptr, 0, std::string()};
        // getXMLDescription holds the lock across all its module calls, so heartbeat reads fall
        // before or after a download and do not run at the raised rate.
        if (!adapter.connectDevice("FIXTURE") || !adapter.getXMLDescription(file))
            ++failedConnects;
        // data is null after a failed round, and delete[] accepts that.
        delete[] file.data;
    }
    // Must come before the join, as the heartbeat loops until it sees the flag.
    done = true;
    heartbeat.join();
    EXPECT_EQ(0, failedConnects);
    EXPECT_EQ(0, failedReads.load());
}
