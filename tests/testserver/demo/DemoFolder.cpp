/*
 * Fills a working folder for the demo: a settings file that points the program at local servers,
 * and a small set of pictures with matching LabelMe annotations. The two functions are independent
 * of each other; both make the folder when it is missing, and on failure return false with a
 * message in error, which must not be null. The pictures are drawn from a seeded generator, so the
 * order of its calls is part of the result.
 */
#include "tests/testserver/demo/DemoFolder.h"

#include "core/Settings.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPolygonF>
#include <QRandomGenerator>
#include <QSaveFile>

namespace testserver {

bool writeDemoSettings(const QString& folder, const DemoFolderSettings& s, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = "cannot make " + folder;
        return false;
    }
    // writeSettings writes settings.json of the working folder.
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process, so nothing else may rely on relative paths
    // until it is set back below, which happens whether or not the write succeeded.
    QDir::setCurrent(folder);
    AppSettings a = defaultAppSettings();
    a.base_url = "127.0.0.1";
    a.base_port = s.mainPort;
    a.mbroker_port = s.brokerPort;
    a.sftp_username = s.sftpUser.toStdString();
    a.sftp_password = s.sftpPassword.toStdString();
    // The target path is given exactly one added slash when it has none: "/up" becomes "/up/" and
    // "/up/" stays.
    a.sftp_target_path = (s.sftpRoot.endsWith('/') ? s.sftpRoot : s.sftpRoot + '/').toStdString();
    a.audit_url = "127.0.0.1";
    a.audit_port = s.runtimePort;
    a.audit_pipeline_move_port = s.runtimePort;
    a.disk_guard_port = s.runtimePort;
    // A settings file of an earlier demo run names ports that are gone.
    QFile::remove(QString::fromLatin1(kSettingsFile));
    const bool ok = writeSettings(a);
    QDir::setCurrent(before);
    if (!ok)
        *error = "cannot write settings.json in " + folder;
    return ok;
}

bool writeSampleLabelMe(const QString& folder, QString* error)
{
    if (!QDir().mkpath(folder)) {
        *error = "cannot make " + folder;
        return false;
    }
    // Seeded: every demo gets the same pictures.
    QRandomGenerator random(20261217);
    const int w = 320, h = 240;
    for (int n = 1; n <= 6; ++n) {
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(QColor(38, 42, 48));
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // The part: a grey cover with four holes.
        painter.setPen(Qt::NoPen);
        // Each part is a little lighter than the one before, from (155, 159, 160) for the first to
        // (180, 179, 160) for the sixth.
        painter.setBrush(QColor(150 + n * 5, 155 + n * 4, 160));
        painter.drawRoundedRect(QRectF(30, 25, 260, 190), 18, 18);
        painter.setBrush(QColor(38, 42, 48));
        for (const QPointF c : {QPointF(55, 50), QPointF(265, 50), QPointF(55, 190), QPointF(265, 190)})
            painter.drawEllipse(c, 9, 9);

        QJsonArray shapes;
        // Adds to the shapes of the current picture. The polygon's first point is not repeated at
        // its end.
        auto shape = [&shapes](const char* label, const QPolygonF& polygon) {
            QJsonArray points;
            for (const QPointF& p : polygon)
                points.append(QJsonArray{p.x(), p.y()});
            shapes.append(QJsonObject{{"label", label}, {"shape_type", "polygon"}, {"points", points},
                                      {"flags", QJsonObject{}}, {"group_id", QJsonValue::Null}});
        };
        // A scratch: a thin bright stroke, outlined by a slim polygon.
        const double sx = 90 + random.bounded(120), sy = 80 + random.bounded(80);
        // The ranges keep the scratch on the cover, which spans x 30 to 290 and y 25 to 215: ex is
        // at most 209 + 40 + 29 = 278 and ey at most 159 + 10 + 24 = 193.
        const double ex = sx + 40 + random.bounded(30), ey = sy + 10 + random.bounded(25);
        painter.setPen(QPen(QColor(235, 235, 240), 2));
        painter.drawLine(QPointF(sx, sy), QPointF(ex, ey));
        shape("scratch", QPolygonF(QVector<QPointF>{{sx - 3, sy - 3}, {ex + 3, ey - 3}, {ex + 3, ey + 3}, {sx - 3, sy + 3}}));
        // Every other part also has a dent: a dark blot.
        if (n % 2 == 0) {
            // Drawn for parts 2, 4 and 6 only. These extra calls also shift the random numbers of
            // the parts that follow.
            const double dx = 200 + random.bounded(50), dy = 150 + random.bounded(40);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(95, 98, 104));
            painter.drawEllipse(QPointF(dx, dy), 12, 9);
            shape("dent", QPolygonF(QVector<QPointF>{{dx - 13, dy - 10}, {dx + 13, dy - 10}, {dx + 13, dy + 10}, {dx - 13, dy + 10}}));
        }
        // Painting has to end before the image is saved.
        painter.end();

        const QString base = QStringLiteral("part_%1").arg(n, 2, 10, QLatin1Char('0'));
        if (!picture.save(QDir(folder).filePath(base + ".png"), "PNG")) {
            *error = "cannot write " + base + ".png";
            return false;
        }
        const QJsonObject labelme{{"version", "5.0.1"},   {"flags", QJsonObject{}},
                                  {"shapes", shapes},     {"imagePath", base + ".png"},
                                  {"imageData", QJsonValue::Null}, {"imageHeight", h},
                                  {"imageWidth", w}};
        // QSaveFile puts the file in place only at commit, so a failed write leaves no
        // half-written JSON under the final name.
        QSaveFile json(QDir(folder).filePath(base + ".json"));
        if (!json.open(QIODevice::WriteOnly) || json.write(QJsonDocument(labelme).toJson()) < 0 || !json.commit()) {
            *error = "cannot write " + base + ".json";
            return false;
        }
    }
    return true;
}

} // namespace testserver
