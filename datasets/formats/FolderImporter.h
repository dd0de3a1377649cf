#pragma once
#include "datasets/formats/ImportReport.h"
#include "datasets/formats/ImportSteps.h"

#include <QObject>
#include <QString>

#include <atomic>

namespace ImportExport {

// Base of the importers that read a dataset folder (the YOLO layouts and the
// classification folders). One object serves one import: the cancel flag is
// never reset.
class FolderImporter : public QObject
{
    Q_OBJECT
public:
    explicit FolderImporter(ImportReport::Unit annotationUnit, QObject* parent = nullptr);
    ~FolderImporter() override;

    // Imports the folder into one new imageset of the active session. True
    // when the import ran (completely or until cancelled), false when it
    // failed; a failed import leaves no new imageset behind.
    virtual bool importFolder(QString folder) = 0;

    bool isCanceled() const { return m_cancel.load(); }

    // What the user reads besides "finished": what was skipped and why, or
    // that none of the annotations could be stored. Empty when all went in.
    QString finishMessage() const { return m_report.message(); }
    const ImportReport& report() const { return m_report; }

signals:
    void SignalImportProgress(int start, int end, int value);
    void SignalImportFinished();
    void signalDisplayNotification(QString text1, bool showProgress, int duration,
                                   QString text2 = QString());
    void signalErrorOccured(QString error);

public slots:
    // Safe from any thread: connect it with Qt::DirectConnection, since the
    // import does not return to its thread's event loop before it ends. The
    // import looks at the flag before each unit of work.
    void cancelImport();

protected:
    // True once a cancel was asked for. Tested before each unit of work.
    bool cancelRequested() const { return m_cancel.load(); }

    // The failure signals of a folder import: SignalImportFinished, the
    // notification (no progress, the duration given) and the error, all with
    // the message.
    void reportFailure(const QString& message, int duration);

    ImportReport m_report;
    ImportedRois m_rois;

private:
    std::atomic<bool> m_cancel{false};
};

} // namespace ImportExport
