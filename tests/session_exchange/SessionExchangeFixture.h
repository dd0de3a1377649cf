/*
 * Fills a session store with known data, sends a session through the real exporter and importer,
 * and turns stored rows into text that can be compared. populate builds its rows through
 * addPicture and addGeometryRoi; exportTo and importFrom then start the work and run an event loop
 * until the closing signal arrives. shapeOf reads the result back with free row functions that
 * take no store argument, so it describes whichever store is open when it is called. Keys are
 * collected apart from the text, which lets a test judge content and identity separately.
 */
#pragma once
#include "tests/support/ThreadCpuTime.h"
#include "tests/storage/SessionStoreFixture.h"
#include "tests/widgets/DialogTestSupport.h"

#include "session_exchange/OxelSessionExporter.h"
#include "session_exchange/OxelSessionImporter.h"
#include "storage/GeometryRows.h"
#include "storage/ImageIntake.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <sstream>

// What a session holds, in a form that two stores can compare: every row by
// its content (keys apart), ordered by name.
struct SessionShape
{
    std::string text;       // content without keys
    std::vector<std::string> keys;
};

// The session's own name and key are left out, so an import renamed to "Line A (1)" can still
// match its original. Only imagesets are sorted here; the rows below them keep the order of their
// select functions, and the text depends on it.
inline SessionShape shapeOf(int sessionId)
{
    using rowaccess::owned;
    std::ostringstream out;
    SessionShape shape;
    auto imagesets = owned(selectImagesetsOfSession(sessionId, "id"));
    std::sort(imagesets.begin(), imagesets.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
    for (const auto& set : imagesets) {
        out << "imageset " << set->name << "\n";
        shape.keys.push_back(set->key);
        // Ids differ between stores, so ROIs are printed with the names behind their ids. The map
        // covers this imageset only: an image id from elsewhere prints as an empty name.
        std::map<int, std::string> imageNames;
        for (const auto& image : owned(selectImagesOfImageset(set->id))) {
            imageNames[image->id] = image->name;
            out << " image " << image->name << " hash " << image->hash << " assign " << image->assign_type
                << " size " << image->width << "x" << image->height << " channel " << image->channel << "\n";
            // Keys follow the order of the text, so equal positions in two shapes with equal text
            // belong to corresponding rows.
            shape.keys.push_back(image->key);
        }
        for (const auto& group : owned(selectRoiGroupsOfImageset(set->id))) {
            out << " group " << group->name << " " << group->parent_color << " pred " << group->is_prediction << "\n";
            shape.keys.push_back(group->key);
            std::map<int, std::string> stateNames;
            for (const auto& state : owned(selectStatesOfRoiGroup(group->id))) {
                stateNames[state->id] = state->name;
                out << "  state " << state->name << " " << state->state_color << "\n";
                shape.keys.push_back(state->key);
            }
            for (const auto& roi : owned(selectRoisOfRoiGroup(group->id))) {
                // A ROI without a state gives a null link and prints "-", which differs from the
                // empty name printed for a state of another group.
                std::unique_ptr<RoiStateRecord> link(selectRoiStateOfRoi(roi->id));
                out << "  roi " << roi->name << " on " << imageNames[roi->image_id] << " locked " << roi->is_locked
                    << " whole " << roi->is_whole_image_roi << " state "
                    << (link ? stateNames[link->state_id] : std::string("-")) << "\n";
                shape.keys.push_back(roi->key);
                for (const auto& g : owned(selectOrderedGeometriesOfRoi(roi->id))) {
                    out << "   geometry " << g->type << " " << g->wkt << "\n";
                    shape.keys.push_back(g->key);
                }
            }
        }
    }
    shape.text = out.str();
    return shape;
}

class SessionArchiveTest : public SessionStoreTest
{
protected:
    // Archives and source pictures live outside the working folder.
    QString outside(const QString& name) const { return m_outside.filePath(name); }

    // Writes a w by h picture as "src_" plus the name, so a.png comes from src_a.png, and adds it
    // under the plain name. Returns the image id, or 0 if no image was added.
    int addPicture(const ImagesetRecord& set, const std::string& name, int w, int h, int assign = 1)
    {
        const std::string source = writeFile(outside(QString::fromStdString("src_" + name)), pictureBytes(w, h));
        std::unique_ptr<ImageRecord> image(addImageToImageset(name, source, set.id, assign));
        EXPECT_TRUE(image);
        return image ? image->id : 0;
    }

    // The state decides the path, not the WKT: with a state, one call creates ROI, geometry and
    // link, and the type is "rect" even for a triangle. With state 0 the ROI is named "Loose" and
    // gets a separate "poly" geometry.
    int addGeometryRoi(int imageId, int groupId, int stateId, const std::string& wkt, bool locked = false,
                       bool whole = false)
    {
        if (stateId > 0) {
            std::unique_ptr<RoiRecord> roi(
                addRoiWithGeometry("Roi", imageId, groupId, true, locked, whole, "rect", wkt, stateId));
            EXPECT_TRUE(roi);
            return roi ? roi->id : 0;
        }
        std::unique_ptr<RoiRecord> roi(::addRoi("Loose", imageId, groupId, true, locked, whole));
        EXPECT_TRUE(roi);
        EXPECT_TRUE(insertGeometry(roi->id, "poly", wkt));
        return roi ? roi->id : 0;
    }

    // A session of two imagesets: pictures of every assignment, a component
    // with two states, rectangles and polygons, a locked and a whole-image
    // ROI, a ROI without a state, and a second geometry on one ROI.
    SessionRecord populate(const std::string& name = "Line A")
    {
        SessionRecord session = makeSession(name);
        ImagesetRecord front = makeImageset(session, "front");
        ImagesetRecord back = makeImageset(session, "back");
        // The four sizes all differ, so pictures swapped on the way show up in the size part of
        // the shape.
        const int a = addPicture(front, "a.png", 40, 30, 1);
        const int b = addPicture(front, "b.png", 20, 50, 2);
        const int c = addPicture(front, "c.png", 16, 16, 3);
        const int d = addPicture(back, "d.png", 33, 21, 0);
        std::unique_ptr<RoiGroupRecord> screw(addRoiGroup(front.id, "Screw", "#ff0000", false, false));
        std::unique_ptr<RoiGroupRecord> label(addRoiGroup(back.id, "Label", "#00ff00", true, false));
        std::unique_ptr<StateRecord> ok(insertState(screw->id, "ok", "#00aa00"));
        std::unique_ptr<StateRecord> nok(insertState(screw->id, "nok", "#aa0000"));
        std::unique_ptr<StateRecord> readable(insertState(label->id, "readable", "#0000aa"));
        addGeometryRoi(a, screw->id, ok->id, "POLYGON((1 1,9 1,9 7,1 7,1 1))", true);
        const int poly = addGeometryRoi(b, screw->id, nok->id, "POLYGON((2 2,10 3,6 12,2 2))");
        EXPECT_TRUE(insertGeometry(poly, "poly", "POLYGON((3 3,4 3,4 4,3 3))"));
        addGeometryRoi(c, screw->id, 0, "POLYGON((0 0,5 0,5 5,0 0))");
        // The polygon spans 33 by 21, exactly the size of d.png, to agree with the whole-image
        // flag.
        addGeometryRoi(d, label->id, readable->id, "POLYGON((0 0,33 0,33 21,0 21,0 0))", false, true);
        return session;
    }

    // Runs an export to the end; the outcome flag.
    bool exportTo(int sessionId, const QString& path, QList<float>* fractions = nullptr)
    {
        ImportExport::OxelSessionExporter exporter;
        QSignalSpy progress(&exporter, &ImportExport::OxelSessionExporter::exportProgress);
        QSignalSpy done(&exporter, &ImportExport::OxelSessionExporter::exportDone);
        exporter.exportSession(sessionId, path);
        // QSignalSpy::wait counts only emissions that come after it starts, so the exporter must
        // report through the event loop, not from inside exportSession. On a timeout the spy stays
        // empty and the result is false.
        EXPECT_TRUE(done.wait(60000 * kSanitizerTimeScale));
        // Fractions are appended, so a list reused for a second export keeps the first one's
        // values.
        if (fractions)
            for (const QList<QVariant>& args : progress)
                fractions->push_back(args.at(0).toFloat());
        return !done.isEmpty() && done.first().at(0).toBool();
    }

    struct ImportOutcome
    {
        // Also stays false when importDone does not come in time; reason may then be empty.
        bool success = false;
        QString reason;
        QString notice; // what a successful import left out
    };

    ImportOutcome importFrom(const QString& path)
    {
        ImportExport::OxelSessionImporter importer;
        QSignalSpy done(&importer, &ImportExport::OxelSessionImporter::importDone);
        QSignalSpy failed(&importer, &ImportExport::OxelSessionImporter::importFailed);
        QSignalSpy notice(&importer, &ImportExport::OxelSessionImporter::importNotice);
        importer.importArchive(path);
        EXPECT_TRUE(done.wait(60000 * kSanitizerTimeScale));
        ImportOutcome outcome;
        outcome.success = !done.isEmpty() && done.first().at(0).toBool();
        // Read right after the wait ends, so a reason or notice counts only if it was emitted by
        // then; of several, the first is kept.
        if (!failed.isEmpty())
            outcome.reason = failed.first().at(0).toString();
        if (!notice.isEmpty())
            outcome.notice = notice.first().at(0).toString();
        return outcome;
    }

    // Sessions of the store, by id.
    std::vector<SessionRecord> sessions()
    {
        std::vector<SessionRecord> out;
        for (const auto& s : rowaccess::owned(selectSessionsOrderedBy("id")))
            out.push_back(*s);
        return out;
    }

    // Every file and folder under a folder, relative, sorted; without the
    // write-ahead log files SQLite keeps beside an open local.db.
    static QStringList treeOf(const QString& folder)
    {
        QStringList found;
        // Hidden and System make the listing include dot files and other entries that QDirIterator
        // would otherwise skip.
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir(folder).relativeFilePath(it.next());
            // Compares the whole relative path, so only log files directly in the folder are
            // dropped; one in a subfolder stays listed.
            if (path != QLatin1String("local.db-wal") && path != QLatin1String("local.db-shm"))
                found << path;
        }
        // QDirIterator promises no order, so two listings compare equal only after sorting.
        found.sort();
        return found;
    }

    // Removed with its contents when the fixture object is destroyed, so paths from outside() must
    // not be used beyond their test.
    QTemporaryDir m_outside;
};
