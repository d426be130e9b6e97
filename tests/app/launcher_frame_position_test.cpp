// Placement of the launcher frame on the display's work area, including the
// sizes a broken display reports.

#include <gtest/gtest.h>

#include "launcher_frame.h"
#include "skiff_log_capture.h"

namespace {

// Each case holds a display size, the expected top-left corner and the log messages expected in
// order. The values imply a 480 x 300 window centred on the display: 1920 x 1080 gives ((1920 -
// 480) / 2, (1080 - 300) / 2) = (720, 390).
struct position_case {
    const char *label;
    int width, height;
    int x, y;
    std::vector<std::string> messages;
};

// Lets gtest show a failing case by its label rather than as raw bytes of the struct.
void PrintTo(const position_case &c, std::ostream *out)
{
    *out << c.label;
}

class launcher_frame_placement : public ::testing::TestWithParam<position_case> {};

TEST_P(launcher_frame_placement, centres_and_replaces_bogus_sizes)
{
    const position_case &c = GetParam();
    // log.text() later holds everything the placement call wrote to the log.
    skiff_log_capture log(3);
    wxPoint at = launcher_frame_position(c.width, c.height);
    EXPECT_EQ(at.x, c.x);
    EXPECT_EQ(at.y, c.y);
    // The messages are joined in case order, so the log must match them exactly, with nothing
    // extra.
    std::string expected;
    for (const std::string &message : c.messages)
        expected += message;
    EXPECT_EQ(log.text(), expected);
}

// Labels become the test names, so each must be unique and a valid identifier. A bogus 0 x 0
// display is replaced by 640 x 480, which gives (80, 90).
INSTANTIATE_TEST_SUITE_P(
    cases, launcher_frame_placement,
    ::testing::Values(
        position_case{ "full_hd", 1920, 1080, 720, 390, { "OnInit(), got screen/display size of 1920, 1080.\n" } },
        position_case{ "odd_sizes_truncate", 1281, 1025, 400, 362,
                       { "OnInit(), got screen/display size of 1281, 1025.\n" } },
        position_case{ "narrower_than_the_window", 400, 300, -40, 0,
                       { "OnInit(), got screen/display size of 400, 300.\n" } },
        position_case{ "negative_half_pixel_truncates_toward_zero", 479, 299, 0, 0,
                       { "OnInit(), got screen/display size of 479, 299.\n" } },
        position_case{ "zero_by_zero", 0, 0, 80, 90,
                       { "Error in OnInit(), got bogus screen/display xsize of 0.  Setting to 640.\n",
                         "Error in OnInit(), got bogus screen/display ysize of 0.  Setting to 480.\n",
                         "OnInit(), got screen/display size of 640, 480.\n" } },
        position_case{ "negative_height_only", 1280, -5, 400, 90,
                       { "Error in OnInit(), got bogus screen/display ysize of -5.  Setting to 480.\n",
                         "OnInit(), got screen/display size of 1280, 480.\n" } }),
    [](const ::testing::TestParamInfo<position_case> &info) { return std::string(info.param.label); });

} // namespace
