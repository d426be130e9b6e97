/*
 * Exercises a singly linked list of extra_desc records, each with three integers and optional alt,
 * short and long texts. Records come from extra_desc_take, are chained by extra_desc_append,
 * written by fput_extra_list in a tagged text format and read back by fget_extra_list, deep-copied
 * by extra_desc_copy_list and released by extra_desc_free_list, which extra_list calls on its head
 * at scope end. fget_key_value_list reads a key and value format into the same records, the key as
 * short text and the value as long text.
 */
#include "zell_extra_desc.h"

#include "skiff_log_capture.h"
#include "skiff_memory_stream.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Each text is duplicated with strdup, so the record holds its own copy; a null argument leaves
// that field null.
extra_desc *make_record(int32_t v1, int32_t v2, int32_t v3, const char *alt, const char *short_text,
                        const char *long_text)
{
    extra_desc *record = extra_desc_take();
    record->value_1 = v1;
    record->value_2 = v2;
    record->value_3 = v3;
    record->alt_text = alt != nullptr ? strdup(alt) : nullptr;
    record->short_text = short_text != nullptr ? strdup(short_text) : nullptr;
    record->long_text = long_text != nullptr ? strdup(long_text) : nullptr;
    return record;
}

std::string text_or_null(const char *text)
{
    // Null shows as "(none)", so an absent text and an empty one differ in describe's output.
    return text != nullptr ? text : "(none)";
}

std::string describe(const extra_desc *list)
{
    std::string out;
    // One bracketed entry per record in list order, so two lists compare equal only with the same
    // records in the same order.
    for (; list != nullptr; list = list->next) {
        out += "[" + std::to_string(list->value_1) + " " + std::to_string(list->value_2) + " " +
               std::to_string(list->value_3) + " A=" + text_or_null(list->alt_text) +
               " S=" + text_or_null(list->short_text) + " L=" + text_or_null(list->long_text) + "]";
    }
    return out;
}

// Owns one list head for a test.
struct extra_list {
    extra_desc *head = nullptr;
    ~extra_list() { extra_desc_free_list(&head); }
};

} // namespace

TEST(ExtraDescList, WritesTheTaggedFormatAndReadsItBack)
{
    extra_list list;
    extra_desc_append(&list.head, make_record(1, -2, 3, "alt", "short", "long\nover lines"));
    extra_desc_append(&list.head, make_record(0, 0, 0, nullptr, "only short", nullptr));
    extra_desc_append(&list.head, make_record(0, 0, 0, nullptr, nullptr, nullptr));
    extra_desc_append(&list.head, make_record(0, 0, 9, nullptr, nullptr, "l"));
    skiff_memory_stream stream;
    fput_extra_list(stream.get(), list.head);
    // Read per record: the first writes every tag, its long text ended by ';' even across a
    // newline; the second, with zero values and only short text, gets no #E line; the third,
    // holding nothing, is just "#E 0 0 0"; the fourth gets #E for its 9.
    EXPECT_EQ("#E 1 -2 3\n#A alt\n#S short\n#L long\nover lines;\n"
              "#S only short\n"
              "#E 0 0 0\n"
              "#E 0 0 9\n#L l;\n"
              "#end\n",
              stream.text());

    rewind(stream.get());
    extra_list back;
    // A stale record is in the head before reading; the result still equals the written list, so
    // the read replaces it rather than appending.
    back.head = make_record(5, 5, 5, "stale", nullptr, nullptr);
    EXPECT_EQ(4, fget_extra_list(stream.get(), &back.head));
    EXPECT_EQ(describe(list.head), describe(back.head));
}

