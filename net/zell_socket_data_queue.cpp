/*
 * Keeps a first-in first-out byte queue as a singly linked chain of fixed-size buffers drawn from
 * a process-wide free list. Writers go through put_char, which adds a tail buffer through
 * try_create_new_buffer when write_buffer is empty and clears write_buffer once that buffer fills,
 * so the next byte starts a new one. A max_buffers above 0 caps the chain length and sets full
 * when the cap is hit. Readers take bytes off head through take_byte, which pools a fully written
 * head once it is drained but keeps a partly written last head so later appends go on filling it.
 * clear, which the destructor calls, hands the whole chain back to the pool.
 */
#include "zell_socket_data_queue.h"

#include <new>

#include "zell_debug_log.h"
#include "zell_fixed_string.h"

// The header is two 32-bit counters and a pointer; with 8-byte pointers that is 16 bytes, and 16 +
// 4072 = 4088.
static_assert(sizeof(private_socket_queue_buffer) == ZELL_SOCKET_QUEUE_BUFFER_SIZE,
              "a queue buffer is 4088 bytes in all");

namespace {

// Spare buffers of every queue in the process; used by one thread at a time.
private_socket_queue_buffer *spare_buffers = nullptr;

// Readers into a fixed string stop copying once its length reaches one below its capacity.
const int32_t DEST_FULL_LENGTH = ZELL_FIXED_STRING_CAPACITY - 1;

void report_null(const char *function, const char *what)
{
    zell_fixed_string message;
    message.printf("Error in zell_socket_data_queue::%s(), NULL %s.", function, what);
    zell_debug_message(message.text, ZELL_MSG_USAGE);
}

void warn(const char *function, const char *reason)
{
    zell_fixed_string message;
    message.printf("Warning in zell_socket_data_queue::%s(), %s", function, reason);
    zell_debug_message(message.text, ZELL_MSG_USAGE);
}

int buffer_is_full(const private_socket_queue_buffer *buffer)
{
    // put_char writes at index written_length, so exactly 4072 bytes fit before this turns true.
    return buffer->written_length >= ZELL_SOCKET_QUEUE_DATA_SIZE;
}

int buffer_is_drained(const private_socket_queue_buffer *buffer)
{
    // A freshly reset buffer, with both counters 0, also counts as drained.
    return buffer->read_position >= buffer->written_length;
}

} // namespace

// Pops the front of the spare list or, when it is empty, allocates with nothrow, so null comes
// back only on a failed allocation. A pooled buffer keeps its old counters and link, hence the
// reset below.
private_socket_queue_buffer *private_socket_queue_buffer::get_buffer()
{
    private_socket_queue_buffer *buffer = spare_buffers;
    if (buffer != nullptr)
        spare_buffers = buffer->next;
    else
        buffer = new (std::nothrow) private_socket_queue_buffer;
    if (buffer == nullptr)
        return nullptr;
    buffer->written_length = 0;
    buffer->read_position = 0;
    buffer->next = nullptr;
    buffer->data[0] = 0;
    return buffer;
}

// Pushes each link onto the front of the spare list, so the chain ends up reversed there. Every
// link from chain onward is taken, so a caller returning one buffer must cut its next link first.
void private_socket_queue_buffer::return_all_buffers(private_socket_queue_buffer *chain)
{
    while (chain != nullptr) {
        private_socket_queue_buffer *next = chain->next;
        chain->next = spare_buffers;
        spare_buffers = chain;
        chain = next;
    }
}

// A max_buffers of -1 (any value of 0 or below) means the chain has no length limit.
zell_socket_data_queue::zell_socket_data_queue()
    : head(nullptr), write_buffer(nullptr), max_buffers(-1), buffer_count(0), full(0)
{
}

zell_socket_data_queue::~zell_socket_data_queue()
{
    clear();
}

