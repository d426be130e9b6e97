/*
 * Tests zell_socket_data_queue, a byte FIFO built from a list of fixed-size buffers. Writes fill
 * write_buffer and start a new buffer when it is full, and reads take bytes from head. A drained
 * buffer is freed unless it is the last, partly filled one. max_buffers limits how many buffers
 * may exist, and full is set when a write hits that limit. The tests read the queue's public
 * fields directly and compare drained bytes with a repeating pattern. The numbers assume buffers
 * of 4072 bytes, since 12116 remaining bytes equals 3 × 4072 − 100.
 */
#include "zell_socket_data_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skiff_log_capture.h"
#include "zell_debug_log.h"
#include "zell_fixed_string.h"

namespace {

// Repeats 'a' to 'z', so the byte at any offset is fixed by that offset modulo 26, and a lost or
// reordered byte shows in the comparison.
std::string pattern(int count)
{
    std::string bytes;
    for (int i = 0; i < count; i++)
        bytes.push_back((char)('a' + i % 26));
    return bytes;
}

// Calls read_block until it returns 0 or less and joins the pieces in order.
std::string drain(zell_socket_data_queue &queue, int piece)
{
    std::string out;
    std::vector<char> buffer(piece);
    int got;
    while ((got = queue.read_block(buffer.data(), piece)) > 0)
        out.append(buffer.data(), got);
    return out;
}

} // namespace

TEST(zell_socket_data_queue, buffer_boundaries)
{
    zell_socket_data_queue queue;
    EXPECT_TRUE(queue.is_empty());
    EXPECT_EQ(-1, queue.max_buffers);
    std::string data = pattern(ZELL_SOCKET_QUEUE_DATA_SIZE);
    // Exactly one buffer's worth fills the first buffer and leaves write_buffer null, so the byte
    // that put_char adds must start a second buffer.
    EXPECT_EQ(ZELL_SOCKET_QUEUE_DATA_SIZE, queue.put_bytes(data.data(), (int)data.size()));
    EXPECT_EQ(1, queue.buffer_count);
    EXPECT_EQ(nullptr, queue.write_buffer);
    EXPECT_EQ(1, queue.put_char('!'));
    EXPECT_EQ(2, queue.buffer_count);
    ASSERT_NE(nullptr, queue.write_buffer);
    EXPECT_EQ(1, queue.write_buffer->written_length);
    EXPECT_EQ(ZELL_SOCKET_QUEUE_DATA_SIZE + 1, queue.get_data_length());
    EXPECT_FALSE(queue.is_empty());
}

TEST(zell_socket_data_queue, read_in_pieces_of_many_sizes_returns_every_byte)
{
    // The piece sizes fall below, at and just past one buffer (4071, 4072, 4073), at two buffers
    // (8144), and beyond the whole content. Reads therefore end in mid-buffer, on a buffer
    // boundary, and across several buffers.
    const int sizes[] = { 1, 2, 7, 100, 4071, 4072, 4073, 8144, 20000 };
    std::string data = pattern(3 * ZELL_SOCKET_QUEUE_DATA_SIZE + 17);
    for (int piece : sizes) {
        zell_socket_data_queue queue;
        ASSERT_EQ((int)data.size(), queue.put_bytes(data.data(), (int)data.size()));
        // 3 × 4072 + 17 = 12233 bytes need four buffers, the last holding 17.
        EXPECT_EQ(4, queue.buffer_count);
        EXPECT_EQ(data, drain(queue, piece)) << "piece " << piece;
        EXPECT_TRUE(queue.is_empty());
        EXPECT_EQ(1, queue.buffer_count) << "the partly filled last buffer stays";
        EXPECT_EQ(0, queue.get_data_length());
    }
}

TEST(zell_socket_data_queue, drained_last_buffer_is_reused_for_later_bytes)
{
    zell_socket_data_queue queue;
    queue.put_text("hello");
    EXPECT_EQ("hello", drain(queue, 3));
    EXPECT_TRUE(queue.is_empty());
    ASSERT_NE(nullptr, queue.head);
    // After draining, the single remaining buffer is both head and write_buffer, so new bytes go
    // into it.
    EXPECT_EQ(queue.head, queue.write_buffer);
    EXPECT_EQ(3, queue.put_text("xyz"));
    EXPECT_EQ(3, queue.get_data_length());
    EXPECT_EQ("xyz", drain(queue, 100));
}

