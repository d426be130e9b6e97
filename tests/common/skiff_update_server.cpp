/*
 * Drives the project's publishing tool and server script through the shell, with every path passed
 * through quoted. The constructor makes the builds folder inside the temporary work directory.
 * start() publishes and then starts the server script on the work tree, and the destructor stops
 * the server only when that start succeeded.
 */
#include "skiff_update_server.h"

#include <libgen.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static std::string environment(const char *name)
{
    const char *value = getenv(name);
    return value != nullptr ? value : "";
}

// The build tree: SKIFF_BUILD_DIR, else the parent of the folder that holds
// the running test program.
static std::string build_dir()
{
    std::string named = environment("SKIFF_BUILD_DIR");
    if (!named.empty())
        return named;
    char program[PATH_MAX];
    // readlink does not end the name with a NUL, so one byte is kept free for the one written
    // below.
    ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return ".";
    program[length] = '\0';
    // Two steps up: /b/tests/program gives /b/tests and then /b.
    return std::string(dirname(dirname(program)));
}

// A word for the shell, whatever quotes the path holds.
static std::string quoted(const std::string &text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

static std::string server_script()
{
    return quoted(environment("SKIFF_SOURCE_DIR") + "/scripts/update-server");
}

skiff_update_server::skiff_update_server() : running(false)
{
    // Its result is not checked; a missing folder shows up when publishing.
    mkdir(builds().c_str(), 0755);
}

skiff_update_server::~skiff_update_server()
{
    if (!running)
        return;
    std::string stop = server_script() + " stop " + quoted(work.file("server")) + " >/dev/null";
    if (system(stop.c_str()) != 0)
        return;
}

std::string skiff_update_server::served(const std::string &name) const
{
    return work.file("server/downloads/skiff_v3/" + name);
}

bool skiff_update_server::publish()
{
    std::string command = quoted(build_dir() + "/tools/skiff_publish") + " " + quoted(builds()) + " " +
                          quoted(work.file("server")) + " >/dev/null";
    return system(command.c_str()) == 0;
}

bool skiff_update_server::start()
{
    if (!publish())
        return false;
    std::string start = server_script() + " start " + quoted(work.file("server")) + " >/dev/null";
    // True only on a zero exit status, so the destructor never tries to stop a server that did not
    // start.
    running = system(start.c_str()) == 0;
    return running;
}
