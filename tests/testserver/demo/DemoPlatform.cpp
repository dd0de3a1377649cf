/*
 * Plays the platform's HTTP API and its trainer from memory: users, imagesets, annotations,
 * models, pipelines and tasks are members that seed fills first. The constructor installs answer
 * as the test server's handler, which matches each request's path against a chain of conditions.
 * An added task usually gets a timer; its ticks call step, which publishes iterations through the
 * DemoBroker, until finish ends the task, adds what it made to the lists and publishes the end
 * message. There are no locks, so requests and timers must run on one thread.
 */
#include "tests/testserver/demo/DemoPlatform.h"

#include "tests/testserver/demo/DemoBroker.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>

namespace testserver {

namespace {

// Both names must be among those DemoBroker::connect declares; a further exchange has to be added
// there too.
constexpr const char* kIterations = "oxel.iterations";
constexpr const char* kFinished = "oxel.finished.tasks";

// QJsonDocument holds only an object or an array at the top, so other values go through a
// one-element array: true becomes [true] and then true again.
QByteArray compact(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A bare value: the envelope's "content" member takes it as it is.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// The content is pasted in as finished JSON text: for true the body is
// {"result":"succeed","content":true}.
CannedReply succeed(const QJsonValue& content)
{
    return CannedReply::json(R"({"result":"succeed","content":)" + compact(content) + "}");
}

// Callers here leave the HTTP status at 200, so a client learns of the failure from the "result"
// member, not from the status line.
CannedReply failed(const QString& error, int status = 200)
{
    return CannedReply::json(QJsonDocument(QJsonObject{{"result", "failed"}, {"error", error}}).toJson(QJsonDocument::Compact),
                             status);
}

// Says "success" and carries no content, unlike the "succeed" envelope above.
CannedReply success()
{
    return CannedReply::json(R"({"result":"success"})");
}

// A body that is no JSON object gives an empty one, whose fields then read as empty strings or 0.
QJsonObject bodyObject(const RecordedRequest& r)
{
    return QJsonDocument::fromJson(r.body).object();
}

// The last path segment: the key of a ".../<key>" request.
QString lastSegment(const QString& path)
{
    // "/image/get_images/is-line-a" gives "is-line-a". Without a slash lastIndexOf answers -1 and
    // the whole text is returned.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Removes the first record whose field holds the value.
void removeRecord(QJsonArray& records, const char* field, const QString& value)
{
    for (int i = 0; i < records.size(); ++i)
        if (records[i].toObject().value(QLatin1String(field)).toString() == value) {
            // Returns at once because the removal shifts the indexes. When nothing matches, the
            // list stays as it is.
            records.removeAt(i);
            return;
        }
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Repeatable numbers in [low, high) for the figures of a key.
double figure(const QString& seed, double low, double high)
{
    // The hash is cut to 1000 steps: a remainder of 250 between 0.8 and 0.97 gives 0.8 + 0.17 *
    // 0.25 = 0.8425. The high end is never reached.
    const uint h = qHash(seed);
    return low + (high - low) * double(h % 1000) / 1000.0;
}

// Builds a model record for both the seeded models and the trained ones. The suffix on the key
// gives each metric its own seed, so the figures differ from one another but stay the same for a
// key. The imageset name, annotation group, date and task key are defaults that finish overwrites
// for a trained model.
QJsonObject model(const QString& key, const QString& name, const QString& type, const QString& arch,
                  const QString& imagesetKey, const QStringList& states, int epochs)
{
    QJsonArray names;
    for (const QString& s : states)
        names.append(s);
    return QJsonObject{{"key", key},
                       {"name", name},
                       {"model_type", type},
                       {"model_arch", arch},
                       {"train_imageset_key", imagesetKey},
                       {"imageset_name", QStringLiteral("line-a-reference")},
                       {"source_model_name", ""},
                       {"train_roi_group_key", "rg-line-a"},
                       {"task_key", "task-" + key},
                       {"train_loss", figure(key + "tl", 0.05, 0.3)},
                       {"val_loss", figure(key + "vl", 0.08, 0.35)},
                       {"train_acc", figure(key + "ta", 0.85, 0.99)},
                       {"val_acc", figure(key + "va", 0.8, 0.97)},
                       {"train_iou", figure(key + "ti", 0.7, 0.9)},
                       {"val_iou", figure(key + "vi", 0.65, 0.88)},
                       {"train_map50", figure(key + "tm", 0.7, 0.95)},
                       {"val_map50", figure(key + "vm", 0.65, 0.9)},
                       {"epoch", epochs},
                       {"res_x", 640},
                       {"res_y", 480},
                       {"tile_use", false},
                       {"date", "2026-11-03T09:30:00.000"},
                       {"state_names", names},
                       {"is_retrainable", type != "anomaly_detection"}};
}

} // namespace

DemoPlatform::DemoPlatform(TestServer* main, DemoOptions options, QObject* parent)
    : QObject(parent), m_main(main), m_options(std::move(options))
{
    m_broker = std::make_unique<DemoBroker>(m_options.amqpHost, m_options.amqpPort, m_options.amqpUser,
                                            m_options.amqpPassword);
    // Runs before the handler is installed, so the first request already finds the data. The
    // handler keeps a plain pointer to this object, which therefore has to live as long as the
    // server takes requests.
    seed();
    if (m_main)
        m_main->setHandler([this](const RecordedRequest& r) { return answer(r); });
}

// Ends a task from outside with the given status, through the same finish as the timer and the
// abort request. Answers false for an unknown key and for a task that has already ended, so the
// end message goes out once.
bool DemoPlatform::endTask(const QString& key, const QString& status)
{
    if (!m_tasks.contains(key))
        return false;
    Task& t = m_tasks[key];
    if (t.status != "Pending" && t.status != "Running")
        return false;
    finish(t, status);
    return true;
}

// Lists the tasks that endTask would still accept; both test for the same two states.
QStringList DemoPlatform::runningTaskKeys() const
{
    QStringList keys;
    for (const Task& t : m_tasks)
        if (t.status == "Pending" || t.status == "Running")
            keys << t.key;
    return keys;
}

DemoPlatform::~DemoPlatform() = default;

// The records refer to each other by key: the models to the imageset "is-line-a", the imagesets to
// the users. Changing a key here means changing it wherever it is named.
void DemoPlatform::seed()
{
    // The signed-in user has to stay first, as get_user_info answers with the first record.
    m_users = QJsonArray{
        QJsonObject{{"key", m_options.userKey}, {"id", 1}, {"username", m_options.user}, {"role", "Administrator"},
                    {"created_date", "2026-10-01T08:00:00"}},
        QJsonObject{{"key", "u-engineer"}, {"id", 2}, {"username", "engineer"}, {"role", "Engineer"},
                    {"created_date", "2026-10-02T08:00:00"}},
        QJsonObject{{"key", "u-operator"}, {"id", 3}, {"username", "operator"}, {"role", "Operator"},
                    {"created_date", "2026-10-05T08:00:00"}},
    };

    // A reference imageset the seeded models were trained on.
    QJsonArray images;
    // Images are kept inside the imageset's record, where imagesOf finds them. The first three get
    // assign_type 1 and the fourth gets 3.
    for (int i = 1; i <= 4; ++i)
        images.append(QJsonObject{{"key", QStringLiteral("img-line-a-%1").arg(i)},
                                  {"name", QStringLiteral("line_a_%1.png").arg(i)},
                                  {"width", 320},
                                  {"height", 240},
                                  {"channel", 3},
                                  {"extension", ".png"},
                                  {"hash", QStringLiteral("h%1").arg(i)},
                                  {"user_key", "u-engineer"},
                                  {"assign_type", i == 4 ? 3 : 1}});
    m_imagesets.insert("is-line-a", QJsonObject{{"key", "is-line-a"},
                                                {"name", "line-a-reference"},
                                                {"created_date", "2026-10-10T10:00:00"},
                                                {"modified_date", "2026-10-12T16:20:00"},
                                                {"user_key", "u-engineer"},
                                                {"usage_type", 0},
                                                {"images", images}});
    // An imageset without images, so its evaluations and predictions come out as empty lists.
    m_imagesets.insert("is-housing", QJsonObject{{"key", "is-housing"},
                                                 {"name", "housing-cam-left"},
                                                 {"created_date", "2026-10-20T11:00:00"},
                                                 {"modified_date", "2026-10-20T11:00:00"},
                                                 {"user_key", "u-operator"},
                                                 {"usage_type", 0},
                                                 {"images", QJsonArray{}}});

    const QStringList defects{"scratch", "dent"};
    m_models = QJsonArray{
        model("m-det-1", "line-a-detector", "detection", "OxelNetDet-Max", "is-line-a", defects, 60),
        model("m-det-2", "line-a-detector-small", "detection", "OxelNetDet-Lite", "is-line-a", defects, 40),
        model("m-cls-1", "surface-classifier", "classification", "OxelNetCls", "is-line-a", {"ok", "defect"}, 30),
        model("m-seg-1", "scratch-segmenter", "semseg", "OxelNetSeg", "is-line-a", defects, 80),
        model("m-ano-1", "housing-anomaly", "anomaly_detection", "OxelPatch", "is-line-a", {"good", "anomaly"}, 1),
    };
    // Read from the finished records, so the map holds the same task keys as the models
    // themselves.
    for (const QJsonValue& m : m_models)
        m_modelTask.insert(m.toObject().value("key").toString(), m.toObject().value("task_key").toString());

    m_defects = QJsonArray{QJsonObject{{"defect_key", "d-scratch"},
                                       {"defect_name", "scratch"},
                                       {"defect_description", "thin bright line across the cover"},
                                       {"creator", "engineer"},
                                       {"user_name", "engineer"},
                                       {"date", "2026-10-30T09:00:00"},
                                       {"source_imageset_key", "is-line-a"},
                                       {"default_size", 40},
                                       {"max_size", 80}}};

    // The name is the map key by which get_pipeline_by_name finds a pipeline. Both start with no
    // nodes and no connections.
    m_pipelines.insert("line-a-inspection", QJsonObject{{"nodes", QJsonArray{}}, {"connections", QJsonArray{}}});
    m_pipelines.insert("housing-ocr", QJsonObject{{"nodes", QJsonArray{}}, {"connections", QJsonArray{}}});
}

QJsonArray DemoPlatform::imagesOf(const QString& imagesetKey) const
{
    // An unknown key gives an empty array, and value() adds no entry to the map.
    return m_imagesets.value(imagesetKey).value("images").toArray();
}

// Collects the distinct state names of an imageset's annotations in the order they first appear.
// An empty group key takes in every group; otherwise the other groups are skipped. The list is
// never empty, which callers rely on when they take an index modulo its size.
QStringList DemoPlatform::stateNamesOf(const QString& imagesetKey, const QString& roiGroupKey) const
{
    QStringList names;
    for (const QJsonValue& g : m_roiGroups.value(imagesetKey)) {
        const QJsonObject group = g.toObject();
        if (!roiGroupKey.isEmpty() && group.value("key").toString() != roiGroupKey)
            continue;
        for (const QJsonValue& roi : group.value("rois").toArray())
            for (const QJsonValue& s : roi.toObject().value("states").toArray()) {
                const QString name = s.toObject().value("name").toString();
                if (!name.isEmpty() && !names.contains(name))
                    names << name;
            }
    }
    if (names.isEmpty())
        names << QStringLiteral("scratch");
    return names;
}

QJsonObject DemoPlatform::pendingRow(const Task& t, bool withPercentage) const
{
    // The id is derived from the key, so a task keeps the same number from 0 to 99999 in each
    // answer without a counter.
    QJsonObject row{{"id", int(qHash(t.key) % 100000)},
                    {"key", t.key},
                    {"type", t.type},
                    {"user_key", t.userKey},
                    {"model_type", t.modelType},
                    {"model_arch", ""},
                    {"source_model_key", t.modelKey},
                    {"imageset_key", t.imagesetKey},
                    {"roi_group_key", t.roiGroupKey},
                    {"epoch", t.epochs},
                    {"res_x", 640},
                    {"res_y", 480},
                    {"status", t.status},
                    {"start_date", t.startDate}};
    // Whole percent, rounded down: 3 of 8 epochs give 37. Tasks without epochs report 0, which
    // also avoids dividing by zero.
    if (withPercentage)
        row.insert("percentage", t.epochs > 0 ? t.done * 100 / t.epochs : 0);
    return row;
}

// An empty user key stands for all users. Ended tasks are left out.
QJsonArray DemoPlatform::runningTasks(const QString& userKey) const
{
    QJsonArray rows;
    for (const Task& t : m_tasks)
        if ((t.status == "Pending" || t.status == "Running") && (userKey.isEmpty() || t.userKey == userKey))
            rows.append(pendingRow(t, false));
    return rows;
}

// Makes one row per image of the task's imageset. The seeded models name tasks that were never
// added to m_tasks, so an unknown key falls back to the reference imageset, type "detection" and
// the class "scratch" instead of an empty answer.
QJsonArray DemoPlatform::evaluationRows(const QString& taskKey) const
{
    QString imagesetKey = QStringLiteral("is-line-a");
    QString modelType = QStringLiteral("detection");
    QString roiGroupKey;
    QString modelKey;
    QStringList states{QStringLiteral("scratch")};
    // Tested first so that an unknown key keeps the defaults above.
    if (m_tasks.contains(taskKey)) {
        const Task& t = m_tasks[taskKey];
        imagesetKey = t.imagesetKey;
        modelType = t.modelType;
        roiGroupKey = t.roiGroupKey;
        modelKey = t.modelKey;
        states = stateNamesOf(t.imagesetKey, t.roiGroupKey);
    }
    QJsonArray rows;
    int i = 0;
    for (const QJsonValue& v : imagesOf(imagesetKey)) {
        const QJsonObject image = v.toObject();
        const QString imageKey = image.value("key").toString();
        QJsonObject softmax;
        // The classes take turns: with scratch and dent, four images get scratch, dent, scratch,
        // dent. The score is seeded by the image key alone, so it equals the score predictedRois
        // gives for that image.
        softmax.insert(states.value(i % states.size()), figure(imageKey, 0.6, 0.99));
        rows.append(QJsonObject{{"id", i + 1},
                                {"key", QStringLiteral("ev-%1-%2").arg(taskKey).arg(i)},
                                {"task_key", taskKey},
                                {"image_name", image.value("name").toString()},
                                {"image_key", imageKey},
                                {"imageset_key", imagesetKey},
                                {"roi_group_key", roiGroupKey},
                                {"model_key", modelKey},
                                {"model_type", modelType},
                                {"model_arch", ""},
                                {"image_info", ""},
                                {"loss", figure(imageKey + "l", 0.05, 0.4)},
                                {"iou", figure(imageKey + "i", 0.6, 0.95)},
                                {"acc", figure(imageKey + "a", 0.7, 1.0)},
                                {"map50", figure(imageKey + "m", 0.6, 0.95)},
                                {"prediction_roi_key", QStringLiteral("pr-%1-%2").arg(taskKey).arg(i)},
                                {"prediction_softmax", QString::fromUtf8(QJsonDocument(softmax).toJson(QJsonDocument::Compact))}});
        ++i;
    }
    return rows;
}

// Makes one predicted box per image. Both this and evaluationRows walk the images in the same
// order and build "pr-<task>-<index>", so a row's prediction_roi_key finds its box here; change
// the two together.
QJsonArray DemoPlatform::predictedRois(const QString& taskKey) const
{
    QString imagesetKey = QStringLiteral("is-line-a");
    QStringList states{QStringLiteral("scratch")};
    QString userKey = m_options.userKey;
    if (m_tasks.contains(taskKey)) {
        imagesetKey = m_tasks[taskKey].imagesetKey;
        userKey = m_tasks[taskKey].userKey;
        // The empty group key takes the states of all the imageset's annotation groups, not just
        // those of the task's own group.
        states = stateNamesOf(imagesetKey, QString());
    }
    static const char* const kColors[] = {"#ff3b30", "#34c759", "#0a84ff", "#ff9f0a"};
    QJsonArray rois;
    int i = 0;
    for (const QJsonValue& v : imagesOf(imagesetKey)) {
        const QJsonObject image = v.toObject();
        // A missing size reads as 64 by 48. The minimum of 8 keeps the box from collapsing: a
        // width of 8 gives x from 4 to 7, while a width of 1 would give 0 to 0.
        const int w = qMax(8, image.value("width").toInt(64));
        const int h = qMax(8, image.value("height").toInt(48));
        // A box over the lower right quarter, where the sample defects lie.
        const int x0 = w / 2, y0 = h / 2, x1 = w * 7 / 8, y1 = h * 7 / 8;
        // A picture of 320 by 240 gives the corners (160, 120) and (280, 210). The WKT ring names
        // its first corner again at the end, as a closed polygon must. Colours repeat after four
        // images.
        rois.append(QJsonObject{{"id", i + 1},
                                {"key", QStringLiteral("pr-%1-%2").arg(taskKey).arg(i)},
                                {"task_key", taskKey},
                                {"user_key", userKey},
                                {"image_key", image.value("key").toString()},
                                {"class_name", states.value(i % states.size())},
                                {"class_color", kColors[i % 4]},
                                {"detection_info", QStringLiteral("{\"score\": %1}").arg(figure(image.value("key").toString(), 0.6, 0.99), 0, 'f', 3)},
                                {"wkt", QStringLiteral("POLYGON((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))").arg(x0).arg(y0).arg(x1).arg(y1)}});
        ++i;
    }
    return rois;
}

// One timer tick of a task. A training of N epochs takes N + 1 ticks: each of the first N
// publishes an iteration and the last one completes it, so 3 epochs at a gap of 1000 ms end after
// about 4 seconds. A task with 0 epochs completes on its first tick.
void DemoPlatform::step(const QString& key)
{
    // Checked before the access below, as operator[] on the map would add an empty task for an
    // unknown key.
    if (!m_tasks.contains(key))
        return;
    Task& t = m_tasks[key];
    if (t.status != "Pending" && t.status != "Running")
        return;
    t.status = QStringLiteral("Running");
    if (t.done < t.epochs) {
        ++t.done;
        // With 4 epochs an anomaly training reports 25, 50, 75 and then 111, while other types
        // report 1, 2, 3 and 4.
        const bool anomaly = t.modelType == "anomaly_detection";
        // Anomaly training reports its percentage in the epoch field; 111 is the last step.
        const int epoch = anomaly ? (t.done == t.epochs ? 111 : t.done * 100 / t.epochs) : t.done;
        const double progress = double(t.done) / double(qMax(1, t.epochs));
        // The figures follow straight lines over progress, losses falling and the others rising:
        // train_loss is 0.54 halfway and 0.18 at the end, train_acc ends at 0.95. The remaining
        // time is cut to whole seconds, so 3 epochs left at 1500 ms give 00:00:04.
        QJsonObject it{{"key", QStringLiteral("it-%1-%2").arg(key).arg(t.done)},
                       {"user_key", t.userKey},
                       {"train_key", key},
                       {"epoch", epoch},
                       {"learning_rate", 0.001},
                       {"train_loss", 0.9 * (1.0 - 0.8 * progress)},
                       {"val_loss", 1.0 * (1.0 - 0.7 * progress)},
                       {"train_acc", 0.5 + 0.45 * progress},
                       {"val_acc", 0.45 + 0.45 * progress},
                       {"train_iou", 0.4 + 0.45 * progress},
                       {"val_iou", 0.35 + 0.45 * progress},
                       {"train_map50", 0.4 + 0.5 * progress},
                       {"val_map50", 0.35 + 0.5 * progress},
                       {"remaining_time", QStringLiteral("00:00:%1").arg((t.epochs - t.done) * m_options.epochGapMs / 1000, 2, 10, QLatin1Char('0'))}};
        // Kept before it is published, so get_iterations can still deliver it when the broker is
        // out of reach.
        t.iterations.append(it);
        // A broker failure is only printed; the task goes on and the next tick tries again.
        if (!m_broker->publish(kIterations, t.userKey.toStdString(), QJsonDocument(it).toJson(QJsonDocument::Compact)))
            std::fprintf(stderr, "demo trainer: %s\n", qPrintable(m_broker->lastError()));
        return;
    }
    finish(t, QStringLiteral("Completed"));
}

// The single way a task ends, whether completed, aborted or ended through endTask. Callers check
// beforehand that the task is still pending or running. It adds nothing to m_tasks, so the
// reference to the task stays valid throughout.
void DemoPlatform::finish(Task& t, const QString& status)
{
    // A task may have no timer. deleteLater is needed because this can run inside that timer's own
    // timeout signal, where deleting it directly would destroy the sender in mid-call.
    if (t.timer) {
        t.timer->stop();
        t.timer->deleteLater();
        t.timer = nullptr;
    }
    t.status = status;
    if (status == "Completed" && t.type == "train") {
        // The trained model joins the server's list.
        const QString key = "m-" + t.key;
        // A training without a model name gets one from the first six characters of its key.
        QJsonObject m = model(key, t.modelName.isEmpty() ? QStringLiteral("model-%1").arg(t.key.left(6)) : t.modelName,
                              t.modelType, t.modelArch, t.imagesetKey, stateNamesOf(t.imagesetKey, t.roiGroupKey), t.epochs);
        // insert replaces the default values model() filled in, so the record points at this task,
        // its imageset and its annotation group.
        m.insert("task_key", t.key);
        m.insert("imageset_name", m_imagesets.value(t.imagesetKey).value("name").toString());
        m.insert("train_roi_group_key", t.roiGroupKey);
        m.insert("date", now());
        m_models.append(m);
        m_modelTask.insert(key, t.key);
    }
    // These conditions are separate rather than alternatives: one completed task can add a defect
    // and, below, an imageset as well.
    if (status == "Completed" && (t.type == "embedding" || t.modelType == "genai")) {
        m_defects.append(QJsonObject{{"defect_key", "d-" + t.key},
                                     {"defect_name", t.modelName.isEmpty() ? QStringLiteral("defect") : t.modelName},
                                     {"defect_description", ""},
                                     {"creator", m_options.user},
                                     {"user_name", m_options.user},
                                     {"date", now()},
                                     {"source_imageset_key", t.imagesetKey},
                                     {"default_size", 50},
                                     {"max_size", 50}});
    }
    if (status == "Completed" && !t.outputName.isEmpty()) {
        // A generation's images make a new imageset on the server.
        m_imagesets.insert("is-" + t.key, QJsonObject{{"key", "is-" + t.key},
                                                      {"name", t.outputName},
                                                      {"created_date", now()},
                                                      {"modified_date", now()},
                                                      {"user_key", t.userKey},
                                                      {"usage_type", 0},
                                                      {"images", QJsonArray{}}});
    }
    // Sent after the lists have been updated, so a program that reloads them on this message finds
    // the new model, defect or imageset. It goes out for every status, not only for "Completed".
    const QJsonObject message{{"user_key", t.userKey}, {"train_key", t.key}, {"status", status}};
    if (!m_broker->publish(kFinished, t.userKey.toStdString(), QJsonDocument(message).toJson(QJsonDocument::Compact)))
        std::fprintf(stderr, "demo trainer: %s\n", qPrintable(m_broker->lastError()));
    std::printf("demo trainer: task %s %s\n", qPrintable(t.key), qPrintable(status));
    // Flushed at once, as output to a pipe or a file would otherwise sit in the buffer.
    std::fflush(stdout);
}

// The first condition that matches the decoded path answers. Plain paths are compared whole and
// those that end in a key by their prefix, slash included, so "/roi/get_roi_groups" does not catch
// "/roi/get_roi_groups_by_imageset_key/...".
CannedReply DemoPlatform::answer(const RecordedRequest& r)
{
    const QString& p = r.path;
    // The presence of the name in the query is what counts; its value is not read.
    const bool withPercentage = r.query.contains("with_percentage");

    if (p == "/identity/token") {
        const QJsonObject body = bodyObject(r);
        if (body.value("username").toString() != m_options.user || body.value("password").toString() != m_options.password)
            return failed(QStringLiteral("Wrong user name or password."));
        // Taken from the clock in milliseconds, so a later sign-in gets a different token.
        m_token = QStringLiteral("demo-token-%1").arg(QDateTime::currentMSecsSinceEpoch());
        return succeed(m_token);
    }
    if (p == "/identity/get_user_info")
        return succeed(m_users.first());
    if (p == "/identity/get_users")
        return succeed(m_users);
    if (p.startsWith("/identity/get_user_by_key/")) {
        for (const QJsonValue& u : m_users)
            if (u.toObject().value("key").toString() == lastSegment(p))
                return succeed(u);
        return failed(QStringLiteral("No such user."));
    }
    if (p == "/identity/create_user") {
        QJsonObject u = bodyObject(r);
        // Removed before the record is stored, because user records are sent back whole by the
        // user requests.
        u.remove("password");
        // Key and id share one number, so the counter may only move on in the next line: at 7 the
        // user becomes "u-7" with id 7.
        u.insert("key", QStringLiteral("u-%1").arg(m_nextUser));
        u.insert("id", m_nextUser++);
        u.insert("created_date", now());
        m_users.append(u);
        return succeed(u);
    }
    if (p == "/identity/update_user") {
        // Only the user name and the role are taken over. A key that matches nobody changes
        // nothing, and the answer is true all the same.
        const QJsonObject changed = bodyObject(r);
        for (int i = 0; i < m_users.size(); ++i) {
            QJsonObject u = m_users[i].toObject();
            if (u.value("key") != changed.value("key"))
                continue;
            for (const char* field : {"username", "role"})
                if (changed.contains(field))
                    u.insert(field, changed.value(field));
            // u is a copy of the array's element, so the changes have to be written back.
            m_users[i] = u;
        }
        return succeed(true);
    }
    if (p.startsWith("/identity/delete_user_by_key/")) {
        // The signed-in demo user stays.
        if (lastSegment(p) != m_options.userKey)
            removeRecord(m_users, "key", lastSegment(p));
        return succeed(true);
    }
    if (p == "/identity/get_roles")
        return succeed(QJsonArray{QJsonObject{{"key", "r-admin"}, {"name", "Administrator"}},
                                  QJsonObject{{"key", "r-eng"}, {"name", "Engineer"}},
                                  QJsonObject{{"key", "r-op"}, {"name", "Operator"}}});
    if (p == "/identity/get_groups")
        return succeed(QJsonArray{QJsonObject{{"key", "g-line-a"}, {"name", "Line A"}}});

    if (p == "/image/get_imagesets") {
        QJsonArray sets;
        for (const QJsonObject& s : m_imagesets) {
            QJsonObject row = s;
            // Taken out of the copy only. The list stays short, and clients fetch the images
            // through get_images.
            row.remove("images");
            sets.append(row);
        }
        return succeed(sets);
    }
    if (p.startsWith("/image/get_imageset_by_key/")) {
        // An unknown key answers "succeed" with an empty object, not a failure.
        QJsonObject row = m_imagesets.value(lastSegment(p));
        row.remove("images");
        return succeed(row);
    }
    if (p.startsWith("/image/get_images/"))
        return succeed(imagesOf(lastSegment(p)));
    if (p == "/image/synch_imageset") {
        // The record of the program's imageset; the files still missing on
        // the file server are the ones it is asked to upload.
        const QJsonObject body = bodyObject(r);
        const QString key = body.value("key").toString();
        // Starts from the stored record, or an empty one for a new key, so that members the
        // request does not send survive.
        QJsonObject set = m_imagesets.value(key);
        set.insert("key", key);
        set.insert("name", body.value("name"));
        set.insert("usage_type", body.value("usage_type"));
        set.insert("user_key", m_options.userKey);
        // Set on the first synchronisation only, while modified_date moves on each time.
        if (!set.contains("created_date"))
            set.insert("created_date", now());
        set.insert("modified_date", now());
        // Replaces the whole list, so images the program no longer sends disappear from the
        // record.
        set.insert("images", body.value("images"));
        m_imagesets.insert(key, set);
        QJsonArray uploaded;
        // With root "/up", user "u1", imageset "s1" and image "a" with extension ".png", the file
        // looked for is /up/u1/s1/a.png.
        const QString folder = m_options.sftpRoot + "/" + m_options.userKey + "/" + key + "/";
        for (const QJsonValue& v : body.value("images").toArray()) {
            const QJsonObject image = v.toObject();
            const QString file = folder + image.value("key").toString() + image.value("extension").toString();
            // Looks at the local disk rather than over SFTP, so the file server's root has to be
            // on the machine this runs on.
            if (!QFileInfo(file).isFile())
                uploaded.append(image.value("key"));
        }
        return succeed(QJsonObject{{"uploaded", uploaded}, {"deleted", QJsonArray{}}});
    }
    if (p.startsWith("/image/create_or_update_imageset")) {
        const QJsonObject body = bodyObject(r);
        const QString key = body.value("key").toString();
        // A body without a key is ignored, as it would otherwise store a record under an empty
        // key.
        if (!key.isEmpty()) {
            QJsonObject set = m_imagesets.value(key);
            // Merges the sent members into the record but leaves "images" alone; that list is set
            // by synch_imageset.
            for (auto it = body.begin(); it != body.end(); ++it)
                if (it.key() != "images")
                    set.insert(it.key(), it.value());
            m_imagesets.insert(key, set);
        }
        return succeed(true);
    }
    if (p.startsWith("/image/delete_imageset_by_key/")) {
        m_imagesets.remove(lastSegment(p));
        return succeed(true);
    }

    if (p.startsWith("/roi/create_or_update_roi_group")) {
        // One annotation set, or (from the synchronisation) a list of them.
        const QJsonDocument doc = QJsonDocument::fromJson(r.body);
        // Both forms become one array, so the loop below handles a single set as a list of one.
        const QJsonArray sent = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
        for (const QJsonValue& v : sent) {
            const QJsonObject group = v.toObject();
            // The imageset's key comes in the path; the body may leave it out.
            QString imagesetKey = group.value("imageset_key").toString();
            // The bare path has two slashes and one with a key three, so without this test the
            // request's own name would be taken for the imageset's key.
            if (imagesetKey.isEmpty() && p.count(QLatin1Char('/')) > 2)
                imagesetKey = lastSegment(p);
            QJsonArray groups = m_roiGroups.value(imagesetKey);
            // A group with the same key is replaced: the old one goes and the new one is added at
            // the end. Groups with other keys stay.
            for (int i = 0; i < groups.size(); ++i)
                if (groups[i].toObject().value("key") == group.value("key")) {
                    groups.removeAt(i);
                    break;
                }
            groups.append(group);
            // groups is a copy, so it has to be stored again.
            m_roiGroups.insert(imagesetKey, groups);
        }
        return succeed(true);
    }
    if (p.startsWith("/roi/get_roi_groups_by_imageset_key/"))
        return succeed(m_roiGroups.value(lastSegment(p)));
    if (p == "/roi/get_roi_groups") {
        QJsonArray all;
        for (const QJsonArray& groups : m_roiGroups)
            for (const QJsonValue& g : groups)
                all.append(g);
        return succeed(all);
    }

    if (p == "/raroder/get_models_with_params" || p == "/raroder/get_models")
        return succeed(m_models);
    if (p.startsWith("/raroder/delete_model_by_key/")) {
        removeRecord(m_models, "key", lastSegment(p));
        return succeed(true);
    }
    // One table for all models, covering the state names of the seeded ones; the key in the path
    // is not used.
    if (p.startsWith("/raroder/get_state_colors_by_model_key/"))
        return succeed(QJsonObject{{"scratch", "#ff3b30"}, {"dent", "#0a84ff"}, {"ok", "#34c759"},
                                   {"defect", "#ff9f0a"}, {"good", "#34c759"}, {"anomaly", "#ff3b30"}});
    if (p == "/raroder/add_task") {
        const QJsonObject body = bodyObject(r);
        Task t;
        // The key files the task in m_tasks and is what all later requests name, so a task without
        // one is refused.
        t.key = body.value("key").toString();
        if (t.key.isEmpty())
            return failed(QStringLiteral("The task has no key."));
        t.type = body.value("operation_type").toString();
        t.modelType = body.value("model_type").toString();
        t.modelName = body.value("model_name").toString();
        t.modelKey = body.value("model_key").toString();
        t.modelArch = body.value("model_arch").toString();
        t.imagesetKey = body.value("imageset_key").toString();
        t.roiGroupKey = body.value("roi_group_key").toString();
        t.userKey = m_options.userKey;
        t.outputName = body.value("output_dataset_name").toString();
        t.startDate = now();
        // A training sends a few epochs; other tasks only end.
        const int asked = body.value("epoch").toInt();
        // The request's epochs are capped by the option: with the option at 5, asking for 50 gives
        // 5, asking for 3 gives 3 and asking for none gives 5.
        t.epochs = t.type == "train" ? (asked > 0 ? qMin(asked, m_options.epochs) : m_options.epochs) : 0;
        // A negative option means two epoch gaps. With 0, a task other than a training gets no
        // timer and stays open until abort_task or endTask ends it.
        const int runMs = m_options.taskRunMs < 0 ? m_options.epochGapMs * 2 : m_options.taskRunMs;
        const QString key = t.key;
        if (t.type == "train" || runMs > 0) {
            t.timer = new QTimer(this);
            t.timer->setInterval(t.type == "train" ? m_options.epochGapMs : runMs);
            // Captures the key by value and has step look the task up, as t is a local variable
            // that is gone when the timer fires.
            connect(t.timer, &QTimer::timeout, this, [this, key] { step(key); });
            t.timer->start();
        }
        // The copy in the map carries the timer pointer, through which finish later stops it. The
        // timer cannot fire before this line, as the event loop does not run in between.
        m_tasks.insert(key, t);
        std::printf("demo trainer: task %s (%s %s) started\n", qPrintable(key), qPrintable(t.type), qPrintable(t.modelType));
        std::fflush(stdout);
        return succeed(true);
    }
    if (p == "/raroder/get_pending_tasks") {
        QJsonArray rows;
        // Covers the tasks of all users, whereas get_active_tasks below filters by the user in the
        // path.
        for (const Task& t : m_tasks)
            if (t.status == "Pending" || t.status == "Running")
                rows.append(pendingRow(t, withPercentage));
        return succeed(rows);
    }
    if (p.startsWith("/raroder/get_active_tasks/"))
        return succeed(runningTasks(lastSegment(p)));
    // An unknown task gives an empty list, as value() answers with a default Task.
    if (p.startsWith("/raroder/get_iterations/"))
        return succeed(m_tasks.value(lastSegment(p)).iterations);
    if (p.startsWith("/raroder/abort_task/")) {
        const QString key = lastSegment(p);
        if (!m_tasks.contains(key))
            return failed(QStringLiteral("No such task."));
        // A reference into the map, so finish changes the stored task. Aborting one that has
        // already ended answers true without a second end message.
        Task& t = m_tasks[key];
        if (t.status == "Pending" || t.status == "Running")
            finish(t, QStringLiteral("Aborted"));
        return succeed(true);
    }
    if (p.startsWith("/raroder/get_eval_data_by_task_key/")) {
        const QString key = lastSegment(p);
        const QJsonArray rows = evaluationRows(key);
        if (r.query.contains("with_final_metric")) {
            // The final metric is the mean of the figure the screen shows for the kind.
            const QString type = m_tasks.value(key).modelType;
            // An unknown task has an empty type here and so uses "acc". Two rows with 0.8 and 0.9
            // give a final metric of 0.85; no rows give 0.0 instead of a division by zero.
            const char* metric = type == "detection" ? "map50" : type == "semseg" ? "iou" : "acc";
            double sum = 0;
            for (const QJsonValue& row : rows)
                sum += row.toObject().value(metric).toDouble();
            return succeed(QJsonObject{{"final_metric", rows.isEmpty() ? 0.0 : sum / rows.size()}, {"eval_data", rows}});
        }
        return succeed(rows);
    }
    if (p.startsWith("/raroder/get_predicted_rois/"))
        return succeed(predictedRois(lastSegment(p)));
    if (p == "/raroder/get_pipelines") {
        QJsonArray names;
        for (auto it = m_pipelines.cbegin(); it != m_pipelines.cend(); ++it)
            names.append(QJsonObject{{"name", it.key()}});
        return succeed(names);
    }
    if (p.startsWith("/raroder/get_pipeline_by_name/")) {
        const QString name = lastSegment(p);
        // Tested explicitly, since value() alone would pass off an unknown name as an empty
        // pipeline.
        if (!m_pipelines.contains(name))
            return failed(QStringLiteral("No such pipeline."));
        return succeed(m_pipelines.value(name));
    }
    if (p == "/raroder/genai_get_defects")
        return succeed(m_defects);
    if (p.startsWith("/raroder/genai_delete_defect/")) {
        removeRecord(m_defects, "defect_key", lastSegment(p));
        return succeed(true);
    }
    if (p == "/raroder/get_available_custom_nodes")
        return succeed(QJsonArray{});
    // A path that no condition above matches still gets a plain success rather than a 404, so
    // requests without a branch of their own do not stop the program.
    return success();
}

} // namespace testserver
