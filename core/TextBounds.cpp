/*
 * Measures and cuts texts against one UTF-8 byte limit and words the related messages; std::string
 * input is taken as UTF-8, so its size already counts bytes.
 */
#include "core/TextBounds.h"

#include "core/SafePaths.h"

bool textTooLong(const QString& text)
{
    // Three bytes a character at most, so most texts need no encoding.
    return text.size() * 3 > kMaxTextBytes && text.toUtf8().size() > kMaxTextBytes;
}

bool textTooLong(const std::string& text)
{
    return text.size() > size_t(kMaxTextBytes);
}

QString boundedText(const QString& text, int room)
{
    // With room 8 the limit is 4088, so up to 1362 characters (at most 4086 bytes) pass without
    // being encoded.
    const int limit = kMaxTextBytes - room;
    if (text.size() * 3 <= limit)
        return text;
    return truncatedToUtf8Bytes(text, limit);
}

std::string boundedText(const std::string& text, int room)
{
    if (text.size() <= size_t(kMaxTextBytes - room))
        return text;
    return boundedText(QString::fromStdString(text), room).toStdString();
}

QString nameTooLongMessage()
{
    return QStringLiteral("The name is too long: it may hold at most %1 bytes.").arg(kMaxTextBytes);
}

QString textForMessage(const QString& text)
{
    constexpr int kShown = 40;
    // A text of 41 characters becomes 40 and an ellipsis.
    return text.size() <= kShown ? text : text.left(kShown) + QChar(0x2026);
}

QString textForMessage(const std::string& text)
{
    return textForMessage(QString::fromStdString(text));
}
