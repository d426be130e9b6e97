/*
 * Starts detached POSIX threads and sleeps the calling thread. zell_thread_create copies the
 * function and argument into a heap block, start_detached hands that block to run_thread, and
 * run_thread frees it after the function returns.
 */
#include "zell_thread.h"

#include <pthread.h>
#include <stdlib.h>
#include <time.h>

#include "zell_debug_log.h"

namespace {

// Handed to the new thread, which alone touches and releases it.
struct thread_start {
    zell_thread_function function;
    void *argument;
};

void *run_thread(void *data)
{
    thread_start *start = static_cast<thread_start *>(data);
    start->function(start->argument);
    free(start);
    return nullptr;
}

int start_detached(thread_start *start)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return 0;
    pthread_t thread;
    // The && skips pthread_create when the detached state can't be set. Either way the attributes
    // are destroyed, which leaves a thread already started unaffected.
    int started = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                  pthread_create(&thread, &attributes, run_thread, start) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace

int zell_thread_create(const char *name, zell_thread_function function, void *argument)
{
    (void)name;
    if (function == nullptr) {
        zell_debug_message("Error in zell_thread_create(), NULL function.", ZELL_MSG_USAGE);
        return 0;
    }
    thread_start *start = static_cast<thread_start *>(malloc(sizeof(thread_start)));
    if (start != nullptr) {
        start->function = function;
        start->argument = argument;
        if (start_detached(start))
            return 1;
        // No thread received the block, so it is freed here.
        free(start);
    }
    zell_debug_message("Error in zell_thread_create(), thread create failed?", ZELL_MSG_RESOURCE);
    return 0;
}

void zell_sleep_ms(int32_t milliseconds)
{
    if (milliseconds <= 0)
        return;
    struct timespec duration;
    duration.tv_sec = milliseconds / 1000;
    // 1500 ms splits into 1 second and 500000000 nanoseconds.
    duration.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    nanosleep(&duration, nullptr);
}
