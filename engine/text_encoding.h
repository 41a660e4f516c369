// Encodings of texts that come from tapes and file names: UTF-8, and the
// Windows-1251 code page of tapes and CLS files made on Windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length of the well-formed UTF-8 sequence that starts at text[i] (1 for ASCII),
// or 0 when the bytes there are not one (overlong forms and surrogates included).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

bool IsValidUtf8(std::string_view text);

// Windows-1251 bytes as UTF-8. The one byte the code page leaves unassigned
// (0x98) becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view bytes);

// The Windows-1251 bytes of a UTF-8 text; false (and `out` unspecified) when the
// text is not valid UTF-8 or holds a character the code page has no form for.
bool Utf8ToCp1251(std::string_view text, std::string& out);

// Text quoted from a tape, readable as UTF-8: the bytes themselves when they are
// UTF-8, else the Windows-1251 characters they stand for. A block cut from a
// longer line (`cutAtStart`: it continues the piece before; `cutAtEnd`: the line
// goes on in the next piece) may begin or end inside a UTF-8 sequence; such a
// piece still counts as UTF-8, each cut sequence shown as U+FFFD.
std::string TapeTextToUtf8(std::string_view bytes, bool cutAtStart = false, bool cutAtEnd = false);

// The name the TOOL PATH/ record carries for a source file name held as UTF-8:
// its Windows-1251 bytes when every character has one, as CLS files made on
// Windows hold it; else the bytes unchanged.
std::string ClsFileName(std::string_view name);
