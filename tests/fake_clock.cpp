// wrapit: MIT License, see LICENSE.
// The test clock: the host clock's interface over values the test sets.
#include "tests/fake_clock.h"

namespace {

wrapit::LocalTime fake_time = wrapit_test::MARCH_5_1991;
std::uint32_t fake_ticks = 0;
int tick_reads = 0;
std::uint64_t monotonic = 1000;
std::uint64_t slept = 0;
std::uint64_t sleep_carry = 0;
bool ticks_follow_sleep = false;
std::vector<int> utc_offsets{0};
int utc_offset_reads = 0;

}  // namespace

namespace wrapit_test {

void set_fake_clock(const wrapit::LocalTime& time, std::uint32_t ticks) {
    fake_time = time;
    fake_ticks = ticks;
    tick_reads = 0;
    slept = 0;
    sleep_carry = 0;
    ticks_follow_sleep = false;
    set_fake_utc_offsets({0});
}

void set_fake_utc_offsets(const std::vector<int>& minutes) {
    utc_offsets = minutes.empty() ? std::vector<int>{0} : minutes;
    utc_offset_reads = 0;
}

int fake_utc_offset_reads() { return utc_offset_reads; }

void set_ticks_follow_sleep(bool follow) { ticks_follow_sleep = follow; }

std::uint64_t fake_slept_ms() { return slept; }

void set_fake_ticks(std::uint32_t ticks) { fake_ticks = ticks; }

int fake_tick_reads() { return tick_reads; }

}  // namespace wrapit_test

namespace wrapit {

std::uint32_t tick_count() {
    ++tick_reads;
    return fake_ticks;
}

LocalTime local_time() { return fake_time; }

int utc_offset_minutes(const LocalTime&) {
    std::size_t turn = static_cast<std::size_t>(utc_offset_reads++);
    return utc_offsets[turn < utc_offsets.size() ? turn : utc_offsets.size() - 1];
}

std::uint64_t monotonic_ms() { return monotonic; }

void sleep_ms(unsigned ms) {
    monotonic += ms;
    slept += ms;
    if (ticks_follow_sleep) {
        sleep_carry += ms;
        fake_ticks += static_cast<std::uint32_t>(sleep_carry / 55);
        sleep_carry %= 55;
    }
}

}  // namespace wrapit
