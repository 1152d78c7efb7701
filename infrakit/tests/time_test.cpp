/*
 * Checks CTime's calendar, second count, arithmetic, formatting, parsing and clock setting. The
 * clock and zone are replaced through Detail::setTimeEnvironment by plain functions that read and
 * record in the g_ variables, so a test fills those, installs the functions, calls CTime and looks
 * at what was recorded. Environment, clock hook, stored format and last error outlive a test, so
 * the fixture resets them after each one. Many expectations compare the text made by fields().
 */
#include "Vedov/SystemCall.h"
#include "Vedov/Time.h"
#include "TimeEnvironment.h"
#include "thread_log_capture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using namespace Corvane::Vedov;
using Corvane::Vedov::Testing::LogCapture;

namespace {

struct Civil {
    int year;
    int month;
    int day;
};

// Date of a day number counted from 1970-01-01, by the era arithmetic of
// the proleptic Gregorian calendar (independent of the library's tables).
Civil civilFromDays(long long z)
{
    // The shift makes years begin on 1 March, which puts the leap day last. Day 0 becomes 719468:
    // era 4, doe 135080, yoe 369, doy 306, mp 10, which gives day 1, month 1 and year 369 + 1600 +
    // 1 = 1970.
    z += 719468;
    // Integer division truncates toward zero, so a negative z is lowered first to round down: -1
    // becomes -146097 / 146097 = -1, and doe stays within 0 to 146096.
    long long const era = (z >= 0 ? z : z - 146096) / 146097;
    long long const doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last term matters only on the final day
    // of an era: doe 146096 gives 145999 / 365 = 399, where without it the year would come out as
    // 400.
    long long const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long const mp = (5 * doy + 2) / 153;
    int const day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int const month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int const year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

// Seconds that makeTime adds to the local time, so a zone east of UTC is negative. The environment
// takes a plain function pointer, which cannot carry a value of its own.
long g_offset = 0;
long fakeOffset() { return g_offset; }

SystemTime g_now{};
std::vector<SystemTime> g_setTimes;
bool g_setSucceeds = true;
std::vector<SystemTime> g_hookTimes;
bool g_hookSucceeds = true;

bool fakeLocalTime(SystemTime* now)
{
    *now = g_now;
    return true;
}
bool fakeSetLocalTime(SystemTime const& time)
{
    g_setTimes.push_back(time);
    return g_setSucceeds;
}
bool recordHook(SystemTime time)
{
    g_hookTimes.push_back(time);
    return g_hookSucceeds;
}

std::string fields(SystemTime const& t)
{
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d w%d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.wday);
    return text;
}

class TimeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Detail::setTimeEnvironment({});
        CTime::attachModifyProc(TFunction1<bool, SystemTime>());
        // The format test expects the separator and the year-month-day order of this string, so a
        // format stored by another test must not stay.
        CTime::setFormatString("yyyy-MM-dd HH:mm:ss");
        setLastError(0);
    }
};

}  // namespace

TEST_F(TimeTest, FieldsAreClampedIntoTheCalendar)
{
    struct Case {
        int in[6];
        char const* out;
    };
    // The rows pin results that are not simply the nearest bound: 30 February 2024 becomes the
    // 28th although 29 February 2024 is kept, and -5 seconds becomes 59 where -1 hours becomes 0.
    // Years are held within 1970 to 2038.
    Case const cases[] = {
        {{2024, 2, 30, 25, 70, -5}, "2024-02-28 23:59:59 w3"},  {{2024, 2, 29, 0, 0, 0}, "2024-02-29 00:00:00 w4"},
        {{2023, 2, 29, 0, 0, 0}, "2023-02-28 00:00:00 w2"},     {{2000, 2, 29, 12, 0, 0}, "2000-02-29 12:00:00 w2"},
        {{1969, 13, 0, 10, 0, 0}, "1970-12-01 10:00:00 w2"},    {{2039, 4, 31, -1, -7, 60}, "2038-04-30 00:00:59 w5"},
        {{2037, 12, 31, 23, 59, 59}, "2037-12-31 23:59:59 w4"},
    };
    for (Case const& c : cases) {
        CTime const t(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4], c.in[5]);
        EXPECT_EQ(fields(t), c.out);
    }
}

