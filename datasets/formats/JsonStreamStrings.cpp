// Strings, numbers and literals of JsonStreamReader.
#include "datasets/formats/JsonStreamReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>

namespace ImportExport {

namespace {

// Writes one code point as one to four bytes, the lead byte telling the length: U+00E9 becomes C3
// A9, U+20AC becomes E2 82 AC and U+1F600 becomes F0 9F 98 80.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// Returns the decoded text without its quotes. Bytes outside escapes are copied as they are, so a
// UTF-8 character split between two chunks comes out intact.
std::string JsonStreamReader::parseString(const QString* member)
{
    qint64 limit = m_limits.stringBytes;
    // A limit set for this member replaces the common one, whether it is larger or smaller. Member
    // names and texts without a name use the common one.
    if (member && !member->isEmpty())
        limit = m_limits.memberStringBytes.value(*member, limit);
    const auto tooLong = [&] {
        const QString what = !member ? QStringLiteral("a member name")
                             : member->isEmpty() ? QStringLiteral("a text")
                                                 : QStringLiteral("the \"%1\" text").arg(*member);
        failLimit(QStringLiteral("%1 longer than %2 bytes").arg(what).arg(limit));
    };
    expect('"');
    std::string out;
    for (;;) {
        // A run ends at the buffer's end at the latest, so a very long string is checked again at
        // least once per chunk.
        checkWhole();
        // Plain runs are copied from the buffer at once.
        const int start = m_pos;
        while (m_pos < m_buffer.size()) {
            const char ch = m_buffer.at(m_pos);
            if (ch == '"' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20)
                break;
            ++m_pos;
        }
        if (limit >= 0 && qint64(out.size()) + (m_pos - start) > limit)
            tooLong();
        out.append(m_buffer.constData() + start, m_pos - start);
        const int c = get();
        if (c == -1)
            fail(QStringLiteral("unterminated string"));
        if (c == '"')
            return out;
        if (c < 0x20)
            fail(QStringLiteral("control character in a string"));
        if (c != '\\') {
            out += static_cast<char>(c); // the run was cut by a refill
            continue;
        }
        const int e = get();
        switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            auto hex4 = [this]() {
                uint32_t v = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = get();
                    // Each digit shifts the earlier ones up by four bits: 00e9 goes through 0, 0,
                    // 0xe to 0xe9. The end of the input is no digit and fails like any other wrong
                    // character.
                    v <<= 4;
                    if (h >= '0' && h <= '9')
                        v |= h - '0';
                    else if (h >= 'a' && h <= 'f')
                        v |= h - 'a' + 10;
                    else if (h >= 'A' && h <= 'F')
                        v |= h - 'A' + 10;
                    else
                        fail(QStringLiteral("bad \\u escape"));
                }
                return v;
            };
            uint32_t cp = hex4();
            if (cp >= 0xD800 && cp <= 0xDBFF && peek() == '\\') {
                get();
                if (get() != 'u')
                    fail(QStringLiteral("bad surrogate pair"));
                const uint32_t low = hex4();
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, cp);
            break;
        }
        default:
            fail(QStringLiteral("bad escape"));
        }
        if (limit >= 0 && qint64(out.size()) > limit)
            tooLong();
    }
}

// Checks the string as parseString does, but keeps none of it.
void JsonStreamReader::skipString()
{
    // No length limit applies here, since nothing is stored however long the string is.
    expect('"');
    for (;;) {
        while (m_pos < m_buffer.size()) {
            const char ch = m_buffer.at(m_pos);
            if (ch == '"' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20)
                break;
            ++m_pos;
        }
        const int c = get();
        if (c == -1)
            fail(QStringLiteral("unterminated string"));
        if (c == '"')
            return;
        if (c < 0x20)
            fail(QStringLiteral("control character in a string"));
        // The run stopped at the end of the buffer and get() fetched the next chunk; its first
        // byte is plain text and already consumed.
        if (c != '\\')
            continue; // the run was cut by a refill
        const int e = get();
        if (e == 'u') {
            // get() answers -1 or an unsigned byte value, which are just the arguments isxdigit()
            // accepts.
            for (int i = 0; i < 4; ++i)
                if (!std::isxdigit(get()))
                    fail(QStringLiteral("bad \\u escape"));
        } else if (!std::strchr("\"\\/bfnrt", e) || e == 0) {
            fail(QStringLiteral("bad escape"));
        }
    }
}

// Gathers the characters one by one, so a number may span two chunks, and leaves the check of its
// form to from_chars.
double JsonStreamReader::parseNumber()
{
    char text[64];
    int n = 0;
    for (;;) {
        const int c = peek();
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') {
            // At most 63 characters are taken. No terminator is needed, because from_chars is
            // given the end of the range.
            if (n >= 63)
                fail(QStringLiteral("number too long"));
            text[n++] = static_cast<char>(c);
            ++m_pos;
        } else {
            break;
        }
    }
    double value = 0;
    // from_chars reads the C format whatever the process locale is.
    const auto result = std::from_chars(text, text + n, value);
    if (result.ec == std::errc::result_out_of_range && result.ptr == text + n) {
        // Too large or too small for a double: infinite or 0, so that the
        // one annotation holding it is refused rather than the whole file.
        const char* e = std::find_if(text, text + n, [](char c) { return c == 'e' || c == 'E'; });
        // The sign of the exponent tells the two cases apart: 1e-400 gives 0, 1e400 infinity and
        // -1e400 minus infinity. Without an exponent, e is the end of the text and the first test
        // keeps e[1] from being read.
        if (e + 1 < text + n && e[1] == '-')
            return 0.0;
        return text[0] == '-' ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
    }
    // Characters left over make the number bad: in "1-2" the conversion stops after the 1.
    if (result.ec != std::errc() || result.ptr != text + n)
        fail(QStringLiteral("bad number"));
    return value;
}

// What follows the word is left to the caller: in "truex" the x fails where a comma, a closing
// bracket or the end of the document is expected.
void JsonStreamReader::parseLiteral(const char* word)
{
    for (const char* p = word; *p; ++p)
        if (get() != *p)
            fail(QStringLiteral("bad literal"));
}

} // namespace ImportExport
