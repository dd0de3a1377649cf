/*
 * Shared base for dataset exporters: it checks the target, asks before replacing files, and writes
 * files, folders and encoded images. An export begins with startExport(), which clears the answer
 * and the error state that the other methods share. The writing methods do nothing once the export
 * has stopped and return false on failure, so a caller can pass the result straight on. The first
 * failure or refusal is kept and signalled; later ones stay silent.
 */
#include "datasets/formats/DatasetExporter.h"
#include "datasets/formats/ImportSteps.h"
#include "core/DiskWrites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <iostream>

#include <QCoreApplication>
#include <QThread>

namespace ImportExport {

DatasetExporter::DatasetExporter(QObject* parent) : QObject(parent) {}

DatasetExporter::~DatasetExporter() = default;

void DatasetExporter::startExport()
{
    // The answer holds for one export; without this reset a "Replace" given earlier would cover
    // the next folder too.
    m_answer = Answer::NotAsked;
    m_canceled = false;
    m_failed = false;
    m_error.clear();
}

// Reports only the first failure, and none after a refusal to replace, so the user sees one
// message with the original cause. It returns false in either case.
bool DatasetExporter::fail(const QString& message)
{
    if (!m_failed && !m_canceled) {
        m_failed = true;
        m_error = message;
        std::cout << message.toStdString() << std::endl;
        emit SignalFailedExport();
        emit signalErrorOccured(message);
    }
    return false;
}

bool DatasetExporter::checkTarget(const QString& target)
{
    if (target.isEmpty() || !QFileInfo(target).isDir())
        return fail(QStringLiteral("Export failed: the folder \"%1\" does not exist.").arg(target));
    return true;
}

// True when none of the outputs exists or the user agreed. The question is asked once per export:
// a later call that finds other existing files reuses the answer.
bool DatasetExporter::mayReplace(const QString& target, const QStringList& outputs, const QString& note)
{
    if (stopped())
        return false;
    QStringList existing;
    const QDir dir(target);
    for (const QString& path : outputs) {
        // exists() follows links and is false for one whose target is gone, so links are tested
        // separately.
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            existing << dir.relativeFilePath(path);
    }
    if (existing.isEmpty())
        return true;
    if (m_answer == Answer::NotAsked) {
        // Names at most five files: with seven existing, the text says 7 and lists five names and
        // "...". The callback still gets the full list.
        QStringList shown = existing.mid(0, 5);
        if (existing.size() > shown.size())
            shown << QStringLiteral("...");
        const QString message =
            QStringLiteral("The folder \"%1\" already holds %2 of the files this export writes "
                           "(%3). %4Replace them?")
                .arg(target)
                .arg(existing.size())
                .arg(shown.join(QStringLiteral(", ")))
                .arg(note.isEmpty() ? QString() : note + QLatin1Char(' '));
        // With no callback set the answer is Keep, so nothing is replaced unasked.
        m_answer = m_question && m_question(message, existing) ? Answer::Replace : Answer::Keep;
    }
    if (m_answer == Answer::Replace)
        return true;
    // The error is set and signalled here directly, because fail() stays silent once m_canceled is
    // true.
    m_canceled = true;
    m_error = QStringLiteral("Export cancelled: the folder \"%1\" already holds files of the "
                             "same names.")
                  .arg(target);
    std::cout << m_error.toStdString() << std::endl;
    emit SignalFailedExport();
    emit signalErrorOccured(m_error);
    return false;
}

bool DatasetExporter::failWrite(const QString& path, int error)
{
    if (isDiskFullError(error))
        return fail(QStringLiteral("The disk is full: \"%1\" could not be written.").arg(path));
    return fail(QStringLiteral("Export failed: \"%1\" could not be written (%2).").arg(path, writeErrorReason(error)));
}

bool DatasetExporter::writeFile(const QString& path, const QByteArray& bytes)
{
    if (stopped())
        return false;
    // An empty path is how a refused output name arrives here.
    if (path.isEmpty())
        return fail(QStringLiteral("Export failed: an output name was refused."));
    // Written beside and renamed over the old file (or link), so a failed or
    // killed write never leaves a cut file under the name.
    if (const int error = replaceFile(path, bytes, false, FileKind::Exported))
        return failWrite(path, error);
    return true;
}

bool DatasetExporter::copyFile(const QString& source, const QString& destination)
{
    if (stopped())
        return false;
    if (destination.isEmpty())
        return fail(QStringLiteral("Export failed: an output name was refused."));
    if (const int error = copyReplacingFile(source, destination))
        return failWrite(destination, error);
    return true;
}

bool DatasetExporter::makeFolder(const QString& path)
{
    if (stopped())
        return false;
    const QFileInfo info(path);
    // A real folder is reused as it is. A link is refused below even if it leads to a folder, and
    // so is a file of that name.
    if (info.isDir() && !info.isSymLink())
        return true;
    if (info.exists() || info.isSymLink())
        return fail(QStringLiteral("Export failed: the folder \"%1\" could not be made.").arg(path));
    if (const int error = makeNewFolder(path)) {
        if (isDiskFullError(error))
            return fail(QStringLiteral("The disk is full: the folder \"%1\" could not be made.").arg(path));
        return fail(QStringLiteral("Export failed: the folder \"%1\" could not be made (%2).")
                        .arg(path, writeErrorReason(error)));
    }
    return true;
}

bool DatasetExporter::saveImage(const QImage& image, const QString& path, const QByteArray& format)
{
    if (stopped())
        return false;
    if (path.isEmpty())
        return fail(QStringLiteral("Export failed: an output name was refused."));
    // Qt lists its formats in lower case, so "PNG" is looked up as "png". A missing encoder or a
    // failed encoding is logged and returns false without marking the export as failed; a failed
    // write goes through fail().
    if (!QImageWriter::supportedImageFormats().contains(format.toLower())) {
        std::cout << "No encoder for " << format.toStdString() << ": " << path.toStdString()
                  << " not written." << std::endl;
        return false;
    }
    // Encoded in memory: a failing disk then keeps its own reason.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format.toLower());
    if (!writer.write(image)) {
        std::cout << "Image could not be encoded: " << path.toStdString() << std::endl;
        return false;
    }
    buffer.close();
    return writeFile(path, bytes);
}

// Reads the polygon and fits it to the picture. On false, points may hold a partly treated list
// and must not be used. Text that yields no points gives true with an empty list, so callers check
// the count themselves.
bool exportablePoints(const std::string& wkt, const QSize& imageSize,
                      std::vector<GeometryHelper::Point>& points)
{
    GeometryHelper::Polygon polygon;
    polygon.fromWkt(wkt);
    points = std::move(polygon.points);
    const bool clamp = imageSize.width() > 0 && imageSize.height() > 0;
    for (GeometryHelper::Point& p : points) {
        // Must come before clamping, which would turn an infinite value into a border point and
        // let NaN through.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        if (clamp) {
            // The far border itself is allowed: in a 640 x 480 image the point (650, -3) becomes
            // (640, 0).
            p.x = std::clamp(p.x, 0.0, static_cast<double>(imageSize.width()));
            p.y = std::clamp(p.y, 0.0, static_cast<double>(imageSize.height()));
        } else if (!isUsableCoordinate(p.x) || !isUsableCoordinate(p.y)) {
            return false; // no image to clamp to: nothing beyond any picture is written
        }
    }
    return true;
}

void DatasetExporter::cancelExport()
{
    m_cancel = true;
}

// Meant to be called again and again during an export, since on a worker thread a queued cancel
// takes effect only here. Other events queued for that thread are delivered too, so its slots can
// run in the middle of the caller's work.
bool DatasetExporter::exportStopRequested()
{
    // On a worker thread a queued cancel is delivered here; the GUI thread
    // never runs other events in the middle of an export.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
    return m_cancel;
}

} // namespace ImportExport
