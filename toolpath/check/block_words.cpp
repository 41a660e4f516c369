/*
 * Splits one block of tape text into address words, a word being a letter and the run of digits,
 * signs and points after it. ScanBlock first marks where parentheses lie, then walks the text
 * once, finding letters through SlotOf and measuring numbers with NumberRun or NumberRunOf.
 * Letters inside comments are recorded like others and merely flagged, so callers have to look at
 * the flag. BlockWords holds a view of the text and indexes into it, so the text must outlive it.
 * Quoted and QuotedTape make pieces of it printable for messages.
 */
#include "block_words.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "number_scan.h"
#include "text_encoding.h"

namespace tapewords {

Slot SlotOf(char c) {
    static const auto kTable = [] {
        std::array<unsigned char, 256> table{};
        // Slot 0 is kX, so a table left at zero would read any unlisted character as X; kNone goes
        // in first.
        table.fill(kNone);
        for (int i = 0; kLetters[i] != '\0'; ++i) table[static_cast<unsigned char>(kLetters[i])] = static_cast<unsigned char>(i);
        return table;
    }();
    return static_cast<Slot>(kTable[static_cast<unsigned char>(c)]);
}

std::string Quoted(std::string_view utf8) {
    std::string out = "\"";
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 32 || c == 127) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::string QuotedTape(std::string_view bytes) { return Quoted(TapeTextToUtf8(bytes)); }

std::size_t FloatPrefix(std::string_view t) {
    std::size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    }
    // A sign or a point alone is no number: "-." gives 0, while "-.5" gives 3 and "5." gives 2.
    return digits == 0 ? 0 : i;
}

std::size_t IntPrefix(std::string_view t) {
    std::size_t i = 0, digits = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    return digits == 0 ? 0 : i;
}

std::size_t NumberRun(std::string_view text, std::size_t from) {
    std::size_t n = 0;
    while (from + n < text.size() && IsNumberChar(text[from + n])) ++n;
    return n;
}

std::size_t NumberRunOf(std::string_view text, std::size_t from, bool integer, bool& whole) {
    // One pass for both: the number FloatPrefix (IntPrefix) reads, then the
    // rest of the run.
    const char* const t = text.data() + from;
    const std::size_t size = text.size() - from;
    std::size_t n = 0, digits = 0;
    if (n < size && (t[n] == '+' || t[n] == '-')) ++n;
    while (n < size && IsDigit(t[n])) ++n, ++digits;
    if (!integer && n < size && t[n] == '.') {
        ++n;
        while (n < size && IsDigit(t[n])) ++n, ++digits;
    }
    const std::size_t prefix = digits == 0 ? 0 : n;
    while (n < size && IsNumberChar(t[n])) ++n;
    // For "1.2.3" the prefix is 3 and the run 5, so whole is false; an empty run gives 0 for both
    // and counts as whole.
    whole = prefix == n;
    return n;
}

void ScanBlock(std::string_view text, BlockWords& w) {
    // The lists keep their room from block to block; only the letters the
    // block before had are cleared.
    for (unsigned touched = w.touched; touched != 0; touched &= touched - 1)
        w.first[__builtin_ctz(touched)] = BlockWords::First{};
    w.touched = 0;
    w.gs.clear();
    w.comments.clear();
    w.bareG = 0;
    w.text = text;
    w.plain = true;
    for (std::size_t i = text.find('('); i < text.size(); i = text.find('(', i)) {
        std::size_t end = text.find(')', i);
        // Comments do not nest: "(A(B)C)" ends at the first closing parenthesis, giving [0,5). One
        // left open runs to the end of the text.
        end = end == std::string_view::npos ? text.size() : end + 1;
        w.comments.emplace_back(i, end);
        i = end;
    }
    // Blanks, digits and signs: what a plain block holds besides its words.
    static const auto kPlain = [] {
        std::array<bool, 256> table{};
        for (const char c : std::string_view("0123456789+-. \t\r\n\v\f")) table[static_cast<unsigned char>(c)] = true;
        return table;
    }();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Slot s = SlotOf(text[i]);
        if (s == kNone) {
            if (!kPlain[static_cast<unsigned char>(text[i])] && !(text[i] == 'N' && i + 1 < text.size() && IsDigit(text[i + 1])))
                w.plain = false;
            continue;
        }
        if (s == kG) {
            const std::size_t length = NumberRun(text, i + 1);
            if (length == 0) {
                if (!w.InComment(i)) ++w.bareG;
                continue;
            }
            BlockWords::GWord g;
            g.at = i;
            g.length = length;
            g.inComment = w.InComment(i);
            // Conversion stops after 11 characters, but g.length keeps the full run, so a caller
            // can tell that the word was cut.
            const std::size_t cut = std::min(length, kShortWord);
            g.converted = ScanInt(text.data() + i + 1, cut, g.value);
            w.gs.push_back(g);
            i += length;
            continue;
        }
        BlockWords::First& f = w.first[s];
        // A repeated letter is only counted; the first one holds the slot even without a number,
        // so "X X10" has no X value. The digits of the repeat pass through the loop as plain
        // characters.
        if (f.count++ > 0) continue;
        bool whole = false;
        const std::size_t length = NumberRunOf(text, i + 1, s == kT || s == kM, whole);
        // Set even when no number follows: count has changed, and the next scan resets just the
        // slots marked here.
        w.touched |= 1u << s;
        f.at = i;
        f.length = length;
        f.whole = whole;
        f.present = length > 0;
        f.inComment = w.InComment(i);
        if (f.present && (s == kT || s == kM)) {
            int v = 0;
            f.converted = ScanInt(text.data() + i + 1, std::min(length, kLongWord), v);
            f.value = v;
        }
        i += length;
    }
}

std::string WithoutLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return std::string(text);
}


}  // namespace tapewords
