#ifndef BOOT_RETRY_H
#define BOOT_RETRY_H

#include <stdint.h>

// When the main window's timer may run the next boot pass. Until a pass in
// which every start failed, at once; after it the launcher waits 1 s, and
// twice as long after each further failed pass, up to 60 s, so builds that
// cannot start are not tried again on every tick.
struct boot_retry {
    int32_t failed_passes;
    int32_t delay_ms;
    int32_t next_pass_ms;

    void init();
    // 1 when a pass may run at elapsed_ms, the timer's counter.
    int is_due(int32_t elapsed_ms) const;
    // Notes a pass, ended at elapsed_ms, in which every start failed, and
    // sets the wait before the next.
    void note_failed_pass(int32_t elapsed_ms);
};

#endif
