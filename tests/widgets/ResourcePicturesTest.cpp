// Every picture the program's sources name must be among the resources: a
// missing one leaves a button, a palette entry or a dialog without its icon
// and nobody notices.
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

const QString kPicture = QStringLiteral("(?:svg|png|jpe?g|gif|ico|bmp)");

struct Named
{
    QString file;
    QString text;
};

QString sourceRoot()
{
    return QStringLiteral(OXEL_SOURCE_DIR);
}

// The program's own sources; tests, tools and build trees are not the program.
QList<Named> programSources()
{
    const QString root = sourceRoot();
    QList<Named> out;
    QDirIterator it(root, {"*.cpp", "*.h", "*.qss", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size() + 1);
        if (rel.startsWith("tests/") || rel.startsWith("build") || rel.startsWith("resources/tools/")
            || rel.startsWith("bench/") || rel.startsWith("fuzz/") || rel.startsWith("."))
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.append({rel, QString::fromUtf8(f.readAll())});
    }
    return out;
}

// Whole resource paths: ":/Folder/name.svg" in a literal or a style sheet url().
QStringList wholePaths(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("(?:qrc)?:/([^/\"'()\\s][^\"'()\\s]*\\.%1)\\b").arg(kPicture),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << QStringLiteral(":/") + it.next().captured(1);
    return out;
}

// Folder literals (":/Main/Assets/Icons/Pipeline/") and the bare file names
// of the same file that are joined to one of them. A literal appended to
// something other than a folder ("name + \"_hover.svg\"") is a part of a
// computed name, not a file name.
QStringList joinedMisses(const QString& text, QStringList* checked)
{
    static const QRegularExpression folderRe(QStringLiteral("\"(?:qrc)?:/([^\"]*/)\""));
    static const QRegularExpression folderVarRe(
        QStringLiteral("(\\w+)\\s*=\\s*(?:QStringLiteral\\(|QString\\(|QLatin1String\\()?\"(?:qrc)?:/[^\"]*/\""));
    static const QRegularExpression bareRe(
        QStringLiteral("(\\w+)?\\s*(\\+)?\\s*(?:QStringLiteral\\(|QLatin1String\\(|QString\\()?\"([^\"/:\\\\%]+\\.%1)\"")
            .arg(kPicture),
        QRegularExpression::CaseInsensitiveOption);
    QStringList folders;
    for (auto it = folderRe.globalMatch(text); it.hasNext();)
        folders << QStringLiteral(":/") + it.next().captured(1);
    if (folders.isEmpty())
        return {};
    QSet<QString> folderVars;
    for (auto it = folderVarRe.globalMatch(text); it.hasNext();)
        folderVars.insert(it.next().captured(1));

    QStringList misses;
    for (auto it = bareRe.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const bool appended = !m.captured(2).isEmpty();
        if (appended && !folderVars.contains(m.captured(1)))
            continue;
        const QString name = m.captured(3);
        checked->append(name);
        bool found = false;
        for (const QString& folder : folders)
            found = found || QFile::exists(folder + name);
        if (!found)
            misses << name + QStringLiteral(" (in ") + folders.join(QStringLiteral(", ")) + ")";
    }
    return misses;
}

} // namespace

TEST(ResourcePictures, EveryPictureTheSourcesNameIsThereAndReadable)
{
    const QList<Named> sources = programSources();
    ASSERT_GT(sources.size(), 100) << "the program's sources were not found under " << OXEL_SOURCE_DIR;

    int whole = 0;
    QStringList joined;
    QStringList missing;
    for (const Named& src : sources) {
        for (const QString& path : wholePaths(src.text)) {
            ++whole;
            if (!QFile::exists(path))
                missing << src.file + ": " + path;
            else if (!QImageReader(path).canRead())
                missing << src.file + ": " + path + " is not a picture Qt can read";
        }
        for (const QString& miss : joinedMisses(src.text, &joined))
            missing << src.file + ": " + miss;
    }
    EXPECT_GT(whole, 200);
    EXPECT_GT(joined.size(), 30) << "the palette's joined names were not found";
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " missing:\n" << missing.join('\n').toStdString();
}

// The scan itself: a folder joined to a name, a suffix of a computed name,
// and a style sheet url.
TEST(ResourcePictures, TheScanReadsJoinedNamesAndSkipsSuffixes)
{
    const QString text = QStringLiteral(
        "const QString kDir = QStringLiteral(\":/Main/Assets/Icons/Pipeline/\");\n"
        "a(kDir + \"play.svg\"); b(kDir + name + QStringLiteral(\"_hover.svg\"));\n"
        "{\"Fork\", \"no_such_picture.svg\"}\n"
        "\"image: url(:/Icons/Assets/Icons/Shared/Dash.svg); }\"");
    QStringList checked;
    const QStringList misses = joinedMisses(text, &checked);
    EXPECT_EQ(checked, (QStringList{"play.svg", "no_such_picture.svg"}));
    ASSERT_EQ(misses.size(), 1);
    EXPECT_TRUE(misses.first().startsWith("no_such_picture.svg"));
    EXPECT_EQ(wholePaths(text), QStringList{":/Icons/Assets/Icons/Shared/Dash.svg"});
}
