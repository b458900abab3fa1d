// wrapit: MIT License, see LICENSE.
// The part of the host layer that is the same on every host: written over the
// host's own services, so it holds no system call of its own.
#include "platform/platform.h"

// glibc's header is written for C and GCC: clang's C++ knows no _Bool there.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GLIBC__) && !defined(__clang__) && \
    __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define WRAPIT_CPU_FROM_LIBC 1
#elif defined(__x86_64__) || defined(__i386__)
#define WRAPIT_CPU_FROM_COMPILER 1
#endif

namespace wrapit {

void stdout_text(const char* bytes, std::size_t count) {
    if (TEXT_CRLF) {
        stdout_write(bytes, count);
        return;
    }
    std::string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] == '\r' && i + 1 < count && bytes[i + 1] == '\n') continue;
        text.push_back(bytes[i]);
    }
    stdout_write(text.data(), text.size());
}

int list_directory(const char* path, std::vector<std::string>* names) {
    return list_directory_each(
        path,
        [](const char* name, std::size_t length, void* context) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(name, length);
        },
        names);
}

std::string directory_part(const std::string& path) {
    std::size_t at = path.rfind(PATH_SEPARATOR);
    if (DRIVE_PATHS) {
        std::size_t colon = path.rfind(':');
        if (colon != std::string::npos && (at == std::string::npos || colon > at)) at = colon;
        if (at == 0) at = std::string::npos;
    }
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// Days from 1 January 1970 to the date of the proleptic Gregorian calendar
// (month 1 to 12), counted in eras of 400 years so that any year works.
long long days_from_civil(long long year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned year_of_era = static_cast<unsigned>(year - era * 400);
    const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + static_cast<long long>(day_of_era) - 719468;
}

namespace {

// Days since 1970-01-01 of the first day of year.
std::int64_t days_before_year(std::int64_t year) { return days_from_civil(year, 1, 1); }

}  // namespace

SerialClock serial_clock_at(std::int64_t unix_seconds, std::uint32_t nanoseconds) {
    std::int64_t days = unix_seconds / 86400;
    std::int64_t second_of_day = unix_seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        days -= 1;
    }
    // The year holding the day: an estimate from the mean year, then set right.
    std::int64_t year = 1970 + (days * 400) / 146097;
    while (days_before_year(year) > days) --year;
    while (days_before_year(year + 1) <= days) ++year;

    std::uint64_t us = static_cast<std::uint64_t>(second_of_day) * 1000000u + nanoseconds / 1000u;
    SerialClock c{};
    c.day_of_year = static_cast<int>(days - days_before_year(year));
    // 86,400e6 us times 1,193,180 stays well inside 64 bits.
    c.ticks = static_cast<std::uint32_t>(us * 1193180u / (std::uint64_t{65536} * 1000000u));
    c.ms = static_cast<std::uint32_t>(us / 1000u);
    c.year = static_cast<int>(year);
    return c;
}

std::uint32_t tick_start_ms(std::uint32_t ticks) {
    return static_cast<std::uint32_t>((std::uint64_t{ticks} * 65536000u + 1193179u) / 1193180u);
}

bool cpu_has(CpuFeature feature) {
#if defined(WRAPIT_CPU_FROM_LIBC)
    switch (feature) {
        case CpuFeature::sse2: return CPU_FEATURE_ACTIVE(SSE2);
        case CpuFeature::ssse3: return CPU_FEATURE_ACTIVE(SSSE3);
        case CpuFeature::popcnt: return CPU_FEATURE_ACTIVE(POPCNT);
        case CpuFeature::avx2: return CPU_FEATURE_ACTIVE(AVX2);
    }
#elif defined(WRAPIT_CPU_FROM_COMPILER)
    __builtin_cpu_init();
    switch (feature) {
        case CpuFeature::sse2: return __builtin_cpu_supports("sse2");
        case CpuFeature::ssse3: return __builtin_cpu_supports("ssse3");
        case CpuFeature::popcnt: return __builtin_cpu_supports("popcnt");
        case CpuFeature::avx2: return __builtin_cpu_supports("avx2");
    }
#else
    (void)feature;
#endif
    return false;
}

}  // namespace wrapit
