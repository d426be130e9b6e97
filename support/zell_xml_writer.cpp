/*
 * Writes the XML dialect through the single virtual put_text, so none of the formatting here
 * depends on where the text goes; the file writer sends it to a C stream. write_tag pushes each
 * name and raises depth, and end_tag pops the newest name to write the closing tag. Elements
 * therefore close in reverse order of opening, and each entry is freed when its element closes or
 * when the destructor releases what is left. Empty elements and CDATA sections never touch the
 * stack or depth.
 */
#include "zell_xml_writer.h"

#include <string.h>

#include "zell_debug_log.h"

// Each byte becomes two hex digits, so a full CDATA line holds 64 characters.
enum { CDATA_BYTES_PER_LINE = 32 };

zell_xml_writer::zell_xml_writer()
    : depth(0), tag_stack(nullptr)
{
}

zell_xml_writer::~zell_xml_writer()
{
    zell_xml_tag_stack_release(&tag_stack);
}

void zell_xml_writer::write_header()
{
    put_text("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
}

void zell_xml_writer::write_indent()
{
    // Two spaces per open element: at depth 3 this writes six spaces.
    for (int32_t i = 0; i < depth; i++)
        put_text("  ");
}

void zell_xml_writer::write_newline()
{
    put_text("\n");
}

void zell_xml_writer::write_string(const char *text)
{
    if (text == nullptr) {
        zell_debug_message("Error in zell_xml_writer::write_string(), NULL data.\n", ZELL_MSG_USAGE);
        return;
    }
    for (; *text != '\0'; text++) {
        if (*text == '<') {
            put_text("&lt;");
        } else if (*text == '>') {
            put_text("&gt;");
        } else if (*text == '&') {
            put_text("&amp;");
        } else {
            // put_text takes only C strings, so a character that needs no escape goes out as a
            // one-character string.
            char single[2] = {*text, '\0'};
            put_text(single);
        }
    }
}

// Indentation, '<', the escaped name and the raw attribute text: what an
// opening tag and an empty element have in common.
static void write_tag_start(zell_xml_writer *writer, const char *name, const char *attributes)
{
    writer->write_indent();
    writer->put_text("<");
    // The name is escaped but the attribute text is written unchanged, so the caller must pass it
    // already well formed.
    writer->write_string(name);
    if (attributes != nullptr) {
        writer->put_text(" ");
        writer->put_text(attributes);
    }
}

void zell_xml_writer::write_tag(const char *name, int line_break, const char *attributes)
{
    if (name == nullptr) {
        zell_debug_message("Error in zell_xml_writer::write_tag(), NULL tag.\n", ZELL_MSG_USAGE);
        return;
    }
    // The push comes before any output, so when memory runs out nothing is written and depth stays
    // as it was.
    if (!zell_xml_tag_stack_push(&tag_stack, name)) {
        zell_debug_message("Error in zell_xml_writer::write_tag(), out of memory.\n", ZELL_MSG_RESOURCE);
        return;
    }
    write_tag_start(this, name, attributes);
    put_text(line_break ? ">\n" : ">");
    depth++;
}

void zell_xml_writer::end_tag(const char *expected, int indent)
{
    // Depth follows the stack: an unmatched end tag must not shift the
    // indentation of the rest of the document.
    if (depth > 0)
        depth--;
    if (indent)
        write_indent();
    put_text("</");
    // The closing name comes from the stack, not from expected, which is only compared against it;
    // a mismatch is reported but the element on top is still closed.
    zell_xml_tag_entry *entry = zell_xml_tag_stack_pop(&tag_stack);
    if (entry == nullptr) {
        zell_debug_message("Error in zell_xml_writer::end_tag(), tag stack empty.\n", ZELL_MSG_USAGE);
        put_text("_BOGUS_ENDING_TAG_");
    } else {
        if (expected != nullptr && strcmp(expected, entry->name) != 0)
            zell_debug_message("Warning in zell_xml_writer::end_tag(), tried to close wrong tag.\n", ZELL_MSG_MALFORMED);
        write_string(entry->name);
        delete entry;
    }
    put_text(">\n");
}

void zell_xml_writer::write_empty_tag(const char *name, const char *attributes)
{
    if (name == nullptr) {
        zell_debug_message("Error in zell_xml_writer::write_empty_tag(), NULL tag.\n", ZELL_MSG_USAGE);
        return;
    }
    write_tag_start(this, name, attributes);
    put_text(" />\n");
}

void zell_xml_writer::write_cdata(const unsigned char *bytes, int count)
{
    // A zero count with null bytes is accepted and writes an empty section with only its opening
    // and closing lines.
    if (count < 0 || (bytes == nullptr && count > 0)) {
        zell_debug_message("Error in zell_xml_writer::write_cdata(), NULL data or bad count.\n", ZELL_MSG_USAGE);
        return;
    }
    static const char digits[] = "0123456789abcdef";
    put_text("<![CDATA[\n");
    // Example: 70 bytes give breaks after bytes 32 and 64, and the check after the loop adds the
    // break after byte 70.
    for (int i = 0; i < count; i++) {
        char pair[3] = {digits[bytes[i] >> 4], digits[bytes[i] & 0x0F], '\0'};
        put_text(pair);
        if ((i + 1) % CDATA_BYTES_PER_LINE == 0)
            put_text("\n");
    }
    // When count is a multiple of 32 the loop has already ended the last line. This also covers a
    // count of 0.
    if (count % CDATA_BYTES_PER_LINE != 0)
        put_text("\n");
    put_text("]]>\n");
}

zell_xml_file_writer::zell_xml_file_writer(FILE *stream)
    : file(stream)
{
    if (stream == nullptr)
        zell_debug_message("Error in zell_xml_file_writer::zell_xml_file_writer(), NULL file handle.\n", ZELL_MSG_RESOURCE);
}

void zell_xml_file_writer::put_text(const char *text)
{
    // A writer made over a null stream was reported when it was made.
    if (file == nullptr || text == nullptr)
        return;
    fprintf(file, "%s", text);
}

zell_xml_file_writer::~zell_xml_file_writer()
{
    // The stream is not closed here; it stays the caller's to flush and close.
    file = nullptr;
}
