#pragma once
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

namespace ImportExport {

// Turns a session archive into a new local session, on the importer's
// thread. A failed or stopped import leaves no session, row or file behind.
class ImportWorker : public QObject
{
    Q_OBJECT
public:
    ImportWorker() = default;

public slots:
    void work(QString path);
    // Safe from any thread: the running import stops at its next item.
    void onImportStop();

signals:
    void done(bool success);
    void importProgress(float percent);
    // Why the import failed, just before done(false); not sent for a stop.
    void importFailed(QString reason);
    // What a successful import left out, just before done(true).
    void importNotice(QString text);

private:
    friend class ImportRun;
    bool stopRequested() const { return m_stop.load(); }

    QMutex m_mutex;
    std::atomic<bool> m_stop{false};
};

// Owned by the session screen: runs its worker on a thread of its own.
class OxelSessionImporter : public QObject
{
    Q_OBJECT
public:
    explicit OxelSessionImporter(QObject* parent = nullptr);
    ~OxelSessionImporter() override;

    void importArchive(QString path);

signals:
    void startImport(QString path);
    // True when the session was created whole and the import not stopped.
    void importDone(bool success);
    void importProgress(float percent);
    void importFailed(QString reason);
    void importNotice(QString text);
    void importStop();

public slots:
    void onImportStop();

private slots:
    void handleImportResult(bool success);

private:
    ImportWorker m_worker;
    QThread m_thread;
};

} // namespace ImportExport
