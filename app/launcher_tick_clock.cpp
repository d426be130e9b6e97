/*
 * Keeps a periodic tick on a fixed grid of deadlines from one start time, and reads the monotonic
 * clock in microseconds for it.
 */
#include "launcher_tick_clock.h"

#include <time.h>

void launcher_tick_clock::start(long long now_us, int period_ms)
{
    start_us = now_us;
    period_us = period_ms * 1000LL;
    ticks = 0;
}

int launcher_tick_clock::next_delay_ms(long long now_us)
{
    ticks++;
    // ticks is already counted, so after start the first call aims at start + 2 periods: at 20 ms
    // that is 40 ms from start.
    long long due_us = start_us + (ticks + 1) * period_us;
    long long wait_us = due_us - now_us;
    if (wait_us < 1000)
        return 1;
    // Rounded up: a tick never comes before its deadline.
    return (int)((wait_us + 999) / 1000);
}

long long launcher_tick_clock::monotonic_now_us()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}
