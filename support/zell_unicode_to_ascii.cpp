/*
 * Maps a Unicode code point to an ASCII look-alike text by table lookup. The table is split into
 * rows of 16 consecutive code points, each keyed by its first code point. zell_unicode_to_ascii
 * masks the code point down to a row start, binary-searches the rows for that start, and indexes
 * the row by the remainder. Code points in rows absent from the table, and null entries within a
 * row, give null.
 */
#include "zell_unicode_to_ascii.h"

#include <stddef.h>

// Must stay a power of two: the lookup rounds a code point down to a row start by masking off the
// low bits, which only works when ROW_WIDTH - 1 is all ones.
enum { ROW_WIDTH = 16 };

// Sixteen consecutive code points starting at `first`; null where a code
// point has no look-alike. Rows are in ascending order.
struct transliteration_row {
    // Always a multiple of ROW_WIDTH, so it equals the masked value of every code point in the
    // row.
    int32_t first;
    const char *texts[ROW_WIDTH];
};

// The binary search needs rows in strictly ascending order of first, with no duplicates. Rows may
// skip ranges, as between 0x0230 and 0x02B0, and code points there have no look-alike.
static const transliteration_row rows[] = {
    {0x0080, {"EU", " ", ",", "f", ",,", "...", ".", ".", "^", "%.", "S", "<", "OE", " ", "Z", " "}},
    {0x0090, {" ", "'", "'", "\"", "\"", "*", "-", "-", "~", "TM", "S", ">", "oe", " ", "z", "Y"}},
    {0x00A0, {" ", "i", "c", "L", "$", "YEN", "|", "S", "-", "(C)", "a", "<<", "!", " ", "(R)", "-"}},
    {0x00B0, {".", "+-", "^2", "^3", "'", "u", "P", ".", ",", "^1", ".", ">>", "1/4", "1/2", "3/4", "?"}},
    {0x00C0, {"A", "A", "A", "A", "Ae", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I"}},
    {0x00D0, {"D", "N", "O", "O", "O", "O", "Oe", "x", "O", "U", "U", "U", "Ue", "Y", "P", "ss"}},
    {0x00E0, {"a", "a", "a", "a", "ae", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i"}},
    {0x00F0, {"o", "n", "o", "o", "o", "o", "oe", "/", "o", "u", "u", "u", "ue", "y", "p", "y"}},
    {0x0100, {"A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d"}},
    {0x0110, {"D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g"}},
    {0x0120, {"G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i"}},
    {0x0130, {"I", "i", "IJ", "ij", "J", "j", "K", "k", "K", "L", "l", "L", "l", "L", "l", "L"}},
    {0x0140, {"l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o"}},
    {0x0150, {"O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s"}},
    {0x0160, {"S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u"}},
    {0x0170, {"U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "f"}},
    {0x0180, {"b", "B", "b", "b", "b", "b", "C", "C", "c", "D", "D", "d", "d", "g", "E", "e"}},
    {0x0190, {"e", "F", "f", "G", "V", "hj", "l", "I", "K", "k", "l", "la", "m", "N", "n", "O-"}},
    {0x01A0, {"O", "o", "Q", "q", "P", "p", "R", "S", "s", "E", nullptr, "t", "T", "t", "T", "U"}},
    {0x01B0, {"u", "U", "V", "Y", "y", "Z", "z", "3", "3", "3", "3", "2", "5", "5", "ts", "v"}},
    {0x01C0, {"|", "||", nullptr, "!", "DZ", "Dz", "dz", "LJ", "Lj", "lj", "NJ", "Nj", "nj", "A", "a", "I"}},
    {0x01D0, {"i", "O", "o", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "e", "A", "a"}},
    {0x01E0, {"A", "a", "AE", "ae", "G", "g", "G", "g", "K", "k", "O", "o", "O", "o", "3", "3"}},
    {0x01F0, {"j", "DZ", "Dz", "dz", "G", "g", "Hu", "Y", "N", "n", "A", "a", "AE", "ae", "O/", "o/"}},
    {0x0200, {"A", "a", "A", "a", "E", "e", "E", "e", "I", "i", "I", "i", "O", "o", "O", "o"}},
    {0x0210, {"R", "r", "R", "r", "U", "u", "U", "u", "S", "s", "T", "t", "3", "3", "H", "h"}},
    {0x0220, {"n", "d", "8", "8", "Z", "z", "A", "a", "E", "e", "O", "o", "O", "o", "O", "o"}},
    {0x0230, {"O", "o", "Y", "y", "l", "n", "t", "j", "db", "qp", "A", "C", "c", "L", "T", "s"}},
    {0x02B0, {"h", "h", "j", "r", "r", nullptr, "r", "w", "y", "'", "\"", "'", "'", "'", ")", "("}},
    {0x02C0, {"?", "?", "<", ">", "^", "^", "^", "^", "'", "-", "'", "'", ".", "_", ",", ","}},
    {0x02D0, {":", "*", ")", "(", "*", "*", "+", "-", "^", "*", "*", ",", "~", "\"", "~", "x"}},
    {0x02E0, {"Y", "l", "s", "x", "?", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "=", "\"", nullptr}},
    {0x02F0, {"^", "<", ">", "*", "'", "\"", "\"", "~", ":", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x0300, {"'", "'", "^", "~", "-", "-", "^", ".", "..", ")", "*", "\"", "^", "'", "\"", "\""}},
    {0x0310, {"^", "^", "'", "'", "'", "'", ",", ",", nullptr, nullptr, nullptr, "'", ",", nullptr, nullptr, "+"}},
    {0x0320, {"_", nullptr, nullptr, ".", "..", ".", ",", ",", ",", ",", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x0330, {"~", "_", "_", "=", "~", "-", "-", "/", "/", ",", nullptr, nullptr, nullptr, "*", nullptr, "="}},
    {0x0340, {"'", "'", "~", "'", nullptr, nullptr, nullptr, "=", "\"", nullptr, "~", "~", "~", nullptr, ".", " "}},
    {0x0350, {">", "(", nullptr, "x", "<", ">", ">", ")", "*", "*", "(inf)", nullptr, nullptr, nullptr, "-", "_"}},
    {0x0370, {nullptr, nullptr, nullptr, nullptr, "'", ",", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ";", nullptr}},
    {0x0380, {nullptr, nullptr, nullptr, nullptr, "'", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x04D0, {"A", "a", "A", "a", "AE", "ae", "E", "e", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x04E0, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "O", "o", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x2010, {"-", "-", "-", "-", "-", "-", "||", "=", "'", "'", ",", "'", "\"", "\"", "\"", "\""}},
    {0x2020, {".", ".", "*", nullptr, ".", "..", "...", ".", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x2030, {"%.", nullptr, "'", "\"", "\"", "'", "\"", "\"", nullptr, "<", ">", nullptr, "!!", "?", "-", nullptr}},
    {0x2040, {nullptr, "/", nullptr, nullptr, "/", nullptr, nullptr, "??", "?!", "!?", nullptr, nullptr, nullptr, nullptr, "*", ";"}},
    {0x2050, {nullptr, nullptr, "%", "~", nullptr, "*", "\"", nullptr, nullptr, nullptr, ":", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {0x20A0, {nullptr, nullptr, nullptr, nullptr, "L", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "EU", nullptr, nullptr, nullptr}},
    {0x2120, {nullptr, nullptr, "TM", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
};

const char *zell_unicode_to_ascii(int32_t code_point)
{
    // Clears the low four bits: 0x00E9 gives 0x00E0, the row whose index 9 holds "e".
    int32_t first = code_point & ~(ROW_WIDTH - 1);
    size_t low = 0;
    // high starts one past the last row, so the search range is low up to but not including high.
    size_t high = sizeof rows / sizeof rows[0];
    // Lower-bound search: afterward low is the first row whose start is not below first, or the
    // row count when every row starts lower.
    while (low < high) {
        // Written as low + (high - low) / 2 so the sum can't overflow. It stays below high, so
        // rows[middle] is in range.
        size_t middle = low + (high - low) / 2;
        if (rows[middle].first < first)
            low = middle + 1;
        else
            high = middle;
    }
    // A miss leaves low either past the end, as for 0x2130, or on a later row, as 0x0240 lands on
    // 0x02B0. Both mean no row covers the code point.
    if (low == sizeof rows / sizeof rows[0] || rows[low].first != first)
        return nullptr;
    // code_point - first is 0 to 15 here, so the index stays within texts. The entry may itself be
    // null, as at 0x01AA.
    return rows[low].texts[code_point - first];
}
