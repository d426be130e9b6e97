#ifndef ZELL_SOCKET_DATA_QUEUE_H
#define ZELL_SOCKET_DATA_QUEUE_H

#include <stdint.h>

class zell_fixed_string;

enum {
    ZELL_SOCKET_QUEUE_BUFFER_SIZE = 4088,
    ZELL_SOCKET_QUEUE_DATA_SIZE = 4072
};

// One link of a queue's chain. Bytes from read_position up to written_length
// are unread; the buffer is full once written_length reaches the data size.
struct private_socket_queue_buffer {
    int32_t written_length;
    int32_t read_position;
    private_socket_queue_buffer *next;
    unsigned char data[ZELL_SOCKET_QUEUE_DATA_SIZE];

    // Buffers come from a process-wide free list and never go back to the
    // system, so steady traffic allocates nothing once the pool is warm. The
    // list takes no lock: queues are used by one thread at a time.
    static private_socket_queue_buffer *get_buffer();
    static void return_all_buffers(private_socket_queue_buffer *chain);
};

// First-in first-out byte queue made of a chain of pooled buffers: bytes are
// appended at the tail and read off the head.
class zell_socket_data_queue {
public:
    private_socket_queue_buffer *head;
    private_socket_queue_buffer *write_buffer;
    int32_t max_buffers;
    int32_t buffer_count;
    int32_t full;

    zell_socket_data_queue();
    ~zell_socket_data_queue();
    zell_socket_data_queue(const zell_socket_data_queue &) = delete;
    zell_socket_data_queue &operator=(const zell_socket_data_queue &) = delete;

    int try_create_new_buffer();
    int put_char(unsigned char byte);
    int put_bytes(const void *data, int count);
    int put_text(const char *text);
    int read_block(void *destination, int size);
    int get_line(zell_fixed_string *destination);
    int copy_text_without_remove(zell_fixed_string *destination);
    int get_data_length() const;
    int get_remaining_space() const;
    bool is_empty() const;
    void clear();

private:
    int head_is_drained(const char *function) const;
    int advance_past_drained_head(const char *function);
    int take_byte(unsigned char *byte, const char *function);
};

#endif
