// wrapit: MIT License, see LICENSE.
// The clocks on POSIX systems: the serial clock (PC timer ticks since UTC
// midnight), the local calendar time and its offset from UTC (from the time
// zone data that TZ or /etc/localtime names), a monotonic clock and the
// identity of the host's boot. Kept apart from posix.cpp so that tests can
// link a fixed clock instead.
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix_calls.h"

namespace wrapit {

namespace {

struct Now {
    std::tm local;
    long nanoseconds;
};

Now now() {
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    Now n{};
    localtime_r(&ts.tv_sec, &n.local);
    n.nanoseconds = ts.tv_nsec;
    return n;
}

// The local calendar time read as if it were UTC, in seconds since 1970: the
// true moment plus the offset in effect.
long long seconds_as_if_utc(const LocalTime& t) {
    return days_from_civil(t.year, static_cast<unsigned>(t.month + 1), static_cast<unsigned>(t.day)) * 86400 +
           t.hour * 3600LL + t.minute * 60LL + t.second;
}

bool shows(const std::tm& tm, const LocalTime& t) {
    return tm.tm_year + 1900 == t.year && tm.tm_mon == t.month && tm.tm_mday == t.day &&
           tm.tm_hour == t.hour && tm.tm_min == t.minute && tm.tm_sec == t.second;
}

std::tm broken_down(const LocalTime& t, int is_dst) {
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = is_dst;
    return tm;
}

}  // namespace

SerialClock serial_clock() {
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    return serial_clock_at(static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec));
}

LocalTime local_time() {
    Now n = now();
    LocalTime t{};
    t.year = n.local.tm_year + 1900;
    t.month = n.local.tm_mon;
    t.day = n.local.tm_mday;
    t.hour = n.local.tm_hour;
    t.minute = n.local.tm_min;
    // A leap second shows as 59, so the packet's second field stays in range.
    t.second = n.local.tm_sec > 59 ? 59 : n.local.tm_sec;
    t.day_of_year = n.local.tm_yday;
    return t;
}

int utc_offset_minutes(const LocalTime& at) {
    const long long as_if_utc = seconds_as_if_utc(at);
    const std::time_t now = std::time(nullptr);
    // The moment is the local time taken as standard time or as daylight
    // saving time; a reading is real when the host shows it back unchanged.
    // Both are real in the repeated hour: the one nearer to now is taken.
    bool found = false;
    long long offset = 0;
    long long distance = 0;
    for (int is_dst : {0, 1}) {
        std::tm tm = broken_down(at, is_dst);
        std::time_t moment = std::mktime(&tm);
        if (moment == static_cast<std::time_t>(-1)) continue;  // beyond the host's range
        if (!shows(tm, at)) continue;  // normalised to another local time: not this reading
        long long d = std::llabs(static_cast<long long>(moment) - static_cast<long long>(now));
        if (!found || d < distance) {
            found = true;
            offset = as_if_utc - static_cast<long long>(moment);
            distance = d;
        }
    }
    if (!found) {
        // A time the clocks skip: the host moves it on, and the offset is
        // the one of the local time it moved it to.
        std::tm tm = broken_down(at, -1);
        std::time_t moment = std::mktime(&tm);
        if (moment == static_cast<std::time_t>(-1)) return 0;
        LocalTime moved{tm.tm_year + 1900, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_yday};
        offset = seconds_as_if_utc(moved) - static_cast<long long>(moment);
    }
    // Offsets of old local mean times have seconds: the nearest minute.
    return static_cast<int>((offset >= 0 ? offset + 30 : offset - 30) / 60);
}

std::uint64_t monotonic_ms() {
    std::timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void sleep_ms(unsigned ms) {
    os_sleep(std::timespec{static_cast<std::time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L});
}

}  // namespace wrapit

namespace wrapit {

std::uint64_t boot_identity() {
    // Linux draws a random identity at every boot; elsewhere there is none
    // to be had, and every run counts as one after a new boot.
    int fd = os_open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC, 0, QUIET);
    if (fd < 0) return 0;
    char text[64];
    ssize_t n = os_read(fd, text, sizeof text, QUIET);
    file_discard(fd);
    if (n <= 0) return 0;
    // FNV-1a over the text; never 0, which means "unknown".
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (ssize_t i = 0; i < n; ++i) {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= 0x100000001b3u;
    }
    return hash == 0 ? 1 : hash;
}

}  // namespace wrapit