int zell_socket_data_queue::try_create_new_buffer()
{
    // Worked case: max_buffers 2 and buffer_count 2 sets full and returns 0, so put_char refuses
    // the byte.
    if (max_buffers > 0 && buffer_count >= max_buffers) {
        full = 1;
        return 0;
    }
    private_socket_queue_buffer *buffer = private_socket_queue_buffer::get_buffer();
    if (buffer == nullptr) {
        zell_debug_message("Error in zell_socket_data_queue::try_create_new_buffer(), memory allocation fail in "
                           "private_socket_queue_buffer::get_buffer().",
                           ZELL_MSG_RESOURCE);
        return 0;
    }
    // The new buffer is linked at the tail by walking the chain, and becomes the buffer that
    // writes go to.
    if (head == nullptr) {
        head = buffer;
    } else {
        private_socket_queue_buffer *tail = head;
        while (tail->next != nullptr)
            tail = tail->next;
        tail->next = buffer;
    }
    write_buffer = buffer;
    full = 0;
    buffer_count++;
    return 1;
}

int zell_socket_data_queue::put_char(unsigned char byte)
{
    if (write_buffer == nullptr && !try_create_new_buffer())
        return 0;
    // write_buffer is never left on a full buffer, so this index stays inside data.
    write_buffer->data[write_buffer->written_length++] = byte;
    // After the 4072nd byte this clears write_buffer, making the next put call
    // try_create_new_buffer.
    if (buffer_is_full(write_buffer))
        write_buffer = nullptr;
    return 1;
}

int zell_socket_data_queue::put_bytes(const void *data, int count)
{
    if (data == nullptr) {
        report_null("put_bytes", "data");
        return 0;
    }
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    int stored = 0;
    // Stops at the first refused byte and returns how many went in, so a partial store shows in
    // the result; a count of 0 or below stores nothing.
    while (stored < count && put_char(bytes[stored]))
        stored++;
    return stored;
}

int zell_socket_data_queue::put_text(const char *text)
{
    if (text == nullptr) {
        report_null("put_text", "text");
        return 0;
    }
    int stored = 0;
    // The terminating zero is not queued.
    while (text[stored] != '\0' && put_char((unsigned char)text[stored]))
        stored++;
    return stored;
}

// The entry check of the readers: 1 when there is nothing to read at the
// head, with a warning when buffers follow an empty head.
int zell_socket_data_queue::head_is_drained(const char *function) const
{
    if (head == nullptr)
        return 1;
    if (!buffer_is_drained(head))
        return 0;
    if (head->next != nullptr)
        warn(function, "top buffer empty in list of other buffers.");
    return 1;
}

// Called once the head buffer has been read to its end: a full buffer goes
// back to the pool (1, reading goes on with the next one); the partly filled
// last buffer stays so that later bytes are appended to it (0).
int zell_socket_data_queue::advance_past_drained_head(const char *function)
{
    if (!buffer_is_full(head)) {
        if (head->next != nullptr)
            warn(function, "more buffers in list than expected.");
        return 0;
    }
    private_socket_queue_buffer *drained = head;
    head = drained->next;
    drained->next = nullptr;
    // The drained head is cut from the chain first so that only it goes back to the pool.
    private_socket_queue_buffer::return_all_buffers(drained);
    buffer_count--;
    full = 0;
    // 1 only when another buffer follows, so reading can go on there.
    return head != nullptr;
}

int zell_socket_data_queue::take_byte(unsigned char *byte, const char *function)
{
    // 0 with nothing written to byte when the head has no unread bytes.
    if (head == nullptr || buffer_is_drained(head))
        return 0;
    *byte = head->data[head->read_position++];
    // Drain handling right after the byte keeps head on a buffer with unread bytes, or on the
    // partly written last one.
    if (buffer_is_drained(head))
        advance_past_drained_head(function);
    return 1;
}

