/*
 * Unit tests drive zell_http_downloader against skiff_scripted_server, which answers one request
 * with a scripted byte string and then ends in a chosen way: staying silent, closing in order,
 * resetting, or sending without end. fetch_file connects to the server's port and downloads one
 * fixed path into the temp directory. download_sink records what reaches the data and progress
 * callbacks through user_data. The tests check the return value, what is left on disk, the logged
 * text, and the downloader's fields after the call, such as output_file, the socket state,
 * received_length and body_too_long.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "net_test_loopback.h"
#include "skiff_log_capture.h"
#include "skiff_scripted_server.h"
#include "zell_http_data_processor.h"
#include "zell_http_downloader.h"

namespace {

// Every error logged by download() itself starts with this text, and the tests append the specific
// message.
const char *const error_prefix = "Error in zell_http_downloader::download(), ";

// extra_headers must end each header with CRLF itself; the final CRLF closes the head. Example:
// response_head("200 OK", "") gives "HTTP/1.1 200 OK\r\n\r\n".
std::string response_head(const std::string &status, const std::string &extra_headers)
{
    return "HTTP/1.1 " + status + "\r\n" + extra_headers + "\r\n";
}

// announced may differ from body.size(), so a reply can promise more than it sends. For example,
// with_length("0123", 10) announces 10 bytes and carries 4.
std::string with_length(const std::string &body, size_t announced)
{
    return response_head("200 OK", "Content-Length: " + std::to_string(announced) + "\r\n") + body;
}

// stat follows links, so a dangling destination counts as missing. The /dev/full test therefore
// uses lstat instead.
bool file_exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Collects what the downloader hands to its callbacks.
struct download_sink {
    std::string body;
    // Pairs of (received, expected) as handed to on_progress, in call order.
    std::vector<std::pair<int32_t, int32_t>> progress;
    // Each progress call's count against the body bytes handed on by then.
    std::vector<std::pair<int32_t, size_t>> progress_against_body;
    // What on_data returns to the downloader. A test sets it to 0 to make the downloader stop the
    // download.
    int32_t answer = 1;

    static int32_t on_data(void *user_data, const char *bytes, int32_t count)
    {
        download_sink *sink = (download_sink *)user_data;
        sink->body.append(bytes, (size_t)count);
        return sink->answer;
    }
    static void on_progress(void *user_data, int32_t received, int32_t expected)
    {
        download_sink *sink = (download_sink *)user_data;
        sink->progress.emplace_back(received, expected);
        // Records the body size at the moment of each progress call, so a test can check that data
        // reached the callback before progress counted it.
        sink->progress_against_body.emplace_back(received, sink->body.size());
    }
};

class HttpDownloader : public ::testing::Test {
protected:
    skiff_log_capture log{ 3 };
    skiff_temp_dir dir;
    zell_http_downloader downloader;

    // Connects to the scripted server's own port and always asks for the same path. name may hold
    // a subdirectory, such as "plain/out", under the temp directory.
    int fetch_file(const skiff_scripted_server &server, const std::string &name)
    {
        EXPECT_EQ(downloader.set_connection("127.0.0.1", server.port(), 0), 1);
        return downloader.download("127.0.0.1", "/downloads/skiff_v3/file", dir.file(name).c_str());
    }
};

// How a response ends and what the downloader makes of it in file mode.
struct ending_case {
    const char *what;
    std::string reply;
    skiff_scripted_server::ending how;
    // Expected return of download(): 1 on success, 0 on failure.
    int result;
    std::string file; // the file's content; "-" when no file may remain
    const char *message;
};

TEST_F(HttpDownloader, FileModeJudgesHowTheResponseEnds)
{
    const std::string body = "0123456789abcdef";
    const std::string chunked_head = response_head("200 OK", "Transfer-Encoding: chunked\r\n");
    // The rows cross three ways of framing a body (announced length, none, chunked) with orderly
    // close or reset. Without a length, an orderly close ends the body and succeeds, but a reset
    // fails even after all 16 bytes arrived. In the chunked rows, "a" and "6" are hex sizes, 10
    // and 6, which add up to the 16-byte body.
    const ending_case cases[] = {
        { "complete body with length", with_length(body, body.size()), skiff_scripted_server::stay_silent, 1, body,
          nullptr },
        { "length announced, orderly end after half", with_length(body.substr(0, 8), body.size()),
          skiff_scripted_server::close_orderly, 0, "-", "connection closed before the response was complete." },
        { "length announced, reset after half", with_length(body.substr(0, 8), body.size()),
          skiff_scripted_server::close_with_reset, 0, "-", "blocking read failed, unknown file state.  Deleting file." },
        { "length announced, headers only", with_length("", 5), skiff_scripted_server::close_orderly, 0, "-",
          "connection closed before the response was complete." },
        { "no length, body ends with the stream", response_head("200 OK", "") + body,
          skiff_scripted_server::close_orderly, 1, body, nullptr },
        { "no length, reset", response_head("200 OK", "") + body, skiff_scripted_server::close_with_reset, 0, "-",
          "blocking read failed, unknown file state.  Deleting file." },
        { "chunked, complete", chunked_head + "a\r\n0123456789\r\n6\r\nabcdef\r\n0\r\n\r\n",
          skiff_scripted_server::stay_silent, 1, body, nullptr },
        { "chunked, orderly end inside a chunk", chunked_head + "a\r\n01234", skiff_scripted_server::close_orderly, 0,
          "-", "connection closed before the response was complete." },
        { "chunked, orderly end before the last chunk", chunked_head + "a\r\n0123456789\r\n",
          skiff_scripted_server::close_orderly, 0, "-", "connection closed before the response was complete." },
        { "nothing at all", "", skiff_scripted_server::close_orderly, 0, "-",
          "connection closed before the response was complete." },
        { "garbage first line", "SSH-2.0-OpenSSH\r\n\r\n", skiff_scripted_server::close_orderly, 0, "-",
          "http data fetch failed." },
    };
    for (const ending_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case, so contains() sees only this case's messages.
        log.reset();
        // A new server for each case. It goes out of scope at the end of the iteration, before the
        // next one binds.
        skiff_scripted_server server(c.reply, c.how);
        EXPECT_EQ(fetch_file(server, "out"), c.result);
        if (c.file == "-") {
            EXPECT_FALSE(file_exists(dir.file("out")));
        } else {
            EXPECT_EQ(skiff_read_file(dir.file("out")), c.file);
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(std::string(error_prefix) + c.message)) << log.text();
        }
        // Whatever the outcome, the downloader ends with no open output file and an unconnected
        // socket. That is what lets one downloader serve every case after a fresh set_connection.
        EXPECT_EQ(downloader.output_file, nullptr);
        EXPECT_EQ(downloader.socket.state, tcp_unconnected);
        // Removes a successful case's file, so the next case's "-" check sees only what that case
        // left.
        unlink(dir.file("out").c_str());
    }
}

TEST_F(HttpDownloader, SendsOneGetThatAsksToClose)
{
    skiff_scripted_server server(with_length("x", 1));
    ASSERT_EQ(fetch_file(server, "out"), 1);
    // Exactly one GET, with Host taken from download()'s host argument, an explicit zero
    // Content-Length, identity encoding and Connection: close.
    EXPECT_EQ(server.request(), "GET /downloads/skiff_v3/file HTTP/1.1\r\n"
                                "Host: 127.0.0.1\r\n"
                                "Content-Length: 0\r\n"
                                "Accept-Encoding: identity\r\n"
                                "Connection: close\r\n"
                                "\r\n");
}

TEST_F(HttpDownloader, LargeBodyArrivesByteForByte)
{
    // 5 MiB plus 17 bytes, a size that is not a multiple of 1024.
    const std::string body = skiff_patterned_bytes(5 * 1024 * 1024 + 17);
    skiff_scripted_server server(with_length(body, body.size()), skiff_scripted_server::stay_silent);
    download_sink sink;
    downloader.progress_callback = download_sink::on_progress;
    downloader.user_data = &sink;
    ASSERT_EQ(fetch_file(server, "big"), 1);
    EXPECT_TRUE(skiff_read_file(dir.file("big")) == body);
    ASSERT_FALSE(sink.progress.empty());
    // The first progress call comes before any body byte, as 0 received against the announced
    // length.
    EXPECT_EQ(sink.progress.front(), std::make_pair(0, (int32_t)body.size()));
    EXPECT_EQ(sink.progress.back(), std::make_pair((int32_t)body.size(), (int32_t)body.size()));
}

TEST_F(HttpDownloader, ReadFailureWithProgressCallbackKeepsThePartialFile)
{
    // Announces 10 bytes, sends 4, then resets. With a progress callback set, the 4 bytes stay on
    // disk and the message says not all bytes were read. The reset rows without a progress
    // callback delete the file instead.
    skiff_scripted_server server(with_length("0123", 10), skiff_scripted_server::close_with_reset);
    download_sink sink;
    downloader.progress_callback = download_sink::on_progress;
    downloader.user_data = &sink;
    EXPECT_EQ(fetch_file(server, "out"), 0);
    EXPECT_EQ(skiff_read_file(dir.file("out")), "0123");
    // The last progress call still reports the expected length of 10, not the 4 bytes received.
    EXPECT_EQ(sink.progress.back(), std::make_pair(4, 10));
    EXPECT_TRUE(log.contains(std::string(error_prefix) + "blocking read failed, not all bytes read."));
}

TEST_F(HttpDownloader, NotFoundCreatesNoFileAndLeavesAnOldOneAlone)
{
    // An existing file at the destination. After the 404 it still holds its old contents, so a
    // failed status leaves the destination untouched.
    skiff_write_file(dir.file("out"), "old contents");
    skiff_scripted_server server(response_head("404 Not Found", "Content-Length: 9\r\n") + "not found");
    EXPECT_EQ(fetch_file(server, "out"), 0);
    EXPECT_EQ(skiff_read_file(dir.file("out")), "old contents");
    EXPECT_TRUE(log.contains("Warning in zell_http_downloader::callback_message_received(), download failed for "
                             "file '" +
                             dir.file("out") + "'.  Aborting download."));
    // Both are logged: the warning from callback_message_received, then the generic error from
    // download().
    EXPECT_TRUE(log.contains(std::string(error_prefix) + "http data fetch failed."));
}

TEST_F(HttpDownloader, RedirectIsNoSuccess)
{
    // The redirect is not followed. The download fails and no file appears.
    skiff_scripted_server server(response_head("301 Moved Permanently", "Location: /x\r\nContent-Length: 0\r\n"));
    EXPECT_EQ(fetch_file(server, "out"), 0);
    EXPECT_FALSE(file_exists(dir.file("out")));
}

TEST_F(HttpDownloader, UnwritableDestinationFailsAtTheHeader)
{
    // A regular file named "plain" stands where a directory is needed, so opening "plain/out"
    // fails once the header has arrived.
    skiff_write_file(dir.file("plain"), "a file in the way");
    skiff_scripted_server server(with_length("abc", 3));
    EXPECT_EQ(fetch_file(server, "plain/out"), 0);
    EXPECT_TRUE(log.contains("Warning in zell_http_downloader::callback_message_received(), unable to open output "
                             "file '" +
                             dir.file("plain/out") + "'.  Aborting download."));
}

// A full disk, met while the body is written or only when the last bytes
// are written at the close, fails the download and removes what was written.
// The destination is a link to /dev/full, so only the link goes.
TEST_F(HttpDownloader, FullDiskFailsAndRemovesTheFile)
{
    struct full_case {
        size_t size;
        const char *message;
    };
    // As the expected messages show, 1000 bytes fail only in close_output_file, while 600000 bytes
    // fail while the body is being written.
    const full_case cases[] = {
        { 1000, "Warning in zell_http_downloader::close_output_file(), unable to write all data to disk." },
        { 600000, "Warning in zell_http_downloader::callback_content_data_received(), unable to write all data to "
                  "disk.  Bailing." },
    };
    if (!file_exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (const full_case &c : cases) {
        SCOPED_TRACE(c.size);
        log.reset();
        // Made again in each case, because the failing download removes the link.
        ASSERT_EQ(symlink("/dev/full", dir.file("out").c_str()), 0);
        const std::string body = skiff_patterned_bytes(c.size);
        skiff_scripted_server server(with_length(body, body.size()), skiff_scripted_server::stay_silent);
        EXPECT_EQ(fetch_file(server, "out"), 0);
        EXPECT_TRUE(log.contains(c.message)) << log.text();
        struct stat info;
        // lstat looks at the link itself. stat would follow it to /dev/full, which still exists.
        EXPECT_NE(lstat(dir.file("out").c_str(), &info), 0);
        unlink(dir.file("out").c_str());
    }
}

TEST_F(HttpDownloader, ConnectionRefused)
{
    // set_connection still returns 1 for a port nothing listens on, so the refusal only shows up
    // inside download().
    ASSERT_EQ(downloader.set_connection("127.0.0.1", unused_loopback_port(), 0), 1);
    EXPECT_EQ(downloader.download("127.0.0.1", "/x", dir.file("out").c_str()), 0);
    EXPECT_TRUE(log.contains(std::string(error_prefix) + "connect failed."));
    EXPECT_FALSE(file_exists(dir.file("out")));
}

// A server that keeps the connection open and sends nothing is given up after
// the bound of empty waits, before or during the body.
TEST_F(HttpDownloader, SilentServerIsBounded)
{
    // One reply with nothing at all, and one with a head announcing 10 bytes followed by 4 of
    // them. Both then keep the connection open without sending more.
    const std::string replies[] = { "", with_length("0123", 10) };
    for (const std::string &reply : replies) {
        SCOPED_TRACE(reply);
        log.reset();
        // Reset in each iteration. With 40 ms per wait and a limit of 3 empty waits, the stall is
        // 3 × 40 = 120 ms, the figure in the expected message. The bounds of 100 and 3000 ms leave
        // room for timer slack while still proving the wait is bounded.
        downloader.wait_ms = 40;
        downloader.empty_wait_limit = 3;
        skiff_scripted_server server(reply, skiff_scripted_server::stay_silent);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fetch_file(server, "out"), 0);
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(waited.count(), 100);
        EXPECT_LT(waited.count(), 3000);
        EXPECT_TRUE(log.contains(std::string(error_prefix) + "connection stalled, nothing moved for 120 ms."))
            << log.text();
        EXPECT_FALSE(file_exists(dir.file("out")));
    }
}

TEST_F(HttpDownloader, CallbackModeHandsOnTheBodyAndProgress)
{
    struct progress_case {
        std::string reply;
        int32_t expected;
    };
    const std::string body = skiff_patterned_bytes(20000);
    // With a Content-Length, progress reports 20000 as expected. Without one, it reports -1
    // throughout.
    const progress_case cases[] = {
        { with_length(body, body.size()), (int32_t)body.size() },
        { response_head("200 OK", "") + body, -1 },
    };
    for (const progress_case &c : cases) {
        SCOPED_TRACE(c.expected);
        skiff_scripted_server server(c.reply);
        download_sink sink;
        // The same downloader serves both cases. The callbacks point at the new sink and
        // set_connection runs again each time.
        downloader.data_callback = download_sink::on_data;
        downloader.progress_callback = download_sink::on_progress;
        downloader.user_data = &sink;
        ASSERT_EQ(downloader.set_connection("127.0.0.1", server.port(), 0), 1);
        EXPECT_EQ(downloader.download("127.0.0.1", "/m"), 1);
        EXPECT_TRUE(sink.body == body);
        ASSERT_FALSE(sink.progress.empty());
        EXPECT_EQ(sink.progress.front(), std::make_pair(0, c.expected));
        EXPECT_EQ(sink.progress.back(), std::make_pair((int32_t)body.size(), c.expected));
        // After the download, received_length equals every body byte handed on.
        EXPECT_EQ(downloader.received_length, (int32_t)body.size());
        // Every piece reaches the data callback before progress counts it.
        for (const auto &step : sink.progress_against_body)
            EXPECT_EQ((size_t)step.first, step.second);
    }
}

// However much one read brings, the body is handed on in pieces of at most
// 8192 bytes, each counted by one progress call, and the file gets every byte.
TEST_F(HttpDownloader, BodyIsHandedOnInPiecesOfAtMostOnePieceSize)
{
    const std::string body = skiff_patterned_bytes(1000000);
    skiff_scripted_server server(with_length(body, body.size()), skiff_scripted_server::stay_silent);
    download_sink sink;
    downloader.progress_callback = download_sink::on_progress;
    downloader.user_data = &sink;
    ASSERT_EQ(fetch_file(server, "out"), 1);
    EXPECT_EQ(skiff_read_file(dir.file("out")), body);
    ASSERT_GE(sink.progress.size(), 2u);
    int32_t before = 0;
    int32_t largest = 0;
    // Starts at 1 because the first progress call is the initial one with 0 received. Each later
    // step must be positive, so no empty piece is counted.
    for (size_t i = 1; i < sink.progress.size(); i++) {
        int32_t step = sink.progress[i].first - before;
        EXPECT_GT(step, 0) << "call " << i;
        largest = std::max(largest, step);
        before = sink.progress[i].first;
    }
    EXPECT_EQ(before, (int32_t)body.size());
    // The largest step equals the piece size, so at least one full piece was handed on even though
    // one read may have brought more.
    EXPECT_EQ(largest, ZELL_HTTP_DOWNLOADER_PIECE_SIZE);
}

// A body past 2 GiB that runs until the close: the count of received bytes
// stops at its largest value and never turns negative. The data callback puts
// the count near the limit, as if that much had already arrived.
TEST_F(HttpDownloader, ReceivedCountStopsAtItsLargestValue)
{
    // on_data raises received_length to INT32_MAX - 10 while at most one progress call has been
    // recorded. A single further piece then takes the sum past INT32_MAX: for example, INT32_MAX -
    // 10 + 8192 overflows, so the count must stop at INT32_MAX.
    struct near_limit {
        zell_http_downloader *downloader;
        std::vector<int32_t> received;
        static int32_t on_data(void *user_data, const char *, int32_t)
        {
            near_limit *self = (near_limit *)user_data;
            if (self->received.size() <= 1)
                self->downloader->received_length = INT32_MAX - 10;
            return 1;
        }
        static void on_progress(void *user_data, int32_t received, int32_t)
        {
            ((near_limit *)user_data)->received.push_back(received);
        }
    } watch{ &downloader, {} };
    // No length and 40000 bytes, so the body runs until the server closes and the count is never
    // checked against an announced size.
    skiff_scripted_server server(response_head("200 OK", "") + skiff_patterned_bytes(40000));
    downloader.data_callback = near_limit::on_data;
    downloader.progress_callback = near_limit::on_progress;
    downloader.user_data = &watch;
    ASSERT_EQ(downloader.set_connection("127.0.0.1", server.port(), 0), 1);
    EXPECT_EQ(downloader.download("127.0.0.1", "/m"), 1);
    // More than two records: the initial 0, and at least two counts after the jump near the limit.
    ASSERT_GT(watch.received.size(), 2u);
    for (int32_t received : watch.received)
        EXPECT_GE(received, 0);
    EXPECT_EQ(watch.received.back(), INT32_MAX);
}

// A bound on the body: what the caller knows the body should be at most.
struct bound_case {
    const char *what;
    std::string reply;
    skiff_scripted_server::ending how;
    int result;
    // Expected value of body_too_long after the download.
    int too_long;
    const char *message; // or null when the download succeeds
};

TEST_F(HttpDownloader, BodyPastTheBoundFailsAndLeavesNoFile)
{
    // 20000 bytes pass and 20001 fail, so the bound itself is allowed.
    const int64_t bound = 20000;
    const std::string exact = skiff_patterned_bytes((size_t)bound);
    const std::string one_more = skiff_patterned_bytes((size_t)bound + 1);
    const std::string too_long = "body longer than the allowed 20000 bytes.";
    // The chunked row announces a chunk of hex 8000, which is 32768 bytes and past the bound. The
    // last row checks that a parse failure leaves body_too_long at 0.
    const bound_case cases[] = {
        { "no length, ends at the bound", response_head("200 OK", "") + exact, skiff_scripted_server::close_orderly,
          1, 0, nullptr },
        { "no length, one byte past the bound", response_head("200 OK", "") + one_more,
          skiff_scripted_server::close_orderly, 0, 1, too_long.c_str() },
        { "no length, never ends", response_head("200 OK", ""), skiff_scripted_server::keep_sending, 0, 1,
          too_long.c_str() },
        { "length at the bound", with_length(exact, exact.size()), skiff_scripted_server::stay_silent, 1, 0, nullptr },
        { "length past the bound", with_length(one_more, one_more.size()), skiff_scripted_server::keep_sending, 0, 1,
          too_long.c_str() },
        { "chunks past the bound", response_head("200 OK", "Transfer-Encoding: chunked\r\n") + "8000\r\n",
          skiff_scripted_server::keep_sending, 0, 1, too_long.c_str() },
        { "other failures are not too long", "SSH-2.0-OpenSSH\r\n\r\n", skiff_scripted_server::close_orderly, 0, 0,
          "http data fetch failed." },
    };
    download_sink sink;
    downloader.progress_callback = download_sink::on_progress;
    downloader.user_data = &sink;
    // Set once for all cases. The success rows come after failing ones, which shows that
    // body_too_long is cleared by each download rather than carried over.
    downloader.max_body_length = bound;
    for (const bound_case &c : cases) {
        SCOPED_TRACE(c.what);
        log.reset();
        sink.progress.clear();
        skiff_scripted_server server(c.reply, c.how);
        EXPECT_EQ(fetch_file(server, "out"), c.result);
        EXPECT_EQ(downloader.body_too_long, c.too_long);
        if (c.result == 1) {
            EXPECT_TRUE(skiff_read_file(dir.file("out")) == exact);
        } else {
            EXPECT_FALSE(file_exists(dir.file("out")));
            EXPECT_TRUE(log.contains(std::string(error_prefix) + c.message)) << log.text();
        }
        // Progress never counts a byte past the bound.
        for (const auto &step : sink.progress)
            EXPECT_LE(step.first, bound);
        // The downloader left as soon as the bound was passed.
        EXPECT_LT(server.endless_bytes_sent(), skiff_scripted_server::endless_cap);
        unlink(dir.file("out").c_str());
    }
}

TEST_F(HttpDownloader, CallbackModeStopsAtTheBound)
{
    skiff_scripted_server server(response_head("200 OK", ""), skiff_scripted_server::keep_sending);
    download_sink sink;
    downloader.data_callback = download_sink::on_data;
    downloader.user_data = &sink;
    // An endless body without a length, limited to 1000000 bytes. The data callback receives no
    // byte past the bound, and at most one piece less than it.
    downloader.max_body_length = 1000000;
    ASSERT_EQ(downloader.set_connection("127.0.0.1", server.port(), 0), 1);
    EXPECT_EQ(downloader.download("127.0.0.1", "/m"), 0);
    EXPECT_EQ(downloader.body_too_long, 1);
    EXPECT_LE(sink.body.size(), 1000000u);
    EXPECT_GT(sink.body.size(), 1000000u - ZELL_HTTP_DOWNLOADER_PIECE_SIZE);
    EXPECT_TRUE(log.contains(std::string(error_prefix) + "body longer than the allowed 1000000 bytes."));
}

TEST_F(HttpDownloader, CallbackModeStopsWhenTheCallbackSaysSo)
{
    skiff_scripted_server server(with_length("abcdef", 6));
    download_sink sink;
    // on_data returns 0 for the first piece, and download() fails with the generic fetch error.
    sink.answer = 0;
    downloader.data_callback = download_sink::on_data;
    downloader.user_data = &sink;
    ASSERT_EQ(downloader.set_connection("127.0.0.1", server.port(), 0), 1);
    EXPECT_EQ(downloader.download("127.0.0.1", "/m"), 0);
    EXPECT_TRUE(log.contains(std::string(error_prefix) + "http data fetch failed."));
}

TEST_F(HttpDownloader, CallbackModeRefusesOtherStatus)
{
    // In callback mode, a non-success status is refused with its own warning.
    skiff_scripted_server server(response_head("500 Internal Server Error", "Content-Length: 0\r\n"));
    download_sink sink;
    downloader.data_callback = download_sink::on_data;
    downloader.user_data = &sink;
    ASSERT_EQ(downloader.set_connection("127.0.0.1", server.port(), 0), 1);
    EXPECT_EQ(downloader.download("127.0.0.1", "/m"), 0);
    EXPECT_TRUE(log.contains(
        "Warning in zell_http_downloader::callback_message_received(), download failed in callback mode."));
}

TEST_F(HttpDownloader, RefusesMissingArguments)
{
    struct argument_case {
        const char *host;
        const char *path;
        const char *destination;
        int with_callback;
        const char *message;
    };
    // Null host, path or destination are each named in the error. A destination combined with a
    // data callback is refused. An empty destination without a callback counts as having neither.
    const argument_case cases[] = {
        { nullptr, "/p", "f", 0, "NULL host." },
        { "h", nullptr, "f", 0, "NULL path." },
        { "h", "/p", nullptr, 0, "NULL destination file name." },
        { "h", "/p", "f", 1, "attempt to do file based download after setting data callback." },
        { "h", "/p", "", 0, "NULL destination file name and NULL download data callback." },
    };
    for (const argument_case &c : cases) {
        SCOPED_TRACE(c.message);
        log.reset();
        // A new downloader for each case, so a data callback set in one row does not carry into
        // the next. No connection is set, and the argument error is what gets logged.
        zell_http_downloader fresh;
        download_sink sink;
        if (c.with_callback)
            fresh.data_callback = download_sink::on_data;
        EXPECT_EQ(fresh.download(c.host, c.path, c.destination), 0);
        EXPECT_TRUE(log.contains(std::string(error_prefix) + c.message)) << log.text();
    }
    log.reset();
    zell_http_data_processor_oline processor;
    // The static callbacks are called directly with null arguments. Each returns 0 and logs which
    // argument was missing, except where noted below.
    EXPECT_EQ(zell_http_downloader::callback_message_received(&processor, nullptr), 0);
    EXPECT_TRUE(log.contains("Error in zell_http_downloader::callback_message_received(), NULL downloader."));
    EXPECT_EQ(zell_http_downloader::callback_content_data_received(nullptr, &downloader, "x", 1), 0);
    EXPECT_TRUE(log.contains("Error in zell_http_downloader::callback_content_data_received(), NULL processor."));
    // A null processor makes callback_message_complete return 0. No message is checked for it.
    EXPECT_EQ(zell_http_downloader::callback_message_complete(nullptr, &downloader), 0);
    zell_http_downloader::callback_close_connection(&processor, nullptr);
    EXPECT_TRUE(log.contains("Error in zell_http_downloader::callback_close_connection(), NULL downloader."));
    char body[16];
    // This callback returns -1 and logs that it should never be invoked, even with valid
    // arguments.
    EXPECT_EQ(zell_http_downloader::callback_content_body_get_tx_data(&processor, &downloader, body, sizeof body), -1);
    EXPECT_TRUE(log.contains("Error in zell_http_downloader::callback_content_body_get_tx_data(), this callback "
                             "should never be invoked."));
    log.reset();
    // Called with no destination on the fixture's downloader, which has no data callback, the
    // download is refused as having neither.
    EXPECT_EQ(downloader.download("h", "/p"), 0);
    EXPECT_TRUE(log.contains(std::string(error_prefix) + "NULL destination file name and NULL download data callback."));
    // A null host makes set_connection return 0.
    EXPECT_EQ(downloader.set_connection(nullptr, 80, 0), 0);
    EXPECT_TRUE(log.contains("Error in zell_http_downloader::set_connection(), NULL host name."));
}

} // namespace
