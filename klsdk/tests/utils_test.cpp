/*
 * Checks the SDK's helpers for folders, temporary names, ids, splitting and byte order, then the
 * wrappers around a device and a stream. The folder test changes the environment through a guard
 * object, which must exist before the folder is asked for and puts the old value back at its end.
 * For the device wrapper, one table of calls runs twice: on an empty wrapper, where each must fail
 * and log its name, and on a recording device, where each must arrive under that name. A fake
 * device with preset registers and information then supplies real values for byte order and the
 * key.
 */
#include "klsdk/SdkUtils.h"
#include "klsdk/TLDeviceWrap.h"
#include "fake_device.h"
#include "infrakit/tests/log_lines.h"

#include "Vedov/SystemCall.h"
#include "Vedov/Thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#if defined(_WIN32)
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <string>
#include <vector>

namespace utils_test {

using namespace Corvane;
using namespace Corvane::GenIVoz;

namespace {

// Points the per-user folder at a temporary folder for the test's life;
// later tests get the user's own folder back.
class TemporaryHome {
public:
    TemporaryHome()
    {
#if defined(_WIN32)
        m_variable = "homepath";
#else
        m_variable = "HOME";
#endif
        char const* before = std::getenv(m_variable.c_str());
        // An unset variable and an empty one are told apart here, so that the destructor can
        // remove the first instead of leaving it empty.
        m_hadBefore = before != nullptr;
        // The text is copied before the variable is changed, because the pointer from getenv need
        // not stay valid after that.
        m_before = before ? before : "";
        // The process id keeps test programs running at the same time out of each other's folder.
        std::string const leaf = "klsdk_home_" + std::to_string(Vedov::getCurrectProcessID());
#if defined(_WIN32)
        // A home path on the Windows drive's root, which the folder must
        // not follow.
        set("homepath", ("\\" + leaf).c_str());
        char const* windows = std::getenv("windir");
        // Going up from the Windows folder reaches the drive's root: "C:\windows\..\klsdk_home_42"
        // is the folder that home path "\klsdk_home_42" names on drive C.
        m_root = std::string(windows ? windows : "C:\\windows") + "\\..\\" + leaf;
        _mkdir(m_root.c_str());
        m_program = m_root + "\\klsdk_tests";
#else
        m_root = "/tmp/" + leaf;
        mkdir(m_root.c_str(), 0700);
        set("HOME", m_root.c_str());
        // This folder is named but not created. The test checks that it still does not exist after
        // the log directory was asked for.
        m_program = m_root + "/klsdk_tests";
#endif
    }
    ~TemporaryHome()
    {
#if defined(_WIN32)
        _rmdir(m_program.c_str());
        _rmdir(m_root.c_str());
#else
        // The inner folder goes first, because rmdir removes only empty folders. If it was never
        // made, this call fails without effect.
        rmdir(m_program.c_str());
        rmdir(m_root.c_str());
#endif
        // On Windows an empty value passed to _putenv_s removes the variable, which matches
        // unsetenv on the other side.
        if (m_hadBefore)
            set(m_variable.c_str(), m_before.c_str());
        else
#if defined(_WIN32)
            _putenv_s(m_variable.c_str(), "");
#else
            unsetenv(m_variable.c_str());
#endif
    }

