/*
 * Parses a simple XML stream one character at a time through get_char, which zell_xml_file_reader
 * implements over a stdio stream. Callers step through a document with read_tag, read_data,
 * read_cdata and skip_data: read_tag pushes each opening tag's text onto tag_stack, and each
 * closing tag read afterwards pops the top entry and reports a mismatch. Text between brackets
 * goes through read_block, which refuses unprintable bytes and decodes the three entities
 * compact_string knows. The stack is shared by all these methods, so skip_data depends on read_tag
 * having pushed the element it skips.
 */
#include "zell_xml_reader.h"

#include <stdlib.h>
#include <string.h>

#include "zell_debug_log.h"
#include "zell_debug_report.h"
#include "zell_fixed_string.h"
#include "zell_string_utils.h"
#include "zell_words.h"

enum {
    // Sizes of the stack buffers used for closing tags and for numbers; the header length is that
    // of "![CDATA[".
    CLOSING_TAG_AREA_SIZE = 1000,
    NUMBER_AREA_SIZE = 100,
    CDATA_HEADER_LENGTH = 8
};

zell_xml_reader::zell_xml_reader()
    : tag_stack(nullptr)
{
}

zell_xml_reader::~zell_xml_reader()
{
    // Frees any entries still open when the reader is destroyed, for example when a document ends
    // before its elements close.
    zell_xml_tag_stack_release(&tag_stack);
}

static const char *skip_spaces(const char *text)
{
    while (*text == ' ')
        text++;
    return text;
}

// Checks `name = "value"` at *position and moves past it. The messages are
// those of the attribute named.
static int check_header_attribute(const char **position, const char *name, const char *no_value,
                                  const char *no_opening_quote, const char *no_closing_quote)
{
    // Starts just after the attribute name, which the caller has already matched, and allows
    // spaces on both sides of the equals sign.
    const char *p = skip_spaces(*position + strlen(name));
    if (*p != '=') {
        zell_debug_message(no_value, ZELL_MSG_CONNECTION);
        return 0;
    }
    p = skip_spaces(p + 1);
    if (*p != '"') {
        zell_debug_message(no_opening_quote, ZELL_MSG_CONNECTION);
        return 0;
    }
    // The value is not examined; only a closing quote is looked for, so an empty value "" passes.
    p = strchr(p + 1, '"');
    if (p == nullptr) {
        zell_debug_message(no_closing_quote, ZELL_MSG_CONNECTION);
        return 0;
    }
    *position = skip_spaces(p + 1);
    return 1;
}

int zell_xml_reader::check_xml_header_string(const char *line)
{
    if (line == nullptr) {
        zell_debug_message("Error in zell_xml_reader::check_xml_header_string(), NULL line.", ZELL_MSG_USAGE);
        return 0;
    }
    // zell_word_equal compares only up to the first blank, so "<?xml" must stand as its own word:
    // "<?xml version=..." passes, "<?xmlversion" does not.
    if (!zell_word_equal(line, "<?xml")) {
        zell_debug_message("Warning in zell_xml_reader::check_xml_header_string(), missing opening '<?xml' tag.",
                           ZELL_MSG_CONNECTION);
        return 0;
    }
    const char *p = next_arg(line);
    if (p == nullptr) {
        zell_debug_message("Warning in zell_xml_reader::check_xml_header_string(), didn't get either version or encoding.",
                           ZELL_MSG_CONNECTION);
        return 0;
    }
    int got_version = 0;
    int got_encoding = 0;
    // Attributes may come in either order; the loop ends at the end of the line or at "?>", and
    // any other text in between fails the check.
    do {
        if (strncmp(p, "version", 7) == 0) {
            if (!check_header_attribute(&p, "version",
                    "Warning in zell_xml_reader::check_xml_header_string(), 'version' tag found, but no version.",
                    "Warning in zell_xml_reader::check_xml_header_string(), 'version' tag found, but no opening version quote.",
                    "Warning in zell_xml_reader::check_xml_header_string(), 'version' tag found, but no closing version quote."))
                return 0;
            got_version = 1;
        } else if (strncmp(p, "encoding", 8) == 0) {
            if (!check_header_attribute(&p, "encoding",
                    "Warning in zell_xml_reader::check_xml_header_string(), 'encoding' tag found, but no encoding.",
                    "Warning in zell_xml_reader::check_xml_header_string(), 'encoding' tag found, but no opening encoding quote.",
                    "Warning in zell_xml_reader::check_xml_header_string(), 'encoding' tag found, but no closing encoding quote."))
                return 0;
            got_encoding = 1;
        } else {
            zell_debug_message("Warning in zell_xml_reader::check_xml_header_string(), unknown tag found.",
                               ZELL_MSG_CONNECTION);
            return 0;
        }
    } while (*p != '\0' && strncmp(p, "?>", 2) != 0);

    if (got_version && got_encoding)
        return 1;
    if (got_version)
        zell_debug_message("Warning in zell_xml_reader::check_xml_header_string(), didn't get encoding.",
                           ZELL_MSG_CONNECTION);
    else if (got_encoding)
        zell_debug_message("Warning in zell_xml_reader::check_xml_header_string(), didn't get version.",
                           ZELL_MSG_CONNECTION);
    else
        zell_debug_message("Warning in zell_xml_reader::check_xml_header_string(), didn't get either version or encoding.",
                           ZELL_MSG_CONNECTION);
    return 0;
}

