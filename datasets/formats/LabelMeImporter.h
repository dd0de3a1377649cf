#pragma once
#include "datasets/formats/ImportReport.h"
#include "datasets/formats/ImportSteps.h"
#include "storage/ImageIntake.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <string>
#include <unordered_map>

namespace ImportExport {

class ImportCatalog;

// Reads LabelMe JSON files (one per image) into one new imageset.
class LabelMeImporter : public QObject
{
    Q_OBJECT
public:
    explicit LabelMeImporter(QObject* parent = nullptr);
    ~LabelMeImporter() override;

    // Every listed file into ONE new imageset named after the folder of the
    // first file. True when at least one file was imported or the import was
    // cancelled; false (and no imageset left) otherwise.
    bool importFiles(QStringList files);
    // One file into the imageset; false when no image could be stored for it.
    bool importFile(const std::string& filePath, int imagesetId);

    bool isCancelled() const { return m_cancel.load(); }

    // What the user reads besides "finished": what was skipped and why, or
    // that none of the shapes could be stored. Empty when all went in.
    QString finishMessage() const { return m_report.message(); }
    const ImportReport& report() const { return m_report; }

signals:
    void SignalImportProgress(int start, int end, int value);
    void SignalImportFinished();
    void SignalFailedImport();
    void signalErrorOccured(QString error);

public slots:
    // Safe from any thread: connect it with Qt::DirectConnection, since the
    // import does not return to its thread's event loop before it ends. The
    // import looks at the flag before each file.
    void cancelImport();

private:
    struct ReadFile;
    // What importFile does before its first row: the file parsed, the image
    // named and counted, its source found.
    ReadFile readFile(const QString& path);
    // The rows of a file read, its image taken from prepared when that was
    // made ahead; false when no image could be stored (why tells it).
    bool storeFile(const ReadFile& file, int imagesetId, PreparedImage* prepared, IntakeError* why = nullptr);

    std::atomic<bool> m_cancel{false};
    ImportedRois m_rois;
    ImportReport m_report{ImportReport::Shape};
    // Times each image file name was met in the current import.
    std::unordered_map<std::string, int> imageNameCounts;
    ImportCatalog* m_catalog = nullptr; // of the current importFiles call
};

} // namespace ImportExport
