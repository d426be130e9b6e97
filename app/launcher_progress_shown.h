#ifndef LAUNCHER_PROGRESS_SHOWN_H
#define LAUNCHER_PROGRESS_SHOWN_H

// What the main window shows for a download percentage: the text of status
// line 3 and the number of filled columns of the progress bar. The updater
// thread keeps one to post a progress event only when the picture changes.
enum { LAUNCHER_PROGRESS_TEXT_SIZE = 256 };

// Status line 3 while a download runs: the percentage with one decimal.
void launcher_progress_text(char (&text)[LAUNCHER_PROGRESS_TEXT_SIZE], double percent);

class launcher_progress_shown {
public:
    // Nothing shown yet: the first value always counts as a change.
    void init();
    // Takes the value the window would show now; 1 when that differs from
    // the value taken last in text or in bar width, else 0.
    int change(double percent, int bar_width);

private:
    int known;
    int downloading;
    int filled;
    char text[LAUNCHER_PROGRESS_TEXT_SIZE];
    // Values strictly inside these bounds keep the text: formatting is the
    // costly part, so it is done only near or past them.
    double same_text_low;
    double same_text_high;

    int text_changes(double percent);
};

#endif
