#pragma once

#include <cstdint>
#include <random>

namespace radix {

/// The task generator's only source of chance, replaceable by a scripted source in tests.
class RandomSource {
public:
    virtual ~RandomSource() = default;

    /// An integer uniformly distributed over 0 to `range` - 1; 0 for a range of 0 or less.
    /// The range is 64-bit so that the largest bound plus one is still a range.
    virtual std::int32_t Draw(std::int64_t range) = 0;
};

/// The program's source: a Mersenne Twister, seeded once by the student window.
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(std::uint64_t seed = 0) : engine_(seed) {}

    void Seed(std::uint64_t seed) { engine_.seed(seed); }
    std::int32_t Draw(std::int64_t range) override;

private:
    std::mt19937_64 engine_;
};

/// A seed from the clock, different from one start of the program to the next.
std::uint64_t ClockSeed();

}  // namespace radix
