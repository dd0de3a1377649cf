#pragma once
#include <QString>

#include <string>

// The one bound on names and other texts the program keeps (sessions,
// imagesets, annotation sets, states, ROIs, keys, colours): its session
// archives carry no longer text, so none longer may enter, or an archive
// that was written could not be read again.
inline constexpr int kMaxTextBytes = 4096;

// Longer than kMaxTextBytes in UTF-8.
bool textTooLong(const QString& text);
bool textTooLong(const std::string& text);

// The text cut to kMaxTextBytes of UTF-8 (never inside a character), room
// bytes fewer when a suffix is still to come (a number that makes it unique).
QString boundedText(const QString& text, int room = 0);
std::string boundedText(const std::string& text, int room = 0);

// What a name dialog says to a name that is too long.
QString nameTooLongMessage();

// The start of a long text, for a message that names it.
QString textForMessage(const QString& text);
QString textForMessage(const std::string& text);
