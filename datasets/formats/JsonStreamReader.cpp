/*
 * Walks a JSON text as it arrives in chunks and keeps only the values at the places a caller
 * names. walk() starts walkValue(), which tracks the path from the root and decides for each value
 * whether to build it with parseValue(), go into it, or pass over it with skipValue(). They all
 * take their bytes through peek() and get() from one shared buffer, so the input is only read
 * forward. Syntax errors, exceeded limits and a handler's stop travel as exceptions, which walk()
 * turns into a false answer. read() is walk() with patterns for arrays directly below the root.
 */
#include "datasets/formats/JsonStreamReader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace ImportExport {

namespace {

constexpr int kChunk = 1 << 20;
// Bounds the recursion, and so the stack a deeply nested input can use. The root is depth 0, so
// 513 nested arrays pass and a value inside the innermost fails.
constexpr int kMaxDepth = 512;

struct ParseFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The member of a string inside an array: bounded by the common limit.
const QString kNoMember;

// Thrown by a walk's handler asking to stop.
struct WalkStopped
{
};

// "*" stands for a member name but not for an array element: {"*", "id"} matches the place {"a",
// "id"} and not {"[]", "id"}.
bool placeMatches(const QStringList& steps, const QStringList& place)
{
    if (steps.size() != place.size())
        return false;
    for (int i = 0; i < steps.size(); ++i)
        if (steps.at(i) != place.at(i) && !(steps.at(i) == QLatin1String("*") && place.at(i) != QLatin1String("[]")))
            return false;
    return true;
}

// True only when the pattern goes deeper than the place: {"images", "[]"} leads on from
// {"images"}, but not from {"images", "[]"} itself. walkValue() enters a container only if this
// holds for some pattern.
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
    // Only the reader's own file is opened here; a device given by the caller must be open already
    // and is not owned.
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
    // Pointers to the caller's arguments, good only while this call runs.
    m_patterns = &patterns;
    m_onPlace = &onPlace;
    m_place.clear();
    m_indexes.clear();
    m_limitExceeded = false;
    // A walk that failed inside a whole value left by exception, before its bound was reset.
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
        // The empty error text is how a caller tells a stop by its handler from a broken document.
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
    // One value can match several patterns; the handler is called once for each, in pattern order.
    const auto handOver = [&](const QJsonValue& value) {
        for (int i : matched)
            if (!(*m_onPlace)(i, m_indexes, value))
                throw WalkStopped();
    };
    const int c = peek();
    const bool container = c == '{' || c == '[';
    // A scalar has nothing below it, so it is built and handed over even for a pattern that is not
    // whole.
    if (whole || (!matched.isEmpty() && !container)) {
        // The bound is an absolute offset: a value starting at 1000 with a limit of 500 may not
        // pass 1500.
        if (m_limits.wholeValueBytes >= 0)
            m_wholeEnd = m_consumed + m_pos + m_limits.wholeValueBytes;
        // The name selects the string limit. The root and array elements have none and fall back
        // to the common limit.
        const QString* member = m_place.isEmpty() || m_place.last() == QLatin1String("[]") ? nullptr : &m_place.last();
        const QJsonValue value = parseValue(depth, keep, member);
        m_wholeEnd = -1;
        handOver(value);
        return true;
    }
    // Handed over before the walk goes in, so a handler learns of a container before it gets
    // anything inside it.
    if (!matched.isEmpty())
        handOver(QJsonValue(c == '{' ? QJsonValue::Object : QJsonValue::Array));
    if (!below || !container) {
        skipValue(depth);
        return true;
    }
    get();
    skipWhitespace();
    const char close = c == '{' ? '}' : ']';
    // An empty container is accepted only here. After a comma the loop demands another member or
    // value, so "[1,]" is refused.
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
            // Only arrays add an index: the first point of the third element arrives with the
            // indexes 2 and 0.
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
        // Undoes that numbering: pattern 4 gives (4-1)/2 = 1, the second array, and the odd
        // remainder of 3 marks an element.
        const QString& member = arrays.at((pattern - 1) / 2);
        if ((pattern - 1) % 2 == 0)
            onMemberStart(member);
        else
            onElement(member, value);
        return true;
    });
    // Stopping at a wrong root left the error empty, so the reason is set here. An empty input
    // never reaches the handler and keeps the parser's own message.
    if (!rootIsObject)
        m_error = QStringLiteral("'{' expected at offset 0");
    return ok;
}

bool JsonStreamReader::fill()
{
    if (m_eof)
        return false;
    // Moves the base on by what was used, so m_consumed + m_pos stays the offset in the input
    // across refills.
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
    // The cast keeps bytes from 0x80 up positive, so none can be mistaken for the -1 that means
    // the end.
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

// Called at the start of each value built and on each pass through a string, so an oversized value
// is noticed while it is being built.
void JsonStreamReader::checkWhole()
{
    if (m_wholeEnd >= 0 && m_consumed + m_pos > m_wholeEnd)
        failLimit(QStringLiteral("a value larger than %1 bytes").arg(m_limits.wholeValueBytes));
}

void JsonStreamReader::fail(const QString& what)
{
    // After a get() the offset is one past the offending character; after a peek() it is at it.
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
            // The same list applies at every depth: keeping only "a" turns {"a":{"b":1}} into
            // {"a":{}}. Skipped members are still checked for syntax.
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
            // The member name is passed on, so texts in an array have the limit of the member that
            // holds the array.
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
        // A null name would tell parseString() that it reads a member name, so a text without one
        // passes the empty string instead.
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
    // Strings are taken before the fall-through to parseValue(), which would copy them and apply
    // the string limits.
    if (c == '"') {
        skipString();
        return;
    }
    parseValue(depth); // scalars are cheap
}

} // namespace ImportExport