    std::string const& program() const { return m_program; }

private:
    static void set(char const* name, char const* value)
    {
#if defined(_WIN32)
        _putenv_s(name, value);
#else
        // The last argument 1 replaces a value that is already set; with 0 the user's own home
        // would stay in force.
        setenv(name, value, 1);
#endif
    }
    std::string m_root;
    std::string m_program;
    std::string m_variable;
    std::string m_before;
    bool m_hadBefore = false;
};

}  // namespace

TEST(SdkUtils, WorkingDirectoryAndTemporaryNames)
{
    // Must come before getLogDirectory, so that the call already sees the changed home, and must
    // live until the checks on that home are done.
    TemporaryHome home;
    std::string const dir = getLogDirectory();
#if defined(_WIN32)
    char const separator = '\\';
#else
    char const separator = '/';
#endif
    ASSERT_FALSE(dir.empty());
    // The ending separator lets a file name be appended directly, as the temporary names below
    // are.
    EXPECT_EQ(dir.back(), separator);
#if defined(_WIN32)
    // The user's profile folder, whatever the home path says.
    char const* profile = std::getenv("USERPROFILE");
    EXPECT_EQ(dir, std::string(profile ? profile : "") + "\\klsdk_tests\\");
    EXPECT_EQ(dir.find("klsdk_home_"), std::string::npos) << dir;
#else
    // The caller's home is left as it was: the folder is the temporary
    // folder's, made for this user alone.
    EXPECT_EQ(dir.find("klsdk_home_"), std::string::npos) << dir;
    char const* temporary = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, and both fall back to /tmp.
    std::string const base = temporary && *temporary ? temporary : "/tmp";
    EXPECT_EQ(dir.compare(0, base.size(), base), 0) << dir;
    struct stat info;
    // stat fails when nothing is there, so a result other than 0 shows that no folder was made in
    // the redirected home.
    EXPECT_NE(stat(home.program().c_str(), &info), 0) << "a folder in the home";
    ASSERT_EQ(stat(dir.c_str(), &info), 0) << dir;
    // The mask drops the file-type bits that st_mode also carries and leaves the permissions: full
    // access for the owner, none for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
    EXPECT_EQ(info.st_uid, getuid()) << dir;
#endif
    EXPECT_NE(dir.find("klsdk_tests"), std::string::npos) << dir;

    // The two names are taken directly one after the other, since the last check expects their
    // counters to be neighbours.
    std::string const first = getTempXmlFileName();
    std::string const second = getTempXmlFileName();
    // Has to stop the test on failure: the lines below cut off dir.size() characters, and substr
    // throws when the name is shorter than that.
    ASSERT_EQ(first.compare(0, dir.size(), dir), 0);
    std::string const a = first.substr(dir.size());
    std::string const b = second.substr(dir.size());
    // tmpXML_<pid>_<tid>_<time>_<n>: plain decimals, no leading zeros.
    std::vector<std::string> pieces;
    splitString(a.c_str(), "_", pieces);
    // The count is asserted before the pieces are read by index.
    ASSERT_EQ(pieces.size(), 5u) << a;
    EXPECT_EQ(pieces[0], "tmpXML");
    EXPECT_EQ(pieces[1], std::to_string(Vedov::getCurrectProcessID()));
    EXPECT_EQ(pieces[2], std::to_string(Vedov::CThread::getCurrentThreadID()));
    // Starts at 1 to skip the fixed "tmpXML". The check on the first digit also rules out a plain
    // 0, so the counter has to be at least 1 here.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_NE(pieces[i][0], '0') << a;
        EXPECT_EQ(pieces[i].find_first_not_of("0123456789"), std::string::npos) << a;
    }
    std::vector<std::string> next;
    splitString(b.c_str(), "_", next);
    ASSERT_EQ(next.size(), 5u);
    // If the first name ends in _3, the second must end in _4. This keeps names apart even when
    // process, thread and time are equal.
    EXPECT_EQ(std::stoul(next[4]), std::stoul(pieces[4]) + 1);
}

TEST(SdkUtils, ClassIdsAndInterfaceIds)
{
    EXPECT_EQ(getClassIdByType(0), "Gevkit");
    EXPECT_EQ(getClassIdByType(1), "U3vkit");
    EXPECT_EQ(getClassIdByType(2), "Clkit");
    EXPECT_EQ(getClassIdByType(3), "Local");
    // A type outside the known numbers gives the same answer as 3 instead of failing.
    EXPECT_EQ(getClassIdByType(-1), "Local");
    // Compares the text, not the pointers: the SDK's constants must spell the same ids as the
    // interfaces themselves.
    EXPECT_STREQ(kInterfaceIdDevice, VQGenTL::ITLDevice::interfaceId());
    EXPECT_STREQ(kInterfaceIdInterface, VQGenTL::ITLInterface::interfaceId());
    EXPECT_STREQ(kInterfaceIdFrameBuffer, VQGenTL::ITLFrameBuffer::interfaceId());
    EXPECT_STREQ(kInterfaceIdSystem, VQGenTL::ITLSystem::interfaceId());
    EXPECT_STREQ(kInterfaceIdStream, VQGenTL::ITLStream::interfaceId());
}