void zell_xml_reader::compact_string(char *text)
{
    if (text == nullptr) {
        zell_debug_message("Error in zell_xml_reader::compact_string(), NULL text?", ZELL_MSG_USAGE);
        return;
    }
    static const struct {
        const char *entity;
        char replacement;
    } entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}};

    // Decoding only shortens text, so the write pointer never passes the read pointer and the work
    // can be done in place: "a&lt;b" becomes "a<b".
    char *write = text;
    const char *read = text;
    while (*read != '\0') {
        if (*read != '&') {
            *write++ = *read++;
            continue;
        }
        int decoded = 0;
        for (const auto &e : entities) {
            size_t length = strlen(e.entity);
            if (strncmp(read, e.entity, length) == 0) {
                *write++ = e.replacement;
                read += length;
                decoded = 1;
                break;
            }
        }
        // An unknown entity such as "&quot;" is kept as written: its '&' is copied and the rest is
        // handled as plain text.
        if (!decoded) {
            zell_debug_message("Warning in zell_xml_reader::compact_string(), unknown '&' conversion found?",
                               ZELL_MSG_MALFORMED);
            *write++ = *read++;
        }
    }
    *write = '\0';
}

int zell_xml_reader::read_block(char *dest, int size, int is_tag)
{
    if (dest == nullptr) {
        zell_debug_message("Error in zell_xml_reader::read_block(), NULL dest?", ZELL_MSG_USAGE);
        return 0;
    }
    if (size <= 0) {
        zell_debug_message("Error in zell_xml_reader::read_block(), dest is too small?", ZELL_MSG_USAGE);
        return 0;
    }
    int stored = 0;
    int unprintable = 0;
    int c;
    // Either bracket ends the block and is consumed, so the next read starts just after it.
    while ((c = get_char()) != '<' && c != '>') {
        if (c == -1) {
            zell_debug_message("Warning in zell_xml_reader::read_block(), file corruption - got EOF before trailing bracket.",
                               ZELL_MSG_MALFORMED);
            dest[stored] = '\0';
            return 0;
        }
        // Characters beyond the destination are read and dropped.
        if (stored < size - 1) {
            dest[stored++] = static_cast<char>(c);
            // Only stored characters are counted; a single control or non-ASCII byte, tab and line
            // feed included, makes the whole block fail once it has been read.
            if (c < 32 || c > 126)
                unprintable++;
        }
    }
    if (is_tag && c == '<')
        zell_debug_message("Warning in zell_xml_reader::read_block(), got second open bracket?", ZELL_MSG_MALFORMED);
    if (!is_tag && c == '>')
        zell_debug_message("Warning in zell_xml_reader::read_block(), got second closing bracket?", ZELL_MSG_MALFORMED);
    // dest is terminated even when the block is refused, so a caller such as skip_data can still
    // look at its first character.
    dest[stored] = '\0';
    if (unprintable > 0)
        return 0;
    // Entities are decoded only after the printable check and on the possibly truncated text, so
    // an entity cut off by the size limit stays as written.
    compact_string(dest);
    return 1;
}

int zell_xml_reader::skip_chunk()
{
    for (;;) {
        // Drops text up to the next '<', which it consumes, leaving the stream at the start of a
        // tag name.
        int c = get_char();
        if (c == -1)
            return 0;
        if (c == '<')
            return 1;
        if (c == '>')
            zell_debug_message("Warning in zell_xml_reader::skip_chunk(), got closing bracket?", ZELL_MSG_MALFORMED);
    }
}

