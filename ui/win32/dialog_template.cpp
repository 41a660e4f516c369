/*
 * Writes a control table out as the WORD stream of an extended dialog template: a header with
 * caption and font, then one item for each control. CTemplateWriter appends fields in the order of
 * the calls, so leaving out or moving one call shifts what the system reads after it.
 */
#include "dialog_template.h"

#include <cstring>
#include <string>

namespace {

class CTemplateWriter {
public:
    void Word(WORD value) { m_words.push_back(value); }
    // The low word goes first, as in a little-endian DWORD: 0x00010002 is stored as 0x0002,
    // 0x0001.
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    // The length -1 makes n include the closing zero; the loop stops there and Word(0) writes the
    // one terminator. A failed conversion leaves an empty string, so the field still exists.
    void Text(const char* utf8) {
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
        for (wchar_t c : wide) {
            if (c == L'\0') break;
            Word(static_cast<WORD>(c));
        }
        Word(0);
    }
    // 0xFFFF in place of a first character tells the system that a number follows, not text.
    void Ordinal(WORD value) {
        Word(0xFFFF);
        Word(value);
    }
    // Counts from the start of the buffer: 33 words get one of padding, 34 get none.
    void AlignDword() {
        if (m_words.size() % 2 != 0) Word(0);
    }
    std::vector<WORD> Take() { return std::move(m_words); }

private:
    std::vector<WORD> m_words;
};

// The system's predefined window classes, by ordinal.
WORD ClassOrdinal(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::GroupBox: return 0x0080;  // Button
        case ControlKind::Edit: return 0x0081;
        case ControlKind::Static:
        case ControlKind::Picture: return 0x0082;
        case ControlKind::ListBox: return 0x0083;
    }
    return 0x0082;
}

}  // namespace

std::vector<WORD> BuildDialogTemplate(const CDialogTemplate& dialog) {
    CTemplateWriter t;
    t.Word(1);       // version
    t.Word(0xFFFF);  // an extended template
    t.Dword(0);      // help id
    t.Dword(dialog.exStyle);
    t.Dword(dialog.style);
    t.Word(static_cast<WORD>(dialog.controls.size()));
    t.Word(0);  // x, y: the system centres a dialog with DS_CENTER or places it
    t.Word(0);
    t.Word(static_cast<WORD>(dialog.cx));
    t.Word(static_cast<WORD>(dialog.cy));
    t.Word(0);  // no menu
    t.Word(0);  // the dialog class
    t.Text(dialog.caption);
    t.Word(static_cast<WORD>(dialog.pointSize));
    t.Word(static_cast<WORD>(dialog.fontWeight));
    // Two byte fields share this word, italic low and charset high: italic with charset 204 gives
    // 0xCC01.
    t.Word(static_cast<WORD>((dialog.fontItalic ? 1 : 0) | (dialog.fontCharset << 8)));
    t.Text(dialog.font);
    for (const CDialogControl& c : dialog.controls) {
        // Texts of varying length precede each item, so its start must be aligned anew.
        t.AlignDword();
        t.Dword(0);  // help id
        t.Dword(c.exStyle);
        t.Dword(c.style);
        t.Word(static_cast<WORD>(c.x));
        t.Word(static_cast<WORD>(c.y));
        t.Word(static_cast<WORD>(c.cx));
        t.Word(static_cast<WORD>(c.cy));
        t.Dword(static_cast<DWORD>(c.id));
        t.Ordinal(ClassOrdinal(c.kind));
        if (c.kind == ControlKind::Picture) {
            t.Ordinal(static_cast<WORD>(c.picture));  // the bitmap resource
        } else {
            t.Text(c.text);
        }
        t.Word(0);  // no creation data
    }
    return t.Take();
}
