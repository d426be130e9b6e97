#ifndef LAUNCHER_SCENARIO_H
#define LAUNCHER_SCENARIO_H

// The fixture of the launcher's end-to-end scenarios: the real launcher
// binary, client builds published with skiff_publish and served by the real
// nginx (scripts/update-server), a private Xvfb and a fresh HOME for every
// test. Each test runs in a network namespace of its own, so port 80 of its
// loopback is free.

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ovu_file_manifest.h"
#include "skiff_log_capture.h"
#include "skiff_spawn.h"

namespace skiff_scenario {

const char launcher_version[] = "1.096-g64-rc5";
const char window_title[] = "^Quillmere Launcher$";
const int launcher_deadline_ms = 60000;

inline long long now_ms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

inline bool poll_until(const std::function<bool()> &condition, int deadline_ms, int step_ms = 2)
{
    long long end = now_ms() + deadline_ms;
    while (!condition()) {
        if (now_ms() > end)
            return false;
        usleep(step_ms * 1000);
    }
    return true;
}

inline long long file_size(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long long)info.st_size : -1;
}

inline std::string environment(const char *name)
{
    const char *value = getenv(name);
    return value ? value : "";
}

// Exit status, 128 + signal when killed, or -1 when the deadline passed (the
// process is killed then).
inline int wait_for(pid_t pid, int deadline_ms, struct rusage *usage = nullptr)
{
    struct rusage ignored;
    if (!usage)
        usage = &ignored;
    int status = 0;
    long long end = now_ms() + deadline_ms;
    for (;;) {
        pid_t done = wait4(pid, &status, WNOHANG, usage);
        if (done == pid)
            break;
        if (done < 0)
            return -1;
        if (now_ms() > end) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, usage);
            return -1;
        }
        usleep(2000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One launcher process and what it did.
struct launcher_process {
    pid_t pid = -1;
    std::string output_path;
    long long started_ms = 0;
    long long log_offset = 0;
    int status = -1;
    struct rusage usage = {};
};

class LauncherScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        source_dir = environment("SKIFF_SOURCE_DIR");
        build_dir = environment("SKIFF_BUILD_DIR");
        ASSERT_FALSE(source_dir.empty() || build_dir.empty())
            << "SKIFF_SOURCE_DIR and SKIFF_BUILD_DIR name the checkout and the build";
        launcher = build_dir + "/app/skiff_launcher";
        ASSERT_EQ(access(launcher.c_str(), X_OK), 0) << launcher;
        home = dir.file("home");
        builds = dir.file("builds");
        server = dir.file("server");
        ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(builds.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(server.c_str(), 0755), 0);
        start_xvfb();
        // In a sanitizer build the toolkit's libraries keep caches to the
        // end of the launcher; only the launcher's own leaks count.
        std::string suppressions = dir.file("lsan.supp");
        skiff_write_file(suppressions, "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\n"
                                       "leak:libgobject-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\n"
                                       "leak:libpango\nleak:libcairo.so\nleak:libX11.so\n");
        lsan_options = "suppressions=" + suppressions;
    }

    void TearDown() override
    {
        for (pid_t pid : running)
            if (kill(pid, SIGKILL) == 0)
                waitpid(pid, nullptr, 0);
        stop_server();
        if (xvfb_pid > 0) {
            kill(xvfb_pid, SIGTERM);
            wait_for(xvfb_pid, 5000);
        }
    }

    // Xvfb picks a free display number itself and reports it on a pipe.
    void start_xvfb()
    {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        std::string xvfb_output = dir.file("xvfb.txt");
        xvfb_pid = fork();
        if (xvfb_pid == 0) {
            dup2(report[1], 3);
            int out = open(xvfb_output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            dup2(out, 1);
            dup2(out, 2);
            // No reset when the last client leaves: a client that connects
            // while the server resets may wait for its answer for ever.
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                   "tcp", "-noreset", (char *)nullptr);
            _exit(127);
        }
        close(report[1]);
        // Xvfb may write the number and its line feed separately and dies
        // when the second write finds the pipe closed: read the whole line.
        std::string number;
        struct pollfd ready = { report[0], POLLIN, 0 };
        char c = 0;
        while (c != '\n' && poll(&ready, 1, 15000) == 1 && read(report[0], &c, 1) == 1)
            number += c;
        close(report[0]);
        ASSERT_TRUE(!number.empty() && number[0] >= '0' && number[0] <= '9')
            << "Xvfb: " << skiff_read_file(xvfb_output);
        display = ":" + std::to_string(atoi(number.c_str()));
        // The number comes a little before the server takes clients.
        std::string probe = dir.file("xdpyinfo.txt");
        ASSERT_TRUE(poll_until(
            [&] { return wait_for(skiff_spawn({ "xdpyinfo" }, probe, { { "DISPLAY", display } }), 5000) == 0; },
            15000, 20))
            << "Xvfb on " << display << " takes no clients: " << skiff_read_file(xvfb_output);
    }

    std::string next_output_path(const std::string &what)
    {
        return dir.file(what + "-" + std::to_string(++output_count) + ".txt");
    }

    int run_tool(const std::vector<std::string> &argv, std::string *output_text = nullptr)
    {
        std::string path = next_output_path("tool");
        int status = wait_for(skiff_spawn(argv, path), launcher_deadline_ms);
        if (output_text)
            *output_text = skiff_read_file(path);
        if (status != 0)
            ADD_FAILURE() << argv[0] << " failed: " << skiff_read_file(path);
        return status;
    }

    // A built program (tools/<program>) as build `name`, grown with zeros to
    // padded_size bytes: a large client build that still runs.
    void add_build(const std::string &name, const std::string &program = "skiff_demo_client",
                   long long padded_size = 0)
    {
        std::string path = builds + "/" + name;
        skiff_write_file(path, skiff_read_file(build_dir + "/tools/" + program));
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        if (padded_size > file_size(path)) {
            ASSERT_EQ(truncate(path.c_str(), padded_size), 0);
        }
    }

    // Publishes exactly these builds and notes the hash of each.
    void publish(const std::vector<std::string> &names)
    {
        std::vector<std::string> argv = { build_dir + "/tools/skiff_publish", builds, server };
        argv.insert(argv.end(), names.begin(), names.end());
        std::string listing;
        ASSERT_EQ(run_tool(argv, &listing), 0);
        std::istringstream lines(listing);
        std::string hash, size, name;
        while (lines >> hash >> size >> name)
            published_hash[name] = hash;
        for (const std::string &published : names)
            ASSERT_EQ(published_hash.count(published), 1u) << listing;
    }

    void start_server()
    {
        ASSERT_EQ(run_tool({ "bash", source_dir + "/scripts/update-server", "start", server }), 0);
        server_running = true;
    }

    void stop_server()
    {
        if (!server_running)
            return;
        server_running = false;
        run_tool({ "bash", source_dir + "/scripts/update-server", "stop", server });
    }

    // SKIFF_LAUNCHER_WRAPPER, a program that runs the launcher given as its
    // arguments (a profiler, say), starts every launcher of a scenario.
    static std::vector<std::string> launcher_wrapper()
    {
        std::string wrapper = environment("SKIFF_LAUNCHER_WRAPPER");
        if (wrapper.empty())
            return {};
        return { wrapper };
    }

    launcher_process start_launcher(const std::vector<std::string> &options = {},
                                    const std::map<std::string, std::string> &extra_variables = {})
    {
        launcher_process process;
        process.output_path = next_output_path("launcher");
        long long log_size = file_size(config_file("skiff_launcher_log.txt"));
        process.log_offset = log_size > 0 ? log_size : 0;
        std::vector<std::string> argv = launcher_wrapper();
        argv.push_back(launcher);
        argv.insert(argv.end(), options.begin(), options.end());
        process.started_ms = now_ms();
        std::map<std::string, std::string> variables = extra_variables;
        variables.insert({ { "HOME", home }, { "DISPLAY", display }, { "LSAN_OPTIONS", lsan_options } });
        process.pid = skiff_spawn(argv, process.output_path, variables);
        running.push_back(process.pid);
        return process;
    }

    int finish(launcher_process &process, int deadline_ms = launcher_deadline_ms)
    {
        process.status = wait_for(process.pid, deadline_ms, &process.usage);
        running.erase(std::remove(running.begin(), running.end(), process.pid), running.end());
        return process.status;
    }

    launcher_process run_launcher(const std::vector<std::string> &options = {},
                                  const std::map<std::string, std::string> &extra_variables = {})
    {
        launcher_process process = start_launcher(options, extra_variables);
        finish(process);
        return process;
    }

    // A key press in the launcher window, as the user gives it. The toolkit
    // may replace a window it just showed, so the search and focus are tried
    // again until the key went out or the launcher has ended.
    void send_key(const launcher_process &process, const std::string &key)
    {
        std::string path = next_output_path("xdotool");
        bool sent = poll_until(
            [&] {
                if (has_ended(process.pid))
                    return true;
                return wait_for(skiff_spawn({ "xdotool", "search", "--onlyvisible", "--name", window_title,
                                        "windowfocus", "--sync", "%1", "key", key },
                                      path, { { "DISPLAY", display } }),
                                15000) == 0;
            },
            15000, 20);
        EXPECT_TRUE(sent) << skiff_read_file(path);
    }

    // Ended but not yet waited for: a zombie.
    static bool has_ended(pid_t pid)
    {
        std::string stat = skiff_read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t end_of_name = stat.rfind(')');
        return end_of_name == std::string::npos || stat.compare(end_of_name, 3, ") Z") == 0;
    }

    std::string output(const launcher_process &process) const
    {
        return skiff_read_file(process.output_path);
    }

    std::string log_since(const launcher_process &process) const
    {
        std::string log = skiff_read_file(config_file("skiff_launcher_log.txt"));
        return log.size() > (size_t)process.log_offset ? log.substr(process.log_offset) : "";
    }

    std::string config_file(const std::string &name) const
    {
        return home + "/.Quillmere/" + name;
    }

    std::string installed_file(const std::string &name) const
    {
        return config_file("executables/" + name);
    }

    bool installed(const std::string &name) const
    {
        return access(installed_file(name).c_str(), F_OK) == 0;
    }

    // Publishes, serves and installs skiff_v0001 through one launcher run.
    void install_first_build()
    {
        add_build("skiff_v0001");
        publish({ "skiff_v0001" });
        start_server();
        launcher_process run = run_launcher();
        ASSERT_EQ(run.status, 0) << output(run) << log_since(run);
    }

    // The client prints the command line it was given.
    void expect_client_started(const launcher_process &process, const std::string &name)
    {
        std::string text = output(process);
        EXPECT_NE(text.find("argument 0: '" + name + "'"), std::string::npos) << text;
        EXPECT_NE(text.find("argument 1: '-l'"), std::string::npos) << text;
        EXPECT_NE(text.find("argument 2: '" + std::string(launcher_version) + "'"), std::string::npos) << text;
        EXPECT_NE(text.find("started with 3 arguments"), std::string::npos) << text;
    }

    // The installed file has the published bytes, and the local manifest
    // lists it with the published size and hash.
    void expect_installed_intact(const std::string &name)
    {
        std::string published = skiff_read_file(builds + "/" + name);
        EXPECT_TRUE(installed(name)) << name;
        EXPECT_TRUE(skiff_read_file(installed_file(name)) == published) << name << " differs from its build";
        ovu_file_manifest manifest;
        ASSERT_GE(manifest.load_file(config_file("executables/update_manifest.lst").c_str()), 1)
            << skiff_read_file(config_file("executables/update_manifest.lst"));
        const ovu_manifest_entry *entry = manifest.find_entry(name.c_str());
        ASSERT_NE(entry, nullptr) << name << " missing from the local manifest";
        EXPECT_EQ(entry->size, (int32_t)published.size());
        EXPECT_STREQ(entry->hash, published_hash[name].c_str());
    }

    // The run after an update of skiff_v0001 to skiff_v0002 was cut short:
    // it completes the update and starts the new build, both builds intact.
    void expect_next_run_completes_the_update()
    {
        launcher_process next = run_launcher();
        EXPECT_EQ(next.status, 0) << log_since(next);
        expect_client_started(next, "skiff_v0002");
        expect_installed_intact("skiff_v0001");
        expect_installed_intact("skiff_v0002");
    }

    int manifest_entries()
    {
        ovu_file_manifest manifest;
        return manifest.load_file(config_file("executables/update_manifest.lst").c_str());
    }

    // Another process holds the updater's record lock.
    bool lock_held_by_another_process() const
    {
        int fd = open(config_file("executables/lock.tmp").c_str(), O_RDWR);
        if (fd < 0)
            return false;
        int tested = lockf(fd, F_TEST, 0);
        int error = errno;
        close(fd);
        return tested == -1 && (error == EACCES || error == EAGAIN);
    }

    // Waits until the launcher is part way through downloading build `name`.
    bool wait_for_partial_download(const std::string &name)
    {
        std::string temporary = config_file("executables/download.tmp");
        long long whole = file_size(builds + "/" + name);
        return poll_until(
            [&] {
                long long got = file_size(temporary);
                return got > 1024 * 1024 && got < whole;
            },
            launcher_deadline_ms, 1);
    }

    skiff_temp_dir dir;
    std::string source_dir;
    std::string build_dir;
    std::string launcher;
    std::string home;
    std::string builds;
    std::string server;
    std::string display;
    std::string lsan_options;
    std::map<std::string, std::string> published_hash;

private:
    pid_t xvfb_pid = -1;
    bool server_running = false;
    int output_count = 0;
    std::vector<pid_t> running;
};

const long long large_build = 128LL * 1024 * 1024;

}  // namespace skiff_scenario

#endif
