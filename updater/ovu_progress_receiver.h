#ifndef OVU_PROGRESS_RECEIVER_H
#define OVU_PROGRESS_RECEIVER_H

// Receives the overall download percentage from the updater thread. The
// launcher's main window implements it; nothing in the updater knows the window.
class ovu_progress_receiver {
public:
    virtual void set_download_progress(double percent) = 0;

protected:
    ~ovu_progress_receiver() = default;
};

#endif
