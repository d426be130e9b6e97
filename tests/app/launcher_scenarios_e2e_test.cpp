// The launcher's end-to-end scenarios, each against the real launcher, nginx
// and Xvfb in a fresh HOME.

#include "launcher_scenario.h"

using namespace skiff_scenario;

namespace {

TEST_F(LauncherScenario, FirstRunInstallsTheNewestOrdinaryBuildAndStartsIt)
{
    for (const char *name : { "skiff_v0001", "skiff_v0002", "skiff_v0002_beta" })
        add_build(name);
    publish({ "skiff_v0001", "skiff_v0002", "skiff_v0002_beta" });
    start_server();

    launcher_process run = run_launcher();
    EXPECT_EQ(run.status, 0) << output(run) << log_since(run);
    expect_client_started(run, "skiff_v0002");
    expect_installed_intact("skiff_v0002");
    EXPECT_EQ(manifest_entries(), 1);
    EXPECT_FALSE(installed("skiff_v0001"));
    EXPECT_FALSE(installed("skiff_v0002_beta"));
    // The launcher named the build in the crash-detect file; the healthy
    // client emptied it once it ran well.
    EXPECT_NE(log_since(run).find("Trying executable '" + installed_file("skiff_v0002") + "'."), std::string::npos);
    EXPECT_EQ(skiff_read_file(config_file("bootname.txt")), "");
}

TEST_F(LauncherScenario, SecondRunDownloadsNothingAndStartsTheClient)
{
    ASSERT_NO_FATAL_FAILURE(install_first_build());
    struct stat first;
    ASSERT_EQ(stat(installed_file("skiff_v0001").c_str(), &first), 0);

    launcher_process second = run_launcher();
    EXPECT_EQ(second.status, 0) << log_since(second);
    expect_client_started(second, "skiff_v0001");
    std::string log = log_since(second);
    EXPECT_NE(log.find("Everything appears to be up to date already."), std::string::npos) << log;
    EXPECT_EQ(log.find("Starting download"), std::string::npos) << log;
    struct stat again;
    ASSERT_EQ(stat(installed_file("skiff_v0001").c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, first.st_ino) << "the installed build was replaced";
}

TEST_F(LauncherScenario, NewerBuildIsDownloadedAndStartedTheOlderStaysInstalled)
{
    ASSERT_NO_FATAL_FAILURE(install_first_build());

    add_build("skiff_v0002");
    publish({ "skiff_v0001", "skiff_v0002" });
    launcher_process run = run_launcher();
    EXPECT_EQ(run.status, 0) << log_since(run);
    expect_client_started(run, "skiff_v0002");
    expect_installed_intact("skiff_v0002");
    expect_installed_intact("skiff_v0001");
    EXPECT_EQ(manifest_entries(), 2);
}

// -b fetches and starts the beta build, -u goes back to the ordinary one, and
// each choice persists in launcher.cfg for runs without options.
TEST_F(LauncherScenario, BetaModeSwitchesBuildsAndPersists)
{
    add_build("skiff_v0001");
    add_build("skiff_v0001_beta");
    publish({ "skiff_v0001", "skiff_v0001_beta" });
    start_server();

    struct step {
        std::vector<std::string> options;
        const char *started;
        const char *setting;
    } steps[] = {
        { { "-b" }, "skiff_v0001_beta", "<beta_test_enable>1</beta_test_enable>" },
        { {}, "skiff_v0001_beta", "<beta_test_enable>1</beta_test_enable>" },
        { { "-u" }, "skiff_v0001", "<beta_test_enable>0</beta_test_enable>" },
        { {}, "skiff_v0001", "<beta_test_enable>0</beta_test_enable>" },
    };
    for (const step &s : steps) {
        SCOPED_TRACE(std::string("options '") + (s.options.empty() ? "" : s.options[0]) + "'");
        launcher_process run = run_launcher(s.options);
        EXPECT_EQ(run.status, 0) << log_since(run);
        expect_client_started(run, s.started);
        std::string config = skiff_read_file(config_file("launcher.cfg"));
        EXPECT_NE(config.find(s.setting), std::string::npos) << config;
    }
    expect_installed_intact("skiff_v0001_beta");
    expect_installed_intact("skiff_v0001");
}

// A build whose start never got as far as emptying the crash-detect file is
// skipped by the next run in favour of the older one.
TEST_F(LauncherScenario, CrashedBuildIsSkippedForTheOlderOne)
{
    ASSERT_NO_FATAL_FAILURE(install_first_build());

    add_build("skiff_v0002", "skiff_demo_client_crashy");
    publish({ "skiff_v0001", "skiff_v0002" });
    launcher_process crashed = run_launcher();
    EXPECT_EQ(crashed.status, 1) << output(crashed);
    expect_client_started(crashed, "skiff_v0002");
    EXPECT_EQ(skiff_read_file(config_file("bootname.txt")), "skiff_v0002\n");

    launcher_process fallback = run_launcher();
    EXPECT_EQ(fallback.status, 0) << log_since(fallback);
    expect_client_started(fallback, "skiff_v0001");
    EXPECT_NE(log_since(fallback).find("Previous boot of image 'skiff_v0002' failed."), std::string::npos)
        << log_since(fallback);
}

TEST_F(LauncherScenario, UnreachableServerStartsTheInstalledBuild)
{
    ASSERT_NO_FATAL_FAILURE(install_first_build());
    stop_server();

    launcher_process run = run_launcher();
    EXPECT_EQ(run.status, 0) << log_since(run);
    expect_client_started(run, "skiff_v0001");
    EXPECT_NE(log_since(run).find("Error fetching update file 'manifest_linux64_executables.txt.gz'"),
              std::string::npos)
        << log_since(run);
}

TEST_F(LauncherScenario, NothingInstalledAndNoServerSaysSoAndCloses)
{
    launcher_process run = run_launcher();
    EXPECT_EQ(run.status, 0) << output(run);
    std::string log = log_since(run);
    EXPECT_NE(log.find("Sorry, no executables found - cannot start game."), std::string::npos) << log;
    EXPECT_NE(log.find("LAUNCHER EXIT"), std::string::npos) << log;
    EXPECT_EQ(output(run).find("skiff demo client"), std::string::npos) << output(run);
}

// While one launcher holds the updater lock (stopped part way, so the race
// cannot be lost), a second one gives up after three seconds; the first then
// finishes its update and starts the client.
TEST_F(LauncherScenario, SecondLauncherGivesUpWhileTheFirstUpdates)
{
    add_build("skiff_v0001", "skiff_demo_client", 16 * 1024 * 1024);
    publish({ "skiff_v0001" });
    start_server();

    launcher_process first = start_launcher();
    ASSERT_TRUE(poll_until([&] { return lock_held_by_another_process(); }, launcher_deadline_ms, 1));
    ASSERT_EQ(kill(first.pid, SIGSTOP), 0);

    launcher_process second = run_launcher();
    long long took_ms = now_ms() - second.started_ms;
    ASSERT_EQ(kill(first.pid, SIGCONT), 0);
    EXPECT_EQ(second.status, 0);
    EXPECT_GE(took_ms, 3000);
    EXPECT_LT(took_ms, 15000);
    EXPECT_NE(log_since(second).find("Sorry, it looks like there's another version of the launcher downloading"),
              std::string::npos)
        << log_since(second);
    EXPECT_EQ(output(second).find("skiff demo client"), std::string::npos) << output(second);

    EXPECT_EQ(finish(first), 0) << log_since(first);
    expect_client_started(first, "skiff_v0001");
    expect_installed_intact("skiff_v0001");
}

TEST_F(LauncherScenario, KilledDuringALargeDownloadLeavesTheInstallIntactAndTheNextRunCompletes)
{
    ASSERT_NO_FATAL_FAILURE(install_first_build());
    add_build("skiff_v0002", "skiff_demo_client", large_build);
    publish({ "skiff_v0001", "skiff_v0002" });

    launcher_process killed = start_launcher();
    ASSERT_TRUE(wait_for_partial_download("skiff_v0002")) << output(killed) << log_since(killed);
    ASSERT_EQ(kill(killed.pid, SIGKILL), 0);
    EXPECT_EQ(finish(killed), 128 + SIGKILL);
    EXPECT_EQ(manifest_entries(), 1);
    expect_installed_intact("skiff_v0001");
    EXPECT_FALSE(installed("skiff_v0002"));

    launcher_process next = run_launcher();
    EXPECT_EQ(next.status, 0) << log_since(next);
    expect_client_started(next, "skiff_v0002");
    expect_installed_intact("skiff_v0002");
    expect_installed_intact("skiff_v0001");
}

TEST_F(LauncherScenario, QDuringADownloadQuitsWithStatusZeroAndNothingHalfInstalled)
{
    ASSERT_NO_FATAL_FAILURE(install_first_build());
    std::string manifest_before = skiff_read_file(config_file("executables/update_manifest.lst"));
    add_build("skiff_v0002", "skiff_demo_client", large_build);
    publish({ "skiff_v0001", "skiff_v0002" });

    launcher_process quit = start_launcher();
    ASSERT_TRUE(wait_for_partial_download("skiff_v0002")) << output(quit) << log_since(quit);
    send_key(quit, "q");
    EXPECT_EQ(finish(quit, 15000), 0) << log_since(quit);
    EXPECT_EQ(output(quit).find("skiff demo client"), std::string::npos) << output(quit);
    EXPECT_FALSE(installed("skiff_v0002"));
    EXPECT_EQ(skiff_read_file(config_file("executables/update_manifest.lst")), manifest_before);
    expect_installed_intact("skiff_v0001");
}

// Builds placed straight into the executables directory, listed in the
// local manifest (no server is needed to start them): each a copy of a built
// program, or text that cannot be executed when the program is empty.
class LauncherBootScenario : public LauncherScenario {
protected:
    void install_directly(const std::vector<std::pair<std::string, std::string>> &installs)
    {
        ASSERT_EQ(mkdir(config_file("").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(config_file("executables").c_str(), 0700), 0);
        std::string manifest;
        for (const auto &install : installs) {
            std::string bytes = install.second.empty() ? "not a program\n"
                                                       : skiff_read_file(build_dir + "/tools/" + install.second);
            skiff_write_file(installed_file(install.first), bytes);
            manifest += "0123456789abcdef0123 " + std::to_string(bytes.size()) + " " + install.first + "\n";
        }
        skiff_write_file(config_file("executables/update_manifest.lst"), manifest);
    }
};

size_t count_of(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// Two installed builds that cannot start: the launcher no longer tries them
// on every tick (it made hundreds of attempts and a log of hundreds of
// kilobytes in ten seconds) but waits, 1 s and then 2 s, between passes that
// each add one line to the log; Q during a wait quits.
TEST_F(LauncherBootScenario, BuildsThatCannotStartAreTriedAgainAfterGrowingWaitsAndQQuits)
{
    ASSERT_NO_FATAL_FAILURE(install_directly({ { "skiff_v0001", "" }, { "skiff_v0002", "" } }));

    launcher_process run = start_launcher();
    long long first_pass_ms = 0;
    ASSERT_TRUE(poll_until(
        [&] {
            if (first_pass_ms == 0 && log_since(run).find("(attempt 1)") != std::string::npos)
                first_pass_ms = now_ms();
            return log_since(run).find("(attempt 3)") != std::string::npos;
        },
        launcher_deadline_ms))
        << log_since(run);
    long long third_pass_ms = now_ms();
    send_key(run, "q");
    EXPECT_EQ(finish(run, 15000), 0) << output(run);

    EXPECT_GE(third_pass_ms - first_pass_ms, 2500);
    std::string log = log_since(run);
    EXPECT_EQ(count_of(log, "Trying executable"), 2u) << log;
    EXPECT_NE(log.find("Could not start the game (attempt 1); trying again in 1 s.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Could not start the game (attempt 2); trying again in 2 s.\n"), std::string::npos) << log;
    EXPECT_LT(log.size(), 16384u) << log;
    EXPECT_EQ(log.find("LAUNCHER EXIT"), std::string::npos) << log;
}

// A pass in which one start fails and the next succeeds: no wait, no retry.
TEST_F(LauncherBootScenario, AFailedStartFollowedByAGoodOneStartsTheClientAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(install_directly({ { "skiff_v0001", "skiff_demo_client" }, { "skiff_v0002", "" } }));

    launcher_process run = run_launcher();
    EXPECT_EQ(run.status, 0) << output(run) << log_since(run);
    expect_client_started(run, "skiff_v0001");
    std::string log = log_since(run);
    EXPECT_NE(log.find("Boot exec for filename '" + installed_file("skiff_v0002") + "' failed.\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Could not start the game"), std::string::npos) << log;
}

// Figures for the record, run by hand (see the top of the file).

}  // namespace