TEST(ExtraDescList, TagOrderDecidesWhereARecordStarts)
{
    // Read case by case: a repeated #A starts a second record; the first ';' ends long text,
    // dropping "b;"; #A after #S starts a new record; #END stops before "#E 7 8 9"; text before a
    // tag is skipped; the invalid #Q stops reading, losing "#S never"; empty input gives 0
    // records.
    struct { const char *input; int count; const char *list; } cases[] = {
        {"#A one\n#A two\n#end\n", 2, "[0 0 0 A=one S=(none) L=(none)][0 0 0 A=two S=(none) L=(none)]"},
        {"#L a;b;\n#end\n", 1, "[0 0 0 A=(none) S=(none) L=a]"},
        {"#S s\n#A a\n#end\n", 2, "[0 0 0 A=(none) S=s L=(none)][0 0 0 A=a S=(none) L=(none)]"},
        {"#E 1 2 3\n#L x;\n#E 4 5 6\n#END\n#E 7 8 9\n", 2,
         "[1 2 3 A=(none) S=(none) L=x][4 5 6 A=(none) S=(none) L=(none)]"},
        {"noise #S kept\n#Q bad\n#S never\n", 1, "[0 0 0 A=(none) S=kept L=(none)]"},
        {"", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        skiff_log_capture log(1);
        skiff_memory_stream stream(c.input);
        extra_list list;
        EXPECT_EQ(c.count, fget_extra_list(stream.get(), &list.head));
        EXPECT_EQ(c.list, describe(list.head));
        // The invalid-tag error is expected exactly when the input holds #Q.
        EXPECT_EQ(strstr(c.input, "#Q") != nullptr, log.contains("Error in fget_extra_list(), invalid tag 'Q' found.\n"));
    }
}

TEST(ExtraDescList, CopyIsDeepAndReplacesTheTarget)
{
    extra_list source;
    extra_list target;
    extra_desc_append(&source.head, make_record(1, 2, 3, "a", nullptr, "l"));
    extra_desc_append(&source.head, make_record(4, 5, 6, nullptr, "s", nullptr));
    target.head = make_record(9, 9, 9, "old", nullptr, nullptr);
    // The copy returns the target head after replacing its old record.
    EXPECT_EQ(target.head, extra_desc_copy_list(&target.head, source.head));
    EXPECT_EQ(describe(source.head), describe(target.head));
    // Distinct text pointers show the strings were copied, not shared.
    EXPECT_NE(source.head->alt_text, target.head->alt_text);
    extra_desc_free_list(&source.head);
    EXPECT_EQ(nullptr, source.head);
    EXPECT_EQ("[1 2 3 A=a S=(none) L=l][4 5 6 A=(none) S=s L=(none)]", describe(target.head));
    // Copying a list onto itself leaves it as it was.
    extra_desc_copy_list(&target.head, target.head);
    EXPECT_EQ("[1 2 3 A=a S=(none) L=l][4 5 6 A=(none) S=s L=(none)]", describe(target.head));

    skiff_log_capture log(1);
    // Null arguments must not crash: the copy returns null, and a null stream reads 0 records and
    // logs an error.
    extra_desc_free_list(nullptr);
    extra_desc_append(nullptr, nullptr);
    EXPECT_EQ(nullptr, extra_desc_copy_list(nullptr, target.head));
    EXPECT_EQ(0, fget_extra_list(nullptr, &target.head));
    EXPECT_TRUE(log.contains("Error in fget_extra_list(), NULL pointer passed in."));
}

TEST(KeyValueList, ReadsEscapedValuesUpToEnd)
{
    skiff_memory_stream stream("#name\nplain value~\n#title\nkeeps ~A and ~~ here~x#end of it\n#late\nno~\n");
    extra_list list;
    // Worked: "~" before the newline ends "plain value"; in the second value "~A" and "~~" stay as
    // written and the text ends before "~x"; "#end" then stops reading, so "#late" never becomes a
    // record.
    fget_key_value_list(stream.get(), &list.head);
    EXPECT_EQ("[0 0 0 A=(none) S=name L=plain value][0 0 0 A=(none) S=title L=keeps ~A and ~~ here]",
              describe(list.head));
}

TEST(KeyValueList, LongKeysAndValuesAreCut)
{
    skiff_log_capture log(1);
    std::string key(20000, 'k');
    std::string value(5000, 'v');
    skiff_memory_stream stream("#" + key + "\n" + value + "~\n#END\n");
    extra_list list;
    fget_key_value_list(stream.get(), &list.head);
    ASSERT_NE(nullptr, list.head);
    // Worked: the 20000-character key is cut to 16391 characters and the 5000-character value to
    // 3990; the cut leftovers start no further record.
    EXPECT_EQ(16391u, strlen(list.head->short_text));
    EXPECT_EQ(3990u, strlen(list.head->long_text));
    EXPECT_EQ(nullptr, list.head->next);
}
