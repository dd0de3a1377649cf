#include "datasets/formats/DatasetExporter.h"
#include "datasets/formats/ImportSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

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
    m_answer = Answer::NotAsked;
    m_canceled = false;
    m_failed = false;
    m_error.clear();
}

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

bool DatasetExporter::mayReplace(const QString& target, const QStringList& outputs, const QString& note)
{
    if (stopped())
        return false;
    QStringList existing;
    const QDir dir(target);
    for (const QString& path : outputs) {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            existing << dir.relativeFilePath(path);
    }
    if (existing.isEmpty())
        return true;
    if (m_answer == Answer::NotAsked) {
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
        m_answer = m_question && m_question(message, existing) ? Answer::Replace : Answer::Keep;
    }
    if (m_answer == Answer::Replace)
        return true;
    m_canceled = true;
    m_error = QStringLiteral("Export cancelled: the folder \"%1\" already holds files of the "
                             "same names.")
                  .arg(target);
    std::cout << m_error.toStdString() << std::endl;
    emit SignalFailedExport();
    emit signalErrorOccured(m_error);
    return false;
}

namespace {

// QSaveFile::commit renames even after the last write failed (a full disk
// leaves a cut file in place of the old one): flush first and give up then.
bool commitChecked(QSaveFile& out, QString& error)
{
    if (!out.flush()) {
        error = out.errorString();
        out.cancelWriting();
        out.commit();
        return false;
    }
    const bool ok = out.commit();
    error = out.errorString();
    return ok;
}

} // namespace

bool DatasetExporter::writeFile(const QString& path, const QByteArray& bytes)
{
    if (stopped())
        return false;
    if (path.isEmpty())
        return fail(QStringLiteral("Export failed: an output name was refused."));
    if (QFileInfo(path).isSymLink())
        QFile::remove(path); // replaced, never written through
    // Written beside and renamed over the old file, so a failed write keeps it.
    QSaveFile out(path);
    QString error;
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() ||
        !commitChecked(out, error))
        return fail(QStringLiteral("Export failed: \"%1\" could not be written (%2).")
                        .arg(path, error.isEmpty() ? out.errorString() : error));
    return true;
}

bool DatasetExporter::copyFile(const QString& source, const QString& destination)
{
    if (stopped())
        return false;
    if (destination.isEmpty())
        return fail(QStringLiteral("Export failed: an output name was refused."));
    if (QFileInfo(destination).exists() || QFileInfo(destination).isSymLink())
        QFile::remove(destination);
    QFile in(source);
    if (!in.copy(destination))
        return fail(QStringLiteral("Export failed: \"%1\" could not be written (%2).")
                        .arg(destination, in.errorString()));
    return true;
}

bool DatasetExporter::makeFolder(const QString& path)
{
    if (stopped())
        return false;
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return true;
    if (info.exists() || info.isSymLink() || !QDir().mkdir(path))
        return fail(QStringLiteral("Export failed: the folder \"%1\" could not be made.").arg(path));
    return true;
}

bool DatasetExporter::saveImage(const QImage& image, const QString& path, const QByteArray& format)
{
    if (stopped())
        return false;
    if (path.isEmpty())
        return fail(QStringLiteral("Export failed: an output name was refused."));
    if (!QImageWriter::supportedImageFormats().contains(format.toLower())) {
        std::cout << "No encoder for " << format.toStdString() << ": " << path.toStdString()
                  << " not written." << std::endl;
        return false;
    }
    if (QFileInfo(path).isSymLink())
        QFile::remove(path); // replaced, never written through
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Export failed: \"%1\" could not be written (%2).")
                        .arg(path, out.errorString()));
    QImageWriter writer(&out, format.toLower());
    if (!writer.write(image)) {
        const bool unsupported = writer.error() == QImageWriter::UnsupportedFormatError;
        out.cancelWriting();
        out.commit();
        if (unsupported) {
            std::cout << "Image could not be encoded: " << path.toStdString() << std::endl;
            return false;
        }
        return fail(QStringLiteral("Export failed: \"%1\" could not be written (%2).")
                        .arg(path, writer.errorString()));
    }
    QString error;
    if (!commitChecked(out, error))
        return fail(QStringLiteral("Export failed: \"%1\" could not be written (%2).")
                        .arg(path, error));
    return true;
}

bool exportablePoints(const std::string& wkt, const QSize& imageSize,
                      std::vector<GeometryHelper::Point>& points)
{
    GeometryHelper::Polygon polygon;
    polygon.fromWkt(wkt);
    points = std::move(polygon.points);
    const bool clamp = imageSize.width() > 0 && imageSize.height() > 0;
    for (GeometryHelper::Point& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        if (clamp) {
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

bool DatasetExporter::exportStopRequested()
{
    // On a worker thread a queued cancel is delivered here; the GUI thread
    // never runs other events in the middle of an export.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        QCoreApplication::processEvents();
    return m_cancel;
}

} // namespace ImportExport
