// The install path under crashes and failing calls: the updater run in a
// child process, with a preloaded library that kills it at, or fails, every
// file-changing call in turn (tests/fault/), against the real update server.
// After each such run the installed files must be old or new and never
// neither, the local manifest must name only files that hold exactly its
// bytes, and a normal run must then complete the update.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ovu_file_manifest.h"
#include "skiff_fault_trace.h"
#include "skiff_log_capture.h"
#include "skiff_spawn.h"
#include "skiff_update_server.h"

namespace {

const char manifest_name[] = "update_manifest.lst";
const char *const build_names[] = { "skiff_v0001", "skiff_v0001_beta" };

std::string environment(const char *name)
{
    const char *value = getenv(name);
    return value != nullptr ? value : "";
}

// Exit status, or 128 + signal; output_path holds this run's output alone.
int run(const std::vector<std::string> &argv, const std::map<std::string, std::string> &variables,
        const std::string &output_path)
{
    if (truncate(output_path.c_str(), 0) != 0 && errno != ENOENT)
        return -1;
    pid_t pid = skiff_spawn(argv, output_path, variables);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string gunzip_file(const std::string &path)
{
    std::string text;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr)
        return text;
    char piece[4096];
    int count;
    while ((count = gzread(file, piece, sizeof piece)) > 0)
        text.append(piece, (size_t)count);
    gzclose(file);
    return text;
}

class InstallFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        build_dir = environment("SKIFF_BUILD_DIR");
        ASSERT_FALSE(build_dir.empty() || environment("SKIFF_SOURCE_DIR").empty());
        driver = build_dir + "/tests/skiff_install_driver";
        interposer = build_dir + "/tests/libskiff_fault_interposer.so";
        client = skiff_read_file(build_dir + "/tools/skiff_demo_client");
        ASSERT_GT(client.size(), 1000u);
        ASSERT_EQ(access(driver.c_str(), X_OK), 0) << driver;
        ASSERT_EQ(access(interposer.c_str(), R_OK), 0) << interposer;
    }

    // Builds of the client grown with zeros to a size of their own.
    void write_builds(size_t padding)
    {
        for (size_t i = 0; i < 2; i++) {
            std::string bytes = client + std::string(padding + 1000 * i, '\0');
            skiff_write_file(server.builds() + "/" + build_names[i], bytes);
            chmod((server.builds() + "/" + build_names[i]).c_str(), 0755);
        }
    }

    // Notes the bytes behind every hash now published.
    void note_published()
    {
        std::istringstream lines(gunzip_file(server.served("manifest_linux64_executables.txt.gz")));
        std::string line;
        while (std::getline(lines, line)) {
            ovu_manifest_entry *entry = nullptr;
            ASSERT_EQ(ovu_parse_manifest_line("published", line.c_str(), &entry), 1) << line;
            if (entry == nullptr)
                continue;
            bytes_of_hash[entry->hash] = skiff_read_file(server.builds() + "/" + entry->name);
            latest_hash[entry->name] = entry->hash;
            ovu_manifest_entry_release(entry);
        }
        ASSERT_EQ(latest_hash.size(), 2u);
    }

    // Old builds installed by a normal run into directory, then new builds of
    // both published: the update to come replaces two files.
    void prepare(const std::string &directory)
    {
        executables = directory;
        write_builds(0);
        ASSERT_TRUE(server.start());
        ASSERT_NO_FATAL_FAILURE(note_published());
        ASSERT_EQ(run_driver({}), 0) << skiff_read_file(output_path);
        ASSERT_NO_FATAL_FAILURE(expect_current());
        for (const char *name : build_names)
            old_files[name] = skiff_read_file(executables + "/" + name);
        old_files[manifest_name] = skiff_read_file(executables + "/" + manifest_name);
        write_builds(20000);
        ASSERT_TRUE(server.publish());
        ASSERT_NO_FATAL_FAILURE(note_published());
    }

    void restore_old_install()
    {
        std::string command = "rm -rf '" + executables + "'";
        ASSERT_EQ(system(command.c_str()), 0);
        ASSERT_EQ(mkdir(executables.c_str(), 0700), 0);
        for (const auto &file : old_files) {
            skiff_write_file(executables + "/" + file.first, file.second);
            chmod((executables + "/" + file.first).c_str(), 0700);
        }
    }

    int run_driver(const std::map<std::string, std::string> &faults)
    {
        std::map<std::string, std::string> variables = faults;
        if (!faults.empty()) {
            variables["LD_PRELOAD"] = interposer;
            variables["SKIFF_FAULT_DIR"] = executables;
            // A sanitizer runtime must otherwise be loaded first.
            variables["ASAN_OPTIONS"] = "verify_asan_link_order=0";
        }
        return run({ driver, executables }, variables, output_path);
    }

    // All file-changing calls of the update, numbered, from a run that is
    // let through.
    std::vector<skiff_fault_step> count_steps()
    {
        std::string trace = dir.file("trace.txt");
        unlink(trace.c_str());
        restore_old_install();
        EXPECT_EQ(run_driver({ { "SKIFF_FAULT_TRACE", trace } }), 0) << skiff_read_file(output_path);
        EXPECT_NO_FATAL_FAILURE(expect_current());
        return skiff_read_fault_trace(trace);
    }

    // What any run may leave: each build the old or the new bytes, and a
    // manifest that loads and names only files holding exactly its bytes.
    void expect_consistent()
    {
        for (const char *name : build_names) {
            std::string bytes = skiff_read_file(executables + "/" + name);
            EXPECT_TRUE(bytes == old_files[name] || bytes == bytes_of_hash[latest_hash[name]])
                << name << " is neither the old nor the new build (" << bytes.size() << " bytes)";
        }
        ovu_file_manifest manifest;
        ASSERT_GE(manifest.load_file((executables + "/" + manifest_name).c_str()), 0)
            << "the local manifest does not load:\n" << skiff_read_file(executables + "/" + manifest_name);
        for (const ovu_manifest_entry *entry = manifest.entries; entry != nullptr; entry = entry->next) {
            std::string bytes = skiff_read_file(executables + "/" + entry->name);
            EXPECT_TRUE(bytes_of_hash.count(entry->hash) && bytes == bytes_of_hash[entry->hash])
                << "the manifest names '" << entry->name << "' with other bytes than the file holds";
            EXPECT_EQ((size_t)entry->size, bytes.size()) << entry->name;
        }
    }

    // Both new builds installed, named by the manifest, and they start.
    void expect_current()
    {
        ovu_file_manifest manifest;
        ASSERT_EQ(manifest.load_file((executables + "/" + manifest_name).c_str()), 2);
        for (const char *name : build_names) {
            const ovu_manifest_entry *entry = manifest.find_entry(name);
            ASSERT_NE(entry, nullptr) << name;
            EXPECT_EQ(entry->hash, latest_hash[name]) << name;
            EXPECT_TRUE(skiff_read_file(executables + "/" + name) == bytes_of_hash[latest_hash[name]]) << name;
        }
        expect_named_builds_start();
    }

    void expect_named_builds_start()
    {
        ovu_file_manifest manifest;
        ASSERT_GE(manifest.load_file((executables + "/" + manifest_name).c_str()), 0);
        for (const ovu_manifest_entry *entry = manifest.entries; entry != nullptr; entry = entry->next) {
            std::string path = executables + "/" + entry->name;
            std::string started = dir.file("client.txt");
            // As the launcher does before it starts one.
            EXPECT_EQ(chmod(path.c_str(), 0700), 0) << entry->name;
            EXPECT_EQ(run({ path, "-l", "test" }, {}, started), 0) << entry->name;
            EXPECT_NE(skiff_read_file(started).find("started with 3 arguments"), std::string::npos)
                << entry->name << ": " << skiff_read_file(started);
        }
    }

    void expect_next_run_completes()
    {
        EXPECT_EQ(run_driver({}), 0) << skiff_read_file(output_path);
        expect_current();
    }

    skiff_temp_dir dir;
    skiff_update_server server;
    std::string build_dir;
    std::string driver;
    std::string interposer;
    std::string client;
    std::string executables;
    std::string output_path = dir.file("driver.txt");
    std::map<std::string, std::string> old_files;
    std::map<std::string, std::string> bytes_of_hash;
    std::map<std::string, std::string> latest_hash;
};

