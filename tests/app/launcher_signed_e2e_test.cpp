// The launcher built with the tests' two update keys (skiff_launcher_test_keys,
// the same objects as skiff_launcher), against publications signed by the
// publisher: what it installs, what it refuses, and that a refusal still
// starts the installed build.

#include "launcher_scenario.h"

using namespace skiff_scenario;

namespace {

// Runs the launcher built with the two test keys against publications that skiff_publish signs
// with a chosen key and version, and checks what it installs and the version it records in
// accepted_version.txt. SignedLauncherScenario swaps in that launcher during SetUp and adds
// publish_signed and served; each test publishes, starts the server, then runs the launcher. The
// refusal test applies its cases in order to one HOME and one server directory, each republishing
// over the last, and expects every refusal to still start skiff_v0001 and leave the accepted
// version at 100.
const char manifest_name[] = "manifest_linux64_executables.txt.gz";

class SignedLauncherScenario : public LauncherScenario {
protected:
    std::string keys_dir;

    void SetUp() override
    {
        LauncherScenario::SetUp();
        // Set after the base SetUp so it replaces whatever launcher that chose; the assertion
        // stops the test at once if this variant was not built.
        launcher = build_dir + "/app/skiff_launcher_test_keys";
        ASSERT_EQ(access(launcher.c_str(), X_OK), 0) << launcher;
        keys_dir = source_dir + "/tests/keys";
    }

    // For example, served(manifest_name) is server +
    // "/downloads/skiff_v3/manifest_linux64_executables.txt.gz".
    std::string served(const std::string &name) const { return server + "/downloads/skiff_v3/" + name; }

    void publish_signed(const std::vector<std::string> &names, const std::string &key, uint64_t version)
    {
        // With key "trusted" and version 100 this runs skiff_publish --sign keys_dir/trusted.key
        // --version 100 builds server, followed by the build names.
        std::vector<std::string> argv = { build_dir + "/tools/skiff_publish", "--sign", keys_dir + "/" + key + ".key",
                                          "--version", std::to_string(version), builds, server };
        argv.insert(argv.end(), names.begin(), names.end());
        ASSERT_EQ(run_tool(argv), 0);
    }
};

TEST_F(SignedLauncherScenario, SignedBuildIsInstalledAndStarted)
{
    add_build("skiff_v0001");
    publish_signed({ "skiff_v0001" }, "trusted", 100);
    start_server();
    launcher_process run = run_launcher();
    EXPECT_EQ(run.status, 0) << output(run) << log_since(run);
    expect_client_started(run, "skiff_v0001");
    EXPECT_TRUE(installed("skiff_v0001"));
    EXPECT_EQ(skiff_read_file(config_file("accepted_version.txt")), "100\n");
    EXPECT_EQ(log_since(run).find("Update refused"), std::string::npos) << log_since(run);

    // The studio rotates keys: the launcher trusts the second key as well.
    add_build("skiff_v0002");
    // Version 101 is above the accepted 100, so the manifest passes the version check and the file
    // then holds 101.
    publish_signed({ "skiff_v0002", "skiff_v0001" }, "rotated", 101);
    run = run_launcher();
    EXPECT_EQ(run.status, 0) << output(run) << log_since(run);
    expect_client_started(run, "skiff_v0002");
    EXPECT_EQ(skiff_read_file(config_file("accepted_version.txt")), "101\n");
}

// what labels the case in SCOPED_TRACE, expected_line is the log text the refusal must produce,
// and attack rewrites the served files before the run.
struct signed_attack {
    const char *what;
    const char *expected_line;
    std::function<void()> attack;
};

TEST_F(SignedLauncherScenario, RefusedUpdateStartsTheInstalledBuild)
{
    add_build("skiff_v0001");
    publish_signed({ "skiff_v0001" }, "trusted", 100);
    start_server();
    launcher_process first = run_launcher();
    ASSERT_EQ(first.status, 0) << log_since(first);
    add_build("skiff_v0002");

    const signed_attack cases[] = {
        { "signed by an untrusted key", "Update refused - manifest signed by an untrusted key.",
          [&] { publish_signed({ "skiff_v0002" }, "untrusted", 200); } },
        { "published without a signature", "Update refused - manifest signature missing or invalid.",
          [&] {
              publish({ "skiff_v0002" });
              unlink((served(manifest_name) + ".minisig").c_str());
          } },
        { "an older publication", "Update refused - manifest version 99 is older than the accepted version 100.",
          [&] { publish_signed({ "skiff_v0002" }, "trusted", 99); } },
        { "an expired publication", "Update refused - manifest expired on 2001-09-09T01:46:40Z.",
          [&] {
              publish({ "skiff_v0002" });
              std::string manifest = served(manifest_name);
              std::string comment = "skiff-manifest version=200 expires=1000000000 size=" +
                                    std::to_string(file_size(manifest));
              run_tool({ "minisign", "-S", "-q", "-s", keys_dir + "/trusted.key", "-m", manifest, "-t", comment });
          } },
        { "manifest replaced after signing", "Update refused - manifest does not match its signature.",
          [&] {
              // The signature belongs to the first manifest; the unsigned publish then rewrites
              // the manifest to list skiff_v0002, and the expected refusal is the signature
              // mismatch.
              publish_signed({ "skiff_v0001" }, "trusted", 200);
              publish({ "skiff_v0002", "skiff_v0001" });
          } },
        { "build replaced on the server, same size", "Unable to update file 'skiff_v0002' - hash mismatch.",
          [&] {
              // Version 100 equals the accepted one, so it is not refused as older; the flipped
              // middle byte keeps the size, leaving only the hash check to catch it.
              publish_signed({ "skiff_v0002" }, "trusted", 100);
              std::string path = served("skiff_v0002");
              std::string bytes = skiff_read_file(path);
              bytes[bytes.size() / 2] ^= 0x55;
              skiff_write_file(path, bytes);
          } },
    };
    for (const signed_attack &c : cases) {
        SCOPED_TRACE(c.what);
        c.attack();
        launcher_process run = run_launcher();
        EXPECT_EQ(run.status, 0) << output(run) << log_since(run);
        EXPECT_NE(log_since(run).find(c.expected_line), std::string::npos) << log_since(run);
        expect_client_started(run, "skiff_v0001");
        EXPECT_FALSE(installed("skiff_v0002"));
        // The refused manifests claimed versions such as 200, yet none of them may raise the
        // recorded version.
        EXPECT_EQ(skiff_read_file(config_file("accepted_version.txt")), "100\n");
    }
}

} // namespace
