#ifndef ZELL_THREAD_BLOCKER_H
#define ZELL_THREAD_BLOCKER_H

#include <pthread.h>
#include <stdint.h>

// Counting blocker: each unblock lets exactly one block through, whether the
// block comes before or after it.
struct zell_thread_blocker {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int32_t unblock_count;

    void init();
    void unblock();
    void block();
    // Refuses (and reports) while unblocks are still pending.
    void destroy();
};

#endif
