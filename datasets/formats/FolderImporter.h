#pragma once
#include <QObject>
#include <QString>

namespace ImportExport {

// Base of the importers that read a dataset folder (the YOLO layouts and the
// classification folders). One object serves one import: the cancel flag is
// never reset.
class FolderImporter : public QObject
{
    Q_OBJECT
public:
    explicit FolderImporter(QObject* parent = nullptr);
    ~FolderImporter() override;

    // Imports the folder into one new imageset of the active session. True
    // when the import ran (completely or until cancelled), false when it
    // failed; a failed import leaves no new imageset behind.
    virtual bool importFolder(QString folder) = 0;

    bool isCanceled() const { return m_cancel; }

signals:
    void SignalImportProgress(int start, int end, int value);
    void SignalImportFinished();
    void signalDisplayNotification(QString text1, bool showProgress, int duration,
                                   QString text2 = QString());
    void signalErrorOccured(QString error);

public slots:
    void cancelImport();

protected:
    // Lets the thread deliver a queued cancelImport, then answers the flag.
    // Call it before each unit of work.
    bool cancelRequested();

    // The failure signals of a folder import: SignalImportFinished, the
    // notification (no progress, the duration given) and the error, all with
    // the message.
    void reportFailure(const QString& message, int duration);

    bool m_cancel = false;
};

} // namespace ImportExport
