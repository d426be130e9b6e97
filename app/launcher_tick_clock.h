#ifndef LAUNCHER_TICK_CLOCK_H
#define LAUNCHER_TICK_CLOCK_H

// Deadlines of a periodic tick, counted from its start: tick n is due at
// start + n × period, so a late tick does not push back the ones after it and
// the ticks keep pace with the clock on the wall.
class launcher_tick_clock {
public:
    // The clock starts at now_us (microseconds of a monotonic clock).
    void start(long long now_us, int period_ms);
    // Counts one tick and returns the milliseconds from now_us to the next
    // one's deadline, at least 1: a tick that fell behind follows at once.
    int next_delay_ms(long long now_us);

    static long long monotonic_now_us();

private:
    long long start_us;
    long long period_us;
    long long ticks;
};

#endif