TEST(zell_socket_data_queue, buffer_limit_sets_and_clears_full)
{
    zell_socket_data_queue queue;
    queue.max_buffers = 2;
    std::string data = pattern(2 * ZELL_SOCKET_QUEUE_DATA_SIZE + 5);
    // With max_buffers at 2, only 2 × 4072 = 8144 bytes are taken. The last 5 are refused and full
    // is set.
    EXPECT_EQ(2 * ZELL_SOCKET_QUEUE_DATA_SIZE, queue.put_bytes(data.data(), (int)data.size()));
    EXPECT_EQ(1, queue.full);
    EXPECT_EQ(0, queue.put_char('x'));
    EXPECT_EQ(0, queue.get_remaining_space());

    std::vector<char> first(ZELL_SOCKET_QUEUE_DATA_SIZE);
    // Reading one whole buffer frees it. That clears full, leaves one buffer, and makes room for
    // exactly one more buffer.
    EXPECT_EQ(ZELL_SOCKET_QUEUE_DATA_SIZE, queue.read_block(first.data(), (int)first.size()));
    EXPECT_EQ(0, queue.full);
    EXPECT_EQ(1, queue.buffer_count);
    EXPECT_EQ(ZELL_SOCKET_QUEUE_DATA_SIZE, queue.get_remaining_space());
    EXPECT_EQ(1, queue.put_char('x'));
    // The remaining bytes come out in order: the second buffer's 4072 bytes, then the x added once
    // the limit cleared.
    EXPECT_EQ(data.substr(ZELL_SOCKET_QUEUE_DATA_SIZE, ZELL_SOCKET_QUEUE_DATA_SIZE) + "x", drain(queue, 999));
}

TEST(zell_socket_data_queue, remaining_space)
{
    zell_socket_data_queue queue;
    // -1 means no limit. With max_buffers at 3 the space is 3 × 4072 = 12216, and after 100 bytes
    // it is 12116.
    EXPECT_EQ(-1, queue.get_remaining_space());
    queue.max_buffers = 3;
    EXPECT_EQ(3 * ZELL_SOCKET_QUEUE_DATA_SIZE, queue.get_remaining_space());
    std::string data = pattern(100);
    queue.put_bytes(data.data(), 100);
    EXPECT_EQ(12116, queue.get_remaining_space());
    char scratch[50];
    queue.read_block(scratch, 50);
    EXPECT_EQ(12116, queue.get_remaining_space()) << "read bytes count until their buffer is pooled";

    skiff_log_capture log(1);
    std::string more = pattern(2 * ZELL_SOCKET_QUEUE_DATA_SIZE);
    queue.put_bytes(more.data(), (int)more.size());
    // With 8244 bytes queued across three buffers, a limit of 1 would make the space negative.
    // get_remaining_space returns 0 and logs a warning.
    queue.max_buffers = 1;
    EXPECT_EQ(0, queue.get_remaining_space());
    EXPECT_TRUE(log.contains("Warning in zell_socket_data_queue::get_remaining_space(), negative available space?"));
}

TEST(zell_socket_data_queue, get_line_table)
{
    struct row {
        std::string input;
        int result;
        std::string line;
        std::string rest;
    };
    // Each row gives the input, the return value, the text left in the destination and the bytes
    // still queued. The newline is consumed and dropped, but a carriage return stays. An empty
    // line returns 0 and overwrites the old junk text. Text without a newline is taken whole. A
    // 4080-character line plus its newline spans two buffers.
    const row rows[] = {
        { "abc\r\n", 4, "abc\r", "" },
        { "\n", 0, "", "" },
        { "one\ntwo\n", 3, "one", "two\n" },
        { "partial", 7, "partial", "" },
        { pattern(4080) + "\n", 4080, pattern(4080), "" },
    };
    for (const row &r : rows) {
        zell_socket_data_queue queue;
        queue.put_bytes(r.input.data(), (int)r.input.size());
        zell_fixed_string line("junk");
        EXPECT_EQ(r.result, queue.get_line(&line)) << r.input.substr(0, 20);
        EXPECT_EQ(r.line, std::string(line.text));
        EXPECT_EQ(r.rest, drain(queue, 4096));
    }
}

