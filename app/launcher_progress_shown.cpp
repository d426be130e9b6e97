#include "launcher_progress_shown.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zell_progress_bar.h"

static const char progress_prefix[] = "Downloading - ";

void launcher_progress_text(char (&text)[LAUNCHER_PROGRESS_TEXT_SIZE], double percent)
{
    snprintf(text, sizeof text, "Downloading - %.1f%%", percent);
}

void launcher_progress_shown::init()
{
    known = 0;
    downloading = 0;
    filled = 0;
    text[0] = '\0';
    same_text_low = 0.0;
    same_text_high = 0.0;
}

int launcher_progress_shown::change(double percent, int bar_width)
{
    int new_filled = zell_progress_bar::filled_width(bar_width, percent);
    // Line 3 shows the percentage only above 0, else a fixed text.
    int new_downloading = percent > 0.0;
    int changed = !known || new_filled != filled || new_downloading != downloading;
    if (new_downloading && text_changes(percent))
        changed = 1;
    known = 1;
    filled = new_filled;
    downloading = new_downloading;
    return changed;
}

// A value within 0.05 of the shown tenth, less a margin for the tenth's own
// rounding in binary, formats the same; anything else is formatted and
// compared, and sets the bounds afresh.
int launcher_progress_shown::text_changes(double percent)
{
    if (downloading && percent > same_text_low && percent < same_text_high)
        return 0;
    char new_text[LAUNCHER_PROGRESS_TEXT_SIZE];
    launcher_progress_text(new_text, percent);
    int changed = !downloading || strcmp(new_text, text) != 0;
    memcpy(text, new_text, sizeof text);
    double tenth = strtod(text + sizeof progress_prefix - 1, nullptr);
    double margin = 1e-9 * (1.0 + fabs(tenth));
    same_text_low = tenth - 0.05 + margin;
    same_text_high = tenth + 0.05 - margin;
    return changed;
}
