// Tape texts shown readably, and file names written as CLS files made on Windows
// carry them.
#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <iconv.h>
#endif

#include "text_encoding.h"

namespace {

#ifndef _WIN32
// The C library's own conversion of Windows-1251 bytes, the reference here.
bool IconvCp1251ToUtf8(const std::string& in, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string buffer(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = buffer.data();
    std::size_t dstLeft = buffer.size();
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    out.assign(buffer.data(), buffer.size() - dstLeft);
    return ok;
}

TEST(TextEncoding, Cp1251AgreesWithTheCLibrary) {
    for (int c = 1; c < 256; ++c) {
        const std::string byte(1, static_cast<char>(c));
        std::string expected;
        if (!IconvCp1251ToUtf8(byte, expected)) {
            EXPECT_EQ(c, 0x98) << "iconv refused byte " << c;  // the one unassigned byte
            EXPECT_EQ(Cp1251ToUtf8(byte), "\xEF\xBF\xBD");
            continue;
        }
        EXPECT_EQ(Cp1251ToUtf8(byte), expected) << "byte " << c;
        std::string back;
        EXPECT_TRUE(Utf8ToCp1251(expected, back)) << "byte " << c;
        EXPECT_EQ(back, byte) << "byte " << c;
    }
}
#endif

TEST(TextEncoding, Utf8Validity) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"X100 Y-5", true},
        {"Фреза Ø10 №3", true},
        {"\xCF\xCB\xC0\xCD", false},      // ПЛАН in Windows-1251
        {"\xC0\x80", false},              // overlong NUL
        {"\xED\xA0\x80", false},          // a surrogate
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\xD0", false},                  // cut short
        {"\xF0\x9F\x94\xA7", true},       // U+1F527
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(TextEncoding, TapeTextIsShownReadably) {
    struct Case {
        const char* name;
        std::string bytes;
        bool cutAtStart, cutAtEnd;
        std::string shown;
    } cases[] = {
        {"ASCII", "G1X100\n", false, false, "G1X100\n"},
        {"UTF-8 comment", "(ФРЕЗА 10) X100", false, false, "(ФРЕЗА 10) X100"},
        {"Windows-1251 comment", "(\xD4\xD0\xC5\xC7\xC0 10) X100", false, false, "(ФРЕЗА 10) X100"},
        // A Windows-1251 text ending in a letter that could start a UTF-8 sequence.
        {"Windows-1251 last letter", "X100 \xCF", false, false, "X100 П"},
        {"Windows-1251 cut piece", "X100 \xCF\xCB", true, true, "X100 ПЛ"},
        // A line cut inside a UTF-8 letter: the pieces still read as UTF-8.
        {"UTF-8 cut at the end", "X1 \xD0\xA4\xD0", false, true, "X1 Ф\xEF\xBF\xBD"},
        {"UTF-8 cut at the start", "\xA4X1 \xD0\xA4", true, false, "\xEF\xBF\xBDX1 Ф"},
        {"UTF-8 cut both ends", "\x80\xA4 ok \xF0\x9F", true, true, "\xEF\xBF\xBD ok \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TapeTextToUtf8(c.bytes, c.cutAtStart, c.cutAtEnd), c.shown) << c.name;
        EXPECT_TRUE(IsValidUtf8(TapeTextToUtf8(c.bytes, c.cutAtStart, c.cutAtEnd))) << c.name;
    }
}

TEST(TextEncoding, ClsFileNames) {
    // Cyrillic and Latin names in Windows-1251; others keep their bytes.
    EXPECT_EQ(ClsFileName("ДЕТАЛЬ-1.UP"), "\xC4\xC5\xD2\xC0\xCB\xDC-1.UP");
    EXPECT_EQ(ClsFileName("prog.up"), "prog.up");
    EXPECT_EQ(ClsFileName("Ёлка №2.up"), "\xA8\xEB\xEA\xE0 \xB9" "2.up");
    EXPECT_EQ(ClsFileName("部品.up"), "部品.up");
    EXPECT_EQ(ClsFileName("деталь 部品.up"), "деталь 部品.up");
    EXPECT_EQ(ClsFileName("\xC4\xC5\xD2.up"), "\xC4\xC5\xD2.up");  // already Windows-1251
}

}  // namespace