// Every day from 1970 to 2037, at a time of day that moves from day to day,
// round-trips through the second count and has its true weekday, with the
// local zone east, west and on UTC.
TEST_F(TimeTest, EveryDayRoundTripsInSeveralZones)
{
    Detail::setTimeEnvironment({nullptr, nullptr, &fakeOffset});
    long long const lastDay = 24836;  // 2037-12-31
    for (long offset : {0L, -8L * 3600, 5L * 3600}) {
        g_offset = offset;
        int failures = 0;
        for (long long day = 0; day <= lastDay && failures < 5; ++day) {
            Civil const date = civilFromDays(day);
            // 7919 and 86400 share no factor, so no second of the day comes up twice within the
            // 24837 days. Day 11 gives 87109 % 86400 = 709, that is 00:11:49.
            int const secondOfDay = static_cast<int>((day * 7919) % 86400);
            CTime const t(date.year, date.month, date.day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
            // With the offset at -28800, day 0 wraps round to 2^64 - 28800; makeTime is expected
            // to wrap the same way and breakTime to undo it.
            unsigned long long const expected =
                static_cast<unsigned long long>(day * 86400 + secondOfDay) + static_cast<unsigned long long>(offset);
            CTime back;
            back.breakTime(t.makeTime());
            // Day 0 was a Thursday, hence (day + 4) % 7 with Sunday as 0. Equality of two CTime
            // values leaves the weekday out, so back.wday is compared on its own.
            bool const ok = t.year == date.year && t.month == date.month && t.day == date.day &&
                            t.wday == (day + 4) % 7 && t.makeTime() == expected && back == t && back.wday == t.wday &&
                            t - CTime(1970, 1, 1, 0, 0, 0) == day * 86400 + secondOfDay;
            if (!ok) {
                ++failures;
                ADD_FAILURE() << "offset " << offset << " day " << day << ": " << fields(t) << " back " << fields(back);
            }
        }
    }
    g_offset = 0;
    EXPECT_EQ(CTime(1970, 1, 1, 0, 0, 0).makeTime(), 0u);
}

TEST_F(TimeTest, ArithmeticAndComparison)
{
    CTime const t(2024, 2, 28, 23, 0, 0);
    EXPECT_EQ(fields(t + 3600), "2024-02-29 00:00:00 w4");
    EXPECT_EQ(fields(t + 86400 + 3600), "2024-03-01 00:00:00 w5");
    EXPECT_EQ(fields(CTime(2024, 1, 1, 0, 0, 0) - 1), "2023-12-31 23:59:59 w0");
    CTime moved = t;
    moved += 60;
    moved -= 30;
    EXPECT_EQ(moved - t, 30);
    EXPECT_EQ(t - moved, -30);

    struct Case {
        CTime a;
        CTime b;
        bool less;
        bool equal;
    };
    Case const cases[] = {
        {CTime(2024, 1, 1, 0, 0, 0), CTime(2024, 1, 1, 0, 0, 1), true, false},
        {CTime(2023, 12, 31, 23, 59, 59), CTime(2024, 1, 1, 0, 0, 0), true, false},
        {CTime(2024, 5, 1, 0, 0, 0), CTime(2024, 4, 30, 23, 0, 0), false, false},
        {CTime(2024, 5, 1, 8, 0, 0), CTime(2024, 5, 1, 8, 0, 0), false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(fields(c.a) + " vs " + fields(c.b));
        EXPECT_EQ(c.a < c.b, c.less);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
        EXPECT_EQ(c.a > c.b, !c.less && !c.equal);
        EXPECT_EQ(c.a <= c.b, c.less || c.equal);
        EXPECT_EQ(c.a >= c.b, !c.less);
    }
    CTime other = CTime(2024, 5, 1, 8, 0, 0);
    other.wday = 6;
    other.reserved = 99;
    EXPECT_TRUE(other == CTime(2024, 5, 1, 8, 0, 0));  // weekday and reserved are not compared
}

TEST_F(TimeTest, FormatFollowsFlagsAndStoredSettings)
{
    struct Case {
        int hour;
        char const* format;
        // The rows show three bits: 1 keeps the separator written in the format, 2 takes the date
        // order from its letters, and 4 turns on the 12-hour clock with its AM or PM mark. A clear
        // bit falls back to what setFormatString stored.
        int flags;
        char const* text;
    };
    Case const cases[] = {
        {9, "yyyy-MM-dd HH:mm:ss", 0, "2024-03-05 09:07:03"},
        {9, "yy/M/d h:m:s t", 7, "24/3/5 9:7:3 AM"},
        {9, "yy/M/d h:m:s t", 0, "24-3-5 9:7:3"},  // stored separator, no 12-hour display
        {0, "hh:mm t", 4, "12:07 AM"},
        {12, "h t", 4, "12 PM"},
        {23, "h:mm t", 4, "11:07 PM"},
        {9, "HH:mm t", 0, "09:07"},  // the t takes the trailing blank away
        {9, "d.M.yyyy", 3, "5.3.2024"},
        {9, "MM/dd", 1, "03/05"},            // no year: the later pieces move up
        {9, "MM/dd/yyyy", 1, "2024/03/05"},  // stored order, letters do not choose
        {9, "yyyyy[MM]", 2, "2024[03]"},
    };
    CTime const t(2024, 3, 5, 9, 7, 3);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        CTime shown = t;
        shown.hour = c.hour;
        char buffer[64];
        shown.format(buffer, c.format, c.flags);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST_F(TimeTest, StoredFormatSetsOrderSeparatorAndClock)
{
    struct Case {
        char const* format;
        CTime::DateFormat order;
        char separator;
        bool twelve;
        char const* shown;  // 2024-03-05 15:07:03 with "yyyy-MM-dd HH:mm" and flags 0
    };
    Case const cases[] = {
        {"dd.MM.yyyy", CTime::dmy, '.', false, "05.03.2024 15:07"},
        {"MM/dd/yyyy hh:mm:ss t", CTime::mdy, '/', true, "03/05/2024 03:07"},
        {"yyyy-MM-dd HH:mm:ss", CTime::ymd, '-', false, "2024-03-05 15:07"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        // The settings are static, so the new object formatted below shows them. In the second row
        // the stored clock wins over the letters: HH prints 15 as 03.
        CTime::setFormat(CString(c.format));
        EXPECT_STREQ(CTime::getFormat().c_str(), c.format);
        EXPECT_EQ(CTime::getDateFormat(), c.order);
        EXPECT_EQ(CTime::getSeparator(), c.separator);
        EXPECT_EQ(CTime::get12Hour(), c.twelve);
        char buffer[64];
        CTime(2024, 3, 5, 15, 7, 3).format(buffer, "yyyy-MM-dd HH:mm", 0);
        EXPECT_STREQ(buffer, c.shown);
    }
}

TEST(TimeDeathTest, NoBufferOrAnUnknownOrderEndsTheProcess)
{
    CTime const t(2024, 3, 5, 9, 7, 3);
    // EXPECT_DEATH runs its statement in a child process, so the stored format of this process
    // stays as it was and no fixture is needed. The parentheses are escaped because the message is
    // matched as a regular expression.
    EXPECT_DEATH(t.format(nullptr, "yyyy", 0), "assertion \\(buf\\)");
    char buffer[64];
    EXPECT_DEATH(t.format(buffer, "HH:mm", 2), "assertion \\(0\\)");
    EXPECT_DEATH(CTime::setFormatString("HH:mm"), "assertion \\(0\\)");
    EXPECT_DEATH(CTime::setFormatString("yyyy-dd-MM"), "assertion \\(0\\)");
}

TEST_F(TimeTest, ParseReadsSixNumbers)
{
    struct Case {
        char const* text;
        char const* format;
        bool ok;
        char const* result;
        char const* logged;
    };
    // Numbers are taken in the order of the date letters, then hour, minute and second, and
    // clamped. In the row starting with x, the x takes the year's place, so everything moves up by
    // one: year 1970, month 2024 cut to 12, day 3, then 05:07:08, with the 9 left over.
    Case const cases[] = {
        {"2024-03-05 09:07:03", "yyyy-MM-dd HH:mm:ss", true, "2024-03-05 09:07:03 w2", nullptr},
        {"2024-03-05", "yyyy-MM-dd HH:mm:ss", false, "0000-00-00 00:00:00",
         "CTime parser input information is not enough."},
        {"03/05/2024 12:30:00 AM", "MM/dd/yyyy hh:mm:ss t", true, "2024-03-05 00:30:00 w2", nullptr},
        {"03/05/2024 01:30:00 PM", "MM/dd/yyyy hh:mm:ss t", true, "2024-03-05 13:30:00 w2", nullptr},
        {"03/05/2024 12:30:00 PM", "MM/dd/yyyy hh:mm:ss t", true, "2024-03-05 12:30:00 w2", nullptr},
        {"03/05/2024 13:30:00 PM", "MM/dd/yyyy hh:mm:ss t", false, "0000-00-00 00:00:00",
         "CTime parser input hour format is not accord with real value format."},
        {"03/05/2024 10:30:00", "MM/dd/yyyy hh:mm:ss", false, "0000-00-00 00:00:00", "12 hours time point is unclear."},
        {"5.3.2024 7h8m9s", "dd.MM.yyyy HH:mm:ss", true, "2024-03-05 07:08:09 w2", nullptr},
        {"x2024--3-5T7:8:9", "yyyy-MM-dd HH:mm:ss", true, "1970-12-03 05:07:08 w4", nullptr},
        {"99999999999999999999-1-1 0:0:0", "yyyy-MM-dd HH:mm:ss", true, "2038-01-01 00:00:00 w5", nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log(3);
        // Every field starts out nonzero, so the zeros expected after a failed parse must have
        // been written by parse.
        CTime t(2001, 1, 1, 1, 1, 1);
        EXPECT_EQ(t.parse(c.text, c.format, 0), c.ok);
        std::string shown = fields(t);
        if (!c.ok)
            shown = shown.substr(0, 19);
        EXPECT_EQ(shown, c.result);
        if (c.logged) {
            EXPECT_NE(LogCapture::text().find(c.logged), std::string::npos);
            EXPECT_NE(LogCapture::text().find("this:"), std::string::npos);
        }
    }
    // An arrangement of the date letters that is not one of the three keeps the date.
    CTime t(2001, 2, 3, 4, 5, 6);
    EXPECT_TRUE(t.parse("9 9 9 10 11 12", "HH:mm:ss", 0));
    EXPECT_EQ(fields(t), "2001-02-03 10:11:12 w6");
}

// The clock is set through the replaceable environment: the machine's clock
// never moves here.
TEST_F(TimeTest, SettingTheClock)
{
    Detail::setTimeEnvironment({&fakeLocalTime, &fakeSetLocalTime, nullptr});
    g_now = CTime(2024, 6, 1, 12, 0, 0);
    struct Case {
        CTime target;
        int tolerance;
        bool hook;
        bool setSucceeds;
        bool hookSucceeds;
        bool result;
        char const* set;  // null: the clock is not touched
        int lastError;
        char const* logged;
    };
    // A difference up to and including the tolerance leaves the clock alone: 3 and -5 seconds do
    // with a tolerance of 5, 6 does not. With tolerance 0 the clock is set even to the time it
    // already shows. Targets before 2000 or past the start of 2038 are moved to those bounds
    // before setting.
    Case const cases[] = {
        {CTime(2024, 6, 1, 12, 0, 3), 5, true, true, true, true, nullptr, 0, nullptr},
        {CTime(2024, 6, 1, 11, 59, 55), 5, true, true, true, true, nullptr, 0, nullptr},
        {CTime(2024, 6, 1, 12, 0, 6), 5, true, true, true, true, "2024-06-01 12:00:06 w6", 0,
         "CTime::setCurrentTime() successful"},
        {CTime(2024, 6, 1, 12, 0, 0), 0, true, true, true, true, "2024-06-01 12:00:00 w6", 0,
         "CTime::setCurrentTime() successful"},
        {CTime(1999, 5, 5, 5, 5, 5), 0, false, true, true, true, "2000-01-01 00:00:00 w6", 0,
         "CTime::setCurrentTime() success without callback function"},
        {CTime(2038, 1, 1, 0, 0, 1), 0, true, true, true, true, "2038-01-01 00:00:00 w5", 0, nullptr},
        {CTime(2024, 7, 1, 0, 0, 0), 0, true, true, false, false, "2024-07-01 00:00:00 w1", 0x1000000F,
         "CTime::setCurrentTime()  callback function failed"},
        {CTime(2024, 7, 1, 0, 0, 0), 0, true, false, true, false, "2024-07-01 00:00:00 w1", 0x1000000E, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(fields(c.target));
        LogCapture log(4);
        g_setTimes.clear();
        g_hookTimes.clear();
        g_setSucceeds = c.setSucceeds;
        g_hookSucceeds = c.hookSucceeds;
        // An empty function detaches the hook, and the result tells whether one is attached now,
        // so false is expected there and is no failure.
        EXPECT_EQ(CTime::attachModifyProc(c.hook ? TFunction1<bool, SystemTime>(&recordHook)
                                                 : TFunction1<bool, SystemTime>()),
                  c.hook);
        setLastError(0);
        EXPECT_EQ(CTime::setCurrentTimeEx(c.target, c.tolerance), c.result);
        EXPECT_EQ(getLastError(), c.lastError);
        if (!c.set) {
            EXPECT_TRUE(g_setTimes.empty());
            EXPECT_TRUE(g_hookTimes.empty());
            EXPECT_EQ(LogCapture::text(), "");
            continue;
        }
        ASSERT_EQ(g_setTimes.size(), 1u);
        EXPECT_EQ(fields(g_setTimes[0]), c.set);
        // The hook runs only after the clock was set successfully, and it gets the time actually
        // set: asked for 2038-01-01 00:00:01, it sees 00:00:00.
        EXPECT_EQ(g_hookTimes.size(), c.hook && c.setSucceeds ? 1u : 0u);
        if (!g_hookTimes.empty()) {
            EXPECT_EQ(fields(g_hookTimes[0]), c.set);
        }
        if (c.logged) {
            EXPECT_NE(LogCapture::text().find(c.logged), std::string::npos);
        }
    }

    // An earlier failure left in the thread's last error does not make a
    // later successful setting report failure.
    g_setSucceeds = g_hookSucceeds = true;
    setLastError(0x1000000F);
    EXPECT_TRUE(CTime::setCurrentTimeEx(CTime(2024, 8, 1, 0, 0, 0), 0));
    g_setTimes.clear();
    CTime::setCurrentTime(CTime(2024, 9, 1, 0, 0, 0), 0);
    EXPECT_EQ(g_setTimes.size(), 1u);
}

TEST_F(TimeTest, SystemClocks)
{
    // The two readings bracket the call, so a second that ticks over in between does not fail the
    // test.
    std::time_t const before = std::time(nullptr);
    UInt64 const utc = CTime::getCurrentUTCtime();
    std::time_t const after = std::time(nullptr);
    EXPECT_GE(utc, static_cast<UInt64>(before));
    EXPECT_LE(utc, static_cast<UInt64>(after));

    Detail::setTimeEnvironment({&fakeLocalTime, nullptr, nullptr});
    g_now = CTime(2030, 4, 5, 6, 7, 8);
    EXPECT_EQ(fields(CTime::getCurrentTime()), "2030-04-05 06:07:08 w5");
    EXPECT_EQ(fields(CTime::getCurTimeForPrint()), "2030-04-05 06:07:08 w5");
}