// A kill cannot show a missing fsync; the order of the calls does.
TEST_F(InstallFaults, EveryFileReachesTheDiskBeforeItsNameAndEveryBuildBeforeTheManifestNamingIt)
{
    ASSERT_NO_FATAL_FAILURE(prepare(dir.file("executables")));
    std::vector<skiff_fault_step> steps = count_steps();
    ASSERT_GT(steps.size(), 20u);
    std::vector<std::string> faults =
        skiff_unsynced_renames(steps, executables, executables + "/" + manifest_name);
    for (const std::string &fault : faults)
        ADD_FAILURE() << fault;
}

TEST_F(InstallFaults, KilledAtEveryStepLeavesOldOrNewAndTheNextRunCompletes)
{
    ASSERT_NO_FATAL_FAILURE(prepare(dir.file("executables")));
    std::vector<skiff_fault_step> steps = count_steps();
    ASSERT_GT(steps.size(), 20u);
    for (const skiff_fault_step &step : steps) {
        SCOPED_TRACE(skiff_describe_fault_step(step));
        restore_old_install();
        EXPECT_EQ(run_driver({ { "SKIFF_FAULT_KILL_AT", std::to_string(step.number) } }), 128 + SIGKILL);
        expect_consistent();
        expect_next_run_completes();
    }
    printf("killed at each of %zu steps\n", steps.size());
}