TEST(SdkUtils, SplitKeepsEmptyPiecesAndTheLast)
{
    // Text with n delimiters gives n + 1 pieces, so "1\t2\t" gives three, the last one empty.
    // Empty text is the exception and gives none.
    struct Case {
        char const* text;
        char const* delimiter;
        std::vector<std::string> pieces;
    } const cases[] = {
        {"", ".", {}},          {"abc", ".", {"abc"}},  {"a..b", ".", {"a", "", "b"}},
        {"a.", ".", {"a", ""}}, {".a", ".", {"", "a"}}, {"1\t2\t", "\t", {"1", "2", ""}},
    };
    for (Case const& c : cases) {
        // The piece already in the vector shows that splitString appends to its output and does
        // not clear it; a caller reusing a vector has to clear it first.
        std::vector<std::string> pieces{"kept"};
        splitString(c.text, c.delimiter, pieces);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(pieces, expected) << c.text;
    }
}

TEST(SdkUtils, ByteOrder)
{
    // The expected values hold on a little-endian host, where the big-endian conversions reverse
    // the bytes and the little-endian ones change nothing. On another host the test stops here.
    ASSERT_FALSE(isBigEndianHost());
    EXPECT_EQ(hostToBig16(0x1122), 0x2211);
    EXPECT_EQ(bigToHost16(0x1122), 0x2211);
    EXPECT_EQ(hostToBig32(0x11223344u), 0x44332211u);
    EXPECT_EQ(bigToHost32(0x11223344u), 0x44332211u);
    EXPECT_EQ(hostToBig64(0x1122334455667788ull), 0x8877665544332211ull);
    EXPECT_EQ(bigToHost64(0x1122334455667788ull), 0x8877665544332211ull);
    EXPECT_EQ(hostToLittle16(0x1122), 0x1122);
    EXPECT_EQ(littleToHost16(0x1122), 0x1122);
    EXPECT_EQ(hostToLittle32(0x11223344u), 0x11223344u);
    EXPECT_EQ(littleToHost32(0x11223344u), 0x11223344u);
    EXPECT_EQ(hostToLittle64(0x1122334455667788ull), 0x1122334455667788ull);
    EXPECT_EQ(littleToHost64(0x1122334455667788ull), 0x1122334455667788ull);
}

namespace {

Component::TComPtr<VQGenTL::ITLDevice> hold(FakeDevice* device)
{
    return Component::TComPtr<VQGenTL::ITLDevice>(device, nullptr);
}

// A device that answers every operation with success and notes its name.
class RecordingDevice : public VQGenTL::ITLDevice {
public:
    typedef VQGenTL::uint64 uint64;
    // The names in the order of the calls; the test empties it before each call. destroy and
    // getVersion leave no entry.
    std::vector<std::string> calls;

