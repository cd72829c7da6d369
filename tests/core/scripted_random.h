#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/work/random_source.h"

namespace radix::testing {

/// Gives the scripted numbers in turn (or, when the script is empty, the top of each range)
/// and records every range asked for.
class ScriptedRandom : public RandomSource {
public:
    ScriptedRandom() = default;
    ScriptedRandom(std::initializer_list<std::int32_t> script) : script_(script) {}

    std::int32_t Draw(std::int64_t range) override {
        ranges.push_back(range);
        if (!script_.empty()) {
            std::int32_t next = script_.front();
            script_.pop_front();
            return next;
        }
        return range > 0 ? static_cast<std::int32_t>(range - 1) : 0;
    }

    std::vector<std::int64_t> ranges;

private:
    std::deque<std::int32_t> script_;
};

}  // namespace radix::testing
