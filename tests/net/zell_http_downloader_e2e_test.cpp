#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "skiff_log_capture.h"
#include "skiff_scripted_server.h"
#include "skiff_update_server.h"
#include "zell_http_downloader.h"

namespace {

const char *const root = "/downloads/skiff_v3/";

// Data callback for callback mode: appends each piece to the std::string given as user_data and
// returns 1 so the download goes on.
int32_t append_to_string(void *user_data, const char *bytes, int32_t count)
{
    ((std::string *)user_data)->append(bytes, (size_t)count);
    return 1;
}

// The downloader against nginx serving the publisher's tree.
class DownloaderAgainstUpdateServer : public ::testing::Test {
protected:
    skiff_log_capture log{ 1 };
    skiff_update_server server;
    skiff_temp_dir dir;
    zell_http_downloader downloader;
    std::string build = skiff_patterned_bytes(6 * 1024 * 1024 + 3);

    void SetUp() override
    {
        skiff_write_file(server.builds() + "/skiff_v2", build);
        skiff_write_file(server.builds() + "/skiff_v1", "small");
        ASSERT_TRUE(server.start());
        ASSERT_EQ(downloader.set_connection("127.0.0.1", 80, 0), 1);
    }
};

TEST_F(DownloaderAgainstUpdateServer, FileModeFetchesABuildByteForByte)
{
    ASSERT_EQ(downloader.download("localhost", (std::string(root) + "skiff_v2").c_str(), dir.file("got").c_str()), 1)
        << log.text();
    EXPECT_TRUE(skiff_read_file(dir.file("got")) == build);
    EXPECT_EQ(downloader.expected_length, (int32_t)build.size());
}

TEST_F(DownloaderAgainstUpdateServer, CallbackModeFetchesTheManifest)
{
    std::string body;
    downloader.data_callback = append_to_string;
    downloader.user_data = &body;
    ASSERT_EQ(downloader.download("localhost", (std::string(root) + "manifest_linux64_executables.txt.gz").c_str()),
              1)
        << log.text();
    EXPECT_EQ(body, skiff_read_file(server.served("manifest_linux64_executables.txt.gz")));
}

TEST_F(DownloaderAgainstUpdateServer, MissingFileCreatesNothing)
{
    // skiff_v9 is never written into the builds, so the download returns 0 and no output file may
    // be left behind.
    EXPECT_EQ(downloader.download("localhost", (std::string(root) + "skiff_v9").c_str(), dir.file("got").c_str()), 0);
    struct stat info;
    EXPECT_NE(stat(dir.file("got").c_str(), &info), 0);
    EXPECT_TRUE(log.contains("download failed for file '" + dir.file("got") + "'"));
}

} // namespace
