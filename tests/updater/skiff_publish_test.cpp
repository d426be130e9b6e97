// Runs the publisher program as a studio would and reads back what it wrote.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <libgen.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ovu_file_manifest.h"
#include "skiff_log_capture.h"

namespace {

// Name of the gzip manifest the publisher writes into the published directory.
const char manifest_name[] = "manifest_linux64_executables.txt.gz";

// The build tree puts test programs in tests/ and the tools in tools/.
std::string publisher_path()
{
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    // execv does no PATH search, so this fallback name resolves in the working directory. SetUp's
    // access check then reports it missing.
    if (length <= 0)
        return "skiff_publish";
    self[length] = '\0';
    std::string tests_dir = dirname(self);
    return tests_dir + "/../tools/skiff_publish";
}

// output is standard output followed by standard error, joined after the run, so it cannot show
// how the two streams interleaved.
struct run_result {
    int status;
    std::string output;   // stdout and stderr together
    std::string standard_output;
    std::string standard_error;
};

// file_size_limit, when not 0, caps the size of every file the publisher
// writes, so that its writes fail part way.
run_result run_publisher(const std::vector<std::string> &arguments, const std::string &output_file,
                         rlim_t file_size_limit = 0)
{
    // argv is built before fork, so the child only opens files, redirects and executes.
    std::string program = publisher_path();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // Standard output goes to output_file and standard error to output_file plus ".err", so
        // each stream can be checked alone.
        int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((output_file + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (file_size_limit != 0) {
            struct rlimit limit = { file_size_limit, file_size_limit };
            // With SIGXFSZ ignored, a write past the limit fails with an error the publisher can
            // report, instead of killing it. The limit is set only in the child.
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(program.c_str(), argv.data());
        // _exit skips the test process's exit handlers in the child when execv fails; 127 is the
        // status left.
        _exit(127);
    }
    int status = -1;
    waitpid(child, &status, 0);
    std::string standard_output = skiff_read_file(output_file);
    std::string standard_error = skiff_read_file(output_file + ".err");
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, standard_output + standard_error, standard_output,
             standard_error };
}

// Inflates the whole buffer while inflate keeps returning Z_OK, appending whatever each pass
// produced. Input that ends early stops the loop with another code, so only Z_STREAM_END yields
// the text.
std::string gunzip(const std::string &compressed)
{
    z_stream stream = {};
    // Window bits 15 + 16: accept the gzip wrapper only.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return "(inflate init failed)";
    std::string text;
    char buffer[4096];
    stream.next_in = (Bytef *)compressed.data();
    stream.avail_in = (uInt)compressed.size();
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = (Bytef *)buffer;
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? text : "(corrupt gzip stream)";
}

// Returns the names sorted and without "." and "..", or an empty list if the directory cannot be
// opened.
std::vector<std::string> directory_names(const std::string &path)
{
    std::vector<std::string> names;
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr)
        return names;
    while (struct dirent *item = readdir(dir)) {
        std::string name = item->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Builds and the manifest land in downloads/skiff_v3 under the server tree; every publication in
// the fixture targets that directory.
class skiff_publish_test : public ::testing::Test {
protected:
    skiff_temp_dir dir;
    std::string builds = dir.file("builds");
    std::string server = dir.file("server");
    std::string published = server + "/downloads/skiff_v3";
    std::string log_file = dir.file("publish.out");

    void SetUp() override
    {
        // Fails early with a hint when the publisher binary has not been built.
        ASSERT_EQ(0, access(publisher_path().c_str(), X_OK)) << "build the skiff_publish target first";
        ASSERT_EQ(0, mkdir(builds.c_str(), 0700));
    }

    // The two trees come first, then any names to publish; with no names the publisher walks the
    // build tree.
    run_result publish(std::vector<std::string> names = {})
    {
        names.insert(names.begin(), { builds, server });
        return run_publisher(names, log_file);
    }

    // Options go before the two trees.
    run_result publish_with(const std::vector<std::string> &options)
    {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), { builds, server });
        return run_publisher(arguments, log_file);
    }
};

// The data bytes follow i * 7 + i / 251, so a 300000-byte file is not one repeated byte. It sits
// under a subdirectory, and its name holds a space.
TEST_F(skiff_publish_test, publishes_builds_and_a_gzip_manifest_newest_first)
{
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (char)(i * 7 + i / 251);
    ASSERT_EQ(0, mkdir((builds + "/extra").c_str(), 0700));
    skiff_write_file(builds + "/skiff_v1", "abc");
    skiff_write_file(builds + "/skiff_v2", "");
    skiff_write_file(builds + "/skiff_beta_v3", "beta");
    skiff_write_file(builds + "/extra/data bin", data);

    run_result run = publish();
    ASSERT_EQ(0, run.status) << run.output;

    std::string compressed = skiff_read_file(published + "/" + manifest_name);
    ASSERT_GE(compressed.size(), 2u);
    // A gzip stream always starts with the bytes 1f 8b.
    EXPECT_EQ("\x1f\x8b", compressed.substr(0, 2));
    std::string text = gunzip(compressed);
    std::string local_copy = dir.file("manifest.lst");
    // load_file reads from a path, so the inflated text is written out first.
    skiff_write_file(local_copy, text);

    ovu_file_manifest manifest;
    ASSERT_EQ(4, manifest.load_file(local_copy.c_str())) << text;
    // Expected order: the highest-numbered plain build first, then the older one, then the beta
    // build, then the file in the subdirectory.
    const char *expected_order[] = { "skiff_v2", "skiff_v1", "skiff_beta_v3", "extra/data bin" };
    const ovu_manifest_entry *entry = manifest.entries;
    for (const char *name : expected_order) {
        ASSERT_NE(nullptr, entry);
        EXPECT_STREQ(name, entry->name);
        std::string hash = entry->hash;
        // Each hash must be 64 lowercase hex characters, the width of a SHA-256 digest.
        EXPECT_EQ(64u, hash.size()) << name;
        EXPECT_EQ(std::string::npos, hash.find_first_not_of("0123456789abcdef")) << name;
        std::string copy = skiff_read_file(published + "/" + name);
        EXPECT_EQ(skiff_read_file(builds + "/" + name), copy) << name;
        EXPECT_EQ((int32_t)copy.size(), entry->size) << name;
        entry = entry->next;
    }
    // Reference digests of the texts "abc" and "" (FIPS 180-2 examples).
    EXPECT_STREQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                 manifest.find_entry("skiff_v1")->hash);
    EXPECT_STREQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                 manifest.find_entry("skiff_v2")->hash);
    // The first entry follows a blank line after the header: hash, the size 0 padded with spaces
    // before it, then the name.
    EXPECT_NE(std::string::npos, text.find("\n\n" + std::string(manifest.entries->hash) + "          0 skiff_v2\n"));
    // Line ends must be a bare newline, with no carriage return.
    EXPECT_EQ(std::string::npos, text.find('\r'));

    // Nothing but the builds and the manifest: no temporary file was left.
    EXPECT_EQ((std::vector<std::string>{ "extra", manifest_name, "skiff_beta_v3", "skiff_v1", "skiff_v2" }),
              directory_names(published));
}

