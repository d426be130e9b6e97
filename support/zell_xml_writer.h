#ifndef ZELL_XML_WRITER_H
#define ZELL_XML_WRITER_H

#include <stdint.h>
#include <stdio.h>

#include "zell_xml_tag_stack.h"

// Streaming writer of the launcher's small XML dialect. It keeps the names of
// the open elements, so each closing tag is written from the stack.
class zell_xml_writer {
public:
    int32_t depth;
    zell_xml_tag_entry *tag_stack;

    zell_xml_writer();
    virtual void put_text(const char *text) = 0;
    virtual ~zell_xml_writer();

    void write_header();
    void write_tag(const char *name, int line_break, const char *attributes);
    void write_string(const char *text);
    void write_cdata(const unsigned char *bytes, int count);
    void end_tag(const char *expected, int indent);
    void write_empty_tag(const char *name, const char *attributes);
    void write_indent();
    void write_newline();

    zell_xml_writer(const zell_xml_writer &) = delete;
    zell_xml_writer &operator=(const zell_xml_writer &) = delete;
};

// Writes to a C stream that the caller opens, flushes and closes.
class zell_xml_file_writer : public zell_xml_writer {
public:
    FILE *file;

    explicit zell_xml_file_writer(FILE *stream);
    void put_text(const char *text) override;
    ~zell_xml_file_writer() override;
};

#endif