int zell_socket_data_queue::read_block(void *destination, int size)
{
    if (destination == nullptr) {
        report_null("read_block", "destination");
        return 0;
    }
    if (head_is_drained("read_block"))
        return 0;
    unsigned char *bytes = static_cast<unsigned char *>(destination);
    int copied = 0;
    // Worked case: 5000 bytes queued over two buffers and size 6000 copies 5000; the first, full
    // buffer is pooled on the way.
    while (copied < size && take_byte(&bytes[copied], "read_block"))
        copied++;
    return copied;
}

int zell_socket_data_queue::get_line(zell_fixed_string *destination)
{
    if (destination == nullptr) {
        report_null("get_line", "destination");
        return 0;
    }
    if (head_is_drained("get_line"))
        return 0;
    // The newline is consumed but neither stored nor counted, so an empty line also gives 0; text
    // without a newline is returned as far as it goes.
    destination->clear();
    int count = 0;
    unsigned char byte;
    while (take_byte(&byte, "get_line")) {
        if (byte == '\n')
            return count;
        count++;
        destination->append_char((char)byte);
        // Stopping here leaves the rest of the line queued for the next call.
        if (destination->length >= DEST_FULL_LENGTH) {
            warn("get_line", "dest buffer full.");
            return count;
        }
    }
    return count;
}

int zell_socket_data_queue::copy_text_without_remove(zell_fixed_string *destination)
{
    if (destination == nullptr) {
        report_null("copy_text_without_remove", "destination");
        return 0;
    }
    // With no chain, 1 comes back and the destination keeps its old text.
    if (head == nullptr)
        return 1;
    if (head_is_drained("copy_text_without_remove"))
        return 0;
    destination->clear();
    // Walks every buffer from its own read_position without moving it, so nothing leaves the
    // queue; on a zero byte or a full destination the partial text stays and 0 comes back.
    for (const private_socket_queue_buffer *buffer = head; buffer != nullptr; buffer = buffer->next) {
        for (int32_t i = buffer->read_position; i < buffer->written_length; i++) {
            if (buffer->data[i] == 0) {
                warn("copy_text_without_remove", "bailing on data zero.");
                return 0;
            }
            destination->append_char((char)buffer->data[i]);
            if (destination->length >= DEST_FULL_LENGTH) {
                warn("copy_text_without_remove", "dest buffer full.");
                return 0;
            }
        }
    }
    return 1;
}

int zell_socket_data_queue::get_data_length() const
{
    if (head == nullptr || buffer_is_drained(head))
        return 0;
    // Summed in 64 bits and clamped to INT32_MAX.
    int64_t total = 0;
    for (const private_socket_queue_buffer *buffer = head; buffer != nullptr; buffer = buffer->next)
        total += buffer->written_length - buffer->read_position;
    return total > INT32_MAX ? INT32_MAX : (int)total;
}

// Bytes already read still count until their buffer is pooled. A limit of 0
// or below means none, so there is no meaningful remainder to report.
int zell_socket_data_queue::get_remaining_space() const
{
    if (max_buffers <= 0)
        return -1;
    // Worked case: max_buffers 3 gives 12216; one buffer with written_length 100 leaves 12116.
    int64_t space = (int64_t)max_buffers * ZELL_SOCKET_QUEUE_DATA_SIZE;
    for (const private_socket_queue_buffer *buffer = head; buffer != nullptr; buffer = buffer->next)
        space -= buffer->written_length;
    if (space < 0) {
        warn("get_remaining_space", "negative available space?");
        return 0;
    }
    return space > INT32_MAX ? INT32_MAX : (int)space;
}

bool zell_socket_data_queue::is_empty() const
{
    if (head == nullptr)
        return true;
    // A single drained buffer counts as empty; a drained head with more buffers behind it does
    // not.
    return head->next == nullptr && buffer_is_drained(head);
}

void zell_socket_data_queue::clear()
{
    // max_buffers is kept, so the limit still holds after clearing.
    private_socket_queue_buffer::return_all_buffers(head);
    head = nullptr;
    write_buffer = nullptr;
    buffer_count = 0;
    full = 0;
}
