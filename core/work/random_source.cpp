#include "core/work/random_source.h"

#include <chrono>
#include <limits>

namespace radix {

std::int32_t SeededRandomSource::Draw(std::int64_t range) {
    if (range <= 0) {
        return 0;
    }
    // No result can exceed the 32-bit range: the widest range asked for is 2^31.
    if (range > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
        range = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    }
    std::uniform_int_distribution<std::int64_t> distribution(0, range - 1);
    return static_cast<std::int32_t>(distribution(engine_));
}

std::uint64_t ClockSeed() {
    return static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

}  // namespace radix