TEST_F(InstallFaults, EveryCallFailingOnceLeavesAConsistentInstallThatStarts)
{
    ASSERT_NO_FATAL_FAILURE(prepare(dir.file("executables")));
    std::vector<skiff_fault_step> steps = count_steps();
    ASSERT_GT(steps.size(), 20u);
    for (int error : { EIO, ENOSPC }) {
        for (const skiff_fault_step &step : steps) {
            SCOPED_TRACE(skiff_describe_fault_step(step) + (error == EIO ? " fails with EIO" : " fails with ENOSPC"));
            restore_old_install();
            int status = run_driver({ { "SKIFF_FAULT_FAIL_AT", std::to_string(step.number) },
                                      { "SKIFF_FAULT_ERRNO", std::to_string(error) } });
            // 3: the run gave up before it chose files; 1: it bailed out.
            EXPECT_TRUE(status == 0 || status == 1 || status == 3) << status << skiff_read_file(output_path);
            expect_consistent();
            expect_named_builds_start();
            expect_next_run_completes();
        }
    }
    printf("failed each of %zu steps once with EIO and once with ENOSPC\n", steps.size());
}

// A disk that fills up for real: the executables on a small tmpfs of a private
// mount namespace, and new builds that do not fit beside the old ones.
TEST_F(InstallFaults, DiskFullDuringADownloadKeepsTheOldBuildsAndTheRunAfterMoreSpaceCompletes)
{
    ASSERT_EQ(unshare(CLONE_NEWNS), 0) << strerror(errno);
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);
    std::string disk = dir.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k"), 0) << strerror(errno);
    ASSERT_NO_FATAL_FAILURE(prepare(disk + "/executables"));
    std::string big = client + std::string(400 * 1024, '\0');
    skiff_write_file(server.builds() + "/" + build_names[0], big);
    ASSERT_TRUE(server.publish());
    ASSERT_NO_FATAL_FAILURE(note_published());

    EXPECT_EQ(run_driver({}), 0) << skiff_read_file(output_path);
    std::string log = skiff_read_file(output_path);
    EXPECT_NE(log.find("Unable to update file 'skiff_v0001'"), std::string::npos) << log;
    expect_consistent();
    EXPECT_TRUE(skiff_read_file(executables + "/" + build_names[0]) == old_files[build_names[0]]);
    expect_named_builds_start();

    ASSERT_EQ(mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT, "size=4m"), 0) << strerror(errno);
    expect_next_run_completes();
    EXPECT_EQ(umount2(disk.c_str(), MNT_DETACH), 0);
}

}  // namespace