TEST(zell_socket_data_queue, get_line_warns_when_destination_fills)
{
    skiff_log_capture log(1);
    zell_socket_data_queue queue;
    std::string data = pattern(7000);
    queue.put_bytes(data.data(), (int)data.size());
    zell_fixed_string line;
    // 7000 bytes arrive without a newline. get_line stops when the destination fills at 5999
    // characters, logs a warning, and leaves 7000 − 5999 = 1001 bytes queued.
    EXPECT_EQ(5999, queue.get_line(&line));
    EXPECT_TRUE(log.contains("Warning in zell_socket_data_queue::get_line(), dest buffer full."));
    EXPECT_EQ(1001, queue.get_data_length());
}

TEST(zell_socket_data_queue, copy_text_without_remove_table)
{
    struct row {
        std::string input;
        int result;
        std::string copied;
        const char *warning;
    };
    // copy_text_without_remove returns 1 once it has copied all queued text, even text spanning
    // two buffers. It returns 0 when it meets a zero byte, keeping what came before it. It also
    // returns 0 when 5999 characters fill the destination.
    const row rows[] = {
        { "", 1, "", nullptr },
        { pattern(5000), 1, pattern(5000), nullptr },
        { std::string("ab\0cd", 5), 0, "ab", "bailing on data zero." },
        { pattern(5999), 0, pattern(5999), "dest buffer full." },
    };
    for (const row &r : rows) {
        skiff_log_capture log(1);
        zell_socket_data_queue queue;
        queue.put_bytes(r.input.data(), (int)r.input.size());
        zell_fixed_string text;
        EXPECT_EQ(r.result, queue.copy_text_without_remove(&text));
        EXPECT_EQ(r.copied, std::string(text.text));
        EXPECT_EQ((int)r.input.size(), queue.get_data_length()) << "nothing is consumed";
        if (r.warning != nullptr) {
            EXPECT_TRUE(log.contains(std::string("Warning in zell_socket_data_queue::copy_text_without_remove(), ") + r.warning));
        }
    }
}

TEST(zell_socket_data_queue, drained_head_with_following_buffers_is_reported)
{
    skiff_log_capture log(1);
    zell_socket_data_queue queue;
    queue.put_text("ab");
    // Break the invariant by hand: a second buffer behind a partly filled one.
    queue.write_buffer = nullptr;
    // With write_buffer null, put_char starts a second buffer for c behind the partly filled ab.
    EXPECT_EQ(1, queue.put_char('c'));
    char scratch[8];
    EXPECT_EQ(2, queue.read_block(scratch, 8)) << "reading stops at the partly filled buffer";
    EXPECT_TRUE(log.contains("Warning in zell_socket_data_queue::read_block(), more buffers in list than expected."));
    // head is now drained but has a buffer behind it. read_block, get_line and
    // copy_text_without_remove each return 0 and warn instead of reaching c.
    EXPECT_EQ(0, queue.read_block(scratch, 8));
    EXPECT_TRUE(log.contains("Warning in zell_socket_data_queue::read_block(), top buffer empty in list of other buffers."));
    zell_fixed_string line;
    EXPECT_EQ(0, queue.get_line(&line));
    EXPECT_TRUE(log.contains("Warning in zell_socket_data_queue::get_line(), top buffer empty in list of other buffers."));
    EXPECT_EQ(0, queue.copy_text_without_remove(&line));
    EXPECT_TRUE(log.contains(
        "Warning in zell_socket_data_queue::copy_text_without_remove(), top buffer empty in list of other buffers."));
    // c is still in the second buffer, so the queue is not empty until clear drops every buffer.
    EXPECT_FALSE(queue.is_empty());
    queue.clear();
    EXPECT_TRUE(queue.is_empty());
    EXPECT_EQ(0, queue.buffer_count);
}

TEST(zell_socket_data_queue, clear_keeps_limit_and_null_arguments_fail)
{
    skiff_log_capture log(1);
    zell_socket_data_queue queue;
    queue.max_buffers = 5;
    queue.put_text("abc");
    queue.clear();
    // clear empties the list but keeps the max_buffers limit.
    EXPECT_EQ(5, queue.max_buffers);
    EXPECT_EQ(nullptr, queue.head);
    // Null sources and destinations each make the call return 0, and put_bytes also logs an error.
    EXPECT_EQ(0, queue.put_bytes(nullptr, 3));
    EXPECT_EQ(0, queue.put_text(nullptr));
    EXPECT_EQ(0, queue.read_block(nullptr, 3));
    EXPECT_EQ(0, queue.get_line(nullptr));
    EXPECT_TRUE(log.contains("Error in zell_socket_data_queue::put_bytes(), NULL data."));
}
