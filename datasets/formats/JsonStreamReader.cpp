#include "datasets/formats/JsonStreamReader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ImportExport {

namespace {

constexpr int kChunk = 1 << 20;
constexpr int kMaxDepth = 512;

struct ParseFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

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

// The member of a string inside an array: bounded by the common limit.
const QString kNoMember;

// Thrown by a walk's handler asking to stop.
struct WalkStopped
{
};

bool placeMatches(const QStringList& steps, const QStringList& place)
{
    if (steps.size() != place.size())
        return false;
    for (int i = 0; i < steps.size(); ++i)
        if (steps.at(i) != place.at(i) && !(steps.at(i) == QLatin1String("*") && place.at(i) != QLatin1String("[]")))
            return false;
    return true;
}

bool placeLeadsTo(const QStringList& steps, const QStringList& place)
{
    if (steps.size() <= place.size())
        return false;
    for (int i = 0; i < place.size(); ++i)
        if (steps.at(i) != place.at(i) && !(steps.at(i) == QLatin1String("*") && place.at(i) != QLatin1String("[]")))
            return false;
    return true;
}

} // namespace

JsonStreamReader::JsonStreamReader(const QString& path) : m_file(path), m_device(&m_file) {}

JsonStreamReader::JsonStreamReader(QIODevice* device) : m_device(device) {}

bool JsonStreamReader::open()
{
    if (m_device == &m_file && !m_file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot open the file: ") + m_file.errorString();
        return false;
    }
    m_size = m_device->size();
    return true;
}

bool JsonStreamReader::walk(const QVector<Pattern>& patterns, const PlaceHandler& onPlace)
{
    if (!open())
        return false;
    m_patterns = &patterns;
    m_onPlace = &onPlace;
    m_place.clear();
    m_indexes.clear();
    m_limitExceeded = false;
    m_wholeEnd = -1;
    try {
        skipWhitespace();
        walkValue(0);
        skipWhitespace();
        if (peek() != -1)
            fail(QStringLiteral("garbage after the document"));
    } catch (const ParseFailure& e) {
        m_error = QString::fromStdString(e.what());
        return false;
    } catch (const WalkStopped&) {
        m_error.clear();
        return false;
    }
    return true;
}

bool JsonStreamReader::walkValue(int depth)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("nesting too deep"));
    QVector<int> matched;
    bool whole = false;
    bool below = false;
    const QStringList* keep = nullptr;
    for (int i = 0; i < m_patterns->size(); ++i) {
        const Pattern& p = m_patterns->at(i);
        if (placeMatches(p.steps, m_place)) {
            matched << i;
            whole = whole || p.whole;
            if (p.whole && !p.keep.isEmpty())
                keep = &p.keep;
        } else if (placeLeadsTo(p.steps, m_place)) {
            below = true;
        }
    }
    const auto handOver = [&](const QJsonValue& value) {
        for (int i : matched)
            if (!(*m_onPlace)(i, m_indexes, value))
                throw WalkStopped();
    };
    const int c = peek();
    const bool container = c == '{' || c == '[';
    if (whole || (!matched.isEmpty() && !container)) {
        if (m_limits.wholeValueBytes >= 0)
            m_wholeEnd = m_consumed + m_pos + m_limits.wholeValueBytes;
        const QString* member = m_place.isEmpty() || m_place.last() == QLatin1String("[]") ? nullptr : &m_place.last();
        const QJsonValue value = parseValue(depth, keep, member);
        m_wholeEnd = -1;
        handOver(value);
        return true;
    }
    if (!matched.isEmpty())
        handOver(QJsonValue(c == '{' ? QJsonValue::Object : QJsonValue::Array));
    if (!below || !container) {
        skipValue(depth);
        return true;
    }
    get();
    skipWhitespace();
    const char close = c == '{' ? '}' : ']';
    if (peek() == close) {
        get();
        return true;
    }
    for (int index = 0;; ++index) {
        skipWhitespace();
        if (c == '{') {
            m_place << QString::fromStdString(parseString());
            skipWhitespace();
            expect(':');
            skipWhitespace();
        } else {
            m_place << QStringLiteral("[]");
            m_indexes << index;
        }
        walkValue(depth + 1);
        m_place.removeLast();
        if (c == '[')
            m_indexes.removeLast();
        skipWhitespace();
        const int n = get();
        if (n == close)
            return true;
        if (n != ',')
            fail(QStringLiteral("',' or '%1' expected").arg(QLatin1Char(close)));
    }
}

bool JsonStreamReader::read(const QStringList& arrays, const ElementHandler& onElement,
                            const MemberHandler& onMemberStart)
{
    // The root, then for each member its start (type only) and its elements.
    QVector<Pattern> patterns{{QStringList(), false}};
    for (const QString& member : arrays) {
        patterns.append({{member}, false});
        patterns.append({{member, QStringLiteral("[]")}, true});
    }
    bool rootIsObject = true;
    const bool ok = walk(patterns, [&](int pattern, const QVector<int>&, const QJsonValue& value) {
        if (pattern == 0) {
            rootIsObject = value.isObject();
            return rootIsObject;
        }
        const QString& member = arrays.at((pattern - 1) / 2);
        if ((pattern - 1) % 2 == 0)
            onMemberStart(member);
        else
            onElement(member, value);
        return true;
    });
    if (!rootIsObject)
        m_error = QStringLiteral("'{' expected at offset 0");
    return ok;
}

