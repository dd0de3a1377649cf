#include "datasets/formats/ImportReport.h"

#include "core/TextBounds.h"
#include "core/Log.h"

#include <iostream>

namespace ImportExport {

namespace {

QString noun(ImportReport::Unit unit, int n)
{
    const bool one = n == 1;
    switch (unit) {
    case ImportReport::Shape:
        return one ? QStringLiteral("shape") : QStringLiteral("shapes");
    case ImportReport::Annotation:
        return one ? QStringLiteral("annotation") : QStringLiteral("annotations");
    case ImportReport::Polygon:
        return one ? QStringLiteral("polygon") : QStringLiteral("polygons");
    case ImportReport::LabelLine:
        return one ? QStringLiteral("label line") : QStringLiteral("label lines");
    case ImportReport::Box:
        return one ? QStringLiteral("box") : QStringLiteral("boxes");
    case ImportReport::File:
        return one ? QStringLiteral("file") : QStringLiteral("files");
    case ImportReport::ClassFolder:
        return one ? QStringLiteral("class folder") : QStringLiteral("class folders");
    }
    return QString();
}

} // namespace

ImportReport::ImportReport(Unit annotationUnit) : m_annotationUnit(annotationUnit) {}

void ImportReport::add(Reasons& r, const QString& reason)
{
    ++r.total;
    for (auto& entry : r.counts) {
        if (entry.first == reason) {
            ++entry.second;
            return;
        }
    }
    r.counts.emplace_back(reason, 1);
}

QString ImportReport::listOf(const Reasons& r)
{
    QStringList parts;
    for (const auto& entry : r.counts)
        parts << QStringLiteral("%1 %2").arg(entry.second).arg(entry.first);
    return parts.join(QStringLiteral(", "));
}

void ImportReport::skip(Unit unit, const QString& reason, const QString& file)
{
    add(m_units[unit], reason);
    for (auto& entry : m_files) {
        if (entry.first == file) {
            add(entry.second, reason);
            return;
        }
    }
    m_files.emplace_back(file, Reasons());
    add(m_files.back().second, reason);
}

int ImportReport::skipped(Unit unit) const
{
    const auto it = m_units.find(unit);
    return it == m_units.end() ? 0 : it->second.total;
}

int ImportReport::skipped(Unit unit, const QString& reason) const
{
    const auto it = m_units.find(unit);
    if (it == m_units.end())
        return 0;
    for (const auto& entry : it->second.counts)
        if (entry.first == reason)
            return entry.second;
    return 0;
}

QString ImportReport::message() const
{
    QStringList sentences;
    if (m_images > 0 && m_given > 0 && m_stored == 0) {
        sentences << (m_given == 1
                          ? QStringLiteral("The only %1 could not be imported")
                                .arg(noun(m_annotationUnit, 1))
                          : QStringLiteral("None of the %1 %2 could be imported")
                                .arg(m_given)
                                .arg(noun(m_annotationUnit, m_given)));
    }
    for (const auto& unit : m_units) {
        sentences << QStringLiteral("%1 %2 skipped: %3")
                         .arg(unit.second.total)
                         .arg(noun(unit.first, unit.second.total))
                         .arg(listOf(unit.second));
    }
    if (m_shortened > 0) {
        sentences << (m_shortened == 1 ? QStringLiteral("%1 name longer than %2 bytes was shortened: \"%3\"")
                                       : QStringLiteral("%1 names longer than %2 bytes were shortened, the first: \"%3\""))
                         .arg(m_shortened)
                         .arg(kMaxTextBytes)
                         .arg(textForMessage(m_firstShortened));
    }
    if (m_thumbnailsMissing > 0)
        sentences << (m_thumbnailsMissing == 1
                          ? QStringLiteral("1 thumbnail could not be written; it is made again at the next start")
                          : QStringLiteral("%1 thumbnails could not be written; they are made again at the next start")
                                .arg(m_thumbnailsMissing));
    return sentences.join(QStringLiteral(". "));
}

void ImportReport::nameShortened(const QString& name)
{
    if (m_shortened++ == 0)
        m_firstShortened = name;
}

void ImportReport::writeVerboseLog() const
{
    for (const auto& entry : m_files) {
        const std::string line =
            (entry.first + QStringLiteral(": ") + listOf(entry.second) + QStringLiteral(" skipped"))
                .toStdString();
        std::cout << line << std::endl;
        verboseLog(line, 1);
    }
}

} // namespace ImportExport
