// The cores a process may use, from its affinity and its control group's CPU quota.
#include "core/files/cores.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace radix {
namespace {

// Trailing newlines and blanks are cut first, since kernel files end their line with one. What is
// left must be a number to its last character: "100000\n" gives 100000 and "-1\n" gives -1, while
// "max", "12x" and an empty text give nothing.
std::optional<long long> Number(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// A file that cannot be opened reads as an empty text, which the parsers below turn into "no
// quota", so callers check for no error.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

unsigned AffinityCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    }
    // Reached when the affinity cannot be read; hardware_concurrency() may itself answer 0, hence
    // the floor of 1.
    return std::max(std::thread::hardware_concurrency(), 1u);
}

std::optional<unsigned> QuotaCores() {
    // Must outlive `group`, whose path and controllers are views into this text.
    const std::string groups = ReadSmallFile("/proc/self/cgroup");
    std::optional<CpuGroup> group = CpuGroupOf(groups);
    if (!group) {
        return std::nullopt;
    }
    // The root's "/" becomes an empty string, so that appending "/cpu.max" gives no double slash.
    const std::string path(group->path == "/" ? std::string_view() : group->path);
    if (group->v2) {
        return CoresOfCpuMax(ReadSmallFile("/sys/fs/cgroup" + path + "/cpu.max"));
    }
    // A v1 controller is mounted under its own name, joint controllers under both names
    // joined as the line gives them.
    for (const std::string& mount :
         {std::string("/sys/fs/cgroup/") + std::string(group->controllers),
          std::string("/sys/fs/cgroup/cpu")}) {
        std::optional<unsigned> cores =
            CoresOfCfs(ReadSmallFile(mount + path + "/cpu.cfs_quota_us"),
                       ReadSmallFile(mount + path + "/cpu.cfs_period_us"));
        // A missing file and a quota of -1 look alike here: both move on to the next mount.
        if (cores) {
            return cores;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<unsigned> CoresOfQuota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) {
        return std::nullopt;
    }
    // Rounds up: 150000 in every 100000 gives 249999 / 100000 = 2 cores, and 50000 gives 1.
    return static_cast<unsigned>(std::max<long long>((quota + period - 1) / period, 1));
}

std::optional<unsigned> CoresOfCpuMax(std::string_view cpuMax) {
    size_t blank = cpuMax.find(' ');
    if (blank == std::string_view::npos) {
        return std::nullopt;
    }
    // For "200000 100000\n" the blank is at 6, so the quota is 200000, the period 100000, and the
    // result 2.
    std::optional<long long> quota = Number(cpuMax.substr(0, blank));
    std::optional<long long> period = Number(cpuMax.substr(blank + 1));
    if (!quota || !period) {
        return std::nullopt;  // "max": no quota
    }
    return CoresOfQuota(*quota, *period);
}

std::optional<unsigned> CoresOfCfs(std::string_view quotaUs, std::string_view periodUs) {
    std::optional<long long> quota = Number(quotaUs);
    std::optional<long long> period = Number(periodUs);
    if (!quota || !period) {
        return std::nullopt;
    }
    return CoresOfQuota(*quota, *period);
}

std::optional<CpuGroup> CpuGroupOf(std::string_view procSelfCgroup) {
    // The v2 line is only remembered, because a hybrid system lists v1 controllers as well: a v1
    // line with "cpu" wins wherever it stands.
    std::optional<CpuGroup> v2;
    while (!procSelfCgroup.empty()) {
        size_t end = procSelfCgroup.find('\n');
        std::string_view line = procSelfCgroup.substr(0, end);
        procSelfCgroup.remove_prefix(end == std::string_view::npos ? procSelfCgroup.size()
                                                                   : end + 1);
        // "id:controllers:path"
        size_t first = line.find(':');
        // The search stops at the second colon, so a path may hold colons of its own.
        size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string_view path = line.substr(second + 1);
        if (line.substr(0, first) == "0" && controllers.empty()) {
            v2 = CpuGroup{true, path, {}};
            continue;
        }
        for (std::string_view rest = controllers; !rest.empty();) {
            size_t comma = rest.find(',');
            // Whole names are compared, so "cpuset" and "cpuacct" do not pass for "cpu".
            if (rest.substr(0, comma) == "cpu") {
                return CpuGroup{false, path, controllers};
            }
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        }
    }
    return v2;
}

unsigned CoresToRunOn() {
    // Asked afresh each time: a reading is rare, and `taskset` may change the affinity.
    unsigned affinity = AffinityCores();
    std::optional<unsigned> quota = QuotaCores();
    // With 8 cores in the affinity, a quota of 2 gives 2 and a quota of 16 still gives 8.
    return quota ? std::min(affinity, *quota) : affinity;
}

}  // namespace radix
