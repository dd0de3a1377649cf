#pragma once
#include <QFile>
#include <QJsonValue>
#include <QString>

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

    // False with errorString() set when the file cannot be read or is not a
    // complete JSON object.
    bool read(const QStringList& arrays, const ElementHandler& onElement,
              const MemberHandler& onMemberStart);

    QString errorString() const { return m_error; }
    qint64 fileSize() const { return m_size; }

private:
    bool fill();
    int peek();
    int get();
    void skipWhitespace();
    void expect(char c);
    [[noreturn]] void fail(const QString& what);

    QJsonValue parseValue(int depth);
    void skipValue(int depth);
    std::string parseString();
    void skipString();
    double parseNumber();
    void parseLiteral(const char* word);

    QFile m_file;
    QString m_error;
    qint64 m_size = 0;
    QByteArray m_buffer;
    int m_pos = 0;
    qint64 m_consumed = 0; // bytes before the buffer
    bool m_eof = false;
};

} // namespace ImportExport
