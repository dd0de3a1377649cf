/*
 * Table-driven checks of the helpers that rename model archives and vet model names and import
 * keys, plus a check against a real folder that the search for a free file name skips files
 * already there.
 */
#include "models/ModelArchiveTransfer.h"
#include "tests/support/TestDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(ModelArchiveNames, RenamedArchive)
{
    // The name is cut at its first dot, not its last: "best.old.zip" loses ".old" as well and
    // becomes "best_.zip".
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {{"Gauge.zip", "Gauge_.zip"}, {"a.b.zip", "a_.zip"}, {"best.old.zip", "best_.zip"}};
    for (const auto& c : cases)
        EXPECT_EQ(renamedArchiveName(c.in), QString::fromLatin1(c.out)) << c.in;
}

TEST(ModelArchiveNames, UsableModelNames)
{
    const struct
    {
        // A QString, unlike the keys in the next test, because one case holds a NUL character, at
        // which a C string would end.
        QString name;
        bool usable;
    } cases[] = {{"Gauge", true},        {"a.b", true},         {"my model", true},     {"", false},
                 {"../x", false},        {"a/b", false},        {"a\\b", false},        {"..", false},
                 {"x..y", false},        {QString("a") + QChar(0) + "b", false}, {"a\nb", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isUsableModelName(c.name), c.usable) << c.name.toStdString();
}

TEST(ModelArchiveNames, UsableImportKeys)
{
    const struct
    {
        const char* key;
        bool usable;
    } cases[] = {{"mymodel", true}, {"my_model-2", true}, {"", false}, {"my model", false},
                 {"a?b", false},    {"a#b", false},       {"a%2F", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isUsableImportKey(c.key), c.usable) << c.key;
}

TEST(ModelArchiveNames, FreeFilePathCountsUp)
{
    ScopedWorkDir dir;
    const QDir folder(dir.path());
    EXPECT_EQ(freeFilePath(folder, "Gauge_.zip"), folder.filePath("Gauge_.zip"));
    QFile(folder.filePath("Gauge_.zip")).open(QIODevice::WriteOnly);
    // Opening for writing has created the file, so the plain name is taken and the counting starts
    // at 2, not 1.
    EXPECT_EQ(freeFilePath(folder, "Gauge_.zip"), folder.filePath("Gauge__2.zip"));
    QFile(folder.filePath("Gauge__2.zip")).open(QIODevice::WriteOnly);
    EXPECT_EQ(freeFilePath(folder, "Gauge_.zip"), folder.filePath("Gauge__3.zip"));
}

} // namespace