    // The object deletes itself, so it must be created with new and not touched afterwards.
    void destroy() override { delete this; }
    Vedov::CVersion getVersion() override { return Vedov::CVersion("Recording", 1, 0, 1, "", __DATE__); }
    // The comma operator records the name, drops note's result and returns the text. It must not
    // be empty, since the table reads an empty name as a failure.
    std::string getName() override { return note("getName"), "recording"; }
    void getInformation(VQGenTL::CTLInfo& info) override
    {
        note("getInformation");
        // One entry is enough to make getCount nonzero, which the table takes as success.
        info.addMeta("Vendor", "V");
    }
    bool forceIpAddress(char const*, char const*, char const*) override { return note("forceIpAddress"); }
    bool openMessageChannel(unsigned short) override { return note("openMessageChannel"); }
    bool closeMessageChannel(unsigned short) override { return note("closeMessageChannel"); }
    bool connect() override { return note("connect"); }
    bool disConnect() override { return note("disConnect"); }
    bool isConnected() override { return note("isConnected"); }
    bool setHeartbeatIntervel(unsigned short) override { return note("setHeartbeatIntervel"); }
    bool getHeartbeatIntervel(unsigned short&) override { return note("getHeartbeatIntervel"); }
    bool setAnswerTimeout(unsigned short) override { return note("setAnswerTimeout"); }
    bool getAnswerTimeout(unsigned short&) override { return note("getAnswerTimeout"); }
    bool setRegister(uint64, uint64, unsigned int&, bool) override { return note("setRegister"); }
    bool setRegisterMulti(unsigned short, uint64*, uint64*, unsigned int&, unsigned short*, bool) override
    {
        return note("setRegisterMulti");
    }
    bool getRegister(uint64, uint64*, unsigned int&, bool) override { return note("getRegister"); }
    bool getRegisterMulti(unsigned short, uint64*, uint64*, unsigned int&, unsigned short*, bool) override
    {
        return note("getRegisterMulti");
    }
    bool readMemory(unsigned char*, uint64, unsigned int&) override { return note("readMemory"); }
    bool writeMemory(unsigned char*, uint64, unsigned int&) override { return note("writeMemory"); }
    bool attachState(StateProc) override { return note("attachState"); }
    bool detachState(StateProc, bool) override { return note("detachState"); }
    bool attachEvent(EventProc) override { return note("attachEvent"); }
    bool detachEvent(EventProc, bool) override { return note("detachEvent"); }
    bool attachStreamEvent(StreamEventProc) override { return note("attachStreamEvent"); }
    bool detachStreamEvent(StreamEventProc, bool) override { return note("detachStreamEvent"); }
    bool openStreamChannel(Component::TComPtr<VQGenTL::ITLStream>&, unsigned short) override
    {
        return note("openStreamChannel");
    }
    bool closeStreamChannel(Component::TComPtr<VQGenTL::ITLStream> const&) override
    {
        return note("closeStreamChannel");
    }
    bool downLoadXML(unsigned char**, unsigned int&, Vedov::CString&) override { return note("downLoadXML"); }
    // Returning the requested length counts as success, because the table asks for 4 bytes and
    // treats 0 as failure.
    uint64 readUserPrivateData(void*, uint64 length) override { return note("readUserPrivateData"), length; }
    uint64 writeUserPrivateData(void const*, uint64 length) override { return note("writeUserPrivateData"), length; }

private:
    // Always returns true, so an operation can record itself and report success in one expression.
    bool note(char const* name)
    {
        calls.push_back(name);
        return true;
    }
};

// The three callbacks do nothing: the table needs functions of the right signatures to attach and
// detach, and the recording device never calls them.
void onState(std::string const&) {}
void onEvent(unsigned, unsigned short, unsigned short, VQGenTL::uint64, char const*) {}
void onStream(unsigned, EStackEventType, EStackStreamEventStatus, VQGenTL::uint64, VQGenTL::uint64) {}

}  // namespace