// Only the names given are copied and listed; skiff_v2 stays behind in the build tree.
TEST_F(skiff_publish_test, publishes_only_the_names_given)
{
    skiff_write_file(builds + "/skiff_v1", "one");
    skiff_write_file(builds + "/skiff_v2", "two");
    run_result run = publish({ "skiff_v1" });
    ASSERT_EQ(0, run.status) << run.output;
    std::string text = gunzip(skiff_read_file(published + "/" + manifest_name));
    EXPECT_NE(std::string::npos, text.find(" skiff_v1\n"));
    EXPECT_EQ(std::string::npos, text.find("skiff_v2"));
    EXPECT_FALSE(access((published + "/skiff_v2").c_str(), F_OK) == 0);
}

struct refused_case {
    const char *name;
    // When true, the name is also created in the build tree so that the walk finds it.
    bool create_file;
};

// The names climb out of the tree, are absolute, are empty, or hold empty or "." components.
// Others have spaces at an end, control characters, or the manifest's own name.
const refused_case refused_cases[] = {
    { "", false },
    { "../secret", false },
    { "dir/../../secret", false },
    { "./skiff_v9", false },
    { "dir//skiff", false },
    { "/etc/passwd", false },
    { " skiff_lead", true },
    { "skiff_trail ", true },
    { "skiff\x01ctl", true },
    { "skiff\nline", true },
    { manifest_name, true },
    // Sent unencoded, these would fetch another file or none.
    { "skiff%41v9", true },
    { "skiff?v9", true },
    { "skiff#v9", true },
    // The launcher's own files beside the builds.
    { "update_manifest.lst", true },
    { "update_manifest.lst.tmp", true },
    { "lock.tmp", true },
    { "download.tmp", true },
    { "download.tmp/skiff_v9", false },
};

