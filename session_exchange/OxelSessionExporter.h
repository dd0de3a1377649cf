#pragma once
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <vector>

struct ImagesetRecord;
struct SessionRecord;

namespace ImportExport {

// Writes one local session as a session archive, on the exporter's thread.
class ExportWorker : public QObject
{
    Q_OBJECT
public:
    ExportWorker() = default;

    // Safe from any thread: the running export stops at its next item and
    // leaves no archive.
    void stop() { m_stop = true; }

public slots:
    void work(int session_id, QString exportFilePath);

signals:
    void done(bool success);
    void exportProgress(float percent);
    // Why the archive could not be written, just before done(false).
    void exportFailed(QString reason);

private:
    bool exportSession(int sessionId, const QString& exportFilePath);
    bool checkSession(const SessionRecord& session, const std::vector<ImagesetRecord*>& imagesets);
    // Fails the export with a reason the user reads.
    bool refuse(const QString& reason);

    QMutex m_mutex;
    QString m_reason;
    std::atomic<bool> m_stop{false};
};

// Owned by the session screen: runs its worker on a thread of its own and
// relays progress (fraction 0..1) and the outcome. Going (at quit) stops the
// export under way.
class OxelSessionExporter : public QObject
{
    Q_OBJECT
public:
    explicit OxelSessionExporter(QObject* parent = nullptr);
    ~OxelSessionExporter() override;

    void exportSession(int session_id, QString exportFilePath);

signals:
    void startExport(int session_id, QString exportFilePath);
    void exportDone(bool success);
    void exportProgress(float percent);
    void exportFailed(QString reason);

private slots:
    void handleExportResult(bool success);

private:
    ExportWorker m_worker;
    QThread m_thread;
};

// Progress items of the imagesets: their images and components, and the
// ROIs and states of each component.
int countSessionItems(const std::vector<ImagesetRecord*>& imagesets);

} // namespace ImportExport
