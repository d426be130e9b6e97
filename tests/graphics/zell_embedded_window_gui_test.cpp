/*
 * Tests the embedded-window base and its progress bar against a real frame. Small subclasses
 * record each request_redraw, render and animation_callback call, so the tests can see when the
 * backing bitmap is replaced, which redraws are asked for, and how the shared static animation
 * list adds, ticks and drops windows. The progress bar tests render into the backing bitmap and
 * read the pixels back. The list outlives each test, so every test leaves it empty by stopping,
 * exhausting or destroying each window it starts.
 */
#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <vector>

#include <wx/frame.h>

#include "skiff_log_capture.h"
#include "skiff_pixels.h"
#include "skiff_wx_environment.h"
#include "zell_embedded_window.h"
#include "zell_progress_bar.h"

namespace {

// Records what the base class asks of it; its animation callback answers
// from a countdown of ticks it wants to stay for.
class recording_window : public zell_embedded_window {
public:
    recording_window(wxWindow *parent, const wxSize &size, int ticks_wanted = 1)
        : zell_embedded_window(parent, wxID_ANY, "recording", wxDefaultPosition, size, wxBORDER_NONE),
          ticks_left(ticks_wanted)
    {
    }

    void request_redraw(bool size_changed) override { redraws.push_back(size_changed); }
    void render(zell_bitmap &bitmap) override { rendered.push_back(&bitmap); }
    int animation_callback(unsigned elapsed_ms) override
    {
        elapsed.push_back(elapsed_ms);
        // Counts down the ticks wanted: with 2, the first call leaves 1 and returns true to stay,
        // and the second leaves 0 and returns false.
        return --ticks_left > 0;
    }

    // One size_changed flag per request_redraw, in call order.
    std::vector<bool> redraws;
    // Compared against get_backing_bitmap to show that painting draws into the backing bitmap.
    std::vector<zell_bitmap *> rendered;
    std::vector<unsigned> elapsed;
    int ticks_left;
};

// Leaves animation_callback to the base, whose version logs an error and is expected to drop the
// window from the list.
class base_callback_window : public zell_embedded_window {
public:
    explicit base_callback_window(wxWindow *parent)
        : zell_embedded_window(parent, wxID_ANY, "base", wxDefaultPosition, wxSize(4, 4), wxBORDER_NONE)
    {
    }
    void request_redraw(bool) override {}
    void render(zell_bitmap &) override {}
};

// Counts redraw requests and still forwards each one, so the bar's own redraw handling is kept.
class counting_progress_bar : public zell_progress_bar {
public:
    explicit counting_progress_bar(wxWindow *parent) : zell_progress_bar(parent, wxID_ANY, "Downloader progress bar") {}
    void request_redraw(bool size_changed) override
    {
        requests++;
        zell_progress_bar::request_redraw(size_changed);
    }
    int requests = 0;
};

class EmbeddedWindow : public ::testing::Test {
protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "test frame"); }
    void TearDown() override { delete frame; }
    wxFrame *frame = nullptr;
};

// Zero and default sizes are both raised to a 1x1 bitmap; a given size is kept, at 32-bit depth.
TEST_F(EmbeddedWindow, BackingBitmapIsAtLeastOnePixel)
{
    recording_window zero(frame, wxSize(0, 0));
    EXPECT_EQ(zero.get_backing_bitmap()->GetSize(), wxSize(1, 1));
    recording_window defaulted(frame, wxDefaultSize);
    EXPECT_EQ(defaulted.get_backing_bitmap()->GetSize(), wxSize(1, 1));
    recording_window sized(frame, wxSize(30, 12));
    EXPECT_EQ(sized.get_backing_bitmap()->GetSize(), wxSize(30, 12));
    EXPECT_EQ(sized.get_backing_bitmap()->GetDepth(), 32);
}

TEST_F(EmbeddedWindow, SetSizeReplacesTheBitmapOnlyWhenTheSizeChanges)
{
    recording_window window(frame, wxSize(30, 12));
    zell_bitmap *first = window.get_backing_bitmap();

    // The size is unchanged, so only the position moves, and the bitmap object is kept.
    window.set_size(5, 6, 30, 12);
    EXPECT_EQ(window.get_backing_bitmap(), first);
    EXPECT_EQ(window.GetPosition(), wxPoint(5, 6));

    // -1 keeps the position, and the zero height is raised to 1, so both window and bitmap become
    // 40x1.
    window.set_size(-1, -1, 40, 0);
    EXPECT_EQ(window.GetSize(), wxSize(40, 1));
    EXPECT_EQ(window.get_backing_bitmap()->GetSize(), wxSize(40, 1));
    EXPECT_EQ(window.GetPosition(), wxPoint(5, 6));

    window.set_client_size(0, 7);
    EXPECT_EQ(window.GetSize(), wxSize(1, 7));
    EXPECT_EQ(window.get_backing_bitmap()->GetSize(), wxSize(1, 7));

    window.set_client_size(1, 7);
    // One redraw per call, flagged true only when the size changed: 30x12 again is false, 40x1 is
    // true, 1x7 is true, and 1x7 again is false.
    EXPECT_EQ(window.redraws, (std::vector<bool>{ false, true, true, false }));
}

