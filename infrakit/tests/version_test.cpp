/*
 * Checks error texts, the version record with its banner, systemCall and dumpHex. Where the
 * outcome is a log line, a LogCapture with a chosen level is set up before the call, then its
 * lines are split into a leading level word, matched at position 0, and the message proper. The
 * level matters: the banner shows at 4 but not at 3, hex rows at 5 but not at 4. Expected hex rows
 * are rebuilt by hexRow instead of being written out, because they contain the address of the
 * data.
 */
#include "Vedov/ProcessServices.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Corvane {
namespace Vedov {
namespace {

TEST(ErrorTextTest, OneTextPerCodeNeverNull)
{
    // The second text for the same code must replace the first. An unknown code, and a code set to
    // null, both read as an empty string, so callers can print the result without a null check.
    setErrMsg(0x7E000005, "a");
    setErrMsg(0x7E000005, "b");
    EXPECT_STREQ(getErrMsg(0x7E000005), "b");
    ASSERT_NE(getErrMsg(0x7E000006), nullptr);
    EXPECT_STREQ(getErrMsg(0x7E000006), "");
    EXPECT_TRUE(getErrorMessage(0x7E000006).empty());

    setErrMsg(0x7E000007, nullptr);
    EXPECT_STREQ(getErrMsg(0x7E000007), "");

    setErrorMessage(0x7E000008, CString("from a string"));
    EXPECT_STREQ(getErrorMessage(0x7E000008).c_str(), "from a string");

    // A text handed out stays put while other codes come and go.
    char const* const kept = getErrMsg(0x7E000005);
    // 256 further codes make the table grow; storage that moves its texts while growing would
    // leave kept dangling.
    for (int code = 0x7E000100; code < 0x7E000200; ++code)
        setErrMsg(code, "filler");
    // On char pointers EXPECT_EQ compares addresses, so this proves that the text did not move;
    // the next check proves that its content did not change.
    EXPECT_EQ(getErrMsg(0x7E000005), kept);
    EXPECT_STREQ(kept, "b");
}

TEST(VersionTest, FieldsFromTexts)
{
    struct Case {
        char const* name;
        char const* revisionText;
        char const* buildDate;
        char const* expectedName;
        int svnRevision, year, month, day;
    };
    // The revision is the first run of digits: "$Rev: 1234 $" gives 1234, "12abc" gives 12, and a
    // text without digits gives 0. Month names are case-sensitive, and an unknown one such as
    // "mar" yields 13. The last name has 32 characters and is cut to 31, which leaves room for the
    // terminator in a 32-byte field.
    std::vector<Case> const cases = {
        {"GevkitStream", "", "Mar 30 2016", "GevkitStream", 0, 2016, 3, 30},
        {"A", "$Rev: 1234 $", "Jan  1 2020", "A", 1234, 2020, 1, 1},
        {"A", "987", "Dec 31 1999", "A", 987, 1999, 12, 31},
        {"A", "12abc", "Feb 29 2024", "A", 12, 2024, 2, 29},
        {"A", "abc", "Jul  4 2001", "A", 0, 2001, 7, 4},
        {"A", "Rev:77", "mar 30 2016", "A", 77, 2016, 13, 30},
        {"NameOfExactlyThirtyTwoCharacters", "", "Sep  9 2009", "NameOfExactlyThirtyTwoCharacter", 0, 2009, 9, 9},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.revisionText + " / " + c.buildDate);
        CVersion const v(c.name, 1, 2, 3, c.revisionText, c.buildDate);
        EXPECT_STREQ(v.name, c.expectedName);
        EXPECT_EQ(v.major, 1);
        EXPECT_EQ(v.minor, 2);
        EXPECT_EQ(v.revision, 3);
        EXPECT_EQ(v.svnRevision, c.svnRevision);
        EXPECT_EQ(v.buildYear, c.year);
        EXPECT_EQ(v.buildMonth, c.month);
        EXPECT_EQ(v.buildDay, c.day);
    }
}

TEST(VersionTest, AssignmentCopiesTheWholeRecord)
{
    CVersion source("Source", 4, 5, 6, "7", "Apr  2 2010");
    // A pattern in the reserved bytes exposes an assignment that copies only the named fields;
    // memcmp then compares the full size of the record.
    std::memset(source.reserved, 0xA5, sizeof source.reserved);
    CVersion target("Target", 0, 0, 0, "", "May  1 2000");
    target = source;
    EXPECT_EQ(std::memcmp(&target, &source, sizeof source), 0);
}

TEST(VersionTest, BannerPadsMonthAndDayWithBlanks)
{
    LogCapture log(4);
    CVersion("GevkitStream", 0, 0, 1, "", "Mar 30 2016").print();
    CVersion("X", 2, 10, 3, "45", "Nov  5 2021").print();
    std::vector<std::string> const lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(LogCapture::message(lines[0]), "[*] GevkitStream 0.0.1.0 Built in 2016/ 3/30 [*]");
    // Month and day are padded to two places with a blank, not a zero: day 5 prints as " 5". The
    // fourth number is svnRevision, here 45 from the text and 0 in the banner above, whose
    // revision text is empty.
    EXPECT_EQ(LogCapture::message(lines[1]), "[*] X 2.10.3.45 Built in 2021/11/ 5 [*]");
    EXPECT_EQ(lines[0].rfind("info ", 0), 0u) << lines[0];

    LogCapture quiet(3);
    CVersion("GevkitStream", 0, 0, 1, "", "Mar 30 2016").print();
    EXPECT_TRUE(quiet.text().empty());
}

#if defined(_WIN32)
std::string const kIdleProgram = "cmd /c rem";
#else
std::string const kIdleProgram = "true";
#endif

// Brings a command to an exact length by adding one blank and a filler argument of x's: "true"
// padded to 259 is 4 + 1 + 254 characters. The length must exceed that of the command, or resize
// would cut the command itself.
std::string padded(std::string command, std::size_t length)
{
    command += ' ';
    command.resize(length, 'x');
    return command;
}

TEST(SystemCallTest, RunsWaitsAndRefuses)
{
    LogCapture log(6);
    // The lines of systemCall's own file: the process's other threads (a
    // timer of an earlier test starting late) may log meanwhile.
    auto own = [&log] {
        std::string text;
        for (std::string const& line : log.lines())
            if (line.find(" Version.cpp ") != std::string::npos)
                text += line + "\n";
        return text;
    };
    // 259 characters are the longest command accepted; with the terminator they fill 260 bytes.
    // One more is refused with -1 and an error line that repeats the command.
    EXPECT_EQ(systemCall(padded(kIdleProgram, 259).c_str()), 0);
    EXPECT_TRUE(own().empty()) << log.text();

    std::string const tooLong = padded(kIdleProgram, 260);
    EXPECT_EQ(systemCall(tooLong.c_str()), -1);
    EXPECT_NE(own().find("systemCall's input parameter is too long, command : " + tooLong + ", line: "),
              std::string::npos)
        << log.text();
    EXPECT_EQ(own().rfind("error ", 0), 0u) << log.text();

    // Drops the error line of the refused command. Otherwise it would still come first, and the
    // check for a leading "warn " below would look at the wrong line.
    LogCaptureDetail::text().clear();
    EXPECT_EQ(systemCall("no_such_program_4711 a b"), -1);
    EXPECT_NE(own().find("systemCall CreateProcessA cmd : no_such_program_4711 a b failed, "
                         "line :  "),
              std::string::npos)
        << log.text();
    EXPECT_EQ(own().rfind("warn ", 0), 0u) << log.text();
}

// The marker is looked for straight after the call, with no wait or retry, so the test depends on
// systemCall returning only after the child has done its work.
TEST(SystemCallTest, ChildHasEndedOnReturn)
{
    namespace fs = std::filesystem;
    fs::path const marker = fs::temp_directory_path() / "infrakit_systemcall_marker.txt";
    // A marker left by an interrupted run would make the test pass without the child having
    // written anything.
    fs::remove(marker);
#if defined(_WIN32)
    std::string const command = "cmd /c echo done> \"" + marker.string() + "\"";
#else
    std::string const command = "touch \"" + marker.string() + "\"";
#endif
    ASSERT_EQ(systemCall(command.c_str()), 0);
    EXPECT_TRUE(fs::exists(marker));
    fs::remove(marker);
}

// Rebuilds the line expected for up to 16 bytes: address, sixteen three-character cells, two
// blanks, then the characters. Missing bytes are blanked in the hex part to keep the columns
// aligned but add nothing to the character part. Only 0x20 to 0x7A are shown as themselves, so '{'
// (0x7B) becomes a dot.
std::string hexRow(unsigned char const* row, std::size_t count)
{
    std::string hex;
    std::string chars;
    char cell[8];
    for (std::size_t j = 0; j < 16; ++j) {
        if (j < count) {
            std::snprintf(cell, sizeof cell, "%02x ", row[j]);
            hex += cell;
            chars += row[j] >= 0x20 && row[j] <= 0x7A ? static_cast<char>(row[j]) : '.';
        } else {
            hex += "   ";
        }
    }
    char address[32];
    std::snprintf(address, sizeof address, "%p: ", static_cast<void const*>(row));
    return address + hex + "  " + chars;
}

TEST(DumpHexTest, RowsAndBlockBreaks)
{
    struct Case {
        unsigned int length;
        // Rows in order; -1 stands for the empty line.
        std::vector<int> rows;
    };
    // An empty line follows the first row of each 512-byte block, even when no row comes after it,
    // as with 16 or 5 bytes. 544 bytes make 34 rows, and the breaks after offsets 0 and 512 bring
    // that to 36 lines.
    std::vector<Case> const cases = {
        {32, {0, -1, 16}},
        {20, {0, -1, 16}},  // short last row: exactly the given bytes
        {16, {0, -1}},
        {5, {0, -1}},
        {0, {}},
        {544, {0,   -1,  16,  32,  48,  64,  80,  96,  112, 128, 144, 160, 176, 192, 208, 224, 240, 256,
               272, 288, 304, 320, 336, 352, 368, 384, 400, 416, 432, 448, 464, 480, 496, 512, -1,  528}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.length);
        // Exactly length bytes, so that a read beyond them is caught.
        std::unique_ptr<unsigned char[]> data(new unsigned char[c.length ? c.length : 1]);
        for (unsigned int i = 0; i < c.length; ++i)
            data[i] = static_cast<unsigned char>(0x1F + i * 7);
        LogCapture log(5);
        dumpHex(data.get(), c.length);
        std::vector<std::string> const lines = log.lines();
        ASSERT_EQ(lines.size(), c.rows.size()) << log.text();
        for (std::size_t n = 0; n < lines.size(); ++n) {
            // A short last row must show only what is left: for length 20 the row at offset 16 has
            // 4 bytes.
            std::string const expected =
                c.rows[n] < 0 ? std::string()
                              : hexRow(data.get() + c.rows[n], c.length - c.rows[n] < 16 ? c.length - c.rows[n] : 16);
            EXPECT_EQ(LogCapture::message(lines[n]), expected) << "line " << n;
            EXPECT_EQ(lines[n].rfind("trace ", 0), 0u) << lines[n];
        }
    }
}

TEST(DumpHexTest, ShowsPrintableRangeAndStaysSilentBelowTrace)
{
    // The values sit on both edges of the printable range: 0x1F and 0x7B turn into dots, 0x20 and
    // 0x7A stay. 0x2E is a real dot and looks the same as a replaced byte.
    unsigned char data[16] = {0x1F, 0x20, 0x41, 0x7A, 0x7B, 0x7E, 0x7F, 0x80,
                              0xFF, 0x00, 0x30, 0x61, 0x5A, 0x2E, 0x09, 0x24};
    {
        LogCapture log(5);
        dumpHex(data, sizeof data);
        std::vector<std::string> const lines = log.lines();
        ASSERT_EQ(lines.size(), 2u);
        std::string const row = LogCapture::message(lines[0]);
        // The last 18 characters are the two separating blanks and one character for each of the
        // 16 bytes.
        EXPECT_EQ(row.substr(row.size() - 18), "  . Az......0aZ..$");
        EXPECT_NE(row.find("1f 20 41 7a 7b 7e 7f 80 ff 00 30 61 5a 2e 09 24 "), std::string::npos);
    }
    LogCapture quiet(4);
    dumpHex(data, sizeof data);
    EXPECT_TRUE(quiet.text().empty());
}

}  // namespace
}  // namespace Vedov
}  // namespace Corvane
