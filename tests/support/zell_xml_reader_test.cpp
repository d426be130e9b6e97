/*
 * Checks zell_xml_file_reader, which reads a tag-nested document from a stdio stream while keeping
 * a linked stack of open tags. read_tag pushes each opening tag and pops on a closing one,
 * returning 0 there; the data readers take the element's content and its closing tag, popping it.
 * Most tests build a document from a string, step through it, and check the returned values, the
 * stack depth and the exact warnings logged. One test reads back what zell_xml_file_writer
 * produced.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "skiff_log_capture.h"
#include "zell_debug_log.h"
#include "zell_xml_reader.h"
#include "zell_xml_writer.h"

namespace {

// A temporary stream holding the given bytes, read from its start.
class stream_of {
public:
    // tmpfile gives an anonymous stream; rewinding after writing lets a reader start at the first
    // byte.
    explicit stream_of(const std::string &content) : file(tmpfile())
    {
        fwrite(content.data(), 1, content.size(), file);
        rewind(file);
    }
    ~stream_of() { fclose(file); }

    FILE *file;
};

// A reader over a document given as text.
class document {
public:
    // stream is declared before reader, so the stream exists before the reader takes its FILE and
    // is destroyed after it.
    explicit document(const std::string &content) : stream(content), reader(stream.file) {}

    stream_of stream;
    zell_xml_file_reader reader;
};

// Counts open tags by walking the reader's linked stack.
int stack_depth(const zell_xml_reader &reader)
{
    int depth = 0;
    for (const zell_xml_tag_entry *e = reader.tag_stack; e != nullptr; e = e->next)
        depth++;
    return depth;
}

} // namespace

TEST(XmlReader, ReadsBackWhatTheWriterWrote)
{
    skiff_log_capture log(3);
    // Every printable ASCII character, '<', '>' and '&' included, must survive writing and reading
    // back.
    std::string printable;
    for (char c = 32; c <= 126; c++)
        printable += c;
    // 33 bytes from 255 down to 95 in steps of 5.
    unsigned char bytes[33];
    for (int i = 0; i < 33; i++)
        bytes[i] = static_cast<unsigned char>(255 - i * 5);

    stream_of stream("");
    {
        // The writer lives in its own block, so it is gone before the stream is rewound and read.
        zell_xml_file_writer w(stream.file);
        w.write_header();
        w.write_tag("config", 1, nullptr);
        w.write_tag("name", 0, nullptr);
        w.write_string(printable.c_str());
        w.end_tag("name", 0);
        w.write_tag("skipped", 1, nullptr);
        w.write_tag("inner", 0, nullptr);
        w.write_string("x");
        w.end_tag("inner", 0);
        w.write_tag("blob", 1, nullptr);
        w.write_cdata(bytes, 5);
        w.end_tag("blob", 1);
        w.end_tag("skipped", 1);
        w.write_tag("count", 0, nullptr);
        w.write_string("-1234");
        w.end_tag("count", 0);
        w.write_tag("bytes", 1, nullptr);
        w.write_cdata(bytes, 33);
        w.end_tag("bytes", 1);
        w.write_tag("empty", 0, nullptr);
        w.end_tag("empty", 0);
        w.end_tag("config", 1);
    }
    rewind(stream.file);

    char line[200];
    // The header line is taken with fgets and checked as a string; the reader then starts at the
    // stream position just after it.
    ASSERT_NE(fgets(line, sizeof line, stream.file), nullptr);
    line[strcspn(line, "\n")] = '\0';
    zell_xml_file_reader r(stream.file);
    EXPECT_EQ(r.check_xml_header_string(line), 1);

    char tag[1000];
    // read_tag pushes the outer "config" tag; the loop then reads each child until the closing
    // </config> makes read_tag return 0.
    ASSERT_EQ(r.read_tag(tag, sizeof tag), 1);
    EXPECT_STREQ(tag, "config");
    std::string seen;
    char text[200] = "unset";
    int32_t count = 0;
    char empty[10] = "unset";
    unsigned char decoded[40] = {};
    int decoded_count = 0;
    // skip_data passes over "skipped" with its nested element and CDATA, so those inner tags never
    // show up in seen.
    while (r.read_tag(tag, sizeof tag)) {
        seen += std::string(tag) + " ";
        if (strcmp(tag, "name") == 0)
            EXPECT_EQ(r.read_data(text, sizeof text), 1);
        else if (strcmp(tag, "count") == 0)
            EXPECT_EQ(r.read_data(&count), 1);
        else if (strcmp(tag, "bytes") == 0)
            decoded_count = r.read_cdata(decoded, sizeof decoded);
        else if (strcmp(tag, "empty") == 0)
            EXPECT_EQ(r.read_data(empty, sizeof empty), 1);
        else
            r.skip_data();
    }
    EXPECT_EQ(seen, "name skipped count bytes empty ");
    EXPECT_EQ(text, printable);
    EXPECT_EQ(count, -1234);
    EXPECT_STREQ(empty, "");
    ASSERT_EQ(decoded_count, 33);
    EXPECT_EQ(memcmp(decoded, bytes, 33), 0);
    // Every element read was closed, so the stack must be empty, and nothing may be logged even at
    // level 3.
    EXPECT_EQ(r.tag_stack, nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST(XmlReader, HeaderCases)
{
    // check_xml_header_string needs "<?xml" in any case followed by whitespace, then exactly the
    // version and encoding attributes in either order. Attribute names are case-sensitive, spaces
    // around '=' are allowed, values need double quotes, an empty value passes, and the trailing
    // "?>" is optional. Each failure logs the reason shown.
    static const struct {
        const char *line;
        int result;
        const char *reason;
    } rows[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 1, nullptr},
        {"<?XML version=\"1.0\" encoding=\"x\"?>", 1, nullptr},
        {"<?xml  version = \"1.0\"  encoding =\"\" ?>", 1, nullptr},
        {"<?xml\tencoding=\"x\" version=\"2\"", 1, nullptr},
        {"<?xml version=\"1.0\"?>", 0, "didn't get encoding."},
        {"<?xml encoding=\"x\"?>", 0, "didn't get version."},
        {"<?xml", 0, "didn't get either version or encoding."},
        {"<?xml   ", 0, "didn't get either version or encoding."},
        {"<?xml version=\"1.0\" encoding=\"x\" standalone=\"yes\"?>", 0, "unknown tag found."},
        {"<?xml Version=\"1.0\" encoding=\"x\"?>", 0, "unknown tag found."},
        {"<?xml ?>", 0, "unknown tag found."},
        {"<?xml?>", 0, "missing opening '<?xml' tag."},
        {"", 0, "missing opening '<?xml' tag."},
        {"<config>", 0, "missing opening '<?xml' tag."},
        {"<?xml version \"1.0\"", 0, "'version' tag found, but no version."},
        {"<?xml version= 1.0\"", 0, "'version' tag found, but no opening version quote."},
        {"<?xml version=\"1.0", 0, "'version' tag found, but no closing version quote."},
        {"<?xml version=\"1\" encoding", 0, "'encoding' tag found, but no encoding."},
        {"<?xml encoding='x'", 0, "'encoding' tag found, but no opening encoding quote."},
        {"<?xml encoding=\"x?>", 0, "'encoding' tag found, but no closing encoding quote."},
    };
    // One reader serves every row; its stream is empty and the check works on the given line.
    document doc("");
    for (const auto &row : rows) {
        skiff_log_capture log(1);
        EXPECT_EQ(doc.reader.check_xml_header_string(row.line), row.result) << row.line;
        std::string expected;
        if (row.reason != nullptr)
            expected = std::string("Warning in zell_xml_reader::check_xml_header_string(), ") + row.reason + "\n";
        EXPECT_EQ(log.text(), expected) << row.line;
    }
}

TEST(XmlReader, HeaderMessagesAreCategory0x80)
{
    document doc("");
    skiff_log_capture log(1);
    // Suppressing the category silences the header warning; resetting to 0 afterwards keeps later
    // tests' messages visible.
    zell_debug_suppress_categories(0x80);
    EXPECT_EQ(doc.reader.check_xml_header_string("<?xml?>"), 0);
    zell_debug_suppress_categories(0);
    EXPECT_EQ(log.text(), "");
}

TEST(XmlReader, Entities)
{
    // compact_string decodes &lt;, &gt; and &amp; in place in one pass, so "&amp;lt;" becomes
    // "&lt;" and is not decoded again. Any other '&', including &quot; and an entity without ';',
    // is left as written with a warning.
    static const struct {
        const char *text;
        const char *decoded;
        bool warned;
    } rows[] = {
        {"a &lt; b &amp;&amp; c", "a < b && c", false},
        {"&lt;&gt;&amp;", "<>&", false},
        {"&amp;lt;", "&lt;", false},
        {"&quot;x&quot;", "&quot;x&quot;", true},
        {"a & b", "a & b", true},
        {"&", "&", true},
        {"&lt", "&lt", true},
    };
    document doc("");
    for (const auto &row : rows) {
        skiff_log_capture log(1);
        char text[100];
        strcpy(text, row.text);
        doc.reader.compact_string(text);
        EXPECT_STREQ(text, row.decoded);
        EXPECT_EQ(log.contains("Warning in zell_xml_reader::compact_string(), unknown '&' conversion found?\n"),
                  row.warned)
            << row.text;
    }
}

TEST(XmlReader, TextContent)
{
    skiff_log_capture log(1);
    document doc("<a><b>x &gt; y</b></a>");
    char tag[100];
    char text[100];
    // Each read_tag pushes an opening tag; read_data then takes the text, decodes "&gt;" and
    // consumes </b>, dropping the depth from 2 to 1.
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    EXPECT_EQ(stack_depth(doc.reader), 2);
    EXPECT_EQ(doc.reader.read_data(text, sizeof text), 1);
    EXPECT_STREQ(text, "x > y");
    EXPECT_EQ(stack_depth(doc.reader), 1);
    // A closing tag pops and returns 0, and at end of stream read_tag keeps returning 0.
    EXPECT_EQ(doc.reader.read_tag(tag, sizeof tag), 0);
    EXPECT_EQ(doc.reader.tag_stack, nullptr);
    EXPECT_EQ(doc.reader.read_tag(tag, sizeof tag), 0);
    EXPECT_EQ(log.text(), "");
}

TEST(XmlReader, NonPrintableContentLeavesTheClosingTagUnread)
{
    // A tab, a newline and a byte above 126 each make read_data fail, and none of them logs a
    // message.
    for (const char *content : {"a\tb", "a\nb", "caf\xe9"}) {
        skiff_log_capture log(1);
        document doc(std::string("<v>") + content + "</v><w>");
        char tag[100];
        char text[100];
        ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
        EXPECT_EQ(doc.reader.read_data(text, sizeof text), 0) << content;
        // The element stays open: the next tag read is the one after it.
        ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
        EXPECT_STREQ(tag, "w");
        // Depth 2 means "v" is still open beneath "w".
        EXPECT_EQ(stack_depth(doc.reader), 2);
        EXPECT_EQ(log.text(), "");
    }
}

TEST(XmlReader, AttributesStayInThePushedTag)
{
    skiff_log_capture log(1);
    document doc("<item id=\"3\">x</item><next>");
    char tag[100];
    char text[100];
    // The whole tag text, attributes included, is returned and pushed, so the plain </item> does
    // not match it; the warning is logged, yet the entry is still popped and reading goes on.
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    EXPECT_STREQ(tag, "item id=\"3\"");
    EXPECT_EQ(doc.reader.read_data(text, sizeof text), 1);
    EXPECT_STREQ(text, "x");
    EXPECT_EQ(doc.reader.tag_stack, nullptr);
    EXPECT_EQ(log.text(), "Warning in zell_xml_reader::pop_stack_entry() - popped tag 'item' did not match "
                          "expected tag 'item id=\"3\"'.\n");
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    EXPECT_STREQ(tag, "next");
}

TEST(XmlReader, Numbers)
{
    // read_data(int32_t *) takes the leading integer and ignores what follows, so "42abc" gives
    // 42, and a lone "+" passes with 0. A lone "-", letters, a leading space or no content fail,
    // log the text and leave the value at 99.
    static const struct {
        const char *content;
        int result;
        int32_t value;
        const char *warning;
    } rows[] = {
        {"42", 1, 42, nullptr},
        {"42abc", 1, 42, nullptr},
        {"-17", 1, -17, nullptr},
        {"+", 1, 0, nullptr},
        {"-", 0, 99, "Warning in zell_xml_reader::read_data(int) - got non-number'-'.\n"},
        {"abc", 0, 99, "Warning in zell_xml_reader::read_data(int) - got non-number'abc'.\n"},
        {" 5", 0, 99, "Warning in zell_xml_reader::read_data(int) - got non-number' 5'.\n"},
        {"", 0, 99, "Warning in zell_xml_reader::read_data(int) - got non-number''.\n"},
    };
    for (const auto &row : rows) {
        skiff_log_capture log(1);
        document doc(std::string("<n>") + row.content + "</n>");
        char tag[100];
        ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
        int32_t value = 99;
        EXPECT_EQ(doc.reader.read_data(&value), row.result) << row.content;
        EXPECT_EQ(value, row.value) << row.content;
        // The closing tag is consumed and popped whether or not the number parsed.
        EXPECT_EQ(doc.reader.tag_stack, nullptr) << row.content;
        EXPECT_EQ(log.text(), row.warning ? row.warning : "") << row.content;
    }
}

TEST(XmlReader, CdataIntoSmallDestinations)
{
    static const struct {
        int size;
        int decoded;
    } rows[] = {{1, 1}, {2, 2}, {4, 4}, {8, 4}, {100, 4}};
    for (const auto &row : rows) {
        skiff_log_capture log(1);
        // The CDATA holds hex digits in both cases, broken by newlines and a space, and decodes to
        // DE AD BE EF; read_cdata stops at the destination size and returns how many bytes it
        // wrote.
        document doc("<p><d>\n<![CDATA[\nDEad\nbe ef]]>\n</d></p>");
        char tag[100];
        ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
        ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
        unsigned char bytes[100] = {};
        EXPECT_EQ(doc.reader.read_cdata(bytes, row.size), row.decoded) << row.size;
        const unsigned char expected[] = {0xDE, 0xAD, 0xBE, 0xEF};
        EXPECT_EQ(memcmp(bytes, expected, row.decoded), 0) << row.size;
        // The zeroed byte after the decoded ones must still be 0, showing nothing is written past
        // the count.
        EXPECT_EQ(bytes[row.decoded], 0) << row.size;
        // </d> is consumed, leaving only "p" open.
        EXPECT_EQ(stack_depth(doc.reader), 1) << row.size;
        EXPECT_EQ(log.text(), "") << row.size;
    }
}

TEST(XmlReader, CdataWithoutHeader)
{
    skiff_log_capture log(1);
    document doc("<d><CDATA[00]]></d>");
    char tag[100];
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    unsigned char bytes[10];
    // Without the "<![CDATA[" header the read gives 0 bytes and logs a warning.
    EXPECT_EQ(doc.reader.read_cdata(bytes, sizeof bytes), 0);
    EXPECT_EQ(log.text(), "Warning in zell_xml_reader::read_cdata(), did not get ![CDATA[ header.\n");
}

TEST(XmlReader, ClosingTagOnAnEmptyStack)
{
    skiff_log_capture log(1);
    document doc("</a></b><c>");
    char tag[100];
    // A closing tag with nothing open is warned about and returns 0 like any closing tag; the
    // stack stays empty and the next opening tag still reads normally.
    EXPECT_EQ(doc.reader.read_tag(tag, sizeof tag), 0);
    EXPECT_EQ(doc.reader.read_tag(tag, sizeof tag), 0);
    EXPECT_EQ(doc.reader.tag_stack, nullptr);
    EXPECT_TRUE(log.contains("Warning in zell_xml_reader::pop_stack_entry() - popped tag 'a' but no tag is open.\n"));
    EXPECT_TRUE(log.contains("Warning in zell_xml_reader::pop_stack_entry() - popped tag 'b' but no tag is open.\n"));
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    EXPECT_STREQ(tag, "c");
}

TEST(XmlReader, BadClosingTagIsComparedWhole)
{
    skiff_log_capture log(1);
    document doc("<a>");
    char tag[100];
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    // Passing just the name while "a" is open is reported as a bad closing tag, and the entry is
    // popped anyway.
    doc.reader.pop_stack_entry("a");
    EXPECT_EQ(doc.reader.tag_stack, nullptr);
    EXPECT_EQ(log.text(), "Warning in zell_xml_reader::pop_stack_entry() - got bad closing tag 'a'?\n");
}

TEST(XmlReader, SkipData)
{
    skiff_log_capture log(1);
    document doc("<a><b><c>1</c><!-- note --><d>\n<![CDATA[\n00ff\n]]>\n</d></b><e>2</e></a>");
    char tag[100];
    char text[100];
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    EXPECT_STREQ(tag, "b");
    // skip_data consumes everything up to the matching </b>, stepping over a nested element, a
    // comment and a CDATA block, and pops "b", leaving "a" open.
    doc.reader.skip_data();
    EXPECT_EQ(stack_depth(doc.reader), 1);
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    EXPECT_STREQ(tag, "e");
    EXPECT_EQ(doc.reader.read_data(text, sizeof text), 1);
    EXPECT_STREQ(text, "2");
    EXPECT_EQ(doc.reader.read_tag(tag, sizeof tag), 0);
    EXPECT_EQ(doc.reader.tag_stack, nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST(XmlReader, SkipDataFailures)
{
    // Each input stops skip_data at a different stage: no open tag, text running to end of stream,
    // end of stream inside a tag, and a control byte inside a tag, which read_block rejects
    // without a message of its own.
    static const struct {
        const char *input;
        const char *messages;
    } rows[] = {
        {"text", "Error in zell_xml_reader::skip_data() - you must read at least the opening tag "
                 "before skipping data.\n"},
        {"<a><b>text", "Warning in zell_xml_reader::skip_data() - unable to read chunk?\n"},
        {"<a><b", "Warning in zell_xml_reader::read_block(), file corruption - got EOF before trailing bracket.\n"
                  "Warning in zell_xml_reader::skip_data() - unable to read block?\n"},
        {"<a><b\x01>", "Warning in zell_xml_reader::skip_data() - unable to read block?\n"},
    };
    for (const auto &row : rows) {
        skiff_log_capture log(1);
        document doc(row.input);
        char tag[100];
        // Only inputs that start with a tag get it read first, so the first row calls skip_data
        // with an empty stack.
        if (row.input[0] == '<') {
            ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
        }
        doc.reader.skip_data();
        EXPECT_EQ(log.text(), row.messages) << row.input;
    }
}

TEST(XmlReader, ReadBlock)
{
    // read_block reads up to '>' when is_tag is set and up to '<' otherwise, keeping at most size
    // - 1 characters. Text blocks get entities decoded, but a tab makes the call fail and leaves
    // the raw text. The other bracket is warned about yet still ends the block with 1, and end of
    // stream gives 0 with what was read.
    static const struct {
        const char *input;
        int size;
        int is_tag;
        int result;
        const char *stored;
        const char *warning;
    } rows[] = {
        {"abc>rest", 10, 1, 1, "abc", ""},
        {"abcdef>", 4, 1, 1, "abc", ""},
        {"a&amp;b<", 10, 0, 1, "a&b", ""},
        {"a&amp;\tb<", 10, 0, 0, "a&amp;\tb", ""},
        {"abc<", 10, 1, 1, "abc", "Warning in zell_xml_reader::read_block(), got second open bracket?\n"},
        {"abc>", 10, 0, 1, "abc", "Warning in zell_xml_reader::read_block(), got second closing bracket?\n"},
        {"abc", 10, 1, 0, "abc",
         "Warning in zell_xml_reader::read_block(), file corruption - got EOF before trailing bracket.\n"},
        {"abc>", 1, 1, 1, "", ""},
    };
    for (const auto &row : rows) {
        skiff_log_capture log(1);
        document doc(row.input);
        char dest[20];
        // Filling with '#' means STREQ passes only if read_block wrote a terminator, even for size
        // 1.
        memset(dest, '#', sizeof dest);
        EXPECT_EQ(doc.reader.read_block(dest, row.size, row.is_tag), row.result) << row.input;
        EXPECT_STREQ(dest, row.stored) << row.input;
        EXPECT_EQ(log.text(), row.warning) << row.input;
    }
}

TEST(XmlReader, SkipChunk)
{
    skiff_log_capture log(1);
    document doc("a>b<c");
    // The first call runs through the next '<', warning about the '>' on the way yet returning 1;
    // the second reaches end of stream and returns 0 without a message.
    EXPECT_EQ(doc.reader.skip_chunk(), 1);
    EXPECT_EQ(doc.reader.get_char(), 'c');
    EXPECT_EQ(doc.reader.skip_chunk(), 0);
    EXPECT_EQ(log.text(), "Warning in zell_xml_reader::skip_chunk(), got closing bracket?\n");
}

TEST(XmlReader, LongTagIsCutOnTheStack)
{
    document doc("<" + std::string(1500, 't') + ">");
    char tag[2000];
    // The caller gets all 1500 characters, while the stack entry keeps only the first 999.
    ASSERT_EQ(doc.reader.read_tag(tag, sizeof tag), 1);
    EXPECT_EQ(strlen(tag), 1500u);
    ASSERT_NE(doc.reader.tag_stack, nullptr);
    EXPECT_EQ(std::string(doc.reader.tag_stack->name), std::string(999, 't'));
}

TEST(XmlReader, BadArguments)
{
    skiff_log_capture log(1);
    document doc("<a>");
    char dest[10];
    unsigned char bytes[10];
    // Each refused call logs one error and returns 0; a size of 0 or -1 counts as too small.
    EXPECT_EQ(doc.reader.read_tag(nullptr, 10), 0);
    EXPECT_EQ(doc.reader.read_tag(dest, 0), 0);
    EXPECT_EQ(doc.reader.read_data(nullptr, 10), 0);
    EXPECT_EQ(doc.reader.read_data(dest, -1), 0);
    EXPECT_EQ(doc.reader.read_data(static_cast<int32_t *>(nullptr)), 0);
    EXPECT_EQ(doc.reader.read_cdata(nullptr, 10), 0);
    EXPECT_EQ(doc.reader.read_cdata(bytes, 0), 0);
    EXPECT_EQ(doc.reader.read_block(nullptr, 10, 1), 0);
    EXPECT_EQ(doc.reader.read_block(dest, 0, 1), 0);
    EXPECT_EQ(doc.reader.check_xml_header_string(nullptr), 0);
    doc.reader.compact_string(nullptr);
    doc.reader.pop_stack_entry(nullptr);
    EXPECT_EQ(log.text(),
              "Error in zell_xml_reader::read_tag(), NULL dest?\n"
              "Error in zell_xml_reader::read_tag(), dest is too small?\n"
              "Error in zell_xml_reader::read_data(char[]), NULL dest?\n"
              "Error in zell_xml_reader::read_data(char[]), dest is too small?\n"
              "Error in zell_xml_reader::read_data(int), NULL dest?\n"
              "Error in zell_xml_reader::read_cdata(), NULL dest?\n"
              "Error in zell_xml_reader::read_cdata(), dest is too small?\n"
              "Error in zell_xml_reader::read_block(), NULL dest?\n"
              "Error in zell_xml_reader::read_block(), dest is too small?\n"
              "Error in zell_xml_reader::check_xml_header_string(), NULL line.\n"
              "Error in zell_xml_reader::compact_string(), NULL text?\n"
              "Error in zell_xml_reader::pop_stack_entry(), NULL tag?\n");
    // Nothing was read by the refused calls.
    ASSERT_EQ(doc.reader.read_tag(dest, sizeof dest), 1);
    EXPECT_STREQ(dest, "a");
}

TEST(XmlReader, NullStream)
{
    skiff_log_capture log(1);
    // A null stream is reported at construction; later reads fail, read_tag with 0 and get_char
    // with -1, the EOF value.
    zell_xml_file_reader reader(nullptr);
    EXPECT_EQ(log.text(), "Error in zell_xml_file_reader::zell_xml_file_reader(), NULL file handle.\n");
    char tag[10];
    EXPECT_EQ(reader.read_tag(tag, sizeof tag), 0);
    EXPECT_EQ(reader.get_char(), -1);
}
