/*
 * Reads an XML document in one forward pass and lists its elements, or stops at the first error
 * with a reason and a byte offset. The bytes of the whole document are checked before parsing
 * starts, so the parser can then work byte by byte. One shared position moves through the text:
 * the top level steps over blanks and comments and hands the root to a recursive element reader,
 * which appends each element to the caller's list and calls itself for children.
 */
#include "xml_check.h"

#include <cstdint>

namespace {

// Bytes from 0x80 up count as name characters, so a multi-byte letter passes one byte at a time.
// The parameter is unsigned because a signed char would make those bytes negative.
bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte calls for, and 9 marks a byte that
        // cannot lead. For E2 80 93, n is 2 and i moves on by 3.
        std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
        if (n == 9) return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        for (std::size_t k = 1; k <= n; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

class CParser {
public:
    CParser(std::string_view doc, std::vector<XmlElement>& out) : m_doc(doc), m_out(out) {}

    bool Run(std::string& error) {
        if (!ValidUtf8(m_doc)) return Fail(error, "not UTF-8 or a forbidden control character");
        if (m_doc.substr(0, 5) == "<?xml") {
            const std::size_t end = m_doc.find("?>");
            if (end == std::string_view::npos) return Fail(error, "unterminated XML declaration");
            m_pos = end + 2;
        }
        // Element consumes a whole tree, so only top-level elements are counted here: <a/><b/>
        // fails at the second one.
        int roots = 0;
        while (m_pos < m_doc.size()) {
            if (IsSpace(m_doc[m_pos])) {
                ++m_pos;
                continue;
            }
            if (m_doc.compare(m_pos, 4, "<!--") == 0) {
                if (!Comment(error)) return false;
                continue;
            }
            if (m_doc[m_pos] != '<') return Fail(error, "text outside the root element");
            if (++roots > 1) return Fail(error, "more than one root element");
            if (!Element(0, error)) return false;
        }
        if (roots == 0) return Fail(error, "no root element");
        return true;
    }

private:
    // Always returns false, so callers can report and leave in one statement. The offset is
    // wherever m_pos stands then, which is 0 when the byte check fails.
    bool Fail(std::string& error, const std::string& why) {
        error = why + " at byte " + std::to_string(m_pos);
        return false;
    }
    bool Comment(std::string& error) {
        // The search starts after the four opening characters; otherwise the dashes of "<!-->"
        // would also close it.
        const std::size_t end = m_doc.find("-->", m_pos + 4);
        if (end == std::string_view::npos) return Fail(error, "unterminated comment");
        m_pos = end + 3;
        return true;
    }
    // Sets no error and leaves m_pos in place on failure; the caller supplies the message.
    bool Name(std::string& name) {
        const std::size_t start = m_pos;
        if (m_pos >= m_doc.size() || !IsNameStart(static_cast<unsigned char>(m_doc[m_pos]))) return false;
        while (m_pos < m_doc.size() && IsNameChar(static_cast<unsigned char>(m_doc[m_pos]))) ++m_pos;
        name.assign(m_doc.substr(start, m_pos - start));
        return true;
    }
    // Character data up to `stop`, with entities resolved.
    bool Chars(char stop, std::string& out, std::string& error) {
        // Ends on `stop` without consuming it, or at the end of the document, and returns true for
        // both, so callers must test m_pos afterwards.
        while (m_pos < m_doc.size() && m_doc[m_pos] != stop) {
            const char c = m_doc[m_pos];
            // Reached only for attribute values, since in content '<' is itself the stop.
            if (c == '<') return Fail(error, "'<' in character data");
            if (c != '&') {
                out += c;
                ++m_pos;
                continue;
            }
            const std::size_t semi = m_doc.find(';', m_pos);
            if (semi == std::string_view::npos) return Fail(error, "unterminated entity");
            const std::string_view entity = m_doc.substr(m_pos + 1, semi - m_pos - 1);
            // A numeric reference becomes a single '?', whatever its number: "&#65;" does not give
            // 'A'.
            if (entity == "amp") out += '&';
            else if (entity == "lt") out += '<';
            else if (entity == "gt") out += '>';
            else if (entity == "quot") out += '"';
            else if (entity == "apos") out += '\'';
            else if (entity.size() > 1 && entity[0] == '#') out += '?';
            else return Fail(error, "unknown entity");
            m_pos = semi + 1;
        }
        return true;
    }
    bool Element(int depth, std::string& error) {
        ++m_pos;  // '<'
        XmlElement element;
        element.depth = depth;
        if (!Name(element.name)) return Fail(error, "bad element name");
        // Kept as an index because children append to the same vector, which may reallocate and
        // invalidate a reference. Appending before the children are read puts a parent ahead of
        // them.
        const std::size_t index = m_out.size();
        m_out.push_back(element);
        for (;;) {
            const std::size_t before = m_pos;
            while (m_pos < m_doc.size() && IsSpace(m_doc[m_pos])) ++m_pos;
            if (m_pos >= m_doc.size()) return Fail(error, "unterminated start tag");
            if (m_doc.compare(m_pos, 2, "/>") == 0) {
                m_pos += 2;
                return true;
            }
            if (m_doc[m_pos] == '>') {
                ++m_pos;
                break;
            }
            // Checked after both tag endings, so <a/> needs no blank but a="1"b="2" is refused.
            if (m_pos == before) return Fail(error, "attributes must be separated by white space");
            std::string name, value;
            if (!Name(name)) return Fail(error, "bad attribute name");
            if (m_pos >= m_doc.size() || m_doc[m_pos] != '=') return Fail(error, "attribute without '='");
            ++m_pos;
            if (m_pos >= m_doc.size() || (m_doc[m_pos] != '"' && m_doc[m_pos] != '\'')) return Fail(error, "unquoted attribute");
            const char quote = m_doc[m_pos++];
            if (!Chars(quote, value, error)) return false;
            if (m_pos >= m_doc.size()) return Fail(error, "unterminated attribute");
            ++m_pos;
            // emplace inserts nothing when the name is already there, which exposes the duplicate.
            if (!m_out[index].attributes.emplace(name, value).second) return Fail(error, "repeated attribute " + name);
        }
        // Content.
        for (;;) {
            if (m_pos >= m_doc.size()) return Fail(error, "unclosed element " + m_out[index].name);
            if (m_doc.compare(m_pos, 4, "<!--") == 0) {
                if (!Comment(error)) return false;
            } else if (m_doc.compare(m_pos, 2, "</") == 0) {
                m_pos += 2;
                std::string name;
                // Each call compares against its own element, so <a><b></a></b> fails inside b.
                if (!Name(name) || name != m_out[index].name) return Fail(error, "mismatched end tag");
                while (m_pos < m_doc.size() && IsSpace(m_doc[m_pos])) ++m_pos;
                if (m_pos >= m_doc.size() || m_doc[m_pos] != '>') return Fail(error, "bad end tag");
                ++m_pos;
                return true;
            } else if (m_doc[m_pos] == '<') {
                if (!Element(depth + 1, error)) return false;
            } else {
                std::string text;
                if (!Chars('<', text, error)) return false;
                // Appended because children and comments split the text: <a>x<b/>y</a> gives a the
                // text "xy".
                m_out[index].text += text;
            }
        }
    }

    std::string_view m_doc;
    std::vector<XmlElement>& m_out;
    std::size_t m_pos = 0;
};

}  // namespace

bool ParseXml(std::string_view document, std::vector<XmlElement>& elements, std::string& error) {
    // Old results are dropped first; after a failure the list holds the elements begun before the
    // error.
    elements.clear();
    CParser parser(document, elements);
    return parser.Run(error);
}
