#pragma once
#include "bench/BenchMemory.h"
#include "session_exchange/OxelSessionImporter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdio>

// One session import into the store of this process, with its time, peak
// memory and reason printed in one line; true when it succeeded.
inline bool runSessionImport(const QString& archive)
{
    ImportExport::ImportWorker worker;
    bool ok = false;
    QString reason;
    QObject::connect(&worker, &ImportExport::ImportWorker::done, [&](bool success) { ok = success; });
    QObject::connect(&worker, &ImportExport::ImportWorker::importFailed, [&](const QString& r) { reason = r; });
    QElapsedTimer timer;
    timer.start();
    worker.work(archive);
    std::printf("import %s in %.1f s, peak resident %lld KiB%s%s\n", ok ? "done" : "FAILED", timer.elapsed() / 1000.0,
                peakResidentKiB(), reason.isEmpty() ? "" : ": ", qPrintable(reason));
    return ok;
}
