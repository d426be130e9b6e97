/*
 * Checks the XML writer's text output by writing through a file writer over a temporary stream,
 * reading the text back and capturing log messages at level 3. The cases cover escaping,
 * indentation, CDATA hex dumps wrapped at 32 bytes, wrong and unmatched closing tags, name
 * truncation on the tag stack, rejected null arguments and a null file handle.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

#include "skiff_log_capture.h"
#include "zell_xml_writer.h"

namespace {

// A file writer over a temporary stream whose content the test reads back.
class captured_writer {
public:
    // stream is declared before writer, so tmpfile() has already run when the writer is built from
    // it.
    captured_writer() : stream(tmpfile()), writer(stream) {}
    ~captured_writer() { fclose(stream); }

    std::string output()
    {
        // Flushing first pushes the writer's buffered bytes to the file, so reading from the start
        // returns everything written so far.
        fflush(stream);
        std::string text;
        rewind(stream);
        for (int c; (c = fgetc(stream)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }

    FILE *stream;
    zell_xml_file_writer writer;
};

// Builds the expected CDATA body for bytes i*7: each byte as two lowercase hex digits, with a
// newline after every 32 bytes; for i=37, 259 & 0xFF is 3, giving "03".
std::string hex_lines(int count)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < count; i++) {
        text += digits[(i * 7 & 0xFF) >> 4];
        text += digits[(i * 7) & 0x0F];
        if ((i + 1) % 32 == 0)
            text += '\n';
    }
    // A count of 0 also skips this newline, so an empty CDATA section is only its two delimiter
    // lines.
    if (count % 32 != 0)
        text += '\n';
    return text;
}

} // namespace

TEST(XmlWriter, WritesTheDialect)
{
    skiff_log_capture log(3);
    captured_writer out;
    zell_xml_writer &w = out.writer;
    w.write_header();
    // A second argument of 1 puts the content on its own indented lines, while 0, as for name,
    // keeps the content and closing tag on the opening tag's line.
    w.write_tag("config", 1, nullptr);
    w.write_tag("name", 0, nullptr);
    w.write_string("a<b && c>d");
    w.end_tag("name", 0);
    w.write_tag("item", 1, "id=\"3\"");
    w.write_empty_tag("flag", "on=\"1\"");
    // Tag names are escaped too, giving x&amp;y.
    w.write_empty_tag("x&y", nullptr);
    w.end_tag("item", 1);
    w.write_tag("bytes", 1, nullptr);
    const unsigned char data[] = {0x00, 0x7F, 0xFF};
    // CDATA is written at column zero whatever the depth.
    w.write_cdata(data, 3);
    // A null name closes whatever tag is on top of the stack, here bytes.
    w.end_tag(nullptr, 1);
    w.end_tag("config", 1);
    EXPECT_EQ(out.output(),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
              "<config>\n"
              "  <name>a&lt;b &amp;&amp; c&gt;d</name>\n"
              "  <item id=\"3\">\n"
              "    <flag on=\"1\" />\n"
              "    <x&amp;y />\n"
              "  </item>\n"
              "  <bytes>\n"
              "<![CDATA[\n"
              "007fff\n"
              "]]>\n"
              "  </bytes>\n"
              "</config>\n");
    EXPECT_EQ(w.depth, 0);
    EXPECT_EQ(w.tag_stack, nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST(XmlWriter, CdataLinesOf32Bytes)
{
    for (int count : {0, 1, 31, 32, 33, 64, 65}) {
        unsigned char data[65];
        for (int i = 0; i < count; i++)
            data[i] = static_cast<unsigned char>(i * 7);
        captured_writer out;
        out.writer.write_cdata(data, count);
        EXPECT_EQ(out.output(), "<![CDATA[\n" + hex_lines(count) + "]]>\n") << count;
    }
}

TEST(XmlWriter, ClosingTags)
{
    skiff_log_capture log(3);
    captured_writer out;
    zell_xml_writer &w = out.writer;
    w.write_tag("outer", 1, nullptr);
    // The name from the stack is written, not the one passed, and a warning is logged.
    w.end_tag("other", 1);
    EXPECT_TRUE(log.contains("Warning in zell_xml_writer::end_tag(), tried to close wrong tag.\n"));
    // With the stack empty, an error is logged and a placeholder closing tag is written.
    w.end_tag(nullptr, 1);
    EXPECT_TRUE(log.contains("Error in zell_xml_writer::end_tag(), tag stack empty.\n"));
    // The unmatched end tag leaves the indentation of later elements alone.
    w.write_tag("a", 1, nullptr);
    w.write_tag("b", 0, nullptr);
    w.end_tag("b", 0);
    w.end_tag("a", 1);
    EXPECT_EQ(out.output(),
              "<outer>\n"
              "</outer>\n"
              "</_BOGUS_ENDING_TAG_>\n"
              "<a>\n"
              "  <b></b>\n"
              "</a>\n");
}

TEST(XmlWriter, LongNameIsCutOnTheStack)
{
    captured_writer out;
    std::string name(1500, 'n');
    // The opening tag keeps all 1500 characters, but the stack keeps only the first 999, which the
    // null-name close writes.
    out.writer.write_tag(name.c_str(), 0, nullptr);
    out.writer.end_tag(nullptr, 0);
    EXPECT_EQ(out.output(), "<" + name + "></" + std::string(999, 'n') + ">\n");
}

TEST(XmlWriter, NullArgumentsWriteNothing)
{
    skiff_log_capture log(3);
    captured_writer out;
    zell_xml_writer &w = out.writer;
    w.write_tag(nullptr, 1, nullptr);
    w.write_string(nullptr);
    w.write_empty_tag(nullptr, nullptr);
    // A negative count is rejected with the same message as null data.
    w.write_cdata(nullptr, 4);
    w.write_cdata(reinterpret_cast<const unsigned char *>("ab"), -1);
    EXPECT_EQ(out.output(), "");
    EXPECT_EQ(w.depth, 0);
    EXPECT_EQ(w.tag_stack, nullptr);
    for (const char *message : {"Error in zell_xml_writer::write_tag(), NULL tag.\n",
                                "Error in zell_xml_writer::write_string(), NULL data.\n",
                                "Error in zell_xml_writer::write_empty_tag(), NULL tag.\n",
                                "Error in zell_xml_writer::write_cdata(), NULL data or bad count.\n"})
        EXPECT_TRUE(log.contains(message)) << message;
}

TEST(XmlWriter, NullStream)
{
    skiff_log_capture log(3);
    // A null handle is logged at construction, and the calls after it must not crash and leave
    // depth at 0.
    zell_xml_file_writer w(nullptr);
    EXPECT_TRUE(log.contains("Error in zell_xml_file_writer::zell_xml_file_writer(), NULL file handle.\n"));
    w.write_header();
    w.write_tag("a", 1, nullptr);
    w.end_tag("a", 1);
    EXPECT_EQ(w.depth, 0);
}
