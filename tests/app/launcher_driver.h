#ifndef LAUNCHER_DRIVER_H
#define LAUNCHER_DRIVER_H

// Drives the real skiff_launcher binary on a private X server: starting it in
// a fresh home, finding its window, pressing keys with xdotool and reading the
// screen back as raw pixels.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "skiff_log_capture.h"

inline double launcher_now_seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Polls condition every 20 ms until it holds or the deadline passes.
inline bool launcher_poll(double seconds, const std::function<bool()> &condition)
{
    double deadline = launcher_now_seconds() + seconds;
    for (;;) {
        if (condition())
            return true;
        if (launcher_now_seconds() > deadline)
            return false;
        usleep(20000);
    }
}

// Ends a child still running with signal and reaps it.
inline void launcher_end_process(pid_t *pid, int signal)
{
    if (*pid <= 0)
        return;
    kill(*pid, signal);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
}

// The build directory: SKIFF_BUILD_DIR when set, else the nearest directory
// above this test program that holds app/skiff_launcher.
inline std::string launcher_build_dir()
{
    const char *from_env = getenv("SKIFF_BUILD_DIR");
    if (from_env != nullptr && *from_env != '\0')
        return from_env;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return ".";
    std::string dir(exe, (size_t)n);
    while (dir.size() > 1) {
        dir = dir.substr(0, dir.rfind('/'));
        if (access((dir + "/app/skiff_launcher").c_str(), X_OK) == 0)
            return dir;
    }
    return ".";
}

inline std::string launcher_binary()
{
    return launcher_build_dir() + "/app/skiff_launcher";
}

// Output of a shell command, run with DISPLAY set to display when not empty.
inline std::string launcher_shell(const std::string &display, const std::string &command)
{
    std::string full = (display.empty() ? "" : "DISPLAY=" + display + " ") + command + " 2>/dev/null";
    FILE *pipe = popen(full.c_str(), "r");
    if (pipe == nullptr)
        return "";
    std::string output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

// A private Xvfb, 1280 x 1024 x 24 with a black root window, on a display
// number no other server holds; gone with the object. It must not reset when
// its last client leaves, or the next client may find it half gone.
class launcher_x_server {
public:
    launcher_x_server()
    {
        int first = 100 + (int)(getpid() % 400);
        for (int number = first; number < first + 40 && display.empty(); number++)
            try_display(number);
    }

    ~launcher_x_server() { stop(); }

    bool ok() const { return !display.empty(); }

    std::string display;

private:
    pid_t pid = -1;

    void try_display(int number)
    {
        std::string name = ":" + std::to_string(number);
        std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (access(lock.c_str(), F_OK) == 0)
            return;
        pid = fork();
        if (pid == 0) {
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-br", "-noreset", "-nolisten",
                   "tcp", (char *)nullptr);
            _exit(127);
        }
        bool gone = false;
        bool ready = launcher_poll(10, [&] {
            gone = waitpid(pid, nullptr, WNOHANG) == pid;
            return gone || system(("xdpyinfo -display " + name + " >/dev/null 2>&1").c_str()) == 0;
        });
        if (ready && !gone) {
            display = name;
            return;
        }
        if (gone)
            pid = -1;
        stop();
    }

    void stop() { launcher_end_process(&pid, SIGTERM); }
};

// One screenshot of the whole root window as RGB bytes.
struct launcher_screen {
    int width = 1280;
    int height = 1024;
    std::string rgb;

    bool ok() const { return rgb.size() == (size_t)width * height * 3; }
    unsigned red(int x, int y) const { return (unsigned char)rgb[((size_t)y * width + x) * 3]; }
    unsigned green(int x, int y) const { return (unsigned char)rgb[((size_t)y * width + x) * 3 + 1]; }
    unsigned blue(int x, int y) const { return (unsigned char)rgb[((size_t)y * width + x) * 3 + 2]; }
    bool is(int x, int y, unsigned r, unsigned g, unsigned b) const
    {
        return red(x, y) == r && green(x, y) == g && blue(x, y) == b;
    }
};

