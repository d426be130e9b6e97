#include "launcher_log.h"

#include <stdarg.h>
#include <stdio.h>

#include "zell_debug_log.h"

enum { LAUNCHER_LOG_LINE_SIZE = 10240 };

void launcher_log(int above_level, const char *format, ...)
{
    if (debug_level <= above_level)
        return;
    char line[LAUNCHER_LOG_LINE_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    zell_debug_printf("%s", line);
}
