#pragma once
#include <QObject>
#include <QString>

#include <functional>
#include <string>

class SftpClient;

namespace oxel_train_gui {

struct GenAIParts;

// Defect packages between this computer and the trainer's exchange folder:
// the header's import uploads a zip and asks the trainer to take it in, a
// card's "Export Defect" has the trainer write one and downloads it. Each
// transfer has its own generation: timers and completions of an earlier one
// are ignored.
class GenAIPackages : public QObject
{
    Q_OBJECT
public:
    GenAIPackages(const GenAIParts& parts, QObject* parent);

    // Connects the shared client's package replies.
    void connectParts();

    SftpClient* sftpClient() const { return m_sftp; }

    // Asks whether an existing package file may be replaced; the question
    // box unless a test answers.
    std::function<bool(const QString& path)> replaceAsker;

public slots:
    void slotUploadDefectClicked();
    void exportDefect(const std::string& defectKey, const std::string& defectName);

private:
    void reconnectSftp();
    void connectSftpSignals();
    void onUploadCompleted(const std::string& key);
    void onExportReply();
    void onDownloadCompleted();
    void onDownloadFailed(const QString& error);
    void onTransferProgress(float progress, float total);

    const GenAIParts& m_parts;
    SftpClient* m_sftp = nullptr;
    int m_transfer = 0;
    bool m_uploadDone = false;
    bool m_uploading = false;
    int m_progressCount = 0;
    QString m_exportFolder;
    std::string m_exportKey;
    QString m_exportName;
    QString m_downloadPath;
};

} // namespace oxel_train_gui