// Reads and drops everything up to and including the next '<'. 0 at the end
// of the stream.
static int skip_past_open_bracket(zell_xml_reader *reader)
{
    for (;;) {
        int c = reader->get_char();
        if (c == -1)
            return 0;
        if (c == '<')
            return 1;
    }
}

int zell_xml_reader::read_tag(char *dest, int size)
{
    if (dest == nullptr) {
        zell_debug_message("Error in zell_xml_reader::read_tag(), NULL dest?", ZELL_MSG_USAGE);
        return 0;
    }
    if (size <= 0) {
        zell_debug_message("Error in zell_xml_reader::read_tag(), dest is too small?", ZELL_MSG_USAGE);
        return 0;
    }
    if (!skip_past_open_bracket(this))
        return 0;
    if (!read_block(dest, size, 1))
        return 0;
    // A closing tag pops the stack instead of being pushed, and the call returns 0 just as it does
    // at the end of the stream.
    if (dest[0] == '/') {
        pop_stack_entry(dest);
        return 0;
    }
    // The whole text between the brackets is pushed, so pop_stack_entry later compares a closing
    // name against all of it, character for character.
    if (!zell_xml_tag_stack_push(&tag_stack, dest)) {
        zell_debug_message("Error in zell_xml_reader::read_tag(), out of memory.", ZELL_MSG_RESOURCE);
        return 0;
    }
    return 1;
}

void zell_xml_reader::pop_stack_entry(const char *closing)
{
    if (closing == nullptr) {
        zell_debug_message("Error in zell_xml_reader::pop_stack_entry(), NULL tag?", ZELL_MSG_USAGE);
        return;
    }
    const char *compared = closing;
    // The leading '/' is dropped before comparing; a text without it is reported and then compared
    // whole.
    if (closing[0] == '/')
        compared = closing + 1;
    else
        zell_debug_report("Warning in zell_xml_reader::pop_stack_entry() - got bad closing tag '", closing, "'?",
                      ZELL_MSG_MALFORMED);

    // The top entry is popped even when its name differs, so each closing tag unwinds exactly one
    // level whether or not it matches.
    zell_xml_tag_entry *entry = zell_xml_tag_stack_pop(&tag_stack);
    if (entry == nullptr) {
        // More closing than opening tags: the closing tag is consumed and
        // reported, and reading goes on.
        zell_debug_report("Warning in zell_xml_reader::pop_stack_entry() - popped tag '", compared,
                      "' but no tag is open.", ZELL_MSG_MALFORMED);
        return;
    }
    if (strcmp(compared, entry->name) != 0) {
        zell_fixed_string message("Warning in zell_xml_reader::pop_stack_entry() - popped tag '");
        message.append(compared);
        message.append("' did not match expected tag '");
        message.append(entry->name);
        message.append("'.");
        zell_debug_message(message.text, ZELL_MSG_MALFORMED);
    }
    // Each entry handed back by zell_xml_tag_stack_pop is deleted here once the comparison is
    // done.
    delete entry;
}

int zell_xml_reader::read_data(char *dest, int size)
{
    if (dest == nullptr) {
        zell_debug_message("Error in zell_xml_reader::read_data(char[]), NULL dest?", ZELL_MSG_USAGE);
        return 0;
    }
    if (size <= 0) {
        zell_debug_message("Error in zell_xml_reader::read_data(char[]), dest is too small?", ZELL_MSG_USAGE);
        return 0;
    }
    // The stream is expected to sit just past an opening tag's '>', so the data runs up to the '<'
    // of the closing tag.
    if (!read_block(dest, size, 0))
        return 0;
    char closing[CLOSING_TAG_AREA_SIZE];
    // The closing tag is read into its own buffer and popped even if its read fails, since
    // read_block still terminates the buffer.
    read_block(closing, sizeof closing, 1);
    pop_stack_entry(closing);
    return 1;
}

int zell_xml_reader::read_data(int32_t *out)
{
    if (out == nullptr) {
        zell_debug_message("Error in zell_xml_reader::read_data(int), NULL dest?", ZELL_MSG_USAGE);
        return 0;
    }
    char area[NUMBER_AREA_SIZE];
    if (!read_block(area, sizeof area, 0))
        return 0;
    // The closing tag is consumed and popped whether or not the number parsed, keeping the stack
    // in step with the stream.
    int result = zell_parse_int(area, out);
    if (!result)
        zell_debug_report("Warning in zell_xml_reader::read_data(int) - got non-number'", area, "'.", ZELL_MSG_MALFORMED);
    // area is reused for the closing tag once the number has been parsed.
    read_block(area, sizeof area, 1);
    pop_stack_entry(area);
    return result;
}

