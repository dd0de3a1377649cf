/*
 * Supplies the class lines for the flat-folder import and turns an exception thrown during it into
 * a logged, finished import that returns false.
 */
#include "datasets/formats/YoloV3Importer.h"

#include <iostream>

namespace ImportExport {

YoloV3Importer::YoloV3Importer(QObject* parent) : YoloFlatImporter(parent) {}

bool YoloV3Importer::importFolder(QString folder)
{
    try {
        return importFlatFolder(folder);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        emit SignalImportFinished();
        return false;
    }
}

bool YoloV3Importer::readClassLines(const QString& folder, QStringList& lines)
{
    // The second name is tried only when the first cannot be read, so a folder with both takes its
    // classes from "obj.names".
    if (readTextLines(datasetFileNoCase(folder, QStringLiteral("obj.names")), lines) ||
        readTextLines(datasetFileNoCase(folder, QStringLiteral("classes.txt")), lines))
        return true;
    std::cout << "obj.names file can not be imported" << std::endl;
    reportFailure(QStringLiteral("Error: 'obj.names' or 'classes.txt' file not found"), 50);
    return false;
}

} // namespace ImportExport