// skiff_v1 is changed after the first publication, so any publication that went through would show
// in its copy or the manifest.
TEST_F(skiff_publish_test, refuses_unsafe_names_and_keeps_the_old_manifest)
{
    skiff_write_file(builds + "/skiff_v1", "one");
    ASSERT_EQ(0, publish().status);
    std::string old_manifest = skiff_read_file(published + "/" + manifest_name);
    skiff_write_file(builds + "/skiff_v1", "changed");

    for (const refused_case &c : refused_cases) {
        SCOPED_TRACE(std::string("name '") + c.name + "'");
        if (c.create_file)
            skiff_write_file(builds + "/" + c.name, "bad");
        // Given explicitly, and (for a file that exists) found by the walk.
        std::vector<std::vector<std::string>> runs = { { c.name, "skiff_v1" } };
        if (c.create_file)
            runs.push_back({});
        for (const std::vector<std::string> &names : runs) {
            run_result run = publish(names);
            EXPECT_EQ(1, run.status) << run.output;
            EXPECT_NE(std::string::npos, run.output.find("skiff_publish: refusing name '")) << run.output;
            EXPECT_EQ(old_manifest, skiff_read_file(published + "/" + manifest_name));
            EXPECT_EQ("one", skiff_read_file(published + "/skiff_v1"));
        }
        if (c.create_file)
            unlink((builds + "/" + c.name).c_str());
    }
    EXPECT_EQ((std::vector<std::string>{ manifest_name, "skiff_v1" }), directory_names(published));
}

TEST_F(skiff_publish_test, failed_write_keeps_the_old_manifest_and_leaves_no_temporary)
{
    skiff_write_file(builds + "/skiff_v1", "one");
    ASSERT_EQ(0, publish().status);
    std::string old_manifest = skiff_read_file(published + "/" + manifest_name);
    skiff_write_file(builds + "/skiff_v2", std::string(200000, 'x'));

    // The 100000-byte file size limit is below the 200000 bytes of skiff_v2, so copying it fails
    // part way.
    run_result run = run_publisher({ builds, server }, log_file, 100000);
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("skiff_publish: cannot ")) << run.output;
    EXPECT_EQ(old_manifest, skiff_read_file(published + "/" + manifest_name));
    // The listing shows neither skiff_v2 nor a leftover temporary file.
    EXPECT_EQ((std::vector<std::string>{ manifest_name, "skiff_v1" }), directory_names(published));
}

TEST_F(skiff_publish_test, refuses_a_server_tree_inside_the_build_directory)
{
    skiff_write_file(builds + "/skiff_v1", "one");
    run_result run = run_publisher({ builds, builds + "/server" }, log_file);
    EXPECT_EQ(1, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("lies inside BUILD_DIR")) << run.output;
}

TEST_F(skiff_publish_test, command_line_errors_give_status_2_on_standard_error)
{
    // Missing server tree, unknown option, verify without a tree, verify with two trees, and
    // --dry-run together with verify.
    const std::vector<std::vector<std::string>> usage_errors = {
        { builds }, { "--bogus", builds, server }, { "verify" }, { "verify", server, server },
        { "--dry-run", "verify", server },
    };
    for (const std::vector<std::string> &arguments : usage_errors) {
        run_result run = run_publisher(arguments, log_file);
        EXPECT_EQ(2, run.status) << arguments.size() << " arguments: " << run.output;
        EXPECT_EQ("", run.standard_output);
        EXPECT_NE(std::string::npos, run.standard_error.find("skiff_publish: ")) << run.standard_error;
    }
    // --help is the one success here: status 0, the usage text at offset 0 of standard output, and
    // nothing on standard error.
    run_result help = run_publisher({ "--help" }, log_file);
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.standard_output.find("usage: skiff_publish")) << help.output;
    EXPECT_EQ("", help.standard_error);
    // The build tree is empty here, since SetUp only creates it, so there is nothing to publish.
    run_result empty = run_publisher({ builds, server }, log_file);
    EXPECT_EQ(1, empty.status);
    EXPECT_EQ("", empty.standard_output);
    EXPECT_NE(std::string::npos, empty.standard_error.find("nothing to publish")) << empty.output;
}

