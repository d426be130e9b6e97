/*
 * Runs a full fetch against a local update server that holds three published build files, then
 * checks the parsed entries' order, their sizes and a 64-character hash.
 */
#include <gtest/gtest.h>

#include <string>

#include "http_fetch_remote_manifest_data.h"
#include "skiff_log_capture.h"
#include "skiff_update_server.h"

// The remote manifest as the publisher writes it and nginx serves it.
TEST(RemoteManifestFromUpdateServer, ListsThePublishedBuildsNewestFirst)
{
    skiff_log_capture log(1);
    skiff_update_server server;
    skiff_write_file(server.builds() + "/skiff_v1", "one");
    skiff_write_file(server.builds() + "/skiff_v2", "second build");
    skiff_write_file(server.builds() + "/skiff_beta_v3", "beta");
    ASSERT_TRUE(server.start());

    http_fetch_remote_manifest_data fetch;
    ASSERT_EQ(fetch.fetch("localhost", "/downloads/skiff_v3/manifest_linux64_executables.txt.gz"), 3) << log.text();
    std::string listed;
    for (const ovu_manifest_entry *entry = fetch.records; entry != nullptr; entry = entry->next)
        listed += std::string(entry->name) + " " + std::to_string(entry->size) + "|";
    // The sizes are the file lengths in bytes: "second build" is 12, "one" 3 and "beta" 4.
    EXPECT_EQ(listed, "skiff_v2 12|skiff_v1 3|skiff_beta_v3 4|");
    EXPECT_EQ(std::string(fetch.records->hash).size(), 64u);
}
