// wrapit: MIT License, see LICENSE.
// The ways the byte filter runs, for filter.cpp to choose from. Each has the
// contract of filter_text_to (filter.h) and gives the same bytes; the vector
// ones leave the last few bytes of a chunk to the portable one.
#ifndef WRAPIT_BODY_FILTER_VARIANTS_H
#define WRAPIT_BODY_FILTER_VARIANTS_H

#include <cstddef>
#include <cstdint>

#include "body/filter.h"

namespace wrapit {

// Eight bytes at a time, on any processor.
std::size_t filter_portable(TextFilter& filter, const std::uint8_t* in, std::size_t count,
                            std::uint8_t* out);

// Whether the processor runs the vector filters; false where this build has
// them not (other processors, other compilers).
bool ssse3_filter_available();
bool avx2_filter_available();

// 16 and 32 bytes at a time; only where available says so.
std::size_t filter_ssse3(TextFilter& filter, const std::uint8_t* in, std::size_t count,
                         std::uint8_t* out);
std::size_t filter_avx2(TextFilter& filter, const std::uint8_t* in, std::size_t count,
                        std::uint8_t* out);

}  // namespace wrapit

#endif  // WRAPIT_BODY_FILTER_VARIANTS_H
