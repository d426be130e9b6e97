/*
 * Tests the remote manifest fetcher against a scripted local server that replays a fixed HTTP
 * reply, ending it with an orderly close or by sending without end. Bodies are built with zlib as
 * gzip, zlib or raw deflate streams, including cheap repeated streams that inflate to gigabytes.
 * Each case checks the returned count (entries, or -1), the linked list of records and the logged
 * messages. One fetcher lives for the whole of each test, so results also show whether a fetch
 * clears what an earlier one left.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "http_fetch_remote_manifest_data.h"
#include "skiff_log_capture.h"
#include "skiff_scripted_server.h"

namespace {

// These are zlib windowBits values: 15 plus 16 selects a gzip wrapper, 15 a zlib wrapper and -15
// raw deflate without any wrapper.
enum { GZIP_WINDOW_BITS = 31, ZLIB_WINDOW_BITS = 15, RAW_WINDOW_BITS = -15 };

// text compressed in one call ending with flush.
std::string deflate_with(const std::string &text, int window_bits, int flush)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus some slack lets a single deflate call take all the input; the result is
    // trimmed to total_out, and return codes are not checked.
    std::string out(deflateBound(&stream, text.size()) + 16, '\0');
    stream.next_in = (Bytef *)text.data();
    stream.avail_in = (uInt)text.size();
    stream.next_out = (Bytef *)&out[0];
    stream.avail_out = (uInt)out.size();
    deflate(&stream, flush);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string deflate_text(const std::string &text, int window_bits)
{
    return deflate_with(text, window_bits, Z_FINISH);
}

// Raw deflate of text ending in a full flush: it references nothing before
// itself and ends on a byte boundary, so copies of it can follow each other.
std::string deflate_standalone(const std::string &text)
{
    return deflate_with(text, RAW_WINDOW_BITS, Z_FULL_FLUSH);
}

// Writes the least significant byte first, the byte order of the gzip trailer fields.
void append_le32(std::string *out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out->push_back((char)(value >> (8 * i)));
}

struct repeated_text {
    std::string text;
    size_t count;
};

// A gzip stream of each text repeated count times, built without compressing
// the whole: a small body that stands for gigabytes.
std::string repeated_gzip(const std::vector<repeated_text> &parts)
{
    // A fixed ten-byte gzip member header comes first; the copied raw blocks follow it, and a CRC
    // and length trailer closes the stream.
    std::string out("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t length = 0;
    for (const repeated_text &part : parts) {
        const std::string block = deflate_standalone(part.text);
        const uLong part_crc = crc32(0, (const Bytef *)part.text.data(), (uInt)part.text.size());
        for (size_t i = 0; i < part.count; i++) {
            out += block;
            // crc32_combine extends the running CRC by one more copy without hashing the repeated
            // text again.
            crc = crc32_combine(crc, part_crc, (z_off_t)part.text.size());
        }
        length += part.text.size() * part.count;
    }
    out += std::string("\x03\0", 2); // an empty final block
    append_le32(&out, (uint32_t)crc);
    // Only the low 32 bits of the length are stored, as gzip keeps it modulo 2^32; 4096 copies of
    // 1 MiB store 0.
    append_le32(&out, (uint32_t)length);
    return out;
}

std::string manifest_line(int number)
{
    char line[128];
    // Formats one manifest line: a zero-padded 64-digit hex hash derived from number, a size of
    // 1000 + number in ten columns, then the name; number 3 gives size 1003 and name skiff_v3.
    snprintf(line, sizeof line, "%064x %10d skiff_v%d", number * 2654435761u, 1000 + number, number);
    return line;
}

// The body served with or without a Content-Length (then it ends with the
// connection).
std::string ok_response(const std::string &body, bool announce_length)
{
    std::string head = "HTTP/1.1 200 OK\r\n";
    if (announce_length)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

std::string names_of(const http_fetch_remote_manifest_data &fetch)
{
    std::string names;
    for (const ovu_manifest_entry *entry = fetch.records; entry != nullptr; entry = entry->next)
        names += std::string(entry->name) + "|";
    return names;
}

class RemoteManifestFetch : public ::testing::Test {
protected:
    skiff_log_capture log{ 3 };
    http_fetch_remote_manifest_data fetch;

    // Each call starts its own server, points the fetcher's port at it and fetches the same path;
    // the server is gone once the call returns.
    int32_t fetch_from(const std::string &reply, skiff_scripted_server::ending how = skiff_scripted_server::close_orderly)
    {
        skiff_scripted_server server(reply, how);
        fetch.port = server.port();
        return fetch.fetch("127.0.0.1", "/downloads/skiff_v3/manifest_linux64_executables.txt.gz");
    }
};

TEST_F(RemoteManifestFetch, GzipAndZlibWithAndWithoutLengthAndFinalLineFeed)
{
    // The comment line and the blank line yield no entries, so three are expected.
    const std::string text = "# published\n\n" + manifest_line(3) + "\n" + manifest_line(2) + "\n" + manifest_line(1);
    // This makes eight runs: both wrappers, with and without Content-Length, and with and without
    // a final line feed.
    for (int window_bits : { GZIP_WINDOW_BITS, ZLIB_WINDOW_BITS })
        for (bool announce : { true, false })
            for (bool final_feed : { true, false }) {
                SCOPED_TRACE(testing::Message() << "window " << window_bits << " length " << announce << " feed "
                                                << final_feed);
                std::string body = deflate_text(final_feed ? text + "\n" : text, window_bits);
                EXPECT_EQ(fetch_from(ok_response(body, announce)), 3);
                // Entries keep the order of the lines in the text.
                EXPECT_EQ(names_of(fetch), "skiff_v3|skiff_v2|skiff_v1|");
                ASSERT_NE(fetch.records, nullptr);
                EXPECT_EQ(fetch.records->size, 1003);
                // The hash field is the first 64 characters of the line.
                EXPECT_EQ(std::string(fetch.records->hash), manifest_line(3).substr(0, 64));
            }
}

TEST_F(RemoteManifestFetch, BodyInflatingToSeveralMegabytes)
{
    std::string text;
    const int lines = 60000;
    for (int i = lines; i > 0; i--)
        text += manifest_line(i) + "\n";
    // Most lines are 88 bytes long (64 hash, 10 size, two spaces, skiff_v and five digits), which
    // takes the text past 5 MiB.
    ASSERT_GT(text.size(), 5u * 1024 * 1024);
    const std::string body = deflate_text(text, GZIP_WINDOW_BITS);
    EXPECT_EQ(fetch_from(ok_response(body, true)), lines);
    ASSERT_NE(fetch.records, nullptr);
    EXPECT_EQ(std::string(fetch.records->name), "skiff_v60000");
    const ovu_manifest_entry *last = fetch.records;
    int walked = 1;
    for (; last->next != nullptr; last = last->next)
        walked++;
    // Walking next from the head reaches every entry and ends at the last line's name.
    EXPECT_EQ(walked, lines);
    EXPECT_EQ(std::string(last->name), "skiff_v1");
}

// One network piece of a text that compresses well inflates to far more than
// the inflate buffer holds; every pass through it must reach the lines.
TEST_F(RemoteManifestFetch, PieceInflatingBeyondTheBufferIsInflatedWhole)
{
    std::string text;
    const int lines = 30000;
    for (int i = 0; i < lines; i++)
        text += manifest_line(5) + "\n";
    const std::string body = deflate_text(text, GZIP_WINDOW_BITS);
    // A full piece of 8192 bytes stands for far more than 65536 inflated.
    ASSERT_GT(text.size() / body.size(), 64u);
    EXPECT_EQ(fetch_from(ok_response(body, true)), lines);
}

TEST_F(RemoteManifestFetch, FailuresKeepNoEntries)
{
    struct failure_case {
        const char *what;
        std::string reply;
        skiff_scripted_server::ending how;
        const char *message;
    };
    const std::string good = deflate_text(manifest_line(2) + "\n" + manifest_line(1) + "\n", GZIP_WINDOW_BITS);
    std::string late_error_text;
    for (int i = 500; i > 0; i--)
        late_error_text += manifest_line(i) + "\n";
    // 500 valid lines come before the bad one, so a failure after entries were already parsed must
    // still leave none.
    late_error_text += "not-a-hash 12 skiff_bad\n" + manifest_line(0) + "\n";
    std::string corrupt = good;
    // Two middle bytes are flipped so that inflation fails part way; the exact message is not
    // checked.
    corrupt[corrupt.size() / 2] ^= 0x55;
    corrupt[corrupt.size() / 2 + 1] ^= 0x55;
    // Dropping the last six bytes cuts into the eight-byte gzip trailer of CRC and length, so the
    // stream never reaches its end.
    const std::string cut = good.substr(0, good.size() - 6);
    // A plain text body is not a valid compressed stream; an unterminated last line is still
    // parsed at the end; a short stream fails the same way with or without Content-Length; the
    // body shorter than its announced 9999 bytes ends with the connection; a 404 fails inside the
    // downloader.
    const failure_case cases[] = {
        { "plain text body", ok_response(manifest_line(1) + "\n", true), skiff_scripted_server::close_orderly,
          "Error in http_fetch_remote_manifest_data::download_data_callback(), ZLip inflate failed?" },
        { "corrupt stream", ok_response(corrupt, true), skiff_scripted_server::close_orderly, nullptr },
        { "syntax error on a late line", ok_response(deflate_text(late_error_text, GZIP_WINDOW_BITS), true),
          skiff_scripted_server::close_orderly, "Syntax error in downloaded data - bad or missing hash field for line:" },
        { "syntax error on an unterminated last line",
          ok_response(deflate_text(manifest_line(1) + "\nabcdef0123 x y", GZIP_WINDOW_BITS), false),
          skiff_scripted_server::close_orderly, "Syntax error in downloaded data - bad or missing file size" },
        { "stream cut short, length of what was sent", ok_response(cut, true), skiff_scripted_server::close_orderly,
          "Error in http_fetch_remote_manifest_data::fetch(), compressed stream ended early." },
        { "stream cut short, no length", ok_response(cut, false), skiff_scripted_server::close_orderly,
          "Error in http_fetch_remote_manifest_data::fetch(), compressed stream ended early." },
        { "body shorter than announced", "HTTP/1.1 200 OK\r\nContent-Length: 9999\r\n\r\n" + cut,
          skiff_scripted_server::close_orderly, nullptr },
        { "not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", skiff_scripted_server::close_orderly,
          "download failed in callback mode." },
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.what);
        log.reset();
        EXPECT_EQ(fetch_from(c.reply, c.how), -1);
        EXPECT_EQ(fetch.records, nullptr);
        EXPECT_EQ(fetch.record_count, 0);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.text();
        }
    }
}

TEST_F(RemoteManifestFetch, EdgesOfTheStream)
{
    // An empty body holds no entries; data after the end of the stream is
    // ignored; a carriage return stays in the name.
    EXPECT_EQ(fetch_from(ok_response("", true)), 0);
    EXPECT_EQ(fetch.records, nullptr);

    // The stream ends before the appended text, which adds no entry and causes no error.
    std::string trailing = deflate_text(manifest_line(1) + "\n", GZIP_WINDOW_BITS) + "trailing junk";
    EXPECT_EQ(fetch_from(ok_response(trailing, true)), 1);

    EXPECT_EQ(fetch_from(ok_response(deflate_text(manifest_line(7) + "\r\n", ZLIB_WINDOW_BITS), true)), 1);
    // Lines split only at the line feed, so the carriage return stays at the end of the name.
    EXPECT_EQ(names_of(fetch), "skiff_v7\r|");
}

// Blank lines are valid text that yields no entries: only the bound on the
// inflated text stops them.
TEST_F(RemoteManifestFetch, InflatedTextAndEntriesAreBounded)
{
    struct bound_case {
        const char *what;
        std::string body;
        skiff_scripted_server::ending how;
        int32_t result;
        const char *message;
    };
    std::string blank_text;
    for (int i = 0; i < 1024; i++)
        blank_text += std::string(1023, ' ') + "\n";
    const repeated_text blank_mib = { blank_text, 64 };
    std::string thousand_entries;
    for (int i = 0; i < 1000; i++)
        thousand_entries += "0123456789 1 a\n";
    // 4096 copies of 1 MiB come to 4 GiB of inflated text from a body under 16 MiB.
    const std::string bomb = repeated_gzip({ { blank_text, 4096 } });
    ASSERT_LT(bomb.size(), (size_t)16 * 1024 * 1024) << "a small body";
    const std::string too_long = "Error in http_fetch_remote_manifest_data::download_data_callback(), inflated "
                                 "manifest longer than 67108864 bytes.";
    // The million-entry case holds exactly the entry limit and passes, while one more line fails;
    // in the endless case the server keeps sending after a valid stream until the downloader's cap
    // of 68157440 bytes, 65 MiB, stops it.
    const bound_case cases[] = {
        { "text of 64 MiB", repeated_gzip({ blank_mib }), skiff_scripted_server::close_orderly, 0, nullptr },
        { "one byte more", repeated_gzip({ blank_mib, { "\n", 1 } }), skiff_scripted_server::close_orderly, -1,
          too_long.c_str() },
        { "gzip bomb of 4 GiB", bomb, skiff_scripted_server::close_orderly, -1,
          too_long.c_str() },
        { "a million entries", repeated_gzip({ { thousand_entries, 1000 } }), skiff_scripted_server::close_orderly,
          1000000, nullptr },
        { "a million and one", repeated_gzip({ { thousand_entries, 1000 }, { "0123456789 1 b\n", 1 } }),
          skiff_scripted_server::close_orderly, -1,
          "Error in http_fetch_remote_manifest_data::add_inflated_text(), more than 1000000 entries." },
        { "endless body after the stream", deflate_text(manifest_line(1) + "\n", GZIP_WINDOW_BITS),
          skiff_scripted_server::keep_sending, -1,
          "Error in zell_http_downloader::download(), body longer than the allowed 68157440 bytes." },
    };
    for (const bound_case &c : cases) {
        SCOPED_TRACE(c.what);
        log.reset();
        // Every body is served without Content-Length, so only the bounds or the connection
        // closing end it.
        EXPECT_EQ(fetch_from(ok_response(c.body, false), c.how), c.result);
        // A failed fetch keeps no entries, so the expected count is 0.
        EXPECT_EQ(fetch.record_count, c.result < 0 ? 0 : c.result);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.text();
        }
    }
}

TEST_F(RemoteManifestFetch, EachFetchStartsAfresh)
{
    const std::string body = deflate_text(manifest_line(1) + "\n" + manifest_line(2) + "\n", GZIP_WINDOW_BITS);
    // Fetching the same two-entry body twice still gives two, so the second fetch replaces the
    // first list rather than adding to it.
    EXPECT_EQ(fetch_from(ok_response(body, true)), 2);
    EXPECT_EQ(fetch_from(ok_response(body, true)), 2);
    EXPECT_EQ(names_of(fetch), "skiff_v1|skiff_v2|");
}

TEST_F(RemoteManifestFetch, PassesProgressOn)
{
    struct progress_log {
        int calls = 0;
        // The starting value of -2 shows whether the callback ever set these fields.
        int32_t received = -2;
        int32_t expected = -2;
        static void note(void *user_data, int32_t received, int32_t expected)
        {
            progress_log *log = (progress_log *)user_data;
            log->calls++;
            log->received = received;
            log->expected = expected;
        }
    } progress;
    fetch.progress_callback = progress_log::note;
    fetch.progress_user_data = &progress;
    const std::string body = deflate_text(manifest_line(1) + "\n", GZIP_WINDOW_BITS);
    EXPECT_EQ(fetch_from(ok_response(body, true)), 1);
    EXPECT_GE(progress.calls, 2);
    // The last call reports the whole compressed body as received and the Content-Length as
    // expected, both counted in body bytes, not inflated text.
    EXPECT_EQ(progress.received, (int32_t)body.size());
    EXPECT_EQ(progress.expected, (int32_t)body.size());
}

TEST_F(RemoteManifestFetch, MissingArguments)
{
    EXPECT_EQ(fetch.fetch(nullptr, "/m"), -1);
    EXPECT_EQ(fetch.fetch("127.0.0.1", nullptr), -1);
    // add_inflated_text returns 0 on null data, while fetch returns -1 on a missing host or path.
    EXPECT_EQ(fetch.add_inflated_text(nullptr, 3), 0);
    EXPECT_TRUE(log.contains("Error in http_fetch_remote_manifest_data::add_inflated_text(), NULL data."));
    EXPECT_EQ(http_fetch_remote_manifest_data::download_data_callback(nullptr, "x", 1), 0);
    EXPECT_TRUE(log.contains("Error in http_fetch_remote_manifest_data::download_data_callback(), NULL user data."));
    EXPECT_EQ(http_fetch_remote_manifest_data::download_data_callback(&fetch, nullptr, 1), 0);
    EXPECT_TRUE(log.contains("Error in http_fetch_remote_manifest_data::download_data_callback(), NULL data."));
    // The progress callback returns nothing, so only its log line shows that the null was caught.
    http_fetch_remote_manifest_data::download_progress_callback(nullptr, 1, 1);
    EXPECT_TRUE(log.contains("Error in http_fetch_remote_manifest_data::download_progress_callback(), NULL user data."));
}

} // namespace
