#ifndef LAUNCHER_LOG_H
#define LAUNCHER_LOG_H

// Writes one of the launcher's own lines to the debug log when debug_level is
// above the given level. The format carries its own line end.
void launcher_log(int above_level, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
