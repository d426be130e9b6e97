// The launcher's end-to-end scenarios, each against the real launcher, nginx
// and Xvfb in a fresh HOME.

#include <sched.h>
#include <string.h>
#include <sys/mount.h>

#include "launcher_scenario.h"
#include "skiff_fault_trace.h"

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

    expect_next_run_completes_the_update();
}

TEST_F(LauncherScenario, QDuringADownloadQuitsWithStatusZeroAndNothingHalfInstalled)
{
    ASSERT_NO_FATAL_FAILURE(install_first_build());
    std::string manifest_before = skiff_read_file(config_file("executables/update_manifest.lst"));
    add_build("skiff_v0002", "skiff_demo_client", large_build);
    publish({ "skiff_v0001", "skiff_v0002" });
    // At 16 MB/s the build takes 8 s: a launcher slowed down (by a sanitizer,
    // a busy machine) still meets Q while it downloads.
    stop_server();
    setenv("SKIFF_UPDATE_SERVER_RATE", "16m", 1);
    start_server();
    unsetenv("SKIFF_UPDATE_SERVER_RATE");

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

// The variables that load tests/fault/'s library into the launcher, watching
// its configuration directory except the debug log.
std::map<std::string, std::string> interposed(const std::string &build_dir, const std::string &home)
{
    return {
        { "LD_PRELOAD", build_dir + "/tests/libskiff_fault_interposer.so" },
        // A sanitizer runtime must otherwise be loaded first.
        { "ASAN_OPTIONS", "verify_asan_link_order=0" },
        { "SKIFF_FAULT_DIR", home + "/.Quillmere" },
        { "SKIFF_FAULT_IGNORE", home + "/.Quillmere/skiff_launcher_log.txt" },
    };
}

// Every file the launcher rewrites (the builds, the local manifest, the
// crash-detect file, the configuration file) reaches the disk under a
// temporary name before it is renamed over the real one, and the builds'
// directory before the manifest that names them. The preloaded library of
// tests/fault/ records the order of the calls.
TEST_F(LauncherScenario, EveryRewrittenFileIsSyncedBeforeItsRename)
{
    add_build("skiff_v0001");
    add_build("skiff_v0001_beta");
    publish({ "skiff_v0001", "skiff_v0001_beta" });
    start_server();
    std::string trace = dir.file("trace.txt");
    std::map<std::string, std::string> faults = interposed(build_dir, home);
    faults["SKIFF_FAULT_TRACE"] = trace;
    launcher_process run = run_launcher({ "-b" }, faults);
    EXPECT_EQ(run.status, 0) << log_since(run);
    expect_client_started(run, "skiff_v0001_beta");

    std::vector<skiff_fault_step> steps = skiff_read_fault_trace(trace);
    std::string renamed;
    for (const skiff_fault_step &step : steps)
        if (step.call == "rename")
            renamed += skiff_describe_fault_step(step) + "\n";
    for (const char *name :
         { "skiff_v0001", "skiff_v0001_beta", "update_manifest.lst", "bootname.txt", "launcher.cfg" })
        EXPECT_NE(renamed.find("-> " + std::string(name) + "\n"), std::string::npos) << name << ":\n" << renamed;
    for (const std::string &fault : skiff_unsynced_renames(steps, config_file("executables"),
                                                           config_file("executables/update_manifest.lst")))
        ADD_FAILURE() << fault;
}

// The real launcher killed just before each of its renames, when the file to
// come is whole under its temporary name: a two-build update (a new ordinary
// build, and the installed one republished with other bytes) in beta mode,
// which also rewrites the configuration and crash-detect files.
TEST_F(LauncherScenario, KilledBeforeEachRenameLeavesOldOrNewFilesAndTheNextRunCompletes)
{
    ASSERT_NO_FATAL_FAILURE(install_first_build());
    std::map<std::string, std::string> bytes_of_hash;
    bytes_of_hash[published_hash["skiff_v0001"]] = skiff_read_file(builds + "/skiff_v0001");
    add_build("skiff_v0001", "skiff_demo_client", 200000);
    add_build("skiff_v0002", "skiff_demo_client", 300000);
    publish({ "skiff_v0001", "skiff_v0002" });
    for (const char *name : { "skiff_v0001", "skiff_v0002" })
        bytes_of_hash[published_hash[name]] = skiff_read_file(builds + "/" + name);
    std::string config = config_file("");
    std::string snapshot = dir.file("snapshot");
    ASSERT_EQ(system(("cp -a '" + config + "' '" + snapshot + "'").c_str()), 0);
    std::string old_config = skiff_read_file(config_file("launcher.cfg"));
    auto restore = [&] {
        ASSERT_EQ(system(("rm -rf '" + config + "' && cp -a '" + snapshot + "' '" + config + "'").c_str()), 0);
    };
    std::map<std::string, std::string> faults = interposed(build_dir, home);
    faults["SKIFF_FAULT_TRACE"] = dir.file("trace.txt");
    launcher_process counted = run_launcher({ "-b" }, faults);
    ASSERT_EQ(counted.status, 0) << log_since(counted);
    faults.erase("SKIFF_FAULT_TRACE");
    std::vector<skiff_fault_step> renames;
    for (const skiff_fault_step &step : skiff_read_fault_trace(dir.file("trace.txt")))
        if (step.call == "rename")
            renames.push_back(step);
    ASSERT_GE(renames.size(), 5u);

    for (const skiff_fault_step &step : renames) {
        SCOPED_TRACE(skiff_describe_fault_step(step));
        restore();
        faults["SKIFF_FAULT_KILL_AT"] = std::to_string(step.number);
        launcher_process killed = run_launcher({ "-b" }, faults);
        EXPECT_EQ(killed.status, 128 + SIGKILL) << log_since(killed);
        for (const char *name : { "skiff_v0001", "skiff_v0002" }) {
            std::string bytes = skiff_read_file(installed_file(name));
            EXPECT_TRUE(!installed(name) || bytes == bytes_of_hash[published_hash[name]] ||
                        bytes == skiff_read_file(snapshot + "/executables/" + name))
                << name << " torn";
        }
        EXPECT_TRUE(installed("skiff_v0001")) << "the installed build was lost";
        ovu_file_manifest manifest;
        ASSERT_GE(manifest.load_file(config_file("executables/update_manifest.lst").c_str()), 1);
        for (const ovu_manifest_entry *entry = manifest.entries; entry != nullptr; entry = entry->next)
            EXPECT_TRUE(skiff_read_file(installed_file(entry->name)) == bytes_of_hash[entry->hash])
                << "the manifest names " << entry->name << " with other bytes";
        std::string config_text = skiff_read_file(config_file("launcher.cfg"));
        EXPECT_TRUE(config_text == old_config || config_text.find("<beta_test_enable>1</beta_test_enable>") !=
                                                     std::string::npos)
            << config_text;
        std::string last_boot = skiff_read_file(config_file("bootname.txt"));
        EXPECT_TRUE(last_boot.empty() || last_boot == "skiff_v0002\n") << last_boot;

        expect_next_run_completes_the_update();
    }
}

// HOME on a small tmpfs of a private mount namespace: a new build that does
// not fit fails to download, the installed one starts, and once there is room
// the next run installs and starts the new one.
TEST_F(LauncherScenario, DiskFullDuringADownloadStartsTheInstalledBuildAndTheRunAfterMoreSpaceCompletes)
{
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);
    ASSERT_EQ(mount("tmpfs", home.c_str(), "tmpfs", 0, "size=512k"), 0) << strerror(errno);
    ASSERT_NO_FATAL_FAILURE(install_first_build());
    add_build("skiff_v0002", "skiff_demo_client", 1024 * 1024);
    publish({ "skiff_v0001", "skiff_v0002" });

    launcher_process full = run_launcher();
    EXPECT_EQ(full.status, 0) << log_since(full);
    expect_client_started(full, "skiff_v0001");
    EXPECT_NE(log_since(full).find("Unable to update file 'skiff_v0002'"), std::string::npos) << log_since(full);
    EXPECT_FALSE(installed("skiff_v0002"));
    EXPECT_FALSE(installed("download.tmp"));
    EXPECT_EQ(manifest_entries(), 1);
    expect_installed_intact("skiff_v0001");

    ASSERT_EQ(mount(nullptr, home.c_str(), nullptr, MS_REMOUNT, "size=8m"), 0) << strerror(errno);
    launcher_process roomy = run_launcher();
    EXPECT_EQ(roomy.status, 0) << log_since(roomy);
    expect_client_started(roomy, "skiff_v0002");
    expect_installed_intact("skiff_v0002");
    expect_installed_intact("skiff_v0001");
    // The launcher's own processes hold nothing open there any more.
    EXPECT_EQ(umount2(home.c_str(), MNT_DETACH), 0);
}

// Figures for the record, run by hand (see the top of the file).

}  // namespace
