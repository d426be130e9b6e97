/*
 * Counts unblocks under a mutex so that each block consumes one. block waits on the condition
 * until the count is positive, then decrements it.
 */
#include "zell_thread_blocker.h"

#include "zell_debug_log.h"

void zell_thread_blocker::init()
{
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&condition, nullptr);
    unblock_count = 0;
}

void zell_thread_blocker::unblock()
{
    pthread_mutex_lock(&mutex);
    pthread_cond_signal(&condition);
    unblock_count++;
    pthread_mutex_unlock(&mutex);
}

void zell_thread_blocker::block()
{
    pthread_mutex_lock(&mutex);
    // The loop rechecks the count after each wakeup, so a spurious wakeup, or another thread
    // taking the unblock first, sends this one back to wait.
    while (unblock_count <= 0)
        pthread_cond_wait(&condition, &mutex);
    unblock_count--;
    pthread_mutex_unlock(&mutex);
}

void zell_thread_blocker::destroy()
{
    if (unblock_count != 0) {
        zell_debug_message("Error in ~zell_thread_blocker(), unblock counter was nonzero on "
                           "destruct?",
                           ZELL_MSG_RUNTIME);
        return;
    }
    pthread_mutex_destroy(&mutex);
    pthread_cond_destroy(&condition);
}
