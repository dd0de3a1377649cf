#pragma once
#include <QFile>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <string>
#include <utility>

namespace ImportExport {

// Reads one JSON document from a file in chunks, so that a large dataset
// file is never held whole in memory. The root must be an object; for the
// arrays named by the caller each element is handed over as a QJsonValue
// of its own and dropped after the call, every other member is skipped.
class JsonStreamReader
{
public:
    // Called with the member name and one element of that array.
    using ElementHandler = std::function<void(const QString& member, const QJsonValue& element)>;
    // Called when a watched member starts again (a repeated name replaces
    // what the earlier one gave) or holds no array.
    using MemberHandler = std::function<void(const QString& member)>;

    explicit JsonStreamReader(const QString& path);
    // Reads from a device the caller has opened, from where it stands (for
    // example an entry of a zip archive).
    explicit JsonStreamReader(QIODevice* device);

    // False with errorString() set when the file cannot be read or is not a
    // complete JSON object.
    bool read(const QStringList& arrays, const ElementHandler& onElement,
              const MemberHandler& onMemberStart);

    // A place in the document: member names from the root down, "[]" for
    // each element of an array and "*" for any member.
    struct Pattern
    {
        Pattern(QStringList steps = {}, bool whole = true, QStringList keep = {})
            : steps(std::move(steps)), whole(whole), keep(std::move(keep))
        {
        }

        QStringList steps;
        // true: the value is handed over whole and nothing below it is
        // walked; false: containers are handed over empty, only to tell
        // their type, and the walk goes on below them.
        bool whole = true;
        // Members kept in the objects of a value handed over whole, at any
        // depth; the others are skipped unread. Empty: all are kept.
        QStringList keep;
    };
    // Called for each value at a pattern's place, with the indexes of the
    // arrays on its way; false stops the walk (which then answers false with
    // an empty errorString()).
    using PlaceHandler = std::function<bool(int pattern, const QVector<int>& indexes, const QJsonValue& value)>;

    // Walks the whole document (any root) and hands over what lies at the
    // patterns' places; everything else is skipped without being kept.
    // False with errorString() set when the input is not one complete JSON
    // value.
    bool walk(const QVector<Pattern>& patterns, const PlaceHandler& onPlace);

    // Bounds on what a walk builds, in bytes of the JSON text; a value beyond
    // one fails the walk with a reason that names it. -1: no bound.
    struct Limits
    {
        qint64 stringBytes = -1;                   // any string, member names too
        QHash<QString, qint64> memberStringBytes;  // by member name, in place of stringBytes
        qint64 wholeValueBytes = -1;               // one value handed over whole
    };
    void setLimits(const Limits& limits) { m_limits = limits; }
    // True when the last walk failed on one of the limits.
    bool limitExceeded() const { return m_limitExceeded; }

    QString errorString() const { return m_error; }
    qint64 fileSize() const { return m_size; }

private:
    bool fill();
    int peek();
    int get();
    void skipWhitespace();
    void expect(char c);
    [[noreturn]] void fail(const QString& what);

    bool open();
    bool walkValue(int depth);
    QJsonValue parseValue(int depth, const QStringList* keep = nullptr, const QString* member = nullptr);
    void skipValue(int depth);
    // member: the name whose value the string is, or null for a member name.
    std::string parseString(const QString* member = nullptr);
    void skipString();
    void checkWhole();
    [[noreturn]] void failLimit(const QString& what);
    double parseNumber();
    void parseLiteral(const char* word);

    QFile m_file;
    QIODevice* m_device = nullptr;
    QString m_error;
    Limits m_limits;
    bool m_limitExceeded = false;
    qint64 m_wholeEnd = -1; // offset a value handed over whole may not pass
    // State of a walk: its patterns and handler, and the place it is at.
    const QVector<Pattern>* m_patterns = nullptr;
    const PlaceHandler* m_onPlace = nullptr;
    QStringList m_place;
    QVector<int> m_indexes;
    qint64 m_size = 0;
    QByteArray m_buffer;
    int m_pos = 0;
    qint64 m_consumed = 0; // bytes before the buffer
    bool m_eof = false;
};

} // namespace ImportExport