TEST(DeviceWrap, EveryForwardWithAndWithoutDevice)
{
    typedef VQGenTL::uint64 uint64;
    // Each call made on a wrapper, its name, and whether it gave a failure.
    struct Call {
        // Serves two checks, so it must be spelled exactly like the method: it is searched for in
        // the log line and compared with the name the device recorded.
        char const* name;
        std::function<bool(CTLDeviceWrap&)> failed;
    };
    // Shared by reference with the memory and private data calls, so it has to outlive the table.
    // It holds 16 bytes, more than the 8 those calls ask for at most.
    unsigned char bytes[16] = {0};
    std::vector<Call> const calls = {
        {"getName", [](CTLDeviceWrap& w) { return w.getName().empty(); }},
        {"getInformation",
         [](CTLDeviceWrap& w) {
             // A new object for each call, so a count of 0 means that this call added nothing.
             VQGenTL::CTLInfo i;
             w.getInformation(i);
             return i.getCount() == 0;
         }},
        {"forceIpAddress", [](CTLDeviceWrap& w) { return !w.forceIpAddress("1.2.3.4", "255.0.0.0", "0.0.0.0"); }},
        {"openMessageChannel", [](CTLDeviceWrap& w) { return !w.openMessageChannel(0); }},
        {"closeMessageChannel", [](CTLDeviceWrap& w) { return !w.closeMessageChannel(0); }},
        {"connect", [](CTLDeviceWrap& w) { return !w.connect(); }},
        {"disConnect", [](CTLDeviceWrap& w) { return !w.disConnect(); }},
        {"isConnected", [](CTLDeviceWrap& w) { return !w.isConnected(); }},
        {"setHeartbeatIntervel", [](CTLDeviceWrap& w) { return !w.setHeartbeatIntervel(1000); }},
        {"getHeartbeatIntervel",
         [](CTLDeviceWrap& w) {
             unsigned short v = 0;
             return !w.getHeartbeatIntervel(v);
         }},
        {"setAnswerTimeout", [](CTLDeviceWrap& w) { return !w.setAnswerTimeout(100); }},
        {"getAnswerTimeout",
         [](CTLDeviceWrap& w) {
             unsigned short v = 0;
             return !w.getAnswerTimeout(v);
         }},
        {"setRegister",
         [](CTLDeviceWrap& w) {
             // The length is taken by reference, so it needs a variable; a literal 4 would not
             // bind.
             unsigned l = 4;
             return !w.setRegister(0x10, 1, l, true);
         }},
        {"setRegisterMulti",
         [](CTLDeviceWrap& w) {
             uint64 a = 0x10, v = 1;
             unsigned l = 4;
             unsigned short e = 0;
             return !w.setRegisterMulti(1, &a, &v, l, &e, true);
         }},
        {"getRegister",
         [](CTLDeviceWrap& w) {
             uint64 v = 0;
             unsigned l = 4;
             return !w.getRegister(0x10, &v, l, true);
         }},
        {"getRegisterMulti",
         [](CTLDeviceWrap& w) {
             uint64 a = 0x10, v = 0;
             unsigned l = 4;
             unsigned short e = 0;
             return !w.getRegisterMulti(1, &a, &v, l, &e, true);
         }},
        {"readMemory",
         [&bytes](CTLDeviceWrap& w) {
             unsigned l = 8;
             return !w.readMemory(bytes, 0x20, l);
         }},
        {"writeMemory",
         [&bytes](CTLDeviceWrap& w) {
             unsigned l = 8;
             return !w.writeMemory(bytes, 0x20, l);
         }},
        {"attachState", [](CTLDeviceWrap& w) { return !w.attachState(VQGenTL::ITLDevice::StateProc(&onState)); }},
        {"detachState", [](CTLDeviceWrap& w) { return !w.detachState(VQGenTL::ITLDevice::StateProc(&onState), true); }},
        {"attachEvent", [](CTLDeviceWrap& w) { return !w.attachEvent(VQGenTL::ITLDevice::EventProc(&onEvent)); }},
        {"detachEvent", [](CTLDeviceWrap& w) { return !w.detachEvent(VQGenTL::ITLDevice::EventProc(&onEvent), true); }},
        {"attachStreamEvent",
         [](CTLDeviceWrap& w) { return !w.attachStreamEvent(VQGenTL::ITLDevice::StreamEventProc(&onStream)); }},
        {"detachStreamEvent",
         [](CTLDeviceWrap& w) { return !w.detachStreamEvent(VQGenTL::ITLDevice::StreamEventProc(&onStream), true); }},
        {"openStreamChannel",
         [](CTLDeviceWrap& w) {
             Component::TComPtr<VQGenTL::ITLStream> s;
             return !w.openStreamChannel(s, 0);
         }},
        {"closeStreamChannel",
         [](CTLDeviceWrap& w) { return !w.closeStreamChannel(Component::TComPtr<VQGenTL::ITLStream>()); }},
        {"downLoadXML",
         [](CTLDeviceWrap& w) {
             unsigned char* d = nullptr;
             unsigned s = 0;
             Vedov::CString n;
             return !w.downLoadXML(&d, s, n);
         }},
        {"readUserPrivateData", [&bytes](CTLDeviceWrap& w) { return w.readUserPrivateData(bytes, 4) == 0; }},
        {"writeUserPrivateData", [&bytes](CTLDeviceWrap& w) { return w.writeUserPrivateData(bytes, 4) == 0; }},
    };

    LogLines log(3);
    // The braces matter: with parentheses this line would declare a function instead of a wrapper
    // holding an empty pointer.
    CTLDeviceWrap empty{Component::TComPtr<VQGenTL::ITLDevice>()};
    for (Call const& call : calls) {
        log.clear();
        EXPECT_TRUE(call.failed(empty)) << call.name;
        // The class prefix and the bracket fix both ends of the name, so a line from
        // getRegisterMulti cannot pass for one from getRegister.
        std::string const where = std::string("CTLDeviceWrap::") + call.name + "[";
        // The message and the method name must stand in the same line; other lines may appear
        // beside it.
        bool reported = false;
        for (std::string const& line : log.lines())
            reported = reported || (line.find("m_pTLDevice is NULL.") != std::string::npos &&
                                    line.find(where) != std::string::npos);
        EXPECT_TRUE(reported) << call.name;
    }
    log.clear();
    // getKey is kept out of the table because it behaves differently: without a device it gives an
    // empty key and logs nothing.
    EXPECT_EQ(std::string(empty.getKey().c_str()), "");
    EXPECT_TRUE(log.lines().empty());

    // With a device every call reaches the operation of the same name and
    // gives its answer.
    RecordingDevice* recording = new RecordingDevice;
    CTLDeviceWrap forwarding(Component::TComPtr<VQGenTL::ITLDevice>(recording, nullptr));
    log.clear();
    for (Call const& call : calls) {
        recording->calls.clear();
        EXPECT_FALSE(call.failed(forwarding)) << call.name;
        // The whole list is compared, so a call forwarded twice, or to a second operation as well,
        // fails here.
        EXPECT_EQ(recording->calls, std::vector<std::string>{call.name});
    }
    EXPECT_FALSE(log.contains("m_pTLDevice is NULL."));

    // Register values pass through in the bus's byte order.
    FakeDevice* fake = new FakeDevice;
    fake->put(0x10, {0, 0, 0, 7});
    CTLDeviceWrap wrap(hold(fake));
    uint64 value = 0;
    unsigned length = 4;
    EXPECT_TRUE(wrap.getRegister(0x10, &value, length, true));
    // The bytes 00 00 00 07 are copied unswapped into a little-endian integer, which makes
    // 0x07000000 and not 7. Callers have to convert the value themselves.
    EXPECT_EQ(value, 0x07000000u);

    // The key: vendor, ":", serial number; a missing value counts as empty.
    fake->record.addMeta("Serial Number", "1234");
    // No vendor is set yet, so the key starts with the colon. The entry was added after the
    // wrapper was built, so the information is read when the key is asked for.
    EXPECT_EQ(std::string(wrap.getKey().c_str()), ":1234");
    // Starts from an empty record, so the earlier serial number does not stand beside the new one.
    fake->record = VQGenTL::CTLInfo();
    fake->record.addMeta("Vendor", "Lensmark");
    fake->record.addMeta("Serial Number", "S9");
    EXPECT_EQ(std::string(wrap.getKey().c_str()), "Lensmark:S9");
}

// Unlike the device wrapper, which logs a line for each failed forward, the stream wrapper reports
// a missing stream through its result alone.
TEST(StreamWrap, WithoutStreamEveryOperationFailsQuietly)
{
    LogLines log(6);
    CTLStreamWrap wrap{Component::TComPtr<VQGenTL::ITLStream>()};
    unsigned count = 0;
    // Stays empty throughout; the calls must fail for lack of a stream before the buffer could
    // matter.
    Component::TComPtr<VQGenTL::ITLFrameBuffer> buffer;
    EXPECT_FALSE(wrap.acquisitionStart(VQGenTL::ITLStream::grabOneByOne));
    EXPECT_FALSE(wrap.acquisitionStop());
    EXPECT_FALSE(wrap.setPayloadSize(100));
    EXPECT_FALSE(wrap.getQueuedBufferMax(&count));
    EXPECT_FALSE(wrap.queueBuffer(buffer));
    EXPECT_FALSE(wrap.getNextBuffer(buffer, 10));
    EXPECT_FALSE(wrap.getLostFrameCount(&count));
    EXPECT_FALSE(wrap.getStream());
    // Checked once at the end, since the log was not cleared in between and so covers the calls
    // above together.
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace utils_test
