/*
 * Exercises CFile, CFileFind and the file-system hooks, first on real files and then through a
 * back-end hooked in under a path prefix. The fixture gives each test an empty temporary
 * directory, and its put and get reach the disk without CFile, so a test sees what CFile really
 * wrote. LogCapture collects the messages that short reads and writes must leave. Hooks sit in one
 * table for the whole process, so a test that adds one must remove it before its RecordingFs is
 * destroyed, or later paths could reach a dead object.
 */
#include "Vedov/File.h"
#include "Vedov/SystemCall.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace Corvane {
namespace Vedov {
namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("infrakit_file_test_" + std::to_string(getCurrectProcessID()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        // The error_code overloads do not throw, so it does no harm that readonly.txt exists in
        // DirectorySearch alone. Its write permission comes back first because Windows refuses to
        // delete read-only files.
        std::error_code ignored;
        fs::permissions(m_dir / "readonly.txt", fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_dir, ignored);
    }

    // Forward slashes, which both platforms accept and CFileFind splits at.
    std::string path(char const* name) const { return (m_dir / name).generic_string(); }

    // Replaces the whole file, byte for byte. The temporary stream closes at the end of the
    // statement, so the content is written out when put returns.
    void put(char const* name, std::string const& content) const
    {
        std::ofstream(m_dir / name, std::ios::binary) << content;
    }
    // Reads raw bytes, whitespace included; a file that cannot be opened gives an empty string.
    std::string get(char const* name) const
    {
        std::ifstream in(m_dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path m_dir;
};

TEST_F(FileTest, OpenFlagsChooseTheMode)
{
    struct Case {
        char const* what;
        unsigned int flags;
        Int64 lengthAtOpen;
        Int64 written;  // of "XY"
        char const* content;
    };
    // Each row starts from hello. Without openAppend, openWrite empties the file, so XY alone
    // remains. openReadWrite keeps the content and overwrites from position 0, giving XYllo; with
    // openCreate it empties the file too, unless openAppend is added.
    std::vector<Case> const cases = {
        {"read", CFile::openRead, 5, 0, "hello"},
        {"write truncates", CFile::openWrite, 0, 2, "XY"},
        {"write appends", CFile::openWrite | CFile::openAppend, 5, 2, "helloXY"},
        {"write create", CFile::openWrite | CFile::openCreate, 0, 2, "XY"},
        {"read-write in place", CFile::openReadWrite, 5, 2, "XYllo"},
        {"read-write create empties", CFile::openReadWrite | CFile::openCreate, 0, 2, "XY"},
        {"read-write create append", CFile::openReadWrite | CFile::openCreate | CFile::openAppend, 5, 2, "helloXY"},
        {"not inherited", CFile::openWrite | CFile::openNoInherit, 0, 2, "XY"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        put("mode.txt", "hello");
        LogCapture log(2);
        CFile file;
        ASSERT_TRUE(file.open(path("mode.txt").c_str(), c.flags));
        EXPECT_TRUE(file.isOpen());
        EXPECT_EQ(file.getLength(), c.lengthAtOpen);
        char data[] = "XY";
        // On a file opened for reading, the write returns 0 and logs a message, unlike the -1 that
        // a closed file gives in PositionsAndLengths.
        EXPECT_EQ(file.write(data, 2), c.written);
        file.close();
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(get("mode.txt"), c.content);
        if (c.written == 0) {
            EXPECT_NE(log.text().find("fwrite get error,total 2 has write 0,expected 2 return 0"), std::string::npos)
                << log.text();
        }
    }

    CFile file;
    EXPECT_FALSE(file.open(path("absent.txt").c_str(), CFile::openReadWrite));
    EXPECT_FALSE(file.open(path("absent.txt").c_str(), CFile::openRead));
    EXPECT_FALSE(file.open(path("mode.txt").c_str(), 3));  // no such access value
    EXPECT_FALSE(file.isOpen());
    ASSERT_TRUE(file.open(path("absent.txt").c_str(), CFile::openReadWrite | CFile::openCreate));
    EXPECT_EQ(file.getLength(), 0);
    file.close();
    file.close();  // closing a closed file does nothing
    EXPECT_TRUE(fs::exists(m_dir / "absent.txt"));
}

TEST_F(FileTest, PositionsAndLengths)
{
    CFile file;
    ASSERT_TRUE(file.open(path("data.bin").c_str(), CFile::openReadWrite | CFile::openCreate));
    // Byte i holds the value i, so a byte read back tells its own offset.
    std::vector<unsigned char> data(100);
    for (int i = 0; i < 100; ++i)
        data[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(file.write(data.data(), 100), 100);
    EXPECT_EQ(file.getPosition(), 100);
    EXPECT_EQ(file.getLength(), 100);
    EXPECT_EQ(file.seek(0, begin), 0);
    EXPECT_EQ(file.seek(0, end), 100);
    // seek returns the new position: 100 - 30 is 70, and 10 before the end is 90.
    EXPECT_EQ(file.seek(-30, current), 70);
    EXPECT_EQ(file.seek(-10, end), 90);
    EXPECT_EQ(file.seek(-1000, begin), 0);  // refused: the position stays
    EXPECT_EQ(file.getPosition(), 90);

    LogCapture log(2);
    unsigned char buffer[40] = {};
    // From position 90, ten of the 40 bytes exist. read returns those ten, and the log shows a
    // further attempt for the remaining 30 that got 0.
    EXPECT_EQ(file.read(buffer, 40), 10);
    EXPECT_EQ(buffer[0], 90);
    EXPECT_EQ(buffer[9], 99);
    EXPECT_EQ(file.getPosition(), 100);
    EXPECT_NE(log.text().find("fread get error,total 40 has read 10,expected 30 return 0\n"), std::string::npos)
        << log.text();
    EXPECT_EQ(log.text().rfind("error ", 0), 0u);

    file.flush();
    EXPECT_EQ(file.getLength(), 100);
    file.close();
    // A closed file still answers, but the failure value depends on the call: 0 for position,
    // length, seek and puts, null for gets, -1 for read, write and writev.
    EXPECT_EQ(file.getPosition(), 0);
    EXPECT_EQ(file.getLength(), 0);
    EXPECT_EQ(file.seek(5, begin), 0);
    EXPECT_EQ(file.read(buffer, 1), -1);
    EXPECT_EQ(file.write(buffer, 1), -1);
    EXPECT_EQ(file.puts("x"), 0);
    EXPECT_EQ(file.gets(reinterpret_cast<char*>(buffer), 10), nullptr);
    EXPECT_EQ(file.writev(nullptr, 0), -1);
}

TEST_F(FileTest, LinesAndGatherWrites)
{
    CFile file;
    ASSERT_TRUE(file.open(path("lines.txt").c_str(), CFile::openReadWrite | CFile::openCreate));
    EXPECT_GE(file.puts("first\n"), 0);
    EXPECT_GE(file.puts("second\n"), 0);
    EXPECT_EQ(file.getPosition(), 13);
    EXPECT_EQ(file.getLength(), 13);

    // A failed gather write must leave position and length at 13; HookedFilesAndTheirPositions
    // covers one that succeeds.
    io_vec iov = {nullptr, 0};
    EXPECT_EQ(file.writev(&iov, 1), -1);
    EXPECT_EQ(file.getPosition(), 13);
    EXPECT_EQ(file.getLength(), 13);

    EXPECT_EQ(file.seek(0, begin), 0);
    char line[32];
    ASSERT_NE(file.gets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "first\n");
    EXPECT_EQ(file.getPosition(), 6);
    // The size includes the terminating null, so 4 yields three characters and moves the position
    // from 6 to 9.
    ASSERT_NE(file.gets(line, 4), nullptr);
    EXPECT_STREQ(line, "sec");
    EXPECT_EQ(file.getPosition(), 9);

    LogCapture log(2);
    // 2147483648 is one more than a 32-bit int can hold. The call must be refused before it reads,
    // as the unchanged position shows; line has room for just 32 bytes.
    EXPECT_EQ(file.gets(line, 2147483648LL), nullptr);
    EXPECT_NE(log.text().find("Bytes need to be seeked has been over the CORVANE_MAX_INT_VALUE.\n"), std::string::npos)
        << log.text();
    EXPECT_EQ(file.getPosition(), 9);
}

TEST_F(FileTest, LoadKeepsTheFileOpen)
{
    put("ten.bin", "0123456789");
    put("empty.bin", "");
    CFile file;
    unsigned char const* data = file.load(path("ten.bin").c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(data), 10), "0123456789");
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.getLength(), 10);
    file.unload();
    EXPECT_FALSE(file.isOpen());

    // Null alone does not mean that the file could not be opened: an empty file also loads as null
    // but stays open, so isOpen tells the two cases apart.
    EXPECT_EQ(file.load(path("empty.bin").c_str()), nullptr);
    EXPECT_TRUE(file.isOpen());
    file.unload();
    EXPECT_EQ(file.load(path("absent.bin").c_str()), nullptr);
    EXPECT_FALSE(file.isOpen());

    // Opening again drops the loaded buffer.
    ASSERT_NE(file.load(path("ten.bin").c_str()), nullptr);
    ASSERT_TRUE(file.open(path("ten.bin").c_str(), CFile::openRead));
    // A buffer left over from the first load would trip the assertion that SecondLoadWithoutUnload
    // expects.
    ASSERT_NE(file.load(path("ten.bin").c_str()), nullptr);
}

using FileDeathTest = FileTest;

// Loading twice in a row is a broken contract that ends the process, not an error return; an
// unload or open has to come between.
TEST_F(FileDeathTest, SecondLoadWithoutUnload)
{
    put("ten.bin", "0123456789");
    std::string const ten = path("ten.bin");
    EXPECT_DEATH(
        {
            CFile file;
            file.load(ten.c_str());
            file.load(ten.c_str());
        },
        "assertion \\(!m_internal->m_buffer\\) failed");
}

TEST_F(FileTest, StaticPathOperations)
{
    put("a.txt", "abc");
    // Mode 0 asks for existence, 6 for read and write permission together (4 + 2).
    EXPECT_TRUE(CFile::access(path("a.txt").c_str(), 0));
    EXPECT_TRUE(CFile::access(path("a.txt").c_str(), 6));
    EXPECT_FALSE(CFile::access(path("none.txt").c_str(), 0));

    FileInfo info{};
    ASSERT_TRUE(CFile::stat(path("a.txt").c_str(), info));
    EXPECT_EQ(info.size, 3);
    // name holds the path as it was passed in, not the bare file name.
    EXPECT_EQ(std::string(info.name), path("a.txt"));
    EXPECT_FALSE(CFile::stat(path("none.txt").c_str(), info));

    EXPECT_TRUE(CFile::rename(path("a.txt").c_str(), path("b.txt").c_str()));
    EXPECT_EQ(get("b.txt"), "abc");
    EXPECT_TRUE(CFile::remove(path("b.txt").c_str()));
    EXPECT_FALSE(CFile::remove(path("b.txt").c_str()));

    EXPECT_TRUE(CFile::makeDirectory(path("sub").c_str()));
    EXPECT_TRUE(fs::is_directory(m_dir / "sub"));
    EXPECT_FALSE(CFile::makeDirectory(path("sub").c_str()));
    EXPECT_TRUE(CFile::removeDirectory(path("sub").c_str()));
    EXPECT_FALSE(fs::exists(m_dir / "sub"));

    UInt64 available = 0, total = 0, free = 0;
    ASSERT_TRUE(CFile::statFS(m_dir.generic_string().c_str(), available, total, free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    EXPECT_LE(available, total);
}

TEST_F(FileTest, DirectorySearch)
{
    put("a.txt", "1");
    put("bb.txt", "22");
    put("c.log", "333");
    put("readonly.txt", "4444");
    // A directory with a matching name shows that the search returns directories as well as files.
    fs::create_directories(m_dir / "sub.txt");
    fs::permissions(m_dir / "readonly.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    CFileFind find;
    EXPECT_FALSE(find.findNextFile());  // nothing started
    // findFile already stands on the first match, so the loop reads before it advances; calling
    // findNextFile first would skip an entry. The names go into a set because the test does not
    // depend on the order of matches.
    ASSERT_TRUE(find.findFile(path("*.txt").c_str()));
    std::set<std::string> names;
    do {
        std::string const name = find.getFileName();
        names.insert(name);
        EXPECT_EQ(find.getFilePath(), m_dir.generic_string() + "/" + name);
        if (name == "bb.txt") {
            EXPECT_EQ(find.getLength(), 2);
            EXPECT_FALSE(find.isDirectory());
            EXPECT_FALSE(find.isReadOnly());
        } else if (name == "readonly.txt") {
            EXPECT_TRUE(find.isReadOnly());
        } else if (name == "sub.txt") {
            EXPECT_TRUE(find.isDirectory());
            EXPECT_FALSE(find.isNormal());
        }
    } while (find.findNextFile());
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "bb.txt", "readonly.txt", "sub.txt"}));
    EXPECT_FALSE(find.findNextFile());

    // A question mark takes exactly one character, so bb.txt does not match ?.txt. The same find
    // object starts each new search without a close in between.
    for (auto const& search :
         std::vector<std::pair<char const*, char const*>>{{"?.txt", "a.txt"}, {"*.l?g", "c.log"}, {"b*", "bb.txt"}}) {
        ASSERT_TRUE(find.findFile(path(search.first).c_str())) << search.first;
        EXPECT_EQ(find.getFileName(), search.second);
        EXPECT_FALSE(find.findNextFile());
    }

    EXPECT_FALSE(find.findFile(path("*.none").c_str()));
    find.close();
    find.close();
}

// A back-end under a prefix that records what it is asked and keeps the
// files of its paths, minus the prefix, in a folder of the real disk.
class RecordingFs : public IFileSystem {
public:
    RecordingFs(std::string prefix, fs::path root) : m_prefix(std::move(prefix)), m_root(std::move(root)) {}

    // Cuts the prefix off by its length: /hooked/hooked.bin with the prefix /hooked/ becomes
    // hooked.bin under the root. A prefix used for opening files must end in a slash, since
    // joining a rest that starts with one would replace the root on POSIX. A path shorter than the
    // prefix makes substr throw.
    std::string real(char const* path) const { return (m_root / std::string(path).substr(m_prefix.size())).string(); }

    void* fopen(char const* path, char const* mode) override
    {
        calls.push_back(std::string("fopen ") + path);
        return std::fopen(real(path).c_str(), mode);
    }
    int fclose(void* h) override { return std::fclose(static_cast<std::FILE*>(h)); }
    Int64 fread(void* buf, Int64 size, Int64 count, void* h) override
    {
        if (failReads)
            return -1;
        return static_cast<Int64>(std::fread(buf, size, count, static_cast<std::FILE*>(h)));
    }
    Int64 fwrite(void const* buf, Int64 size, Int64 count, void* h) override
    {
        return static_cast<Int64>(std::fwrite(buf, size, count, static_cast<std::FILE*>(h)));
    }
    int fflush(void* h) override { return std::fflush(static_cast<std::FILE*>(h)); }
    // Counts each request, whether it succeeds or not, so that a test can tell which seeks CFile
    // answered by itself.
    int fseek(void* h, Int64 offset, int whence) override
    {
        ++seeks;
        return std::fseek(static_cast<std::FILE*>(h), static_cast<long>(offset), whence);
    }
    Int64 ftell(void* h) override { return std::ftell(static_cast<std::FILE*>(h)); }
    char* fgets(char* buf, Int64 size, void* h) override
    {
        return std::fgets(buf, static_cast<int>(size), static_cast<std::FILE*>(h));
    }
    int fputs(char const* s, void* h) override { return std::fputs(s, static_cast<std::FILE*>(h)); }
    int rename(char const* from, char const*) override { return record("rename", from); }
    int remove(char const* path) override { return record("remove", path); }
    // Reports one match whatever the pattern, under handle 7, which findclose should later
    // receive; findnext then ends the search.
    Int64 findfirst(char const* pattern, FileInfo* info) override
    {
        record("findfirst", pattern);
        std::strcpy(info->name, "found.txt");
        info->attrib = 0;
        return 7;
    }
    int findnext(Int64, FileInfo*) override { return -1; }
    int findclose(Int64 handle) override { return record("findclose", std::to_string(handle).c_str()); }
    int mkdir(char const* path) override { return record("mkdir", path); }
    int rmdir(char const* path) override { return record("rmdir", path); }
    int statfs(char const* path, UInt64*, UInt64*, UInt64*) override { return record("statfs", path); }
    int access(char const* path, int) override { return record("access", path); }
    int stat(char const* path, FileInfo* info) override
    {
        std::error_code error;
        auto const size = fs::file_size(real(path), error);
        if (error)
            return -1;
        info->size = static_cast<Int64>(size);
        return 0;
    }
    // Claims 5 bytes per vector without writing any, so two vectors give 10.
    int writev(int fd, io_vec const*, int count) override
    {
        record("writev", std::to_string(fd).c_str());
        return count * 5;
    }

    // Returning 0 makes the one-line overrides report success, even for paths that do not exist on
    // disk.
    int record(char const* what, char const* path)
    {
        calls.push_back(std::string(what) + " " + path);
        return 0;
    }

    std::vector<std::string> calls;
    int seeks = 0;
    bool failReads = false;

private:
    std::string m_prefix;
    fs::path m_root;
};

TEST_F(FileTest, HooksAnswerInTableOrder)
{
    RecordingFs fs1("/mnt/a", m_dir), fs2("/mnt", m_dir);
    struct Case {
        bool specificFirst;
        char const* path;
        RecordingFs* expected;
    };
    // Both prefixes match /mnt/a/x, and the entry hooked first answers, not the longer one: with
    // /mnt hooked first, fs1 is not asked.
    for (Case const& c : std::vector<Case>{{true, "/mnt/a/x", &fs1},
                                           {true, "/mnt/b/x", &fs2},
                                           {false, "/mnt/a/x", &fs2},
                                           {false, "/mnt/b/x", &fs2}}) {
        SCOPED_TRACE(std::string(c.path) + (c.specificFirst ? " /mnt/a hooked first" : " /mnt hooked first"));
        fs1.calls.clear();
        fs2.calls.clear();
        if (c.specificFirst) {
            hookFileSystem("/mnt/a", &fs1);
            hookFileSystem("/mnt", &fs2);
        } else {
            hookFileSystem("/mnt", &fs2);
            hookFileSystem("/mnt/a", &fs1);
        }
        EXPECT_TRUE(CFile::access(c.path, 0));
        EXPECT_EQ(c.expected->calls, std::vector<std::string>{std::string("access ") + c.path});
        // A null back-end removes the hook. Both must go, so that the next row sets up its own
        // order in the table.
        hookFileSystem("/mnt/a", nullptr);
        hookFileSystem("/mnt", nullptr);
    }

    // The same prefix twice: the lower entry answers, removal clears it first.
    hookFileSystem("/mnt", &fs1);
    hookFileSystem("/mnt", &fs2);
    fs1.calls.clear();
    fs2.calls.clear();
    EXPECT_TRUE(CFile::makeDirectory("/mnt/d"));
    hookFileSystem("/mnt", nullptr);
    EXPECT_TRUE(CFile::removeDirectory("/mnt/d"));
    EXPECT_EQ(fs1.calls, std::vector<std::string>{"mkdir /mnt/d"});
    EXPECT_EQ(fs2.calls, std::vector<std::string>{"rmdir /mnt/d"});
    hookFileSystem("/mnt", nullptr);
    hookFileSystem("/mnt", nullptr);  // no such hook: nothing happens
    EXPECT_FALSE(CFile::access("/mnt/d", 0));

    // 31 hooks fit; the next is ignored.
    std::vector<std::string> prefixes;
    // The closing slash keeps /full/1/ from also matching paths under /full/10/.
    for (int i = 0; i < 31; ++i)
        prefixes.push_back("/full/" + std::to_string(i) + "/");
    for (std::string const& prefix : prefixes)
        hookFileSystem(prefix.c_str(), &fs1);
    hookFileSystem("/full/x/", &fs2);
    fs2.calls.clear();
    // As the hook was not taken, the path goes to the real disk, where it does not exist, and fs2
    // hears nothing.
    EXPECT_FALSE(CFile::access("/full/x/file", 0));
    EXPECT_TRUE(fs2.calls.empty());
    for (std::string const& prefix : prefixes)
        hookFileSystem(prefix.c_str(), nullptr);
}

TEST_F(FileTest, HookedFilesAndTheirPositions)
{
    put("hooked.bin", std::string(50, 'h'));
    RecordingFs hooked("/hooked/", m_dir);
    hookFileSystem("/hooked/", &hooked);
    {
        CFile file;
        ASSERT_TRUE(file.open("/hooked/hooked.bin", CFile::openReadWrite));
        EXPECT_EQ(file.getLength(), 50);
        hooked.seeks = 0;
        // A seek to the position already held is answered without the back-end, whether given from
        // the start or the current place. A seek from the end is passed on even when it goes from
        // 50 to 50, hence the two counted below.
        EXPECT_EQ(file.seek(0, begin), 0);
        EXPECT_EQ(file.seek(0, current), 0);
        EXPECT_EQ(hooked.seeks, 0);
        EXPECT_EQ(file.seek(0, end), 50);
        EXPECT_EQ(file.seek(0, end), 50);
        EXPECT_EQ(hooked.seeks, 2);
        EXPECT_EQ(file.seek(50, begin), 50);
        EXPECT_EQ(hooked.seeks, 2);

        // A positive gather-write result moves the position and length.
        io_vec iov[2] = {};
        // Two vectors at 5 bytes each move the position from 50 to 60. The file on disk keeps its
        // 50 bytes, so the new length comes from the reported result.
        EXPECT_EQ(file.writev(iov, 2), 10);
        EXPECT_EQ(file.getPosition(), 60);
        EXPECT_EQ(file.getLength(), 60);
        EXPECT_EQ(hooked.calls.back(), "writev -1");

        // A failing back-end read counts nothing.
        EXPECT_EQ(file.seek(0, begin), 0);
        hooked.failReads = true;
        LogCapture log(2);
        char buffer[8];
        // The back-end's -1 turns into a count of 0: it is not added to the position, and the log
        // still expects the full 8 bytes.
        EXPECT_EQ(file.read(buffer, 8), 0);
        EXPECT_EQ(file.getPosition(), 0);
        EXPECT_NE(log.text().find("fread get error,total 8 has read 0,expected 8 return "), std::string::npos);
    }

    CFileFind find;
    ASSERT_TRUE(find.findFile("/hooked/sub/*.txt"));
    // The back-end supplies the bare name; the directory comes from the pattern, up to its last
    // slash.
    EXPECT_EQ(find.getFilePath(), "/hooked/sub/found.txt");
    EXPECT_TRUE(find.isNormal());
    find.close();
    EXPECT_EQ(hooked.calls.back(), "findclose 7");
    hookFileSystem("/hooked/", nullptr);

    // Without a '/' the pattern has no directory part.
    RecordingFs bare("bare", m_dir);
    hookFileSystem("bare", &bare);
    ASSERT_TRUE(find.findFile("bare*"));
    EXPECT_EQ(find.getFilePath(), "found.txt");
    find.close();
    hookFileSystem("bare", nullptr);
}

}  // namespace
}  // namespace Vedov
}  // namespace Corvane
