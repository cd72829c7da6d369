// The cores a reading may use: a container's CPU quota counts as well as the affinity, so that
// a container given two CPUs of fifteen is not crowded with workers.
#include "core/files/cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <string>

namespace radix {
namespace {

TEST(CoresTest, AQuotaGivesWholeCoresRoundedUp) {
    struct Case {
        const char* cpuMax;
        std::optional<unsigned> cores;
    } cases[] = {
        {"200000 100000\n", 2u},      {"150000 100000\n", 2u},        {"50000 100000\n", 1u},
        {"100000 100000", 1u},        {"max 100000\n", std::nullopt}, {"", std::nullopt},
        {"0 100000\n", std::nullopt}, {"200000 0\n", std::nullopt},   {"x y\n", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoresOfCpuMax(c.cpuMax), c.cores) << c.cpuMax;
    }
    EXPECT_EQ(CoresOfCfs("400000\n", "100000\n"), 4u);
    EXPECT_EQ(CoresOfCfs("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(CoresOfCfs("", ""), std::nullopt);
}

TEST(CoresTest, TheCpuGroupIsFoundInEitherVersion) {
    std::optional<CpuGroup> v2 = CpuGroupOf("0::/user.slice/session-2.scope\n");
    ASSERT_TRUE(v2);
    EXPECT_TRUE(v2->v2);
    EXPECT_EQ(v2->path, "/user.slice/session-2.scope");

    // A v1 line of joint controllers wins over the v2 line a hybrid system also gives.
    std::optional<CpuGroup> v1 =
        CpuGroupOf("4:memory:/docker/a\n3:cpu,cpuacct:/docker/a\n0::/docker/a\n");
    ASSERT_TRUE(v1);
    EXPECT_FALSE(v1->v2);
    EXPECT_EQ(v1->controllers, "cpu,cpuacct");
    EXPECT_EQ(v1->path, "/docker/a");

    // "cpuset" is not "cpu".
    std::optional<CpuGroup> none = CpuGroupOf("3:cpuset:/\n");
    EXPECT_FALSE(none);
}

TEST(CoresTest, NoMoreThanTheAffinityGives) {
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &before)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(CoresToRunOn(), 1u);
    ASSERT_EQ(::sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_GE(CoresToRunOn(), 1u);
    EXPECT_LE(CoresToRunOn(), static_cast<unsigned>(CPU_COUNT(&before)));
}

}  // namespace
}  // namespace radix
