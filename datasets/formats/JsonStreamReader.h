#pragma once
#include <QFile>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <string>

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
        QStringList steps;
        // true: the value is handed over whole and nothing below it is
        // walked; false: containers are handed over empty, only to tell
        // their type, and the walk goes on below them.
        bool whole = true;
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
    QJsonValue parseValue(int depth);
    void skipValue(int depth);
    std::string parseString();
    void skipString();
    double parseNumber();
    void parseLiteral(const char* word);

    QFile m_file;
    QIODevice* m_device = nullptr;
    QString m_error;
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
