/*
 * Draws one percentage line per large file on standard error. start decides whether the line is
 * shown at all and draws 0% at once, advance redraws only when the whole percentage changes, and
 * finish blanks the line and turns it off.
 */
#include "skiff_publish_progress.h"

#include <stdio.h>
#include <unistd.h>

#include "skiff_publish_report.h"

void skiff_publish_progress::start(const char *verb, const std::string &name, int64_t total_bytes)
{
    line = std::string(skiff_publish_program) + ": " + verb + " " + skiff_publish_printable(name);
    total = total_bytes;
    shown_percent = -1;
    active = total_bytes >= smallest_shown && isatty(2);
    advance(0);
}

void skiff_publish_progress::advance(int64_t done_bytes)
{
    if (!active)
        return;
    // total is never zero here, because active needs total_bytes >= smallest_shown; 50 MiB done of
    // 200 MiB shows 25.
    int percent = (int)(done_bytes * 100 / total);
    if (percent > 100)
        percent = 100;
    if (percent == shown_percent)
        return;
    shown_percent = percent;
    fprintf(stderr, "\r%s %3d%%", line.c_str(), percent);
    fflush(stderr);
}

void skiff_publish_progress::finish()
{
    if (!active || shown_percent < 0)
        return;
    // Blanks over the whole line, then back to its start for what follows.
    fprintf(stderr, "\r%*s\r", (int)line.size() + 5, "");
    fflush(stderr);
    active = false;
}