// The toolkit's own sizing keeps the old bitmap; the next set_size to that
// same size must still bring the bitmap in line with the window.
TEST_F(EmbeddedWindow, SetSizeRepairsABitmapLeftBehindByToolkitSizing)
{
    recording_window window(frame, wxSize(30, 12));
    zell_bitmap *first = window.get_backing_bitmap();
    // The toolkit's SetSize keeps the 30x12 bitmap and makes no redraw request.
    window.SetSize(50, 20);
    EXPECT_EQ(window.get_backing_bitmap(), first);

    // The window is already 50x20, but the mismatched bitmap still counts as a size change, so it
    // is rebuilt and the only redraw is flagged true.
    window.set_client_size(50, 20);
    EXPECT_EQ(window.get_backing_bitmap()->GetSize(), wxSize(50, 20));
    EXPECT_EQ(window.redraws, (std::vector<bool>{ true }));
}

TEST_F(EmbeddedWindow, AnimationTickKeepsOnlyWindowsThatAskToStay)
{
    recording_window once(frame, wxSize(2, 2), 1);
    recording_window twice(frame, wxSize(2, 2), 2);
    zell_embedded_window::start_animation(&once);
    zell_embedded_window::start_animation(&twice);
    // A second start for the same window must not get it called twice in one tick.
    zell_embedded_window::start_animation(&once);

    // The first tick drops once, whose countdown reaches zero, and keeps twice; later ticks call
    // only the windows still listed.
    zell_embedded_window::animation_tick(20);
    EXPECT_FALSE(zell_embedded_window::is_animated(&once));
    EXPECT_TRUE(zell_embedded_window::is_animated(&twice));
    zell_embedded_window::animation_tick(20);
    zell_embedded_window::animation_tick(20);
    EXPECT_EQ(once.elapsed, (std::vector<unsigned>{ 20 }));
    EXPECT_EQ(twice.elapsed, (std::vector<unsigned>{ 20, 20 }));
    EXPECT_FALSE(zell_embedded_window::is_animated(&twice));
}

TEST_F(EmbeddedWindow, BaseAnimationCallbackLogsAndLeavesTheList)
{
    skiff_log_capture log(1);
    base_callback_window window(frame);
    zell_embedded_window::start_animation(&window);
    zell_embedded_window::animation_tick(20);
    EXPECT_FALSE(zell_embedded_window::is_animated(&window));
    EXPECT_EQ(log.text(),
              "Error in zell_embedded_window::animation_callback(), this handler should never be called.\n");

    log.reset();
    // The null start logs one error, while the null stop and the tick over the empty list add
    // nothing.
    zell_embedded_window::start_animation(nullptr);
    zell_embedded_window::stop_animation(nullptr);
    zell_embedded_window::animation_tick(20);
    EXPECT_EQ(log.text(), "Error in zell_embedded_window::start_animation(), NULL window.\n");
}

TEST_F(EmbeddedWindow, DestroyedWindowLeavesTheList)
{
    auto first = new recording_window(frame, wxSize(2, 2), 100);
    auto middle = new recording_window(frame, wxSize(2, 2), 100);
    recording_window last(frame, wxSize(2, 2), 100);
    zell_embedded_window::start_animation(&last);
    zell_embedded_window::start_animation(middle);
    zell_embedded_window::start_animation(first);
    // Deleting a listed window takes it off the list, so the next tick never calls the freed one.
    delete middle;
    zell_embedded_window::animation_tick(20);
    EXPECT_EQ(last.elapsed.size(), 1u);
    delete first;
    zell_embedded_window::animation_tick(20);
    EXPECT_EQ(last.elapsed.size(), 2u);
    zell_embedded_window::stop_animation(&last);
    EXPECT_FALSE(zell_embedded_window::is_animated(&last));
}

// A callback that destroys the window after it in the list must not make
// the tick walk into freed memory.
TEST_F(EmbeddedWindow, CallbackDestroyingItsSuccessorEndsTheTick)
{
    struct destroying_window : recording_window {
        using recording_window::recording_window;
        recording_window *victim = nullptr;
        int animation_callback(unsigned elapsed_ms) override
        {
            delete victim;
            victim = nullptr;
            return recording_window::animation_callback(elapsed_ms);
        }
    };
    destroying_window killer(frame, wxSize(2, 2), 2);
    killer.victim = new recording_window(frame, wxSize(2, 2), 5);
    zell_embedded_window::start_animation(killer.victim);
    // Started after the victim, so the victim follows it in the list and is freed in the middle of
    // the tick.
    zell_embedded_window::start_animation(&killer);
    zell_embedded_window::animation_tick(20);
    // The victim is now null, so that delete does nothing, and the killer's countdown of two ends.
    zell_embedded_window::animation_tick(20);
    EXPECT_EQ(killer.elapsed.size(), 2u);
    EXPECT_FALSE(zell_embedded_window::is_animated(&killer));
}

