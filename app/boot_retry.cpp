/*
 * Tracks failed boot passes and when the next one may run, measured on the timer's millisecond
 * count.
 */
#include "boot_retry.h"

enum {
    FIRST_DELAY_MS = 1000,
    LONGEST_DELAY_MS = 60000
};

void boot_retry::init()
{
    failed_passes = 0;
    delay_ms = 0;
    next_pass_ms = 0;
}

int boot_retry::is_due(int32_t elapsed_ms) const
{
    return elapsed_ms >= next_pass_ms;
}

void boot_retry::note_failed_pass(int32_t elapsed_ms)
{
    failed_passes++;
    // The delays run 1, 2, 4, 8, 16, 32 and then 60 s; checking against half the cap means
    // doubling never goes past it.
    if (delay_ms == 0)
        delay_ms = FIRST_DELAY_MS;
    else
        delay_ms = delay_ms > LONGEST_DELAY_MS / 2 ? LONGEST_DELAY_MS : delay_ms * 2;
    next_pass_ms = elapsed_ms + delay_ms;
}
