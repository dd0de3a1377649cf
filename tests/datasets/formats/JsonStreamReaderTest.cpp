/*
 * Tests a streaming JSON reader in its two modes: read, which passes on the elements of a named
 * array from a file, and walk, which reports the values at pattern-given places from a device. The
 * read tests that need a document go through readItems, which gathers the callbacks in a
 * Collected. The walk tests keep their text in a QBuffer, opened before the walk, and record what
 * the handler receives. A failure shows as a false result with an error text, while a walk ended
 * by its handler returns false with an empty one.
 */
#include "datasets/formats/JsonStreamReader.h"
#include "tests/support/TestDir.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using ImportExport::JsonStreamReader;

struct Collected
{
    bool ok = false;
    QString error;
    QJsonArray items;
    // Counts the runs of the start callback, so a member that appears twice gives 2.
    int starts = 0;
};

// Writes the text to a file, since this reader is given a path, and reads the elements of "items"
// from it.
Collected readItems(const QByteArray& text)
{
    ScopedWorkDir dir;
    QFile f(dir.file("doc.json"));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    // Closing flushes the buffered bytes, otherwise the reader could open a file that is still
    // short.
    f.close();
    Collected c;
    JsonStreamReader reader(dir.file("doc.json"));
    c.ok = reader.read({"items"}, [&](const QString&, const QJsonValue& v) { c.items.append(v); },
                       [&](const QString&) {
                           ++c.starts;
                           // Dropping what was gathered makes the last "items" win, as in a parser
                           // that keeps the last of repeated members.
                           c.items = QJsonArray();
                       });
    c.error = reader.errorString();
    return c;
}

TEST(JsonStreamReader, ElementsMatchTheQtParser)
{
    // The skipped members hold brackets and an escaped quote inside strings, which would end the
    // skip too early if they were counted as structure. The raw literal leaves the escapes, among
    // them a surrogate pair, for the reader to decode.
    const QByteArray text = R"({"skip": {"a": [1, {"b": "}"}], "c": "\"]"}, "items": [
        {"s": "caf\u00e9 \ud83d\ude00 \n\t\\\/", "n": -1.5e3, "i": 42, "z": 0, "t": true, "f": false,
         "null": null, "nested": [[1, 2], [], {}], "utf8": "Grüße"},
        3, "x", []
    ], "after": [1, 2, 3]})";
    const Collected c = readItems(text);
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_EQ(c.starts, 1);
    EXPECT_EQ(c.items, QJsonDocument::fromJson(text).object().value("items").toArray());
}

TEST(JsonStreamReader, ARepeatedMemberStartsAgain)
{
    const Collected c = readItems(R"({"items": [1, 2], "items": [3]})");
    ASSERT_TRUE(c.ok);
    // The first start gathers 1 and 2, the second clears them, and 3 is left.
    EXPECT_EQ(c.starts, 2);
    EXPECT_EQ(c.items, (QJsonArray{3}));
}

TEST(JsonStreamReader, LongStringsCrossTheReadChunks)
{
    // The odd 17 bytes keep the end of the run off a whole mebibyte. The escape after it decodes
    // to one character, hence the size plus 1.
    const QByteArray big(3 * 1024 * 1024 + 17, 'q');
    const Collected c = readItems("{\"items\": [\"" + big + "\\u0041\"]}");
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.items.at(0).toString().size(), big.size() + 1);
    EXPECT_TRUE(c.items.at(0).toString().endsWith("qA"));
}

TEST(JsonStreamReader, MalformedDocumentsAreRefused)
{
    // Besides broken "items" arrays, this covers an empty file, a top level that is not an object,
    // text after the closing brace, and bad escapes in a member nobody asked for: skipped strings
    // are still checked.
    for (const QByteArray& bad :
         {QByteArray(""), QByteArray("[]"), QByteArray("{\"items\": [1, 2"), QByteArray("{\"items\": [1,]}"),
          QByteArray("{\"items\": [01x]}"), QByteArray("{\"items\": [\"unterminated]}"),
          QByteArray("{\"items\": [tru]}"), QByteArray("{\"items\": []} extra"),
          QByteArray("{\"a\": 1 \"b\": 2}"), QByteArray("{\"items\": [\"\\x\"]}"),
          QByteArray("{\"other\": \"\\x\"}"), QByteArray("{\"other\": \"\\u12g4\"}"),
          QByteArray(2000, '[')}) {
        const Collected c = readItems(bad);
        // Cut to 40 bytes so that the run of 2000 brackets does not flood the message.
        EXPECT_FALSE(c.ok) << bad.left(40).toStdString();
        EXPECT_FALSE(c.error.isEmpty());
    }
}

TEST(JsonStreamReader, AMissingFileIsAnError)
{
    JsonStreamReader reader("/nonexistent/doc.json");
    EXPECT_FALSE(reader.read({"items"}, [](const QString&, const QJsonValue&) {}, [](const QString&) {}));
    EXPECT_FALSE(reader.errorString().isEmpty());
}

} // namespace