// A dry run prints what the real run prints, except that its last line says "would publish" where
// the real run says "published". It creates no server tree.
TEST_F(skiff_publish_test, dry_run_lists_what_a_publication_would_and_writes_nothing)
{
    skiff_write_file(builds + "/skiff_v1", "abc");
    skiff_write_file(builds + "/skiff_beta_v2", "beta");
    run_result dry = publish_with({ "--dry-run" });
    ASSERT_EQ(0, dry.status) << dry.output;
    struct stat status;
    EXPECT_NE(0, stat(server.c_str(), &status)) << "a dry run created the server tree";

    run_result real = publish();
    ASSERT_EQ(0, real.status) << real.output;
    size_t last_line = real.standard_output.rfind("skiff_publish: published 2 files into ");
    ASSERT_NE(std::string::npos, last_line) << real.standard_output;
    // The real run's output is rebuilt with the last line's verb swapped, and must then equal the
    // dry run's output exactly.
    EXPECT_EQ(real.standard_output.substr(0, last_line) + "skiff_publish: would publish 2 files into " +
                  real.standard_output.substr(last_line + strlen("skiff_publish: published 2 files into ")),
              dry.standard_output);

    // A dry run refuses what a publication would, and leaves the tree alone.
    std::string manifest = skiff_read_file(published + "/" + manifest_name);
    // '%' is among the refused characters, so the dry run must fail just as a publication would.
    skiff_write_file(builds + "/skiff%v3", "bad");
    run_result refused = publish_with({ "--dry-run" });
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(std::string::npos, refused.standard_error.find("refusing name 'skiff%v3'")) << refused.output;
    EXPECT_EQ(manifest, skiff_read_file(published + "/" + manifest_name));
}

// Ways a published tree can come apart from its manifest after publication,
// as a partial copy or a disk fault would leave it.
struct damage_case {
    const char *label;
    std::function<void(const std::string &published)> damage;
    const char *reported;
};

// Overwrites the manifest with a gzip of the given text, to feed verify crafted lines.
void gzip_manifest_text(const std::string &published, const std::string &text)
{
    gzFile file = gzopen((published + "/" + manifest_name).c_str(), "wb");
    gzwrite(file, text.data(), (unsigned)text.size());
    gzclose(file);
}

// Digest of "abc", the content of skiff_v1 in the tree, so crafted lines differ from a good one
// only where intended.
const std::string hash_of_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

const damage_case damage_cases[] = {
    { "same_size_other_bytes", [](const std::string &p) { skiff_write_file(p + "/skiff_v1", "abd"); },
      "'skiff_v1': SHA-256 " },
    { "truncated_build", [](const std::string &p) { skiff_write_file(p + "/skiff_v1", "ab"); },
      "'skiff_v1': size 2, the manifest says 3." },
    { "missing_build", [](const std::string &p) { unlink((p + "/skiff_v1").c_str()); }, "'skiff_v1': missing (" },
    { "build_replaced_by_directory",
      [](const std::string &p) {
          unlink((p + "/skiff_v1").c_str());
          mkdir((p + "/skiff_v1").c_str(), 0700);
      },
      "'skiff_v1': not a regular file." },
    { "missing_manifest", [](const std::string &p) { unlink((p + "/" + manifest_name).c_str()); },
      "cannot read '" },
    { "manifest_not_gzip", [](const std::string &p) { skiff_write_file(p + "/" + manifest_name, "plain text\n"); },
      "is not a complete gzip stream." },
    { "manifest_cut_short",
      [](const std::string &p) {
          std::string whole = skiff_read_file(p + "/" + manifest_name);
          skiff_write_file(p + "/" + manifest_name, whole.substr(0, whole.size() - 9));
      },
      "is not a complete gzip stream." },
    { "manifest_line_malformed",
      [](const std::string &p) { gzip_manifest_text(p, "# header\n\n" + hash_of_abc + " three skiff_v1\n"); },
      "the manifest's line 3 is malformed." },
    { "manifest_empty", [](const std::string &p) { gzip_manifest_text(p, "# header only\n"); }, "lists no files." },
    { "name_listed_twice",
      [](const std::string &p) {
          gzip_manifest_text(p, hash_of_abc + " 3 skiff_v1\n" + hash_of_abc + " 3 skiff_v1\n");
      },
      "'skiff_v1': listed twice in the manifest." },
    { "unsafe_name_listed",
      [](const std::string &p) { gzip_manifest_text(p, hash_of_abc + " 3 ../skiff_v1\n"); },
      "'../skiff_v1': a name the launcher would not install safely" },
    { "short_hash_listed",
      [](const std::string &p) { gzip_manifest_text(p, hash_of_abc.substr(0, 12) + " 3 skiff_v1\n"); },
      "is not a SHA-256 hash." },
};

