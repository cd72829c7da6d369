// How many cores this process may really use: its affinity (taskset, a cpuset) and the CPU
// quota of its control group (a container's --cpus), whichever is fewer.
#pragma once

#include <optional>
#include <string_view>

namespace radix {

/// The cores a process here may keep busy at once; at least 1.
unsigned CoresToRunOn();

/// The whole cores a quota of `quota` microseconds in every `period` gives, rounded up;
/// none when there is no quota (negative, "max") or the figures make no sense.
std::optional<unsigned> CoresOfQuota(long long quota, long long period);

/// The quota named by a control group's files: cgroup v2's "cpu.max" ("200000 100000",
/// "max 100000"), or cgroup v1's "cpu.cfs_quota_us" and "cpu.cfs_period_us".
std::optional<unsigned> CoresOfCpuMax(std::string_view cpuMax);
std::optional<unsigned> CoresOfCfs(std::string_view quotaUs, std::string_view periodUs);

/// The folder of this process's control group for the CPU controller, from the text of
/// /proc/self/cgroup: for cgroup v2 (the "0::" line) below `/sys/fs/cgroup`, for v1 the line
/// whose controllers include "cpu", below the controller's own folder. Empty when none.
struct CpuGroup {
    bool v2 = false;
    std::string_view path;         ///< as /proc/self/cgroup names it, "/" for the root
    std::string_view controllers;  ///< v1: the line's controllers, e.g. "cpu,cpuacct"
};
std::optional<CpuGroup> CpuGroupOf(std::string_view procSelfCgroup);

}  // namespace radix
