// The updater run end to end: the real update server (nginx on port 80 of a
// private loopback) serving trees written by the publisher, or a small test
// server for downloads that fail or crawl.

#include "ovu_updater_run.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ovu_file_updater.h"
#include "ovu_manifest_signature_check.h"
#include "ovu_update_state.h"
#include "skiff_log_capture.h"
#include "zell_file_utils.h"

// Runs run_executable_updater end to end against an HTTP server on loopback port 80. The server is
// either nginx, started by the update-server script over a tree that the skiff_publish tool wrote,
// or an embedded Python server whose per-path rules make downloads fail, overrun or crawl. The
// fixture owns a temporary work tree of builds, server and config/executables, starts one server
// per test and stops it in TearDown. Its helpers read back the installed files, the saved local
// manifest and the captured log. SignedRunE2E adds trusted keys and an accepted-version file,
// signs the published manifest with minisign, and checks that hostile publications leave the
// install, the manifest and the version unchanged. environ is passed on to the spawned Python
// server.
extern char **environ;

namespace {

// Both servers listen on this address, so every run is pointed at loopback.
const char host[] = "127.0.0.1";
// The request prefix under which the publisher lays out its tree; served_root is the same path
// inside the served folder.
const char root_path[] = "/downloads/skiff_v3";
// Each remote manifest line is "hash size name". Hand-written lists use foreign_hash as the hash
// field.
const char list_name[] = "manifest_linux64_executables.txt.gz";
const char foreign_hash[] = "ffffffffff000000000000000000000000000000";

// Sends a downloaded file in the way a rule names: "reset" (half the body,
// then a connection reset), "short" (half the body without a length, ended by
// an orderly close, which looks complete), "unsized" (the whole body without a
// length), "slow" (the body in sixteen pieces, one a second), "plusone" (the
// body and one byte more, without a length), "longer" (the same with a length
// that counts the extra byte) or "endless" (the body alone, a pause so that it
// arrives by itself, then bytes without end until the client leaves or 256 MiB
// have gone). Other files go out whole. Each requested path is appended to
// requests.log in the served folder.
const char test_server_source[] = R"PY(
import os, socket, struct, sys, threading, time
root = sys.argv[1]
rules = {}
for rule in sys.argv[2:]:
    mode, path = rule.split(':', 1)
    rules[path] = mode
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(('127.0.0.1', 80))
server.listen(16)

def serve(conn):
    request = b''
    while b'\r\n\r\n' not in request:
        piece = conn.recv(4096)
        if not piece:
            conn.close()
            return
        request += piece
    path = request.split(b' ')[1].decode()
    with open(os.path.join(root, 'requests.log'), 'a') as log:
        log.write(path + '\n')
    name = os.path.join(root, path.lstrip('/'))
    if not os.path.isfile(name):
        conn.sendall(b'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n')
        conn.close()
        return
    with open(name, 'rb') as f:
        body = f.read()
    mode = rules.get(path, 'whole')
    if mode in ('plusone', 'longer'):
        body += b'x'
    if mode in ('short', 'unsized', 'plusone', 'endless'):
        conn.sendall(b'HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n')
    else:
        conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n' % len(body))
    if mode in ('reset', 'short'):
        conn.sendall(body[:len(body) // 2])
        time.sleep(0.2)
        if mode == 'reset':
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
    elif mode == 'endless':
        piece = b'x' * 65536
        try:
            conn.sendall(body)
            time.sleep(0.2)
            for _ in range(4096):
                conn.sendall(piece)
        except OSError:
            pass
    elif mode == 'slow':
        step = -(-len(body) // 16)
        for start in range(0, len(body), step):
            conn.sendall(body[start:start + step])
            time.sleep(1)
    else:
        conn.sendall(body)
    conn.close()

while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)PY";

// Passed to ovu_set_beta_query to turn beta builds on; a null query leaves them off.
int beta_on() { return 1; }

// Returns an empty string for an unset variable, so callers only test empty().
std::string environment(const char *name)
{
    const char *value = getenv(name);
    return value ? value : "";
}

// Uses stat, so a directory also counts as existing.
bool file_exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The count includes "." and ".." and the descriptor that opendir itself holds, so only the
// difference between two calls means anything; the broken-download test uses it to show that a run
// leaves no descriptor open.
int open_descriptors()
{
    int count = 0;
    DIR *fds = opendir("/proc/self/fd");
    while (fds != nullptr && readdir(fds) != nullptr)
        count++;
    if (fds != nullptr)
        closedir(fds);
    return count;
}

// Returns true once something accepts connections on loopback port 80; serve_with_test_server
// polls it to wait for the Python server.
bool port_80_answers()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(80);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(fd, (sockaddr *)&address, sizeof address) == 0;
    close(fd);
    return connected;
}

// The remote manifest as the server would publish it, written by hand for
// lists the publisher refuses (no entries, names that climb out).
void write_gzip(const std::string &path, const std::string &text)
{
    // ASSERT_* in a void helper returns from the helper only. gzwrite reports the uncompressed
    // byte count, which is compared with the text length.
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(gzwrite(file, text.data(), (unsigned)text.size()), (int)text.size());
    ASSERT_EQ(gzclose(file), Z_OK);
}

// Remembers every percentage and, at each report, whether the saved local
// manifest listed each of the watched files at that moment.
struct watching_receiver : ovu_progress_receiver {
    // Read again at every progress report, not cached.
    std::string manifest_path;
    // The order of these names sets the order of the flags in each snapshot.
    std::vector<std::string> watched;
    std::vector<double> values;
    // One entry per report, parallel to values. A missing manifest counts as empty, so every flag
    // is false.
    std::vector<std::vector<bool>> snapshots;

    void set_download_progress(double percent) override
    {
        values.push_back(percent);
        std::string saved = file_exists(manifest_path) ? skiff_read_file(manifest_path) : "";
        std::vector<bool> listed;
        for (const std::string &name : watched)
            listed.push_back(saved.find(" " + name + "\n") != std::string::npos);
        snapshots.push_back(listed);
    }
};

// Members are initialised in declaration order, so work must stay first: every path below is built
// from work.file.
class UpdaterRunE2E : public ::testing::Test {
protected:
    skiff_temp_dir work;
    std::string builds = work.file("builds");
    std::string server = work.file("server");
    std::string served_root = work.file("server/downloads/skiff_v3");
    std::string executables = work.file("config/executables");
    // The local manifest and the temporary file sit inside the destination folder; the own-files
    // test relies on that.
    std::string local_manifest = executables + "/update_manifest.lst";
    std::string temporary = executables + "/download.tmp";
    std::string nginx_dir;
    // -1 means no Python server is running; TearDown only kills a positive pid.
    pid_t test_server = -1;
    watching_receiver receiver;

    void SetUp() override
    {
        // SKIFF_SOURCE_DIR locates scripts/update-server and SKIFF_BUILD_DIR locates
        // tools/skiff_publish.
        ASSERT_FALSE(environment("SKIFF_SOURCE_DIR").empty()) << "run through CTest";
        ASSERT_FALSE(environment("SKIFF_BUILD_DIR").empty()) << "run through CTest";
        // The work tree is fresh, so both mkdir calls must succeed. The executables folder is not
        // made here; install or the updater creates it.
        ASSERT_EQ(mkdir(builds.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(server.c_str(), 0700), 0);
        receiver.manifest_path = local_manifest;
        // Verbose mode turns on the "Updating file" lines that updated_names parses. The print
        // time is zeroed so no earlier test's timestamp carries over.
        verbose_printing = 1;
        last_percent_print_time = 0;
    }

    void TearDown() override
    {
        // nginx_dir is set only after a successful start, so nginx is stopped only when it
        // actually ran.
        if (!nginx_dir.empty())
            update_server("stop", nginx_dir);
        if (test_server > 0) {
            kill(test_server, SIGTERM);
            waitpid(test_server, nullptr, 0);
        }
        verbose_printing = 0;
        // Restores beta off for the next test.
        ovu_set_beta_query(nullptr);
    }

    // Returns system's raw status, which is zero only when the script exits with zero.
    int update_server(const char *action, const std::string &dir)
    {
        std::string command = environment("SKIFF_SOURCE_DIR") + "/scripts/update-server " + action + " '" + dir +
                              "' >/dev/null";
        return system(command.c_str());
    }

    void serve_with_nginx(const std::string &dir)
    {
        // On failure the ASSERT returns before nginx_dir is recorded.
        ASSERT_EQ(update_server("start", dir), 0);
        nginx_dir = dir;
    }

    // The Python server is given the server folder, which holds downloads/skiff_v3, and rules of
    // the form "mode:request path", for example "reset:/downloads/skiff_v3/reset/skiff_v3".
    void serve_with_test_server(const std::vector<std::string> &rules)
    {
        std::string script = work.file("test_server.py");
        skiff_write_file(script, test_server_source);
        std::vector<std::string> arguments = {"python3", script, server};
        arguments.insert(arguments.end(), rules.begin(), rules.end());
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawnp(&test_server, "python3", nullptr, nullptr, argv.data(), environ), 0);
        // Polls for up to 100 × 50 ms, about five seconds, before the final check.
        for (int i = 0; i < 100 && !port_80_answers(); i++)
            usleep(50000);
        ASSERT_TRUE(port_80_answers());
    }

    void add_build(const std::string &name, const std::string &content)
    {
        skiff_write_file(builds + "/" + name, content);
    }

    // Writes the named builds and a remote manifest listing them into the server tree. The
    // selection test expects the reported record count to equal the number of names.
    void publish(const std::vector<std::string> &names)
    {
        std::string command = environment("SKIFF_BUILD_DIR") + "/tools/skiff_publish '" + builds + "' '" + server + "'";
        for (const std::string &name : names)
            command += " " + name;
        command += " >/dev/null";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    void install(const std::string &name, const std::string &content)
    {
        // mkdir -p is needed because cases remove the whole executables folder beforehand.
        ASSERT_EQ(system(("mkdir -p '" + executables + "'").c_str()), 0);
        skiff_write_file(executables + "/" + name, content);
    }

    // Returns the updater's result: 1 for a completed run, 0 when it aborts, as the tests below
    // expect.
    int run(const char *root = root_path)
    {
        return run_executable_updater(&receiver, host, root, list_name, local_manifest.c_str(),
                                      executables.c_str(), temporary.c_str());
    }

    std::string installed(const std::string &name) const
    {
        std::string path = executables + "/" + name;
        // "(missing)" differs from any build content, the empty string included, so an absent file
        // can't pass for an empty one.
        return file_exists(path) ? skiff_read_file(path) : "(missing)";
    }

    std::string saved_manifest() const
    {
        return file_exists(local_manifest) ? skiff_read_file(local_manifest) : "";
    }

    // The names that the run said it was updating, in order.
    static std::vector<std::string> updated_names(const std::string &log)
    {
        std::vector<std::string> names;
        const std::string marker = "Updating file '";
        // For each marker, the name runs up to the closing "'.\n"; "Updating file
        // 'bin/skiff_v4'.\n" yields "bin/skiff_v4".
        for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
            size_t start = at + marker.size();
            names.push_back(log.substr(start, log.find("'.\n", start) - start));
        }
        return names;
    }

    // Each line of the saved local manifest for names, as the publisher wrote
    // it into the remote manifest: the same name, size and hash.
    void expect_saved_as_published(const std::vector<std::string> &names) const
    {
        std::string published;
        gzFile file = gzopen((served_root + "/" + list_name).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        char buffer[4096];
        for (int count; (count = gzread(file, buffer, sizeof buffer)) > 0;)
            published.append(buffer, count);
        gzclose(file);
        std::string saved = saved_manifest();
        for (const std::string &name : names) {
            size_t end = published.find(" " + name + "\n");
            ASSERT_NE(end, std::string::npos) << name;
            // rfind returns npos for the first line, and npos + 1 wraps to 0, the start of the
            // text.
            size_t start = published.rfind('\n', end) + 1;
            // end points at the space before the name, so the length adds one for the space and
            // one for the newline. For "h 5 a\n", end is 3 and the substring has length 3 + 1 + 2
            // = 6, the whole line with its hash and size.
            std::string line = published.substr(start, end + name.size() + 2 - start);
            EXPECT_NE(saved.find(line), std::string::npos) << line << "not in\n" << saved;
        }
    }

    // Skips blank and '#' lines and returns the third field of each remaining line, keeping
    // everything after it, spaces included.
    static std::vector<std::string> manifest_names(const std::string &manifest)
    {
        std::vector<std::string> names;
        size_t line_start = 0;
        while (line_start < manifest.size()) {
            size_t end = manifest.find('\n', line_start);
            std::string line = manifest.substr(line_start, end - line_start);
            line_start = end == std::string::npos ? manifest.size() : end + 1;
            if (line.empty() || line[0] == '#')
                continue;
            // Steps past the hash and then past the padding before the right-aligned size. For "H
            // 9 skiff_v3" this lands on the 9, and the next space ends the size.
            size_t name_at = line.find_first_not_of(' ', line.find(' ') + 1);
            name_at = line.find(' ', name_at) + 1;
            names.push_back(line.substr(name_at));
        }
        return names;
    }
};

struct selection_case {
    const char *label;
    std::vector<std::string> published;
    std::vector<std::pair<std::string, std::string>> installed_before; // outside the manifest
    // Nonzero installs beta_on as the beta query for that case.
    int beta;
    // The expected update order; the saved manifest lists these names in reverse.
    std::vector<std::string> fetched;
};

// Each build's content names it, so an installed file shows which build it came from.
std::string build_content(const std::string &name) { return "#!/bin/sh\necho " + name + "\n"; }

TEST_F(UpdaterRunE2E, ChoosesTheFirstOfEachKindAndFilesOfAnotherSize)
{
    // In the third case the installed skiff_v2 has a size other than the published one, so it is
    // fetched after skiff_v3 although it is not the first of its kind.
    const selection_case cases[] = {
        {"A B C, beta off", {"skiff_v3", "skiff_v2", "skiff_beta_v1"}, {}, 0, {"skiff_v3"}},
        {"A B C, beta on", {"skiff_v3", "skiff_v2", "skiff_beta_v1"}, {}, 1, {"skiff_v3", "skiff_beta_v1"}},
        {"older build of another size",
         {"skiff_v3", "skiff_v2"},
         {{"skiff_v2", "truncated"}},
         0,
         {"skiff_v3", "skiff_v2"}},
        {"subdirectory", {"bin/skiff_v4"}, {}, 0, {"bin/skiff_v4"}},
    };
    for (const std::string name : {"skiff_v3", "skiff_v2", "skiff_beta_v1", "bin/skiff_v4"}) {
        // Creates the parent folder as well, for bin/skiff_v4.
        ASSERT_EQ(system(("mkdir -p \"$(dirname '" + builds + "/" + name + "')\"").c_str()), 0);
        add_build(name, build_content(name));
    }
    // One nginx serves every case; each publish rewrites the served tree.
    serve_with_nginx(server);
    for (const selection_case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts with no destination folder and so no local manifest.
        ASSERT_EQ(system(("rm -rf '" + executables + "'").c_str()), 0);
        publish(c.published);
        for (const auto &file : c.installed_before)
            install(file.first, file.second);
        ovu_set_beta_query(c.beta ? beta_on : nullptr);
        skiff_log_capture log(3);
        receiver.values.clear();

        EXPECT_EQ(run(), 1);
        std::string text = log.text();
        EXPECT_EQ(updated_names(text), c.fetched) << text;
        for (const std::string &name : c.fetched)
            EXPECT_EQ(installed(name), build_content(name)) << name;
        std::vector<std::string> listed = manifest_names(saved_manifest());
        // The saved manifest holds the fetched names in reverse order of updating.
        EXPECT_EQ(listed, std::vector<std::string>(c.fetched.rbegin(), c.fetched.rend()));
        expect_saved_as_published(c.fetched);
        // Every case fetches one or two files, and the summary line is worded differently for
        // each.
        EXPECT_NE(text.find(c.fetched.size() == 1 ? "One file to update.\n" : "2 files to update.\n"),
                  std::string::npos);
        EXPECT_NE(text.find("Retrieved " + std::to_string(c.published.size()) + " records from remote server.\n"),
                  std::string::npos);
        EXPECT_NE(text.find("Saving file manifest due to completion.\n"), std::string::npos);
        ASSERT_FALSE(receiver.values.empty());
        // The last progress report must be exactly 100.
        EXPECT_EQ(receiver.values.back(), 100.0);
    }
}

TEST_F(UpdaterRunE2E, NewestInstalledAndCurrentFetchesNothingMore)
{
    add_build("skiff_v3", build_content("skiff_v3"));
    add_build("skiff_v2", build_content("skiff_v2"));
    publish({"skiff_v3"});
    serve_with_nginx(server);
    // The first run installs skiff_v3 and saves its manifest entry.
    ASSERT_EQ(run(), 1);
    ASSERT_EQ(installed("skiff_v3"), build_content("skiff_v3"));
    std::string manifest_before = saved_manifest();

    // skiff_v2 is now listed below the installed skiff_v3, so it is not fetched, and the manifest
    // must stay byte for byte as it was.
    publish({"skiff_v3", "skiff_v2"});
    skiff_log_capture log(3);
    EXPECT_EQ(run(), 1);
    std::string text = log.text();
    EXPECT_NE(text.find("File 'skiff_v3' up to date.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Everything appears to be up to date already.\n"), std::string::npos) << text;
    EXPECT_EQ(installed("skiff_v2"), "(missing)");
    EXPECT_EQ(saved_manifest(), manifest_before);
    // Verbose mode prints this header with every setting of the run.
    EXPECT_NE(text.find("Filesystem updater -------\n"
                        "Server name:       127.0.0.1\n"
                        "Root path:         /downloads/skiff_v3\n"
                        "Remote file list:  manifest_linux64_executables.txt.gz\n"
                        "Local manifest:    " +
                        local_manifest + "\nDestination path:  " + executables + "\nTemporary file:    " + temporary +
                        "\n"),
              std::string::npos)
        << text;
}

TEST_F(UpdaterRunE2E, ZeroEntriesAreUpToDate)
{
    ASSERT_EQ(system(("mkdir -p '" + served_root + "'").c_str()), 0);
    // A list with only a comment line holds zero records, and the run must not create a local
    // manifest for it.
    write_gzip(served_root + "/" + list_name, "# nothing published yet\n");
    serve_with_nginx(server);
    skiff_log_capture log(1);
    EXPECT_EQ(run(), 1);
    std::string text = log.text();
    size_t retrieved = text.find("Retrieved 0 records from remote server.\n");
    EXPECT_NE(retrieved, std::string::npos) << text;
    EXPECT_NE(text.find("Everything appears to be up to date already.\n", retrieved), std::string::npos) << text;
    EXPECT_FALSE(file_exists(local_manifest));
}

TEST_F(UpdaterRunE2E, EmptyRootPathFetchesFromTheTop)
{
    add_build("skiff_v3", build_content("skiff_v3"));
    publish({"skiff_v3"});
    // nginx is rooted at the served tree itself, so an empty root path requests the list and the
    // build from the top.
    serve_with_nginx(served_root);
    // Quiet mode drops the "Updating file" lines but still prints the file count.
    verbose_printing = 0;
    skiff_log_capture log(1);
    EXPECT_EQ(run(""), 1);
    EXPECT_EQ(installed("skiff_v3"), build_content("skiff_v3"));
    EXPECT_EQ(manifest_names(saved_manifest()), std::vector<std::string>{"skiff_v3"});
    expect_saved_as_published({"skiff_v3"});
    EXPECT_EQ(log.text().find("Updating file"), std::string::npos) << "quiet mode";
    EXPECT_NE(log.text().find("One file to update.\n"), std::string::npos) << log.text();
}

// After the fetch: the destination is checked before the temporary file, and
// a local manifest that can't be read does not stop the run.
TEST_F(UpdaterRunE2E, SetUpChecksAfterTheFetch)
{
    add_build("skiff_v3", build_content("skiff_v3"));
    publish({"skiff_v3"});
    serve_with_nginx(server);
    // A plain file where a folder is expected, so nothing can be created beneath it.
    skiff_write_file(work.file("plain"), "a file where a directory should be");
    const std::string blocked_destination = work.file("plain/executables");
    const std::string blocked_temporary = work.file("plain/download.tmp");
    // Each case gives the destination and temporary paths, optional local manifest text, the
    // expected result and one expected log line.
    const struct {
        const char *label;
        const std::string *destination;
        const std::string *temporary;
        const char *manifest_text; // null: no local manifest
        int result;
        std::string message;
    } cases[] = {
        {"destination blocked", &blocked_destination, &temporary, nullptr, 0,
         "Unable to set download target directory, to '" + blocked_destination + "', aborting update.\n"},
        {"both blocked", &blocked_destination, &blocked_temporary, nullptr, 0,
         "Unable to set download target directory, to '" + blocked_destination + "', aborting update.\n"},
        {"temporary file blocked", &executables, &blocked_temporary, nullptr, 0,
         "Unable to access temporary download file '" + blocked_temporary + "', aborting update.\n"},
        {"malformed local manifest", &executables, &temporary, "# local\n\nnot a manifest line\n", 1,
         "Unable to load local manifest file '" + local_manifest + "', creating new.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(system(("rm -rf '" + executables + "'").c_str()), 0);
        if (c.manifest_text != nullptr) {
            // install creates the destination folder so the malformed manifest can be written into
            // it.
            install("placeholder", "");
            skiff_write_file(local_manifest, c.manifest_text);
        }
        skiff_log_capture log(1);
        EXPECT_EQ(run_executable_updater(&receiver, host, root_path, list_name, local_manifest.c_str(),
                                         c.destination->c_str(), c.temporary->c_str()),
                  c.result);
        std::string text = log.text();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        // The first and last occurrences coincide, so at most one abort line was printed.
        EXPECT_EQ(text.find("aborting update.\n"), text.rfind("aborting update.\n")) << "one message";
        // A run that returns 0 must not have installed anything.
        EXPECT_EQ(installed("skiff_v3"), c.result ? build_content("skiff_v3") : "(missing)");
    }
}

TEST_F(UpdaterRunE2E, MissingRemoteManifestLeavesEverythingAsItWas)
{
    install("skiff_v2", "old");
    serve_with_nginx(server);
    // Nothing was published, so the list request fails and the run returns 0 with the old file and
    // no manifest.
    skiff_log_capture log(1);
    EXPECT_EQ(run(), 0);
    EXPECT_NE(log.text().find(std::string("Error fetching update file '") + list_name +
                              "' from remote server, aborting update.\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(installed("skiff_v2"), "old");
    EXPECT_FALSE(file_exists(local_manifest));
}

TEST_F(UpdaterRunE2E, NamesThatClimbOutAreRefused)
{
    ASSERT_EQ(system(("mkdir -p '" + served_root + "'").c_str()), 0);
    // Were the name fetched, the server would answer with this file.
    skiff_write_file(server + "/downloads/escape", "outside");
    skiff_write_file(served_root + "/skiff_beta_v1", "beta build");
    write_gzip(served_root + "/" + list_name,
               std::string(foreign_hash) + " 7 ../escape\n" + foreign_hash + " 10 /skiff_beta_v1\n");
    serve_with_nginx(server);
    // skiff_beta_v1 is a beta build name, so beta is switched on to let it be chosen.
    ovu_set_beta_query(beta_on);
    skiff_log_capture log(1);
    EXPECT_EQ(run(), 1);
    std::string text = log.text();
    EXPECT_NE(text.find("Unable to update file '../escape' - bad file name.\n"), std::string::npos) << text;
    // ../escape, taken from the destination folder, would land at config/escape.
    EXPECT_FALSE(file_exists(work.file("config/escape")));
    // A leading slash is joined onto the root path instead of being taken as absolute.
    EXPECT_NE(text.find("Starting download of file '/downloads/skiff_v3/skiff_beta_v1'.\n"), std::string::npos)
        << text;
    EXPECT_EQ(installed("skiff_beta_v1"), "beta build");
    // The manifest keeps the name exactly as listed, slash included.
    EXPECT_EQ(manifest_names(saved_manifest()), std::vector<std::string>{"/skiff_beta_v1"});
}

// The server may not replace the launcher's own files beside the builds,
// whatever it calls them; a name that only resembles one is a build like any
// other.
TEST_F(UpdaterRunE2E, OwnFilesAreNeverTakenFromTheServer)
{
    const char *const names[] = {"lock.tmp", "./download.tmp", "/update_manifest.lst", "LOCK.TMP"};
    ASSERT_EQ(system(("mkdir -p '" + served_root + "'").c_str()), 0);
    std::string list;
    for (const char *name : names) {
        skiff_write_file(served_root + "/" + name, "server!");
        // 7 is the length of "server!".
        list += std::string(foreign_hash) + " 7 " + name + "\n";
    }
    write_gzip(served_root + "/" + list_name, list);
    // As the launcher leaves them while it updates; each differs from the
    // published size, so the run chooses every name.
    install("lock.tmp", "");
    install("LOCK.TMP", "old");
    // A local manifest with no entries, as its first lines show.
    skiff_write_file(local_manifest, "# local\n\n");
    serve_with_nginx(server);
    skiff_log_capture log(1);
    EXPECT_EQ(run(), 1);
    std::string text = log.text();
    for (const char *name : {"lock.tmp", "./download.tmp", "/update_manifest.lst"})
        EXPECT_NE(text.find(std::string("Unable to update file '") + name + "' - bad file name.\n"),
                  std::string::npos)
            << text;
    // lock.tmp stays empty. LOCK.TMP, differing only in case, is replaced like any build.
    EXPECT_EQ(installed("lock.tmp"), "");
    EXPECT_EQ(installed("LOCK.TMP"), "server!");
    EXPECT_EQ(manifest_names(saved_manifest()), std::vector<std::string>{"LOCK.TMP"});
}

// A download that breaks off, or runs past the published size, keeps the
// installed version and its entry. A body longer than published is cut off
// at once: neither the file's progress nor the temporary file ever passes
// the published size.
TEST_F(UpdaterRunE2E, BrokenDownloadKeepsTheInstalledVersion)
{
    const struct {
        const char *mode;
        const char *message;
    } cases[] = {
        {"reset", "Unable to update file 'skiff_v3' - download failed.\n"},
        {"short", "Unable to update file 'skiff_v3' - size mismatch.\n"},
        {"plusone", "Unable to update file 'skiff_v3' - size mismatch.\n"},
        {"longer", "Unable to update file 'skiff_v3' - size mismatch.\n"},
        {"endless", "Unable to update file 'skiff_v3' - size mismatch.\n"},
    };
    // 4000 bytes, so "reset" and "short" deliver 2000 and the overrunning modes send 4001 or more.
    add_build("skiff_v3", std::string(4000, 'n'));
    publish({"skiff_v3"});
    std::vector<std::string> rules;
    for (const auto &c : cases)
        rules.push_back(std::string(c.mode) + ":" + root_path + "/" + c.mode + "/skiff_v3");
    for (const auto &c : cases) {
        ASSERT_EQ(system(("mkdir -p '" + served_root + "/" + c.mode + "'").c_str()), 0);
        // Copies the build and the remote manifest into a folder per mode, so each mode has its
        // own root path with the same list.
        ASSERT_EQ(system(("cp '" + served_root + "'/skiff_v3 '" + served_root + "'/*.gz '" + served_root + "/" +
                          c.mode + "/'")
                             .c_str()),
                  0);
    }
    serve_with_test_server(rules);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        install("skiff_v3", "old build");
        // Size 9 is the length of "old build", so the entry matches the installed file and must
        // survive each failed download.
        const std::string old_manifest = "# local\n\n" + std::string(foreign_hash) + "          9 skiff_v3\n";
        skiff_write_file(local_manifest, old_manifest);
        skiff_log_capture log(1);
        int descriptors = open_descriptors();
        receiver.values.clear();
        EXPECT_EQ(run((std::string(root_path) + "/" + c.mode).c_str()), 1);
        EXPECT_EQ(open_descriptors(), descriptors);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        EXPECT_EQ(installed("skiff_v3"), "old build");
        EXPECT_EQ(saved_manifest(), old_manifest);
        // Zero-initialised, so a missing temporary file counts as size 0.
        zell_file_info left = {};
        zell_filename_get_file_info(temporary.c_str(), &left);
        // The temporary file never exceeds the published 4000 bytes, even in the "endless" mode.
        EXPECT_LE(left.size, 4000);
        for (double value : receiver.values)
            EXPECT_LE(value, 100.0);
        // Removes what is left of the temporary file before the next mode.
        unlink(temporary.c_str());
    }
}

// The second file crawls for sixteen seconds: the first is saved into the
// manifest while the second is still arriving, the second at completion.
TEST_F(UpdaterRunE2E, ManifestIsSavedDuringALongDownload)
{
    add_build("skiff_v3", build_content("skiff_v3"));
    // 1600 bytes sent in sixteen pieces of 100, one a second, take about sixteen seconds.
    add_build("skiff_beta_v1", std::string(1600, 'b'));
    publish({"skiff_v3", "skiff_beta_v1"});
    serve_with_test_server({std::string("slow:") + root_path + "/skiff_beta_v1"});
    ovu_set_beta_query(beta_on);
    verbose_printing = 0;
    receiver.watched = {"skiff_v3", "skiff_beta_v1"};
    skiff_log_capture log(1);
    time_t start = time(nullptr);
    EXPECT_EQ(run(), 1);
    time_t end = time(nullptr);

    bool first_alone = false;
    // True if any report saw skiff_v3 already saved while skiff_beta_v1 was not.
    for (const std::vector<bool> &listed : receiver.snapshots)
        first_alone = first_alone || (listed[0] && !listed[1]);
    ASSERT_FALSE(receiver.snapshots.empty());
    EXPECT_EQ(receiver.snapshots.front(), (std::vector<bool>{false, false})) << "not saved before 10 seconds";
    EXPECT_TRUE(first_alone) << "saved during the slow download";
    // Reverse order of updating again.
    EXPECT_EQ(manifest_names(saved_manifest()), (std::vector<std::string>{"skiff_beta_v1", "skiff_v3"}));
    expect_saved_as_published({"skiff_v3", "skiff_beta_v1"});
    EXPECT_EQ(installed("skiff_beta_v1"), std::string(1600, 'b'));

    std::string text = log.text();
    size_t lines = 0;
    // Counts the progress lines in the log.
    for (size_t at = text.find("% complete.\n"); at != std::string::npos; at = text.find("% complete.\n", at + 1))
        lines++;
    EXPECT_GE(lines, 5u) << text;
    // At most one progress line per elapsed second, plus one.
    EXPECT_LE(lines, (size_t)(end - start + 1)) << text;
}

// Without a published length the downloader never reports a file as all
// received; the finished file must not count twice in the overall progress.
TEST_F(UpdaterRunE2E, DownloadWithoutALengthEndsAtOneHundredPercent)
{
    add_build("skiff_v3", std::string(3000, 'u'));
    publish({"skiff_v3"});
    // The "unsized" mode sends the whole body with no Content-Length.
    serve_with_test_server({std::string("unsized:") + root_path + "/skiff_v3"});
    skiff_log_capture log(1);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(installed("skiff_v3"), std::string(3000, 'u'));
    expect_saved_as_published({"skiff_v3"});
    ASSERT_FALSE(receiver.values.empty());
    EXPECT_EQ(receiver.values.back(), 100.0);
    for (double value : receiver.values)
        EXPECT_LE(value, 100.0);
}

// Signed mode: the run trusts the two test keys, and every publication is
// signed with the stock minisign tool, as a studio would.
class SignedRunE2E : public UpdaterRunE2E {
protected:
    // The test key folder comes from the build as SKIFF_TEST_KEYS_DIR.
    const std::string keys_dir = SKIFF_TEST_KEYS_DIR;
    std::string state_path = work.file("accepted_version.txt");
    ovu_update_keys keys;
    // state_path is filled in SetUp. It points into the member string, which is never changed
    // afterwards.
    ovu_update_trust trust = {&keys, nullptr};

    void SetUp() override
    {
        UpdaterRunE2E::SetUp();
        // trusted.pub must hold exactly two keys; the tests sign with "trusted" and "rotated" and
        // expect "untrusted" to be refused.
        ASSERT_EQ(ovu_read_public_keys(skiff_read_file(keys_dir + "/trusted.pub").c_str(), &keys), 2);
        trust.state_path = state_path.c_str();
        verbose_printing = 0;
    }

    std::string manifest_path() const { return served_root + "/" + list_name; }

    // Builds the trusted comment: the manifest version, the expiry in seconds since the epoch, and
    // the byte size of the compressed manifest.
    static std::string comment(uint64_t version, int64_t expires, long long size)
    {
        return "skiff-manifest version=" + std::to_string(version) + " expires=" + std::to_string(expires) +
               " size=" + std::to_string(size);
    }

    void sign(const std::string &key, const std::string &trusted_comment, bool legacy = false)
    {
        // -m names the manifest, -x the signature file beside it, -t the trusted comment, and -l
        // asks for the legacy form. stdin is /dev/null so minisign never waits on a terminal.
        std::string command = "minisign -S -q -s '" + keys_dir + "/" + key + ".key' -m '" + manifest_path() +
                              "' -x '" + manifest_path() + ".minisig' -t '" + trusted_comment + "'" +
                              (legacy ? " -l" : "") + " </dev/null";
        ASSERT_EQ(system(command.c_str()), 0) << command;
    }

    void sign(const std::string &key, uint64_t version, bool legacy = false)
    {
        // Expires one day (86400 s) from now and declares the manifest's current size.
        sign(key, comment(version, time(nullptr) + 86400, (long long)skiff_read_file(manifest_path()).size()),
             legacy);
    }

    int run_signed() { return run_executable_updater(&receiver, host, root_path, list_name, local_manifest.c_str(),
                                                     executables.c_str(), temporary.c_str(), &trust); }

    // Publishes name alone, signed with version by the first test key.
    void publish_signed(const std::string &name, uint64_t version)
    {
        add_build(name, build_content(name));
        publish({name});
        sign("trusted", version);
    }
};

TEST_F(SignedRunE2E, SignedPublicationsAreInstalledAndTheirVersionKept)
{
    // No rules, so every file goes out whole, and requests.log records the request order.
    serve_with_test_server({});
    publish_signed("skiff_v1", 100);
    skiff_log_capture log(1);
    EXPECT_EQ(run_signed(), 1) << log.text();
    EXPECT_EQ(installed("skiff_v1"), build_content("skiff_v1"));
    EXPECT_EQ(ovu_load_accepted_version(state_path.c_str()), 100u);
    const std::string manifest_url = std::string(root_path) + "/" + list_name;
    // The signature is fetched first, then the manifest, then the build.
    EXPECT_EQ(skiff_read_file(server + "/requests.log"),
              manifest_url + ".minisig\n" + manifest_url + "\n" + root_path + "/skiff_v1\n");

    // The same publication again is accepted and changes nothing.
    EXPECT_EQ(run_signed(), 1) << log.text();
    EXPECT_TRUE(log.contains("Everything appears to be up to date already.\n")) << log.text();

    // Signed by the second trusted key, in the legacy form: key rotation.
    add_build("skiff_v2", build_content("skiff_v2"));
    publish({"skiff_v2"});
    // The "rotated" key is the second trusted key, and version 101 is above the accepted 100.
    sign("rotated", 101, true);
    EXPECT_EQ(run_signed(), 1) << log.text();
    EXPECT_EQ(installed("skiff_v2"), build_content("skiff_v2"));
    EXPECT_EQ(ovu_load_accepted_version(state_path.c_str()), 101u);
    EXPECT_EQ(log.text().find("Update refused"), std::string::npos) << log.text();
}

struct attack_case {
    const char *what;
    const char *expected_line;
    uint64_t accepted_after; // a genuine manifest is accepted even when a file is not
    // Rules for the server restarted after the case's callable has run.
    std::vector<std::string> server_rules;
    // Changes the served tree or its signature after skiff_v2 is published.
    std::function<void()> attack;
};

// Build skiff_v1 is installed under version 100; the server then offers
// skiff_v2 in one of the ways below. Nothing may be installed and the local
// manifest stays as it was.
TEST_F(SignedRunE2E, AttacksInstallNothing)
{
    const std::string manifest_url = std::string(root_path) + "/" + list_name;
    const attack_case cases[] = {
        {"untrusted key", "Update refused - manifest signed by an untrusted key.\n", 100, {},
         [this] { sign("untrusted", 200); }},
        {"no signature", "Update refused - manifest signature missing or invalid.\n", 100, {},
         [this] { unlink((manifest_path() + ".minisig").c_str()); }},
        {"corrupt global signature", "Update refused - manifest signature missing or invalid.\n", 100, {},
         [this] {
             sign("trusted", 200);
             std::string text = skiff_read_file(manifest_path() + ".minisig");
             // Finds the start of the signature file's last line, skipping its final newline, and
             // swaps its first character between 'A' and 'B'.
             size_t last = text.rfind('\n', text.size() - 2) + 1;
             text[last] = text[last] == 'A' ? 'B' : 'A';
             skiff_write_file(manifest_path() + ".minisig", text);
         }},
        {"signature file of 5000 bytes", "Update refused - manifest signature missing or invalid.\n", 100, {},
         [this] {
             sign("trusted", 200);
             // 5000 newlines appended after a valid signature.
             skiff_write_file(manifest_path() + ".minisig",
                              skiff_read_file(manifest_path() + ".minisig") + std::string(5000, '\n'));
         }},
        {"malformed trusted comment", "Update refused - manifest trusted comment is malformed.\n", 100, {},
         [this] { sign("trusted", "skiff-manifest version=200"); }},
        {"expired", "Update refused - manifest expired on 2001-09-09T01:46:40Z.\n", 100, {},
         [this] {
             // The expiry is a fixed time long past, 1000000000 seconds after the epoch.
             sign("trusted", comment(200, 1000000000, (long long)skiff_read_file(manifest_path()).size()));
         }},
        {"older version", "Update refused - manifest version 99 is older than the accepted version 100.\n", 100, {},
         [this] { sign("trusted", 99); }},
        {"manifest tampered after signing", "Update refused - manifest does not match its signature.\n", 100, {},
         [this] {
             sign("trusted", 200);
             // Keeps the signature for the first skiff_v2 manifest, republishes different content,
             // then restores the old signature.
             std::string signature = skiff_read_file(manifest_path() + ".minisig");
             add_build("skiff_v2", "#!/bin/sh\necho evil\n");
             publish({"skiff_v2"});
             skiff_write_file(manifest_path() + ".minisig", signature);
         }},
        {"manifest longer than signed", "Update refused - manifest does not match its signature.\n", 100, {},
         [this] {
             std::string manifest = skiff_read_file(manifest_path());
             // The signed size counts only the original bytes, and extra bytes are then appended
             // to the manifest.
             sign("trusted", comment(200, time(nullptr) + 86400, (long long)manifest.size()));
             skiff_write_file(manifest_path(), manifest + "trailing bytes");
         }},
        {"manifest that never stops coming", "Update refused - manifest does not match its signature.\n", 100,
         {"endless:" + manifest_url}, [this] { sign("trusted", 200); }},
        {"file tampered, same size", "Unable to update file 'skiff_v2' - hash mismatch.\n", 200, {},
         [this] {
             // The manifest is genuine, so version 200 is accepted. Flipping one bit of the
             // second-to-last byte keeps the build's size while changing its hash.
             sign("trusted", 200);
             std::string path = served_root + "/skiff_v2";
             std::string content = skiff_read_file(path);
             content[content.size() - 2] ^= 1;
             skiff_write_file(path, content);
         }},
    };
    for (const attack_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty server tree, no install and no accepted version.
        ASSERT_EQ(system(("rm -rf '" + server + "' '" + executables + "' '" + state_path + "'").c_str()), 0);
        serve_with_test_server({});
        publish_signed("skiff_v1", 100);
        ASSERT_EQ(run_signed(), 1);
        ASSERT_EQ(installed("skiff_v1"), build_content("skiff_v1"));
        std::string manifest_before = saved_manifest();
        // The first server is stopped so the second can start with the case's rules; -1 keeps
        // TearDown from killing it again.
        kill(test_server, SIGTERM);
        waitpid(test_server, nullptr, 0);
        test_server = -1;

        add_build("skiff_v2", build_content("skiff_v2"));
        publish({"skiff_v2"});
        c.attack();
        serve_with_test_server(c.server_rules);
        skiff_log_capture log(1);
        // The result is not checked; only the log line and the files left behind are.
        run_signed();
        EXPECT_TRUE(log.contains(c.expected_line)) << log.text();
        EXPECT_EQ(installed("skiff_v2"), "(missing)");
        EXPECT_EQ(installed("skiff_v1"), build_content("skiff_v1"));
        EXPECT_EQ(saved_manifest(), manifest_before);
        EXPECT_EQ(ovu_load_accepted_version(state_path.c_str()), c.accepted_after);
        kill(test_server, SIGTERM);
        waitpid(test_server, nullptr, 0);
        test_server = -1;
    }
}

// A launcher without keys neither asks for a signature nor checks hashes.
TEST_F(SignedRunE2E, UnsignedRunIgnoresSignaturesAndHashes)
{
    add_build("skiff_v1", build_content("skiff_v1"));
    publish({"skiff_v1"});
    std::string path = served_root + "/skiff_v1";
    std::string content = skiff_read_file(path);
    // Changing the first byte keeps the size but changes the content, and the run without trust
    // installs it anyway.
    content[0] = '@';
    skiff_write_file(path, content);
    serve_with_test_server({});
    skiff_log_capture log(1);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(installed("skiff_v1"), content);
    EXPECT_FALSE(file_exists(state_path));
    // Without trust no .minisig is requested and no accepted-version file is written.
    EXPECT_EQ(skiff_read_file(server + "/requests.log"),
              std::string(root_path) + "/" + list_name + "\n" + root_path + "/skiff_v1\n");
    EXPECT_EQ(log.text().find("signature"), std::string::npos) << log.text();
}

} // namespace