static int hex_digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int zell_xml_reader::read_cdata(unsigned char *dest, int size)
{
    if (dest == nullptr) {
        zell_debug_message("Error in zell_xml_reader::read_cdata(), NULL dest?", ZELL_MSG_USAGE);
        return 0;
    }
    if (size <= 0) {
        zell_debug_message("Error in zell_xml_reader::read_cdata(), dest is too small?", ZELL_MSG_USAGE);
        return 0;
    }
    if (!skip_past_open_bracket(this))
        return 0;
    // The header is read into its own area, so that a destination smaller
    // than the header still receives short data.
    char header[CDATA_HEADER_LENGTH];
    // Exactly eight bytes are taken, so any spacing or other text right after the '<' fails the
    // header check.
    for (int i = 0; i < CDATA_HEADER_LENGTH; i++) {
        int c = get_char();
        if (c == -1)
            return 0;
        header[i] = static_cast<char>(c);
    }
    if (memcmp(header, "![CDATA[", CDATA_HEADER_LENGTH) != 0) {
        zell_debug_message("Warning in zell_xml_reader::read_cdata(), did not get ![CDATA[ header.", ZELL_MSG_MALFORMED);
        return 0;
    }
    int stored = 0;
    int high = -1;
    int c;
    while ((c = get_char()) != '<' && c != '>') {
        if (c == -1)
            return 0;
        // Any other character, such as a line feed or the "]]" before the section's '>', is
        // skipped, so the hex may be split across lines; once dest is full, further digits are
        // read and dropped.
        int value = hex_digit_value(c);
        if (value < 0 || stored >= size)
            continue;
        // Digits pair up high then low, so "4a" stores 0x4A; an odd final digit is dropped.
        if (high < 0) {
            high = value;
        } else {
            dest[stored++] = static_cast<unsigned char>(high << 4 | value);
            high = -1;
        }
    }
    // The loop has consumed the '>' ending the CDATA section; skip_data then reads on to the
    // element's closing tag and pops it. The result is the number of bytes stored.
    skip_data();
    return stored;
}

void zell_xml_reader::skip_data()
{
    if (tag_stack == nullptr) {
        zell_debug_message("Error in zell_xml_reader::skip_data() - you must read at least the opening tag before skipping data.",
                           ZELL_MSG_USAGE);
        return;
    }
    // The entry on top when skipping starts marks the element being skipped; nested elements
    // pushed meanwhile sit above it.
    const zell_xml_tag_entry *skipped = tag_stack;
    char block[CLOSING_TAG_AREA_SIZE];
    for (;;) {
        if (!skip_chunk()) {
            zell_debug_message("Warning in zell_xml_reader::skip_data() - unable to read chunk?", ZELL_MSG_MALFORMED);
            return;
        }
        int got_block = read_block(block, sizeof block, 1);
        // Comments and CDATA sections are ignored; the hexadecimal lines of a
        // CDATA section are not printable text, so their block never decodes.
        if (block[0] == '!')
            continue;
        if (!got_block) {
            zell_debug_message("Warning in zell_xml_reader::skip_data() - unable to read block?", ZELL_MSG_MALFORMED);
            return;
        }
        if (block[0] == '/') {
            // Checked before popping, because the pop deletes the entry that skipped points to.
            // Skipping a over "<b>x</b></a>" pushes b, pops it at "</b>" without finishing, then
            // returns after popping a at "</a>".
            int finished = tag_stack == skipped;
            pop_stack_entry(block);
            if (finished)
                return;
            continue;
        }
        if (!zell_xml_tag_stack_push(&tag_stack, block)) {
            zell_debug_message("Error in zell_xml_reader::skip_data(), out of memory.", ZELL_MSG_RESOURCE);
            return;
        }
    }
}

zell_xml_file_reader::zell_xml_file_reader(FILE *stream)
    : file(stream)
{
    // The reader is still made, and every get_char on it then reports end of stream.
    if (stream == nullptr)
        zell_debug_message("Error in zell_xml_file_reader::zell_xml_file_reader(), NULL file handle.", ZELL_MSG_RESOURCE);
}

int zell_xml_file_reader::get_char()
{
    // A reader made over a null stream was reported when it was made.
    if (file == nullptr)
        return -1;
    int c = fgetc(file);
    // EOF is turned into -1, the end marker every reading method tests for.
    return c == EOF ? -1 : c;
}

zell_xml_file_reader::~zell_xml_file_reader()
{
    // The stream is not closed here, so it stays open for whoever opened it.
    file = nullptr;
}
