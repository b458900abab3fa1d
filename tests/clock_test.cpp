// wrapit: MIT License, see LICENSE.
// The host's real clocks: the serial clock counts UTC, the calendar is in
// range, and the offset from UTC is the one of the time zone, at any moment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

TEST(HostClock, SerialClockCountsUtc) {
    // Read until a serial clock reading and the C library's UTC time agree
    // on the second.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::time_t before = std::time(nullptr);
        wrapit::SerialClock c = wrapit::serial_clock();
        std::time_t after = std::time(nullptr);
        // time() may read a coarser clock, a tick behind: a reading near the
        // second's edge is taken again once the edge is past.
        std::uint32_t within = c.ms % 1000;
        if (before != after || within < 50 || within > 950) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        std::tm utc{};
#if defined(_WIN32)
        gmtime_s(&utc, &before);
#else
        gmtime_r(&before, &utc);
#endif
        long seconds = utc.tm_hour * 3600L + utc.tm_min * 60L + utc.tm_sec;
        EXPECT_EQ(c.day_of_year, utc.tm_yday);
        EXPECT_EQ(c.ms / 1000, static_cast<std::uint32_t>(seconds));
        // Whole seconds since midnight times 18.2065, within one second's ticks.
        double expected = seconds * 1193180.0 / 65536.0;
        EXPECT_GE(c.ticks + 0.0, expected - 1.0);
        EXPECT_LE(c.ticks + 0.0, expected + 19.0);
        EXPECT_LE(c.ticks, wrapit::TICKS_PER_DAY);
        return;
    }
    FAIL() << "the clock never held still for a second";
}

TEST(HostClock, CalendarFieldsInRange) {
    wrapit::LocalTime t = wrapit::local_time();
    EXPECT_GE(t.year, 2020);
    EXPECT_GE(t.month, 0);
    EXPECT_LE(t.month, 11);
    EXPECT_GE(t.day, 1);
    EXPECT_LE(t.day, 31);
    EXPECT_GE(t.day_of_year, 0);
    EXPECT_LE(t.day_of_year, 365);
    EXPECT_LE(t.second, 59);
}

// The offset now agrees with the host's UTC clock: the local calendar time
// minus the UTC one, as the C library gives it.
TEST(HostClock, OffsetNowAgreesWithTheUtcClock) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::time_t now = std::time(nullptr);
        wrapit::LocalTime local = wrapit::local_time();
        std::tm utc = *std::gmtime(&now);
        // A second passed between the readings, or the two clocks read a
        // moment apart around one (time() may read a coarser clock that
        // lags by a tick): again, once the moment is past.
        if (local.second != utc.tm_sec) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        int day = 0;                               // local date minus UTC date, in days
        if (local.year != utc.tm_year + 1900) {
            day = local.year > utc.tm_year + 1900 ? 1 : -1;
        } else if (local.day_of_year != utc.tm_yday) {
            day = local.day_of_year > utc.tm_yday ? 1 : -1;
        }
        int expected = day * 1440 + (local.hour * 60 + local.minute) - (utc.tm_hour * 60 + utc.tm_min);
        EXPECT_EQ(wrapit::utc_offset_minutes(local), expected);
        return;
    }
    FAIL() << "the clock never held still for a second";
}

#if !defined(_WIN32)
// Sets TZ for one test and puts the old value back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (had_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// The same fixed local times in several zones, from the host's own time zone
// rules: POSIX rule strings (which need no time zone database) and, where
// the database is installed, named zones with their history.
TEST(HostClock, OffsetAtFixedTimesInSeveralZones) {
    struct Row {
        const char* zone;
        wrapit::LocalTime at;  // day_of_year is not looked at
        int minutes;
    } rows[] = {
        {"UTC0", {2024, 6, 1, 12, 0, 0, 0}, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {1991, 2, 5, 14, 7, 9, 0}, 60},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2024, 6, 15, 12, 0, 0, 0}, 120},
        // New York: both sides of the change in spring and in autumn.
        {"EST5EDT,M3.2.0,M11.1.0", {2024, 2, 10, 1, 59, 59, 0}, -300},
        {"EST5EDT,M3.2.0,M11.1.0", {2024, 2, 10, 3, 0, 0, 0}, -240},
        {"EST5EDT,M3.2.0,M11.1.0", {2024, 10, 3, 0, 59, 59, 0}, -240},
        {"EST5EDT,M3.2.0,M11.1.0", {2024, 10, 3, 2, 0, 0, 0}, -300},
        // The hour repeated in autumn: the pass nearer to now, the later.
        {"EST5EDT,M3.2.0,M11.1.0", {2024, 10, 3, 1, 30, 0, 0}, -300},
        // The hour skipped in spring: 02:30 is taken as 03:30 summer time.
        {"EST5EDT,M3.2.0,M11.1.0", {2024, 2, 10, 2, 30, 0, 0}, -240},
        // Half and quarter hours: India, Nepal, Newfoundland.
        {"IST-5:30", {2024, 0, 15, 12, 0, 0, 0}, 330},
        {"NPT-5:45", {2024, 0, 15, 12, 0, 0, 0}, 345},
        {"NST3:30NDT,M3.2.0,M11.1.0", {2024, 0, 15, 12, 0, 0, 0}, -210},
        {"NST3:30NDT,M3.2.0,M11.1.0", {2024, 6, 15, 12, 0, 0, 0}, -150},
        // Adelaide: a half-hour zone with summer time in January.
        {"ACST-9:30ACDT,M10.1.0,M4.1.0/3", {2024, 0, 15, 12, 0, 0, 0}, 630},
        {"ACST-9:30ACDT,M10.1.0,M4.1.0/3", {2024, 6, 15, 12, 0, 0, 0}, 570},
        // Far from Greenwich, on both sides.
        {"<+14>-14", {2024, 0, 15, 12, 0, 0, 0}, 840},
        {"<-12>12", {2024, 0, 15, 12, 0, 0, 0}, -720},
        {"<-0030>0:30", {2024, 0, 15, 12, 0, 0, 0}, -30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.zone) + " " + std::to_string(row.at.year) + "-" +
                     std::to_string(row.at.month + 1) + "-" + std::to_string(row.at.day) + " " +
                     std::to_string(row.at.hour) + ":" + std::to_string(row.at.minute));
        TimeZone zone(row.zone);
        EXPECT_EQ(wrapit::utc_offset_minutes(row.at), row.minutes);
    }
}

TEST(HostClock, OffsetFromTheTimeZoneDatabase) {
    struct Row {
        const char* zone;
        wrapit::LocalTime at;
        int minutes;
    } rows[] = {
        {"Europe/Berlin", {1991, 2, 5, 14, 7, 9, 0}, 60},
        {"Europe/Berlin", {2024, 6, 15, 12, 0, 0, 0}, 120},
        {"America/New_York", {2024, 0, 15, 12, 0, 0, 0}, -300},
        {"Asia/Kolkata", {2024, 0, 15, 12, 0, 0, 0}, 330},
        {"Europe/Moscow", {2010, 6, 15, 12, 0, 0, 0}, 240},  // summer time, as Moscow had then
        {"Europe/Moscow", {2024, 6, 15, 12, 0, 0, 0}, 180},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zone);
        if (!wrapit::path_exists((std::string("/usr/share/zoneinfo/") + row.zone).c_str())) {
            GTEST_SKIP() << "no time zone database (Debian package tzdata)";
        }
        TimeZone zone(row.zone);
        EXPECT_EQ(wrapit::utc_offset_minutes(row.at), row.minutes);
    }
}
#endif

}  // namespace
