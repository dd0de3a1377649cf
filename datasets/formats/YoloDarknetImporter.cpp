/*
 * Reads the Darknet folder layout by supplying the class lines that the shared flat-folder import
 * asks for before it creates an imageset. Both failure paths here send the finished signal
 * themselves, because importFlatFolder returns at once when readClassLines gives false.
 */
#include "datasets/formats/YoloDarknetImporter.h"
#include "datasets/formats/DatasetPaths.h"

#include <QDir>

#include <iostream>

namespace ImportExport {

YoloDarknetImporter::YoloDarknetImporter(QObject* parent) : YoloFlatImporter(parent) {}

bool YoloDarknetImporter::importFolder(QString folder)
{
    return importFlatFolder(folder);
}

bool YoloDarknetImporter::readClassLines(const QString& folder, QStringList& lines)
{
    QStringList found;
    // Sorted without regard to case, and only the first one found is read: "a.labels" wins over
    // "B.labels".
    for (const QString& name : QDir(folder).entryList(
             QStringList{"*.labels"}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        if (!leadsOutside(QDir(folder).filePath(name), folder))
            found << name; // a link out of the dataset folder is not read
    if (found.isEmpty()) {
        const QString message = QStringLiteral("Error: '*.labels' file not found");
        emit signalDisplayNotification(message, false, 50, QString());
        emit signalErrorOccured(message);
        emit SignalImportFinished();
        return false;
    }
    // An empty class file passes and gives no classes.
    if (!readTextLines(QDir(folder).filePath(found.first()), lines)) {
        const QString message = QStringLiteral("Darknet Labels can not be imported");
        std::cout << message.toStdString() << std::endl;
        emit signalDisplayNotification(message, false, 10, QString());
        emit signalErrorOccured(message);
        emit SignalImportFinished();
        return false;
    }
    return true;
}

} // namespace ImportExport
