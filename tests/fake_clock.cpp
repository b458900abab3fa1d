// wrapit: MIT License, see LICENSE.
// The test clock: the host clock's interface over values the test sets.
#include "tests/fake_clock.h"

namespace {

constexpr std::uint32_t MS_PER_DAY = 86400000;

wrapit::LocalTime fake_time = wrapit_test::MARCH_5_1991;
int serial_day = 63;
int serial_year = 1991;
std::uint32_t serial_ms = 0;
int clock_reads = 0;
int sleeps = 0;
std::uint64_t monotonic = 1000;
std::uint64_t slept = 0;
bool ticks_follow_sleep = false;
bool monotonic_follows_sleep = true;
void (*sleep_observer)(unsigned) = nullptr;
std::vector<int> utc_offsets{0};
int utc_offset_reads = 0;
std::uint64_t boot = 0x0123456789abcdefu;

}  // namespace

namespace wrapit_test {

void set_fake_clock(const wrapit::LocalTime& time, std::uint32_t ticks) {
    fake_time = time;
    serial_day = time.day_of_year;
    serial_year = time.year;
    serial_ms = wrapit::tick_start_ms(ticks);
    clock_reads = 0;
    sleeps = 0;
    slept = 0;
    ticks_follow_sleep = false;
    monotonic_follows_sleep = true;
    sleep_observer = nullptr;
    set_fake_utc_offsets({0});
}

void set_fake_ticks(std::uint32_t ticks) { serial_ms = wrapit::tick_start_ms(ticks); }

void set_fake_serial_clock(int year, int day_of_year, std::uint32_t ms) {
    serial_year = year;
    serial_day = day_of_year;
    serial_ms = ms;
}

void set_fake_utc_offsets(const std::vector<int>& minutes) {
    utc_offsets = minutes.empty() ? std::vector<int>{0} : minutes;
    utc_offset_reads = 0;
}

int fake_utc_offset_reads() { return utc_offset_reads; }

void set_ticks_follow_sleep(bool follow) { ticks_follow_sleep = follow; }

void set_monotonic_follows_sleep(bool follow) { monotonic_follows_sleep = follow; }

void set_sleep_observer(void (*observer)(unsigned)) { sleep_observer = observer; }

std::uint64_t fake_slept_ms() { return slept; }

int fake_sleeps() { return sleeps; }

int fake_clock_reads() { return clock_reads; }

void set_fake_boot(std::uint64_t identity) { boot = identity; }

}  // namespace wrapit_test

namespace wrapit {

SerialClock serial_clock() {
    ++clock_reads;
    SerialClock c{};
    c.day_of_year = serial_day;
    c.year = serial_year;
    c.ms = serial_ms;
    c.ticks = static_cast<std::uint32_t>(std::uint64_t{serial_ms} * 1193180u / 65536000u);
    return c;
}

LocalTime local_time() { return fake_time; }

int utc_offset_minutes(const LocalTime&) {
    std::size_t turn = static_cast<std::size_t>(utc_offset_reads++);
    return utc_offsets[turn < utc_offsets.size() ? turn : utc_offsets.size() - 1];
}

std::uint64_t monotonic_ms() { return monotonic; }

void sleep_ms(unsigned ms) {
    if (sleep_observer != nullptr) sleep_observer(ms);
    ++sleeps;
    slept += ms;
    if (monotonic_follows_sleep) monotonic += ms;
    if (ticks_follow_sleep) {
        std::uint64_t next = std::uint64_t{serial_ms} + ms;
        serial_day += static_cast<int>(next / MS_PER_DAY);
        serial_ms = static_cast<std::uint32_t>(next % MS_PER_DAY);
        long long days = days_from_civil(serial_year + 1, 1, 1) - days_from_civil(serial_year, 1, 1);
        if (serial_day >= days) {
            serial_day -= static_cast<int>(days);
            ++serial_year;
        }
    }
}

std::uint64_t boot_identity() { return boot; }

}  // namespace wrapit
