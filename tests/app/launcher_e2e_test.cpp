// A full start of the real launcher against the real nginx serving publisher
// output: the window shows the download on its progress line and bar, then
// the process becomes the client stand-in with its three arguments. Runs in a
// network namespace of its own (port 80 free) with a private Xvfb.

#include <gtest/gtest.h>

#include "launcher_driver.h"

namespace {

const int window_x = (1280 - 480) / 2;
const int window_y = (1024 - 300) / 2;

std::string source_dir()
{
    const char *dir = getenv("SKIFF_SOURCE_DIR");
    return dir != nullptr ? dir : "";
}

// Columns of the 460-pixel bar drawn in the filled colour, or -1 when the
// row is not the bar at all (window not there yet or already gone).
int bar_filled_columns(const launcher_screen &screen)
{
    int filled = 0;
    for (int x = 10; x < 470; x++) {
        if (screen.is(window_x + x, window_y + 285, 128, 128, 128))
            filled++;
        else if (!screen.is(window_x + x, window_y + 285, 32, 32, 32))
            return -1;
    }
    return filled;
}

bool line3_has_white(const launcher_screen &screen)
{
    for (int y = 260; y < 275; y++)
        for (int x = 10; x < 470; x++)
            if (screen.is(window_x + x, window_y + y, 255, 255, 255))
                return true;
    return false;
}

class launcher_full_start : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(source_dir().empty()) << "SKIFF_SOURCE_DIR not set";
        ASSERT_TRUE(x.ok());
        mkdir(builds.file("in").c_str(), 0700);
    }

    void TearDown() override { launcher_shell("", server() + " stop '" + builds.file("out") + "' >/dev/null"); }

    std::string server() const { return source_dir() + "/scripts/update-server"; }

    skiff_temp_dir builds;
    launcher_x_server x;
    launcher_run run;
};

TEST_F(launcher_full_start, downloads_with_progress_then_becomes_the_client)
{
    // The stand-in client records its pid and arguments; the padding after
    // its exit makes the download long enough to be seen.
    std::string client = "#!/bin/sh\nprintf '%s\\n' \"$$\" \"$0\" \"$@\" >\"$HOME/client_ran\"\nexit 0\n";
    std::string padding_line(1023, '#');
    padding_line += '\n';
    client.reserve(client.size() + 96 * 1024 * 1024);
    for (int i = 0; i < 96 * 1024; i++)
        client += padding_line;
    skiff_write_file(builds.file("in/skiff_v0002"), client);
    launcher_shell("", launcher_build_dir() + "/tools/skiff_publish '" + builds.file("in") + "' '" +
                           builds.file("out") + "' >/dev/null");
    ASSERT_EQ(system((server() + " start '" + builds.file("out") + "' >/dev/null").c_str()), 0);

    ASSERT_TRUE(run.start(x.display, {}));
    std::vector<int> fills;
    bool text_while_partial = false;
    int status = -1;
    launcher_poll(120, [&] {
        launcher_screen screen = launcher_screenshot(x.display);
        int filled = screen.ok() ? bar_filled_columns(screen) : -1;
        if (filled >= 0 && (fills.empty() || fills.back() != filled))
            fills.push_back(filled);
        if (filled > 0 && filled < 460 && line3_has_white(screen))
            text_while_partial = true;
        status = run.wait_exit(0);
        return status >= 0;
    });
    ASSERT_EQ(status, 0) << run.output() << run.log();

    // The bar only grew, and was seen part way with the progress line up.
    ASSERT_FALSE(fills.empty());
    for (size_t i = 1; i < fills.size(); i++)
        EXPECT_GT(fills[i], fills[i - 1]);
    bool partial = false;
    for (int filled : fills)
        partial = partial || (filled > 0 && filled < 460);
    EXPECT_TRUE(partial) << "bar states seen: " << fills.size();
    EXPECT_TRUE(text_while_partial);

    std::string installed = run.config_file("executables/skiff_v0002");
    EXPECT_EQ(skiff_read_file(run.home.file("client_ran")),
              std::to_string(run.pid_started) + "\n" + installed + "\n-l\n1.096-g64-rc5\n");
    std::string log = run.log();
    EXPECT_NE(log.find("Trying executable '" + installed + "'.\n"), std::string::npos);
    EXPECT_EQ(skiff_read_file(run.config_file("bootname.txt")), "skiff_v0002\n");
    EXPECT_EQ(log.find("LAUNCHER EXIT"), std::string::npos);
}

} // namespace