// The tree holds two files, one of them 70000 bytes in a subdirectory. cp -a keeps a pristine copy
// to restore before each damage.
TEST_F(skiff_publish_test, verify_accepts_a_published_tree_and_reports_each_difference)
{
    skiff_write_file(builds + "/skiff_v1", "abc");
    ASSERT_EQ(0, mkdir((builds + "/dir").c_str(), 0700));
    skiff_write_file(builds + "/dir/skiff_beta_v2", std::string(70000, 'b'));
    ASSERT_EQ(0, publish().status);
    std::string pristine = dir.file("pristine");
    ASSERT_EQ(0, system(("cp -a '" + server + "' '" + pristine + "'").c_str()));

    run_result good = run_publisher({ "verify", server }, log_file);
    EXPECT_EQ(0, good.status) << good.output;
    EXPECT_EQ("skiff_publish: verified 2 files in " + published + "\n", good.standard_output);
    EXPECT_EQ("", good.standard_error);

    for (const damage_case &c : damage_cases) {
        SCOPED_TRACE(c.label);
        // Restoring from the pristine copy keeps each damage on its own, with nothing left from
        // the case before.
        ASSERT_EQ(0, system(("rm -rf '" + server + "' && cp -a '" + pristine + "' '" + server + "'").c_str()));
        c.damage(published);
        run_result bad = run_publisher({ "verify", server }, log_file);
        EXPECT_EQ(1, bad.status) << bad.output;
        EXPECT_EQ("", bad.standard_output);
        EXPECT_NE(std::string::npos, bad.standard_error.find(c.reported)) << bad.standard_error;
    }
}

// Two of three files are changed to other bytes of the same length. Verify must name both, leave
// the intact one out, and report the count.
TEST_F(skiff_publish_test, verify_reports_every_differing_file_not_only_the_first)
{
    skiff_write_file(builds + "/skiff_v1", "one");
    skiff_write_file(builds + "/skiff_v2", "two");
    skiff_write_file(builds + "/skiff_v3", "three");
    ASSERT_EQ(0, publish().status);
    skiff_write_file(published + "/skiff_v1", "ONE");
    skiff_write_file(published + "/skiff_v3", "THREE");
    run_result bad = run_publisher({ "verify", server }, log_file);
    EXPECT_EQ(1, bad.status);
    EXPECT_NE(std::string::npos, bad.standard_error.find("'skiff_v1': SHA-256 ")) << bad.standard_error;
    EXPECT_NE(std::string::npos, bad.standard_error.find("'skiff_v3': SHA-256 ")) << bad.standard_error;
    EXPECT_EQ(std::string::npos, bad.standard_error.find("'skiff_v2'")) << bad.standard_error;
    EXPECT_NE(std::string::npos, bad.standard_error.find("2 of 3 files differ")) << bad.standard_error;
}

// Standard error as a terminal would get it, through a pseudo terminal.
std::string publish_on_a_terminal(const std::vector<std::string> &arguments, int *status)
{
    std::string program = publisher_path();
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        std::vector<char *> argv = { const_cast<char *>(program.c_str()) };
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    ssize_t got;
    while ((got = read(master, buffer, sizeof buffer)) > 0)
        seen.append(buffer, (size_t)got);
    close(master);
    waitpid(child, status, 0);
    return seen;
}

TEST_F(skiff_publish_test, a_terminal_sees_progress_while_large_files_are_hashed)
{
    skiff_write_file(builds + "/skiff_small", "small");
    // A 20 MiB build, 20971520 bytes, is the one whose progress must reach 100% on the terminal.
    // The 5-byte build gets no progress line.
    skiff_write_file(builds + "/skiff_large", std::string(20 * 1024 * 1024, 'L'));
    int status = -1;
    std::string terminal = publish_on_a_terminal({ builds, server }, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal;
    EXPECT_NE(std::string::npos, terminal.find("\rskiff_publish: hashing skiff_large 100%")) << terminal;
    EXPECT_EQ(std::string::npos, terminal.find("skiff_small")) << terminal;
    terminal = publish_on_a_terminal({ "verify", server }, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << terminal;
    EXPECT_NE(std::string::npos, terminal.find("\rskiff_publish: checking skiff_large 100%")) << terminal;

    // Into a file or a pipe, the same run says nothing on standard error.
    run_result quiet = publish();
    EXPECT_EQ(0, quiet.status);
    EXPECT_EQ("", quiet.standard_error);
}

} // namespace
