/*
 * Filters messages by debug_level: a level-2 line is written only when debug_level is 3 or more.
 */
#include "launcher_log.h"

#include "zell_debug_log.h"

void launcher_log(int above_level, const char *format, ...)
{
    if (debug_level <= above_level)
        return;
    va_list arguments;
    va_start(arguments, format);
    zell_debug_vprintf(format, arguments);
    va_end(arguments);
}
