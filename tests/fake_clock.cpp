// wrapit: MIT License, see LICENSE.
// The test clock: the host clock's interface over values the test sets.
#include "tests/fake_clock.h"

namespace {

wrapit::LocalTime fake_time = wrapit_test::MARCH_5_1991;
std::uint32_t fake_ticks = 0;
int tick_reads = 0;

}  // namespace

namespace wrapit_test {

void set_fake_clock(const wrapit::LocalTime& time, std::uint32_t ticks) {
    fake_time = time;
    fake_ticks = ticks;
    tick_reads = 0;
}

void set_fake_ticks(std::uint32_t ticks) { fake_ticks = ticks; }

int fake_tick_reads() { return tick_reads; }

}  // namespace wrapit_test

namespace wrapit {

std::uint32_t tick_count() {
    ++tick_reads;
    return fake_ticks;
}

LocalTime local_time() { return fake_time; }

}  // namespace wrapit
