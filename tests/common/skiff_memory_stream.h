#ifndef SKIFF_MEMORY_STREAM_H
#define SKIFF_MEMORY_STREAM_H

#include <stdio.h>

#include <string>

// A temporary standard stream holding the given bytes (NUL bytes included),
// positioned at its start; text() gives back everything the stream holds.
class skiff_memory_stream {
public:
    explicit skiff_memory_stream(const std::string &bytes = std::string());
    ~skiff_memory_stream();
    skiff_memory_stream(const skiff_memory_stream &) = delete;
    skiff_memory_stream &operator=(const skiff_memory_stream &) = delete;

    FILE *get() { return stream; }
    int next() { return getc(stream); }
    std::string text();

private:
    FILE *stream;
};

#endif