bool JsonStreamReader::fill()
{
    if (m_eof)
        return false;
    m_consumed += m_pos;
    m_buffer = m_device->read(kChunk);
    m_pos = 0;
    if (m_buffer.isEmpty()) {
        m_eof = true;
        return false;
    }
    return true;
}

int JsonStreamReader::peek()
{
    if (m_pos >= m_buffer.size() && !fill())
        return -1;
    return static_cast<unsigned char>(m_buffer.at(m_pos));
}

int JsonStreamReader::get()
{
    const int c = peek();
    if (c >= 0)
        ++m_pos;
    return c;
}

void JsonStreamReader::skipWhitespace()
{
    for (;;) {
        const int c = peek();
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            ++m_pos;
        else
            return;
    }
}

void JsonStreamReader::expect(char c)
{
    if (get() != c)
        fail(QStringLiteral("'%1' expected").arg(QLatin1Char(c)));
}

void JsonStreamReader::failLimit(const QString& what)
{
    m_limitExceeded = true;
    fail(what);
}

void JsonStreamReader::checkWhole()
{
    if (m_wholeEnd >= 0 && m_consumed + m_pos > m_wholeEnd)
        failLimit(QStringLiteral("a value larger than %1 bytes").arg(m_limits.wholeValueBytes));
}

void JsonStreamReader::fail(const QString& what)
{
    const qint64 offset = m_consumed + m_pos;
    const QString text = peek() == -1 ? QStringLiteral("unexpected end of the file (%1) at offset %2")
                                            .arg(what)
                                            .arg(offset)
                                      : QStringLiteral("%1 at offset %2").arg(what).arg(offset);
    throw ParseFailure(text.toStdString());
}

QJsonValue JsonStreamReader::parseValue(int depth, const QStringList* keep, const QString* member)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("nesting too deep"));
    checkWhole();
    const int c = peek();
    switch (c) {
    case '{': {
        get();
        QJsonObject object;
        skipWhitespace();
        if (peek() == '}') {
            get();
            return object;
        }
        for (;;) {
            skipWhitespace();
            const QString key = QString::fromStdString(parseString());
            skipWhitespace();
            expect(':');
            skipWhitespace();
            if (keep && !keep->contains(key))
                skipValue(depth + 1);
            else
                object.insert(key, parseValue(depth + 1, keep, &key));
            skipWhitespace();
            const int n = get();
            if (n == '}')
                return object;
            if (n != ',')
                fail(QStringLiteral("',' or '}' expected"));
        }
    }
    case '[': {
        get();
        QJsonArray array;
        skipWhitespace();
        if (peek() == ']') {
            get();
            return array;
        }
        for (;;) {
            skipWhitespace();
            array.append(parseValue(depth + 1, keep, member));
            skipWhitespace();
            const int n = get();
            if (n == ']')
                return array;
            if (n != ',')
                fail(QStringLiteral("',' or ']' expected"));
        }
    }
    case '"':
        return QString::fromStdString(parseString(member ? member : &kNoMember));
    case 't':
        parseLiteral("true");
        return true;
    case 'f':
        parseLiteral("false");
        return false;
    case 'n':
        parseLiteral("null");
        return QJsonValue(QJsonValue::Null);
    default:
        if (c == '-' || (c >= '0' && c <= '9'))
            return parseNumber();
        fail(QStringLiteral("value expected"));
    }
}

void JsonStreamReader::skipValue(int depth)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("nesting too deep"));
    const int c = peek();
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        get();
        skipWhitespace();
        if (peek() == close) {
            get();
            return;
        }
        for (;;) {
            skipWhitespace();
            if (close == '}') {
                skipString();
                skipWhitespace();
                expect(':');
                skipWhitespace();
            }
            skipValue(depth + 1);
            skipWhitespace();
            const int n = get();
            if (n == close)
                return;
            if (n != ',')
                fail(QStringLiteral("',' or '%1' expected").arg(QLatin1Char(close)));
        }
    }
    if (c == '"') {
        skipString();
        return;
    }
    parseValue(depth); // scalars are cheap
}

std::string JsonStreamReader::parseString(const QString* member)
{
    qint64 limit = m_limits.stringBytes;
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
        if (c != '\\')
            continue; // the run was cut by a refill
        const int e = get();
        if (e == 'u') {
            for (int i = 0; i < 4; ++i)
                if (!std::isxdigit(get()))
                    fail(QStringLiteral("bad \\u escape"));
        } else if (!std::strchr("\"\\/bfnrt", e) || e == 0) {
            fail(QStringLiteral("bad escape"));
        }
    }
}

double JsonStreamReader::parseNumber()
{
    char text[64];
    int n = 0;
    for (;;) {
        const int c = peek();
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') {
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
        if (e + 1 < text + n && e[1] == '-')
            return 0.0;
        return text[0] == '-' ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
    }
    if (result.ec != std::errc() || result.ptr != text + n)
        fail(QStringLiteral("bad number"));
    return value;
}

void JsonStreamReader::parseLiteral(const char* word)
{
    for (const char* p = word; *p; ++p)
        if (get() != *p)
            fail(QStringLiteral("bad literal"));
}

} // namespace ImportExport