TEST_F(EmbeddedWindow, PaintRendersAndCopiesTheBackingBitmap)
{
    recording_window window(frame, wxSize(8, 8));
    frame->Show();
    window.Refresh(false);
    window.Update();
    // Waits about one second at most, 100 rounds of 10 ms, yielding so the paint event can be
    // handled.
    for (int i = 0; i < 100 && window.rendered.empty(); i++) {
        wxMilliSleep(10);
        wxYield();
    }
    ASSERT_FALSE(window.rendered.empty());
    EXPECT_EQ(window.rendered.back(), window.get_backing_bitmap());
}

TEST_F(EmbeddedWindow, ProgressBarRendersTheValueAsAFilledPart)
{
    // Filled columns out of 460 are cut down, not rounded: 0.3 gives 1.38 and fills 1, and 99.9
    // gives 459.54 and fills 459. Values outside 0..100 stop at the ends, and NaN fills nothing.
    struct {
        double value;
        int filled;
    } rows[] = {
        { 50.0, 230 }, { 0.0, 0 }, { 100.0, 460 }, { 0.1, 0 }, { 0.3, 1 }, { 99.9, 459 },
        { 250.0, 460 }, { -20.0, 0 }, { 1e300, 460 }, { -1e300, 0 }, { HUGE_VAL, 460 }, { NAN, 0 },
    };
    counting_progress_bar bar(frame);
    bar.set_fill_colour(128, 128, 128);
    bar.set_empty_colour(32, 32, 32);
    bar.set_client_size(460, 10);
    const std::vector<skiff_legend_entry> legend = { { 'f', { 128, 128, 128 } }, { 'e', { 32, 32, 32 } } };
    for (auto &row : rows) {
        SCOPED_TRACE(row.value);
        // Stores the value without a redraw request; render is then called directly.
        bar.set_value_quiet(row.value);
        bar.render(*bar.get_backing_bitmap());
        // Each of the 10 pixel rows is the filled columns followed by the empty ones.
        std::string expected = std::string(row.filled, 'f') + std::string(460 - row.filled, 'e');
        EXPECT_EQ(skiff_pixel_art(*bar.get_backing_bitmap(), legend), std::vector<std::string>(10, expected));
        EXPECT_EQ(bar.get_last_drawn_value(), bar.get_value());
    }
}

TEST_F(EmbeddedWindow, ProgressBarAsksForARepaintOnlyForANewValue)
{
    counting_progress_bar bar(frame);
    EXPECT_EQ(bar.GetSize(), wxSize(20, 20));
    EXPECT_EQ(bar.get_value(), 0.0);

    // Nothing has been drawn yet, so even 0 counts as a change.
    bar.refresh_if_changed();
    EXPECT_EQ(bar.requests, 1) << "nothing drawn yet, so 0 differs from the last value drawn";
    bar.render(*bar.get_backing_bitmap());
    std::vector<skiff_rgba> pixels = skiff_read_pixels(*bar.get_backing_bitmap());
    EXPECT_EQ(pixels.front(), (skiff_rgba{ 0, 0, 0, 255 })) << "the default empty colour";

    // 0 matches the last drawn value, so neither call asks for a redraw.
    bar.set_value(0.0);
    bar.refresh_if_changed();
    EXPECT_EQ(bar.requests, 1);

    bar.set_value_quiet(42.0);
    EXPECT_EQ(bar.requests, 1);
    EXPECT_EQ(bar.get_value(), 42.0);
    bar.refresh_if_changed();
    EXPECT_EQ(bar.requests, 2);

    // set_value asks at once when the value differs from the last one drawn.
    bar.set_value(100.0);
    EXPECT_EQ(bar.requests, 3);
    // At 100 the whole bar is filled, so the bottom-right pixel shows the default fill colour.
    bar.render(*bar.get_backing_bitmap());
    EXPECT_EQ(skiff_read_pixel(*bar.get_backing_bitmap(), 19, 19), (skiff_rgba{ 0, 255, 0, 255 }))
        << "the default fill colour";
    bar.set_value(100.0);
    EXPECT_EQ(bar.requests, 3);

    bar.set_value(NAN);
    EXPECT_EQ(bar.get_value(), 0.0);
}

} // namespace
