#pragma once
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace ImportExport {

// What an import left out and why, for the message the user reads when it
// ends ("3 shapes skipped: 2 circle, 1 line") and for the verbose log, which
// lists the skips per file.
class ImportReport
{
public:
    // What was skipped; each has its own sentence in the message.
    enum Unit
    {
        Shape,
        Annotation,
        Polygon,
        LabelLine,
        Box,
        File,
        ClassFolder,
    };

    // The noun of the annotations the dataset offers (Shape for LabelMe,
    // Annotation for COCO, ...): the "none of them" sentence uses it.
    explicit ImportReport(Unit annotationUnit = Annotation);

    void skip(Unit unit, const QString& reason, const QString& file);
    void annotationGiven(int n = 1) { m_given += n; }
    void annotationStored(int n = 1) { m_stored += n; }
    void imageStored() { ++m_images; }
    // A component or state name longer than the program keeps, stored
    // shortened; the message names the first of them.
    void nameShortened(const QString& name);
    // Thumbnails of stored images that could not be written (a full disk);
    // the thumbnail queue makes them again at the next start.
    void thumbnailsMissing(int count) { m_thumbnailsMissing += count; }
    int namesShortened() const { return m_shortened; }

    int skipped(Unit unit) const;
    int skipped(Unit unit, const QString& reason) const;
    int imagesStored() const { return m_images; }
    int annotationsGiven() const { return m_given; }
    int annotationsStored() const { return m_stored; }

    // Empty when nothing was skipped and every offered annotation was
    // stored; else the sentences, such as "None of the 4 shapes could be
    // imported. 4 shapes skipped: 3 circle, 1 degenerate."
    QString message() const;

    // One verbose-log line per file with skips: "<file>: 2 circle, 1 line skipped".
    void writeVerboseLog() const;

private:
    struct Reasons
    {
        int total = 0;
        std::vector<std::pair<QString, int>> counts; // in order of first appearance
    };
    static void add(Reasons& r, const QString& reason);
    static QString listOf(const Reasons& r);

    Unit m_annotationUnit;
    std::map<Unit, Reasons> m_units;
    std::vector<std::pair<QString, Reasons>> m_files; // in order of first skip
    int m_given = 0;
    int m_stored = 0;
    int m_images = 0;
    int m_shortened = 0;
    int m_thumbnailsMissing = 0;
    QString m_firstShortened;
};

// The usual skip reasons, so every importer words them alike.
namespace skipReason {
inline const char* const kDegenerate = "degenerate";
inline const char* const kBadNumbers = "with unusable coordinates";
inline const char* const kRunLength = "run-length encoded";
inline const char* const kMissingImage = "of a missing image";
inline const char* const kClassOutOfRange = "with a class index out of range";
inline const char* const kLinkOutside = "linking outside the dataset folder";
inline const char* const kNoType = "without a type";
inline const char* const kNoPolygon = "without a polygon";
inline const char* const kUnreadable = "unreadable";
// Of what goes with a picture that no image reader opens, the picture being
// there: left out as what goes with a missing one is.
inline const char* const kUnreadableImage = "of an unreadable image";
inline const char* const kMissingFile = "missing";
inline const char* const kNameRefused = "with a name that is no file name";
} // namespace skipReason

} // namespace ImportExport
