#ifndef ZELL_THREAD_H
#define ZELL_THREAD_H

#include <stdint.h>

typedef int64_t (*zell_thread_function)(void *argument);

// Starts a detached thread running function(argument); its result is
// ignored. The name is for the caller's readers only. 1 when started, else 0.
int zell_thread_create(const char *name, zell_thread_function function, void *argument);

// Suspends the calling thread; a signal may end the sleep early.
void zell_sleep_ms(int32_t milliseconds);

#endif