inline launcher_screen launcher_screenshot(const std::string &display)
{
    launcher_screen screen;
    screen.rgb = launcher_shell(display, "import -window root -depth 8 rgb:-");
    return screen;
}

// A PNG file's pixels as RGB bytes, read through ImageMagick.
inline launcher_screen launcher_read_png(const std::string &path, int width, int height)
{
    launcher_screen picture;
    picture.width = width;
    picture.height = height;
    picture.rgb = launcher_shell("", "convert '" + path + "' -depth 8 rgb:-");
    return picture;
}

// One run of the launcher in its own home directory.
class launcher_run {
public:
    ~launcher_run() { stop(); }

    // Starts the launcher with args after the program name; prefix, when not
    // empty, is a command that runs it (for example a namespace wrapper).
    bool start(const std::string &display, const std::vector<std::string> &args,
               const std::vector<std::string> &prefix = {})
    {
        std::vector<std::string> command = prefix;
        command.push_back(launcher_binary());
        command.insert(command.end(), args.begin(), args.end());
        started_at = launcher_now_seconds();
        pid = fork();
        pid_started = pid;
        if (pid == 0) {
            setenv("HOME", home.path().c_str(), 1);
            // No display given: none at all, as on a text console.
            if (display.empty()) {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
            } else {
                setenv("DISPLAY", display.c_str(), 1);
            }
            // In a sanitizer build the toolkit's font and session libraries
            // keep memory to the end; only the launcher's own leaks count.
            std::string suppressions = home.file("lsan.supp");
            skiff_write_file(suppressions, "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\n"
                                           "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo\n");
            setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
            int out = open(stdout_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            if (chdir(home.path().c_str()) != 0)
                _exit(126);
            std::vector<char *> argv;
            for (std::string &word : command)
                argv.push_back(&word[0]);
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid > 0;
    }

    // Exit status once the process ended within seconds; -1 if it did not.
    int wait_exit(double seconds)
    {
        if (pid <= 0)
            return exit_status;
        int status = 0;
        bool ended = launcher_poll(seconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended)
            return -1;
        pid = -1;
        ended_at = launcher_now_seconds();
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit_status;
    }

    void stop() { launcher_end_process(&pid, SIGKILL); }

    // The launcher's top-level window id as xdotool gives it, or "".
    std::string find_window(const std::string &display, double seconds)
    {
        std::string id;
        launcher_poll(seconds, [&] {
            id = launcher_shell(display, "xdotool search --onlyvisible --pid " + std::to_string(pid) +
                                             " --name 'Quillmere Launcher'");
            id = id.substr(0, id.find('\n'));
            return !id.empty();
        });
        return id;
    }

    std::string config_dir() const { return home.path() + "/.Quillmere"; }
    std::string config_file(const std::string &name) const { return config_dir() + "/" + name; }
    std::string log() const { return skiff_read_file(config_file("skiff_launcher_log.txt")); }
    bool log_has(const std::string &text) const { return log().find(text) != std::string::npos; }
    std::string stdout_path() const { return home.path() + "/stdout.txt"; }
    std::string stderr_path() const { return home.path() + "/stderr.txt"; }
    std::string standard_output() const { return skiff_read_file(stdout_path()); }
    std::string standard_error() const { return skiff_read_file(stderr_path()); }
    // Both streams, for messages of failed checks.
    std::string output() const { return standard_output() + standard_error(); }
    double run_seconds() const { return ended_at - started_at; }
    double seconds_running() const { return launcher_now_seconds() - started_at; }

    skiff_temp_dir home;
    pid_t pid = -1;
    pid_t pid_started = -1;

private:
    int exit_status = -1;
    double started_at = 0;
    double ended_at = 0;
};

#endif
