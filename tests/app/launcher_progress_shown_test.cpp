// The updater thread's record of what the window shows for a percentage: it
// must report a change exactly when status line 3 or the bar's filled width
// would differ, judged against formatting every value.

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "launcher_progress_shown.h"
#include "zell_progress_bar.h"

namespace {

const int bar_width = 460;

// The picture for one value, computed the plain way.
std::string picture(double percent)
{
    char text[LAUNCHER_PROGRESS_TEXT_SIZE] = "(checking)";
    if (percent > 0.0)
        launcher_progress_text(text, percent);
    return std::string(text) + " | " + std::to_string(zell_progress_bar::filled_width(bar_width, percent));
}

void expect_changes_match_pictures(const std::vector<double> &values)
{
    launcher_progress_shown shown;
    shown.init();
    std::string previous;
    for (size_t i = 0; i < values.size(); i++) {
        std::string now = picture(values[i]);
        int expected = i == 0 || now != previous;
        ASSERT_EQ(shown.change(values[i], bar_width), expected)
            << "value " << values[i] << " after " << (i ? values[i - 1] : 0.0) << ": " << previous << " -> " << now;
        previous = now;
    }
}

// Values close around every half tenth, where the text turns.
std::vector<double> around_each_turn(double step)
{
    std::vector<double> values;
    for (int tenth = 0; tenth <= 1000; tenth++) {
        double turn = tenth / 10.0 + 0.05;
        for (double offset : { -step, 0.0, step })
            values.push_back(turn + offset);
    }
    return values;
}

TEST(launcher_progress_shown, reports_a_change_exactly_when_the_picture_changes)
{
    // A download reported piece by piece: 1 GiB total, 8192 bytes apart.
    std::vector<double> pieces;
    const double total = 1024.0 * 1024 * 1024;
    for (double done = 0; done <= total; done += 8192 * 61)
        pieces.push_back(done * 100 / total);
    pieces.push_back(100.0);
    expect_changes_match_pictures(pieces);

    expect_changes_match_pictures(around_each_turn(1e-13));
    expect_changes_match_pictures(around_each_turn(1e-9));
    for (int tenth = 0; tenth <= 1000; tenth++) {
        double turn = tenth / 10.0 + 0.05;
        expect_changes_match_pictures({ nextafter(turn, 0.0), turn, nextafter(turn, 200.0) });
    }
}

struct picture_case {
    const char *label;
    std::vector<double> values;
};

void PrintTo(const picture_case &c, std::ostream *out)
{
    *out << c.label;
}

class launcher_progress_sequences : public ::testing::TestWithParam<picture_case> {};

TEST_P(launcher_progress_sequences, change_when_the_picture_does)
{
    expect_changes_match_pictures(GetParam().values);
}

INSTANTIATE_TEST_SUITE_P(
    cases, launcher_progress_sequences,
    ::testing::Values(
        // Same text, one more column: 460 × 0.22 / 100 = 1.01.
        picture_case{ "width_turns_inside_a_tenth", { 0.2, 0.21, 0.22, 0.24 } },
        // Same width (459), the text turns to 100.0 and then the bar fills.
        picture_case{ "last_tenth_then_full", { 99.9, 99.94, 99.96, 99.99, 100.0, 100.0 } },
        // Exactly halfway values are rounded as the formatting does.
        picture_case{ "halfway_values", { 0.25, 0.35, 0.45, 12.25, 12.35, 50.05 } },
        // A run started again by the B key reports from 0 again.
        picture_case{ "restart_from_zero", { 50.0, 100.0, 0.0, 0.0, 0.04, 100.0 } },
        picture_case{ "zero_and_below_show_no_percentage", { 0.0, -0.0, -1.0, 1e-300, 0.0 } },
        picture_case{ "beyond_the_ends", { 150.0, 1e300, INFINITY, -INFINITY, 100.0 } }),
    [](const ::testing::TestParamInfo<picture_case> &info) { return std::string(info.param.label); });

}  // namespace
