/*
 * Backs the stream with tmpfile so NUL bytes pass through. text() flushes, reads everything from
 * the start and then seeks back, so next() goes on from where it was.
 */
#include "skiff_memory_stream.h"

skiff_memory_stream::skiff_memory_stream(const std::string &bytes) : stream(tmpfile())
{
    fwrite(bytes.data(), 1, bytes.size(), stream);
    rewind(stream);
}

skiff_memory_stream::~skiff_memory_stream()
{
    fclose(stream);
}

std::string skiff_memory_stream::text()
{
    std::string content;
    fflush(stream);
    // Saved so the read-back leaves the caller's place in the stream unchanged.
    long position = ftell(stream);
    rewind(stream);
    for (int c = getc(stream); c != EOF; c = getc(stream))
        content += (char)c;
    fseek(stream, position, SEEK_SET);
    return content;
}
