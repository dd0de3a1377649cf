/*
 * Maps a format code to its display name, its exporter and its importer, so that a test can run
 * the same steps for each format without naming the classes. Tests loop over the array of writers,
 * create the exporter for each code and can read the result back through the matching importer. A
 * snapshot helper compares a folder before and after a step.
 */
#pragma once
#include "datasets/formats/CocoExporter.h"
#include "datasets/formats/CocoImporter.h"
#include "datasets/formats/DatasetFormat.h"
#include "datasets/formats/LabelMeExporter.h"
#include "datasets/formats/LabelMeImporter.h"
#include "datasets/formats/YoloDarknetExporter.h"
#include "datasets/formats/YoloDarknetImporter.h"
#include "datasets/formats/YoloV3Exporter.h"
#include "datasets/formats/YoloV3Importer.h"
#include "datasets/formats/YoloV4Exporter.h"
#include "datasets/formats/YoloV4Importer.h"
#include "datasets/formats/YoloV5Exporter.h"
#include "datasets/formats/YoloV5Importer.h"

#include <QDir>
#include <QDirIterator>
#include <QStringList>

#include <memory>
#include <string>

// Every writer and reader by format code, for tests that run over all of them.
namespace formattable {

// A format added here needs a case in makeExporter and in nameOf too: tests use the exporter
// without a null check, and two formats named "unknown" would clash as test names.
inline const ImportExport::Format kWriters[] = {
    ImportExport::LabelMe,     ImportExport::COCO,   ImportExport::YoloDarknet,
    ImportExport::YoloV3,      ImportExport::YoloV4, ImportExport::YoloV5,
};

inline std::string nameOf(ImportExport::Format f)
{
    switch (f) {
    case ImportExport::LabelMe: return "LabelMe";
    case ImportExport::COCO: return "COCO";
    case ImportExport::YoloDarknet: return "YoloDarknet";
    case ImportExport::YoloV3: return "YoloV3";
    case ImportExport::YoloV4: return "YoloV4";
    case ImportExport::YoloV5: return "YoloV5";
    case ImportExport::Classification: return "Classification";
    }
    return "unknown";
}

// The caller owns the exporter. Classification has none and gives null.
inline std::unique_ptr<ImportExport::DatasetExporter> makeExporter(ImportExport::Format f)
{
    using namespace ImportExport;
    switch (f) {
    case LabelMe: return std::make_unique<LabelMeExporter>();
    case COCO: return std::make_unique<CocoExporter>();
    case YoloDarknet: return std::make_unique<YoloDarknetExporter>();
    case YoloV3: return std::make_unique<YoloV3Exporter>();
    case YoloV4: return std::make_unique<YoloV4Exporter>();
    case YoloV5: return std::make_unique<YoloV5Exporter>();
    case Classification: break;
    }
    return nullptr;
}

// Reads an exported folder back with the reader of the format; the finish
// message of the import goes to message.
inline bool importFolderAs(ImportExport::Format f, const QString& folder, QString* message = nullptr)
{
    using namespace ImportExport;
    // Shared by the YOLO readers, which take a whole folder. The message is fetched after the
    // import, whether it succeeded or not.
    const auto folderImport = [&](FolderImporter& importer) {
        const bool ok = importer.importFolder(folder);
        if (message)
            *message = importer.finishMessage();
        return ok;
    };
    switch (f) {
    case LabelMe: {
        QStringList files;
        // entryList returns bare names, so the folder is put in front again. Sorting by name keeps
        // the import order the same on each run.
        for (const QString& name : QDir(folder).entryList({"*.json"}, QDir::Files, QDir::Name))
            files << QDir(folder).filePath(name);
        LabelMeImporter importer;
        const bool ok = importer.importFiles(files);
        if (message)
            *message = importer.finishMessage();
        return ok;
    }
    case COCO: {
        CocoImporter importer;
        const bool ok = importer.importFiles({QDir(folder).filePath("annotations.json")});
        if (message)
            *message = importer.finishMessage();
        return ok;
    }
    // The braces give each importer its own scope; without them a later case label would jump past
    // its initialisation, which C++ rejects.
    case YoloDarknet: { YoloDarknetImporter i; return folderImport(i); }
    case YoloV3: { YoloV3Importer i; return folderImport(i); }
    case YoloV4: { YoloV4Importer i; return folderImport(i); }
    case YoloV5: { YoloV5Importer i; return folderImport(i); }
    case Classification: break;
    }
    // Reached for Classification, with message left as it was.
    return false;
}

// Every file below the folder (relative path -> content), to tell that an
// export changed nothing.
inline QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system entries count too, so a leftover dot file shows up as a change. Folders
    // themselves are not recorded.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // An unreadable file is kept with "?" as its content, so its path still takes part in the
        // comparison.
        files.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return files;
}

} // namespace formattable
