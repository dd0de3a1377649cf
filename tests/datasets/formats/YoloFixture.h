/*
 * Shared ground for the YOLO tests: it fills the store with imagesets, pictures and shapes, runs
 * an importer while recording its signals, and can switch number formatting to German. Export
 * tests call makeImageset first, then addPicture and addShape with the ids returned, and pass the
 * key to the exporter.
 */
#pragma once
#include "FormatsFixture.h"
#include "datasets/formats/ImportSteps.h"
#include "storage/ImageIntake.h"

#include <QLocale>
#include <QSignalSpy>

#include <clocale>
#include <memory>

// Imagesets with pictures and ROIs made through the store, for the YOLO
// exports, and signal recording for the imports.
class YoloTest : public FormatsTest
{
protected:
    struct Set
    {
        int id = 0;
        std::string key;
    };

    // A failed creation is reported but does not stop the test; the result then has id 0 and an
    // empty key.
    Set makeImageset(const std::string& name = "Source")
    {
        std::unique_ptr<ImagesetRecord> r(ImportExport::createImportImageset(name));
        EXPECT_TRUE(r);
        return r ? Set{r->id, r->key} : Set{};
    }

    int addPicture(const Set& set, const QString& name, int w, int h, int assign = 1)
    {
        // Each picture gets its own numbered folder, so the same name can be used twice without
        // one source file overwriting the other.
        const QString src = data("src/" + QString::number(++m_pictures) + "/" + name);
        // The content is PNG whatever the name says, which allows names such as "a.jpg" or "scan"
        // without a suffix.
        writePicture(src, w, h, "PNG");
        std::unique_ptr<ImageRecord> r(
            addImageToImageset(name.toStdString(), src.toStdString(), set.id, 1));
        EXPECT_TRUE(r) << name.toStdString();
        if (!r)
            return 0;
        // Sets the split directly in the row; the split tests use 0 for unassigned, 1 for train, 2
        // for test and 3 for valid.
        execSql("UPDATE images SET assign_type = ? WHERE id = ?", {assign, r->id});
        return r->id;
    }

    int addShape(const Set& set, int imageId, const std::string& component,
                 const std::string& state, const std::vector<std::pair<double, double>>& pts,
                 const std::string& type = "poly")
    {
        ImportExport::ImportCatalog catalog(set.id);
        // The component comes first, because the state is looked up within it.
        const int c = catalog.componentId(component);
        const int s = catalog.stateId(c, state);
        std::vector<GeometryHelper::Point> ring;
        for (const auto& p : pts)
            ring.emplace_back(p.first, p.second);
        return ImportExport::addImportedRoi(imageId, c, s, type, GeometryHelper::Polygon(ring),
                                            false, false);
    }

    static std::vector<std::pair<double, double>> rect(double x1, double y1, double x2, double y2)
    {
        // Four corners, without repeating the first one at the end.
        return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    }

    // Every signal of a folder import, in order, with its texts.
    template <class Importer>
    struct Run
    {
        bool result = false;
        QStringList events;
        // Kept apart from events, so a test can compare the exact event list whatever the number
        // of pictures.
        QList<QList<QVariant>> progress;
        int imagesets = 0;
    };

    template <class Importer>
    Run<Importer> runImport(const QString& folder)
    {
        Importer importer;
        Run<Importer> run;
        // The connections must exist before importFolder runs, as signals sent during that call
        // would otherwise be lost. The lambdas write into the local run by reference.
        QObject::connect(&importer, &Importer::SignalImportFinished,
                         [&] { run.events << "finished"; });
        QObject::connect(&importer, &Importer::signalDisplayNotification,
                         [&](QString t, bool, int d, QString) {
                             run.events << QStringLiteral("notify:%1:%2").arg(t).arg(d);
                         });
        QObject::connect(&importer, &Importer::signalErrorOccured,
                         [&](QString t) { run.events << "error:" + t; });
        QObject::connect(&importer, &Importer::SignalImportProgress, [&](int a, int b, int c) {
            run.progress << QList<QVariant>{a, b, c};
        });
        run.result = importer.importFolder(folder);
        // Counted after the import has returned, which lets failure tests check that no imageset
        // stays behind.
        run.imagesets = imagesetCount();
        return run;
    }

    int m_pictures = 0;
};

// German number formatting (decimal comma) for one scope, as far as this
// machine offers it.
class GermanNumbers
{
public:
    // The C library and Qt keep separate locales, so both are set. If the system lacks
    // de_DE.UTF-8, setlocale changes nothing and only the Qt half takes effect.
    GermanNumbers()
    {
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Sets both to the C locale instead of restoring what was in force before.
    ~GermanNumbers()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }
};