// The walk hands over what lies at its places, with the array indexes on the
// way, tells container types without reading them, and stops when asked.
TEST(JsonStreamReader, TheWalkHandsOverItsPlacesFromADevice)
{
    QByteArray text = R"({"s": {"name": "x", "sets": [{"items": [1, {"a": 2}], "n": "p"}, 7,
                         {"items": [], "n": "q"}], "other": [[1]]}, "z": true})";
    QBuffer buffer(&text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    // A pattern's position in this list is the number the handler gets as p. The flag asks for the
    // whole value; without it a container arrives empty, but a scalar such as 7 still arrives with
    // its value.
    const QVector<JsonStreamReader::Pattern> patterns = {
        {{"s", "sets", "[]", "items", "[]"}, true},
        {{"s", "sets", "[]"}, false},
        {{"s", "*"}, false},
        {{"s", "sets", "[]", "n"}, true},
    };
    QStringList seen;
    JsonStreamReader reader(&buffer);
    const bool walked = reader.walk(patterns, [&](int p, const QVector<int>& at, const QJsonValue& v) {
        QStringList where;
        for (int i : at)
            where << QString::number(i);
        // The value is wrapped in an array because a QJsonDocument holds only an array or an
        // object at its top, so 7 prints as [7].
        seen << QStringLiteral("%1@%2=%3").arg(p).arg(where.join(',')).arg(QString::fromUtf8(
                    QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)));
        return true;
    });
    ASSERT_TRUE(walked) << reader.errorString().toStdString();
    // Order matters here: a container is reported before what lies inside it. "0@0,1" is pattern 0
    // at element 1 of "items" in element 0 of "sets". The empty "items" of element 2 yields no
    // entry for pattern 0.
    EXPECT_EQ(seen, (QStringList{R"(2@=["x"])", R"(2@=[[]])", R"(1@0=[{}])", R"(0@0,0=[1])", R"(0@0,1=[{"a":2}])",
                                 R"(3@0=["p"])", R"(1@1=[7])", R"(1@2=[{}])", R"(3@2=["q"])", R"(2@=[[]])"}));

    // A handler that answers false ends the walk without an error.
    buffer.seek(0);
    // The first walk consumed the buffer, so the new reader depends on the rewind above.
    JsonStreamReader stopped(&buffer);
    int calls = 0;
    const bool ended = stopped.walk(patterns, [&](int, const QVector<int>&, const QJsonValue&) { return ++calls < 3; });
    EXPECT_FALSE(ended);
    // The third call answers false, and a count still at 3 shows that no call followed it.
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(stopped.errorString().isEmpty());

    QByteArray cut = R"({"s": {"sets": [{"items": [1, )";
    QBuffer cutBuffer(&cut);
    ASSERT_TRUE(cutBuffer.open(QIODevice::ReadOnly));
    JsonStreamReader damaged(&cutBuffer);
    // This handler never stops the walk, so a false result can come only from the cut text.
    const bool read = damaged.walk(patterns, [](int, const QVector<int>&, const QJsonValue&) { return true; });
    EXPECT_FALSE(read);
    EXPECT_TRUE(damaged.errorString().startsWith("unexpected end of the file")) << damaged.errorString().toStdString();
}

// Bounds on what a walk builds: a text, a member's text, a member name or
// one whole value beyond its bound ends the walk and says which; skipped
// strings are never built, so no bound holds them, and a whole value keeps
// only the members asked for.
TEST(JsonStreamReader, LimitsBoundWhatTheWalkBuilds)
{
    // The numbers 0 to 79 with their commas take 229 bytes, over the whole-value bound of 160,
    // while no single text is long enough to trip another bound.
    QByteArray numbers;
    for (int i = 0; i < 80; ++i)
        numbers += (i ? "," : "") + QByteArray::number(i);
    // Texts of exactly 8 and 20 bytes pass and one byte more fails. Five escaped é are 5
    // characters but 10 bytes in UTF-8, so the bound does not count characters. A text inside a
    // list is reported under the name of the member holding the list.
    struct Case
    {
        const char* what;
        QByteArray text;
        const char* error; // "" when the walk succeeds
    } cases[] = {
        {"within", R"({"v": {"name": "12345678", "wkt": "12345678901234567890", "other": "a text longer than any bound",
            "list": ["1234"]}, "skipped": "a text longer than any bound"})", ""},
        {"a text", R"({"v": {"name": "123456789"}})", "the \"name\" text longer than 8 bytes"},
        {"a member's own bound", R"({"v": {"wkt": "123456789012345678901"}})", "the \"wkt\" text longer than 20 bytes"},
        {"a text in a list", R"({"v": {"list": ["123456789"]}})", "the \"list\" text longer than 8 bytes"},
        {"a member name", R"({"v": {"123456789": 1}})", "a member name longer than 8 bytes"},
        {"escaped characters", R"({"v": {"name": "\u00e9\u00e9\u00e9\u00e9\u00e9"}})", "the \"name\" text longer than 8 bytes"},
        {"a whole value", "{\"v\": {\"list\": [" + numbers + "]}}", "a value larger than 160 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = c.text;
        QBuffer buffer(&text);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        JsonStreamReader reader(&buffer);
        JsonStreamReader::Limits limits;
        limits.stringBytes = 8;
        // The bound set for "wkt" replaces the general 8 for that member, letting its 20 bytes
        // through.
        limits.memberStringBytes.insert("wkt", 20);
        limits.wholeValueBytes = 160;
        reader.setLimits(limits);
        QJsonValue seen;
        // The third part of the pattern names the members to keep, so "other" is passed over
        // despite its length and is absent from the value compared below.
        const bool walked = reader.walk({{{"v"}, true, {"name", "wkt", "list"}}},
                                        [&](int, const QVector<int>&, const QJsonValue& v) {
                                            seen = v;
                                            return true;
                                        });
        if (*c.error == 0) {
            ASSERT_TRUE(walked) << reader.errorString().toStdString();
            EXPECT_FALSE(reader.limitExceeded());
            EXPECT_EQ(seen, QJsonValue(QJsonObject{{"name", "12345678"}, {"wkt", "12345678901234567890"},
                                                   {"list", QJsonArray{"1234"}}}));
        } else {
            EXPECT_FALSE(walked);
            EXPECT_TRUE(reader.limitExceeded());
            EXPECT_TRUE(reader.errorString().startsWith(QLatin1String(c.error))) << reader.errorString().toStdString();
        }
    }
}
