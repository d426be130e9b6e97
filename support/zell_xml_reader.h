#ifndef ZELL_XML_READER_H
#define ZELL_XML_READER_H

#include <stdint.h>
#include <stdio.h>

#include "zell_xml_tag_stack.h"

// Streaming reader of the launcher's small XML dialect, driven by a caller
// who knows which element comes next. It keeps the open elements on a stack
// and checks each closing tag against it. No DOM, no attribute parsing, and
// only the entities &lt; &gt; &amp; are known.
class zell_xml_reader {
public:
    zell_xml_tag_entry *tag_stack;

    zell_xml_reader();
    // The next byte as 0 to 255, or -1 at the end of the stream.
    virtual int get_char() = 0;
    virtual ~zell_xml_reader();

    int check_xml_header_string(const char *line);
    int read_tag(char *dest, int size);
    int read_data(char *dest, int size);
    int read_data(int32_t *out);
    int read_cdata(unsigned char *dest, int size);
    void skip_data();
    int skip_chunk();
    int read_block(char *dest, int size, int is_tag);
    void compact_string(char *text);
    void pop_stack_entry(const char *closing);

    zell_xml_reader(const zell_xml_reader &) = delete;
    zell_xml_reader &operator=(const zell_xml_reader &) = delete;
};

// Reads from a C stream that the caller opens and closes.
class zell_xml_file_reader : public zell_xml_reader {
public:
    FILE *file;

    explicit zell_xml_file_reader(FILE *stream);
    int get_char() override;
    ~zell_xml_file_reader() override;
};

#endif
