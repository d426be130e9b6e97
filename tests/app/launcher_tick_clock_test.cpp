// The timer's deadlines: each tick is set for start + n × 20 ms, whatever
// time the ticks before it arrived.

#include <gtest/gtest.h>

#include <vector>

#include "launcher_tick_clock.h"

namespace {

struct tick_clock_case {
    const char *label;
    std::vector<long long> arrivals_us; // when each tick arrives, from the start
    std::vector<int> delays_ms;         // the wait set for the tick after it
};

void PrintTo(const tick_clock_case &c, std::ostream *out)
{
    *out << c.label;
}

class launcher_tick_clock_delays : public ::testing::TestWithParam<tick_clock_case> {};

TEST_P(launcher_tick_clock_delays, aim_at_each_ticks_own_deadline)
{
    const tick_clock_case &c = GetParam();
    const long long start_us = 5000000;
    launcher_tick_clock clock;
    clock.start(start_us, 20);
    std::vector<int> delays;
    for (long long arrival : c.arrivals_us)
        delays.push_back(clock.next_delay_ms(start_us + arrival));
    EXPECT_EQ(delays, c.delays_ms);
}

INSTANTIATE_TEST_SUITE_P(
    cases, launcher_tick_clock_delays,
    ::testing::Values(
        tick_clock_case{ "on_time", { 20000, 40000, 60000 }, { 20, 20, 20 } },
        // Each arrives 1.5 ms late: the next wait is shorter, so the
        // lateness does not add up.
        tick_clock_case{ "a_little_late_each_time", { 21500, 41500, 61500 }, { 19, 19, 19 } },
        // Waits are rounded up to whole milliseconds, and one that ends
        // within a millisecond becomes one.
        tick_clock_case{ "part_of_a_millisecond", { 20001, 40500, 79500 }, { 20, 20, 1 } },
        // The first tick 50 ms late: the two passed deadlines follow at once,
        // then the ticks are back on the 20 ms grid.
        tick_clock_case{ "far_behind_catches_up", { 70000, 70500, 71000, 80000 }, { 1, 1, 9, 20 } }),
    [](const ::testing::TestParamInfo<tick_clock_case> &info) { return std::string(info.param.label); });

}  // namespace
