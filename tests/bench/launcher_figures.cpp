// Figures for the record, printed, not judged. In one run, on one 1 GiB
// build served by nginx on this namespace's loopback, each figure beside the
// reference measured in the same run:
// - throughput, user and system CPU per GiB of the whole launcher (a fresh
//   home to the client's start, less an up-to-date run) and of its
//   downloader alone (tools/skiff_download), against curl's; the launcher's
//   throughput also from the first byte on disk to the build in place, and
//   to the last byte before the flush to the disk and the rename, as its
//   download overlaps the timer's first second;
// - the time from the launcher's start to the client's when everything is up
//   to date, against the 1020 ms floor of the timer (51 ticks of 20 ms);
// - the peak resident memory of the launcher during the download, against
//   that of an up-to-date run.
// Run it with scripts/bench-launcher. SKIFF_BENCH_RUNS (default 5) sets the
// rounds, SKIFF_BENCH_MIB (default 1024) the build's size.

#include "launcher_scenario.h"

using namespace skiff_scenario;

namespace {

const double earliest_boot_ms = 1020.0;
// Below this, the fresh run's extra length is mostly noise, not download.
const double min_download_part_s = 0.2;
const double gib = 1024.0 * 1024 * 1024;

int environment_number(const char *name, int fallback)
{
    int value = atoi(environment(name).c_str());
    return value > 0 ? value : fallback;
}

double seconds_of(const struct timeval &time)
{
    return time.tv_sec + time.tv_usec / 1e6;
}

// One timed run of one program.
struct timed_run {
    double wall_s = 0;
    double user_s = 0;
    double system_s = 0;
    long peak_kib = 0;
};

timed_run measured(double wall_s, const struct rusage &usage)
{
    timed_run run;
    run.wall_s = wall_s;
    run.user_s = seconds_of(usage.ru_utime);
    run.system_s = seconds_of(usage.ru_stime);
    run.peak_kib = usage.ru_maxrss;
    return run;
}

// What the download alone cost the launcher: a fresh run less an up-to-date one.
timed_run download_part(const timed_run &fresh, const timed_run &up_to_date)
{
    timed_run part = fresh;
    part.wall_s -= up_to_date.wall_s;
    part.user_s -= up_to_date.user_s;
    part.system_s -= up_to_date.system_s;
    return part;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double median_of(const std::vector<timed_run> &runs, double timed_run::*field)
{
    std::vector<double> values;
    for (const timed_run &run : runs)
        values.push_back(run.*field);
    return median(values);
}

double median_peak(const std::vector<timed_run> &runs)
{
    std::vector<double> values;
    for (const timed_run &run : runs)
        values.push_back((double)run.peak_kib);
    return median(values);
}

class LauncherFigures : public LauncherScenario {
protected:
    // A program fetching the build into a file, timed to its end.
    timed_run fetch_with(const std::vector<std::string> &argv)
    {
        std::string got = dir.file("got");
        unlink(got.c_str());
        // No run pays for the write-back of the one before.
        sync();
        std::string output_path = next_output_path("fetch");
        long long started = now_ms();
        pid_t pid = skiff_spawn(argv, output_path);
        struct rusage usage = {};
        int status = wait_for(pid, launcher_deadline_ms * 5, &usage);
        double wall_s = (now_ms() - started) / 1000.0;
        EXPECT_EQ(status, 0) << argv[0] << ": " << skiff_read_file(output_path);
        EXPECT_EQ(file_size(got), build_size) << argv[0];
        unlink(got.c_str());
        return measured(wall_s, usage);
    }

    // The launcher timed to the client's first line; its usage covers the
    // client it became, which does the same little in every run. Also timed,
    // when it downloads: from the first byte in the temporary file to the
    // build in place, which leaves out the start that overlaps the download.
    timed_run launch(double *on_disk_s = nullptr, double *written_s = nullptr)
    {
        sync();
        std::string temporary = config_file("executables/download.tmp");
        std::string build = installed_file("skiff_v0001");
        long long first_byte_ms = -1, last_byte_ms = -1, in_place_ms = -1;
        launcher_process run = start_launcher();
        EXPECT_TRUE(poll_until(
            [&] {
                long long temporary_size = file_size(temporary);
                if (first_byte_ms < 0 && temporary_size > 0)
                    first_byte_ms = now_ms();
                if (last_byte_ms < 0 && temporary_size == build_size)
                    last_byte_ms = now_ms();
                if (in_place_ms < 0 && file_size(build) == build_size)
                    in_place_ms = now_ms();
                return output(run).find("started with") != std::string::npos;
            },
            launcher_deadline_ms * 5, 1));
        double wall_s = (now_ms() - run.started_ms) / 1000.0;
        EXPECT_EQ(finish(run), 0) << log_since(run);
        if (on_disk_s != nullptr) {
            EXPECT_TRUE(first_byte_ms >= 0 && in_place_ms >= first_byte_ms) << "download not seen on disk";
            *on_disk_s = (in_place_ms - first_byte_ms) / 1000.0;
            // The last byte's moment can fall between two looks when the
            // flush to the disk before the rename is quick.
            *written_s = ((last_byte_ms >= 0 ? last_byte_ms : in_place_ms) - first_byte_ms) / 1000.0;
        }
        return measured(wall_s, run.usage);
    }

    void print_round(int round, const timed_run &curl, const timed_run &ours, const timed_run &fresh,
                     const timed_run &up_to_date, double on_disk_s, double written_s)
    {
        printf("round %d: curl %.2f s, skiff_download %.2f s, launcher %.2f s of which up to date %.2f s "
               "(on disk %.2f s, of which written %.2f s)\n",
               round, curl.wall_s, ours.wall_s, fresh.wall_s, up_to_date.wall_s, on_disk_s, written_s);
        fflush(stdout);
    }

    double mib_per_s(double wall_s) const { return build_size / 1048576.0 / wall_s; }
    double per_gib(double seconds) const { return seconds * gib / build_size; }

    void print_against_curl(const char *what, const std::vector<timed_run> &curl,
                            const std::vector<timed_run> &ours, const std::vector<timed_run> &launcher)
    {
        double curl_s = median_of(curl, &timed_run::wall_s);
        double ours_s = median_of(ours, &timed_run::wall_s);
        double launcher_s = median_of(launcher, &timed_run::wall_s);
        printf("%s throughput, MiB/s: curl %.1f; skiff_download %.1f, ratio %.3f; ", what, mib_per_s(curl_s),
               mib_per_s(ours_s), curl_s / ours_s);
        // A download over before the timer's first second ends adds nothing
        // to the run's length: only the figures on disk below tell its rate.
        if (launcher_s < min_download_part_s)
            printf("launcher: the fresh run outlasted the up-to-date one by only %.2f s, as its download ended "
                   "inside the timer's first second (the rates on disk below tell)\n",
                   launcher_s);
        else
            printf("launcher %.1f, ratio %.3f\n", mib_per_s(launcher_s), curl_s / launcher_s);
        print_cpu("user", &timed_run::user_s, curl, ours, launcher);
        print_cpu("system", &timed_run::system_s, curl, ours, launcher);
    }

    void print_cpu(const char *kind, double timed_run::*field, const std::vector<timed_run> &curl,
                   const std::vector<timed_run> &ours, const std::vector<timed_run> &launcher)
    {
        double reference = per_gib(median_of(curl, field));
        double ours_s = per_gib(median_of(ours, field));
        double launcher_s = per_gib(median_of(launcher, field));
        printf("%s CPU per GiB, s: curl %.3f; skiff_download %.3f, ratio %.2f; launcher %.3f, ratio %.2f\n", kind,
               reference, ours_s, ours_s / reference, launcher_s, launcher_s / reference);
    }

    long long build_size = 0;
};

TEST_F(LauncherFigures, DownloadStartAndMemoryAgainstReferences)
{
    int rounds = environment_number("SKIFF_BENCH_RUNS", 5);
    build_size = environment_number("SKIFF_BENCH_MIB", 1024) * 1024LL * 1024;
    ASSERT_NO_FATAL_FAILURE(add_build("skiff_v0001", "skiff_demo_client", build_size));
    ASSERT_NO_FATAL_FAILURE(publish({ "skiff_v0001" }));
    ASSERT_NO_FATAL_FAILURE(start_server());
    std::string path = "/downloads/skiff_v3/skiff_v0001";
    std::string got = dir.file("got");
    std::vector<std::string> curl_argv = { "curl", "-sSf", "-o", got, "http://127.0.0.1" + path };
    std::vector<std::string> ours_argv = { build_dir + "/tools/skiff_download", "127.0.0.1", "80", path, got };
    std::string fresh_home = "rm -rf '" + home + "/.Quillmere'";

    // The first toolkit program on a new X server probes its GL support and
    // leaves the answer on the root window for the next ones: a run before
    // the rounds pays that, so that the first round's download does not.
    launch();
    if (HasFailure())
        return;

    std::vector<timed_run> curl, ours, fresh, up_to_date, launcher_download;
    std::vector<double> on_disk, written;
    for (int round = 1; round <= rounds; round++) {
        // The order turns so that no one always meets another's write-back.
        timed_run curl_run, ours_run;
        if (round % 2) {
            curl_run = fetch_with(curl_argv);
            ours_run = fetch_with(ours_argv);
        } else {
            ours_run = fetch_with(ours_argv);
            curl_run = fetch_with(curl_argv);
        }
        ASSERT_EQ(system(fresh_home.c_str()), 0);
        double on_disk_s = 0, written_s = 0;
        timed_run fresh_run = launch(&on_disk_s, &written_s);
        timed_run current_run = launch();
        if (HasFailure())
            return;
        curl.push_back(curl_run);
        ours.push_back(ours_run);
        fresh.push_back(fresh_run);
        up_to_date.push_back(current_run);
        launcher_download.push_back(download_part(fresh_run, current_run));
        on_disk.push_back(on_disk_s);
        written.push_back(written_s);
        print_round(round, curl_run, ours_run, fresh_run, current_run, on_disk_s, written_s);
    }

    printf("\n%.0f MiB over loopback from nginx; medians of %d rounds\n", build_size / 1048576.0, rounds);
    print_against_curl("download", curl, ours, launcher_download);
    double curl_s = median_of(curl, &timed_run::wall_s);
    printf("launcher, first byte on disk to build in place: %.1f MiB/s, ratio %.3f\n", mib_per_s(median(on_disk)),
           curl_s / median(on_disk));
    printf("launcher, first byte to last byte on disk (before the flush and rename): %.1f MiB/s, ratio %.3f\n",
           mib_per_s(median(written)), curl_s / median(written));
    double start_ms = median_of(up_to_date, &timed_run::wall_s) * 1000;
    printf("start to client when up to date: %.0f ms, ratio to the %.0f ms floor %.3f\n", start_ms,
           earliest_boot_ms, start_ms / earliest_boot_ms);
    double peak = median_peak(fresh);
    double reference_peak = median_peak(up_to_date);
    printf("peak RSS, KiB: launcher downloading %.0f, up to date %.0f, ratio %.3f (curl %.0f)\n", peak,
           reference_peak, peak / reference_peak, median_peak(curl));
}

}  // namespace
