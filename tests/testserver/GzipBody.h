#pragma once
#include <QByteArray>

#include <utility>
#include <vector>

namespace testserver {

// The gzip form of a generated body (TestServer::generatedBody): its filler
// is compressed once, one block of it standing for each mebibyte, so a few
// megabytes on the wire inflate to gigabytes. Made as it is sent.
class GzipBody
{
public:
    explicit GzipBody(qint64 inflatedSize);

    qint64 size() const { return m_size; } // compressed
    QByteArray bytes(qint64 offset, qint64 count) const;

private:
    void add(const QByteArray& part, qint64 times = 1);
    std::vector<std::pair<QByteArray, qint64>> m_parts; // a part and how often it comes in a row
    qint64 m_size = 0;
};

} // namespace testserver
