// Figures for the record, printed, not judged: the time from the launcher's
// start to the client's start when everything is up to date, and the peak
// resident memory during a 1 GiB download. Run it with scripts/bench-launcher.

#include "launcher_scenario.h"

using namespace skiff_scenario;

namespace {

class LauncherFigures : public LauncherScenario {
protected:
    static long long median(std::vector<long long> values)
    {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
};

TEST_F(LauncherFigures, StartToClientWhenUpToDate)
{
    ASSERT_NO_FATAL_FAILURE(install_first_build());
    std::vector<long long> times;
    std::vector<long long> peaks;
    for (int i = 0; i < 7; i++) {
        launcher_process run = start_launcher();
        ASSERT_TRUE(poll_until([&] { return output(run).find("started with") != std::string::npos; },
                               launcher_deadline_ms, 1));
        times.push_back(now_ms() - run.started_ms);
        ASSERT_EQ(finish(run), 0);
        peaks.push_back(run.usage.ru_maxrss);
    }
    std::string all;
    for (long long t : times)
        all += std::to_string(t) + " ";
    printf("start to client, up to date: median %lld ms of %s\n", median(times), all.c_str());
    printf("peak RSS of an up-to-date run: median %lld KiB\n", median(peaks));
}

// Peak resident memory over the launcher and the client it became (the
// client is small), during a 1 GiB download.
TEST_F(LauncherFigures, PeakMemoryDuringA1GiBDownload)
{
    add_build("skiff_v0001", "skiff_demo_client", 1024LL * 1024 * 1024);
    publish({ "skiff_v0001" });
    start_server();
    std::vector<long long> peaks;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(system(("rm -rf '" + home + "/.Quillmere'").c_str()), 0);
        long long started = now_ms();
        launcher_process run = run_launcher();
        ASSERT_EQ(run.status, 0) << log_since(run);
        printf("run %d: %lld ms, peak RSS %ld KiB\n", i, now_ms() - started, run.usage.ru_maxrss);
        peaks.push_back(run.usage.ru_maxrss);
    }
    printf("peak RSS during a 1 GiB download: median %lld KiB\n", median(peaks));
}

}  // namespace
