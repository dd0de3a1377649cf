/*
 * Reads the session description of an archive into a SessionPlan, checks it while it is walked,
 * and reports the first problem as a text. readSessionPlan hands walkSessionJson a table of paths
 * and a callback; the callback's switch takes each value by the place of its path in that table,
 * and fills the plan, counts or refuses. Checks that need the whole description, such as the one
 * for a missing name, follow the walk. The plan is built from the top down, so an imageset has to
 * be reported before its members. SessionPlan::items then adds up what the plan holds.
 */
#include "session_exchange/SessionArchive.h"

#include <QJsonObject>
#include <QStringList>

#include <utility>

namespace ImportExport {

namespace {

QString damagedJson(const QString& reason)
{
    return QStringLiteral("Session import config file is damaged: %1").arg(reason);
}

} // namespace

// Images, states and ROIs count, while imagesets and annotation sets themselves do not. An
// imageset with 10 images and one annotation set of 2 states and 5 ROIs gives 10 + 2 + 5 = 17.
qint64 SessionPlan::items() const
{
    qint64 n = 0;
    for (const Imageset& set : imagesets) {
        n += set.images;
        for (const Group& group : set.groups)
            n += qint64(group.states.size()) + group.rois;
    }
    return n;
}

// Goes into the error text unchanged when the progress function ends the reading, so a caller can
// compare with it to tell a stop from a refusal.
const char* const kSessionReadStopped = "The reading of the session description was stopped.";

bool readSessionPlan(const QString& zipPath, SessionPlan* plan, QString* error)
{
    return readSessionPlan(zipPath, plan, error, {});
}

// Neither plan nor error may be null, as both are written through without a check. What the plan
// held before is dropped at once, even if the reading then fails.
bool readSessionPlan(const QString& zipPath, SessionPlan* plan, QString* error, const SessionReadProgress& progress)
{
    *plan = SessionPlan();
    bool stopped = false;
    // The walk returns false for a stop as well as for a refusal, so the stop is noted here to
    // tell them apart afterwards. An empty progress function, as the shorter overload passes, is
    // not called and never stops the reading.
    const SessionReadProgress watched = [&](qint64 done, qint64 total) {
        stopped = progress && !progress(done, total);
        return !stopped;
    };
    // Each value is the index of its path in the patterns table below, counted from 0: GroupName
    // is 13, and entry 13 there is the "name" of an annotation set. A new place has to go into
    // both at the same position, or the switch would treat one value as another.
    enum Place
    {
        Root,
        RootMember,
        Session,
        SessionMember,
        SessionName,
        Imagesets,
        Imageset,
        ImagesetName,
        ImagesetKey,
        Images,
        Image,
        Groups,
        Group,
        GroupName,
        GroupColor,
        GroupPrediction,
        GroupKey,
        States,
        State,
        Rois,
        Roi,
        ImageName,
        ImageKey,
        Geometries,
        Geometry,
        GeometryText,
        RoiName,
        RoiKey,
        GeometryKey,
    };
    // "[]" stands for an element of a list and adds one position to the at vector of the callback:
    // at[0] is the imageset, at[1] its image or annotation set, at[2] the state or ROI, and at[3]
    // the geometry.
    const QStringList set{QStringLiteral("session"), QStringLiteral("imagesets"), QStringLiteral("[]")};
    const QStringList group = set + QStringList{QStringLiteral("roigroups"), QStringLiteral("[]")};
    const QStringList image = set + QStringList{QStringLiteral("images"), QStringLiteral("[]")};
    const QStringList geometry =
        group + QStringList{QStringLiteral("rois"), QStringLiteral("[]"), QStringLiteral("geometries"), QStringLiteral("[]")};
    const QStringList stateMembers{QStringLiteral("name"), QStringLiteral("key"), QStringLiteral("state_color"),
                                   QStringLiteral("oldId")};
    // The flag is true for places whose contents the callback reads, and false where it needs only
    // the kind of the value or a count.
    const QVector<JsonStreamReader::Pattern> patterns = {
        {{}, false},
        {{QStringLiteral("*")}, false},
        {{QStringLiteral("session")}, false},
        {{QStringLiteral("session"), QStringLiteral("*")}, false},
        {{QStringLiteral("session"), QStringLiteral("name")}, true},
        {{QStringLiteral("session"), QStringLiteral("imagesets")}, false},
        {set, false},
        {set + QStringList{QStringLiteral("name")}, true},
        {set + QStringList{QStringLiteral("key")}, true},
        {set + QStringList{QStringLiteral("images")}, false},
        {set + QStringList{QStringLiteral("images"), QStringLiteral("[]")}, false},
        {set + QStringList{QStringLiteral("roigroups")}, false},
        {group, false},
        {group + QStringList{QStringLiteral("name")}, true},
        {group + QStringList{QStringLiteral("parent_color")}, true},
        {group + QStringList{QStringLiteral("isPrediction")}, true},
        {group + QStringList{QStringLiteral("key")}, true},
        {group + QStringList{QStringLiteral("states")}, false},
        {group + QStringList{QStringLiteral("states"), QStringLiteral("[]")}, true, stateMembers},
        {group + QStringList{QStringLiteral("rois")}, false},
        {group + QStringList{QStringLiteral("rois"), QStringLiteral("[]")}, false},
        {image + QStringList{QStringLiteral("name")}, true},
        {image + QStringList{QStringLiteral("key")}, true},
        {group + QStringList{QStringLiteral("rois"), QStringLiteral("[]"), QStringLiteral("geometries")}, false},
        {geometry, false},
        {geometry + QStringList{QStringLiteral("wkt")}, true},
        {group + QStringList{QStringLiteral("rois"), QStringLiteral("[]"), QStringLiteral("name")}, true},
        {group + QStringList{QStringLiteral("rois"), QStringLiteral("[]"), QStringLiteral("key")}, true},
        {geometry + QStringList{QStringLiteral("key")}, true},
    };
    int rootMembers = 0;
    int sessionMembers = 0;
    bool sessionIsObject = false;
    bool imagesetsSeen = false;
    bool imagesetsIsList = false;
    int planItems = 0;
    // Both lists get one entry whenever plan->imagesets does, so at[0] is a valid index into all
    // three.
    std::vector<bool> groupsSeen;
    std::vector<bool> named;
    QString problem;
    // Keeps the reason, because the callback itself can only answer true or false. It returns
    // false so that a case can be written as "condition || refuse(...)".
    const auto refuse = [&problem](const QString& what) {
        problem = what;
        return false;
    };
    // A value beyond what a real session holds is no damage: said apart.
    bool beyond = false;
    const auto refuseBeyond = [&](const QString& what) {
        beyond = true;
        return refuse(what);
    };
    const auto setName = [](int i) { return QStringLiteral("imageset %1").arg(i + 1); };
    const auto groupName = [&](int i, int j) {
        return QStringLiteral("annotation set %1 of imageset %2").arg(j + 1).arg(i + 1);
    };
    const auto imageName = [&](const QVector<int>& at) {
        return QStringLiteral("image %1 of ").arg(at[1] + 1) + setName(at[0]);
    };
    // Positions count from 0 but the messages count from 1: at = {0, 2, 4} gives "ROI 5 of
    // annotation set 3 of imageset 1".
    const auto roiName = [&](const QVector<int>& at) {
        return QStringLiteral("ROI %1 of ").arg(at[2] + 1) + groupName(at[0], at[1]);
    };
    // Measured in UTF-8 bytes, not in the UTF-16 units of QString: 200 times "é" has a size of 200
    // there but takes 400 bytes.
    const auto fileNameTooLong = [](const QJsonValue& value) {
        return value.toString().toUtf8().size() > kMaxFileNameBytes;
    };

    // The cases index imagesets, groups and the lists beside them without a bounds check. That
    // relies on the Imageset and Group cases having appended one entry for each element, in list
    // order, before a member of that element arrives.
    const bool walked = walkSessionJson(zipPath, patterns, [&](int place, const QVector<int>& at, const QJsonValue& value) {
        switch (place) {
        case Root:
            return value.isObject() || refuse(QStringLiteral("its root is not an object"));
        case RootMember:
            ++rootMembers;
            return true;
        case Session:
            sessionIsObject = value.isObject();
            return true;
        case SessionMember:
            ++sessionMembers;
            return true;
        case SessionName:
            if (!value.isString())
                return refuse(QStringLiteral("the name of the session is not a text"));
            plan->name = value.toString().toStdString();
            return true;
        case Imagesets:
            // JSON text can repeat a member. Positions in a second list would start at 0 again
            // while new imagesets are appended behind the first ones, so at[0] would point to the
            // wrong entry.
            if (imagesetsSeen)
                return refuse(QStringLiteral("it lists the imagesets twice"));
            imagesetsSeen = true;
            imagesetsIsList = value.isArray();
            return imagesetsIsList || refuse(QStringLiteral("\"imagesets\" is not a list"));
        case Imageset:
            if (!value.isObject())
                return refuse(setName(at[0]) + QStringLiteral(" is not an object"));
            // Imagesets, annotation sets and states share this one counter. Exactly
            // kMaxSessionPlanItems of them pass; the next one is refused before it is added, which
            // bounds the size of the plan.
            if (++planItems > kMaxSessionPlanItems)
                return refuse(QStringLiteral("it lists more than %1 imagesets, annotation sets and states").arg(kMaxSessionPlanItems));
            plan->imagesets.emplace_back();
            groupsSeen.push_back(false);
            named.push_back(false);
            return true;
        case ImagesetName:
            if (!value.isString())
                return refuse(setName(at[0]) + QStringLiteral(" has no name"));
            if (fileNameTooLong(value))
                return refuseBeyond(setName(at[0]) + QStringLiteral(" has a name longer than %1 bytes").arg(kMaxFileNameBytes));
            plan->imagesets[at[0]].name = value.toString().toStdString();
            // Members come in the order of the text, so a missing name shows only once the walk is
            // over; the loop after it looks at this mark. An empty name counts as given.
            named[at[0]] = true;
            return true;
        case ImagesetKey:
            if (!value.isString())
                return refuse(QStringLiteral("the key of ") + setName(at[0]) + QStringLiteral(" is not a text"));
            plan->imagesets[at[0]].key = value.toString().toStdString();
            return true;
        case Images:
            return value.isArray() || refuse(QStringLiteral("the images of ") + setName(at[0]) + QStringLiteral(" are not a list"));
        case Image:
            // Images, like ROIs further down, are only counted and not kept, and they do not use
            // up the limit on plan items.
            ++plan->imagesets[at[0]].images;
            return value.isObject() || refuse(imageName(at) + QStringLiteral(" is not an object"));
        // The name is checked here but not stored in the plan, so an unusable one is refused while
        // the description is being read.
        case ImageName:
            if (!value.isString())
                return refuse(QStringLiteral("the name of ") + imageName(at) + QStringLiteral(" is not a text"));
            if (fileNameTooLong(value))
                return refuseBeyond(imageName(at) + QStringLiteral(" has a name longer than %1 bytes").arg(kMaxFileNameBytes));
            return true;
        case ImageKey:
            return value.isString() || refuse(QStringLiteral("the key of ") + imageName(at) + QStringLiteral(" is not a text"));
        case Groups:
            // The same rule as for the imagesets, kept for each imageset: a second list would put
            // its members into the annotation sets of the first.
            if (groupsSeen[at[0]])
                return refuse(setName(at[0]) + QStringLiteral(" lists its annotation sets twice"));
            groupsSeen[at[0]] = true;
            return value.isArray()
                   || refuse(QStringLiteral("the annotation sets of ") + setName(at[0]) + QStringLiteral(" are not a list"));
        case Group:
            if (!value.isObject())
                return refuse(groupName(at[0], at[1]) + QStringLiteral(" is not an object"));
            if (++planItems > kMaxSessionPlanItems)
                return refuse(QStringLiteral("it lists more than %1 imagesets, annotation sets and states").arg(kMaxSessionPlanItems));
            plan->imagesets[at[0]].groups.emplace_back();
            return true;
        case GroupName:
        case GroupColor:
        case GroupKey:
            // Texts, as the program writes them; refused with their place, not taken as "".
            if (!value.isString())
                return refuse(QStringLiteral("the %1 of ").arg(place == GroupName    ? QStringLiteral("name")
                                                              : place == GroupColor ? QStringLiteral("colour")
                                                                                    : QStringLiteral("key"))
                              + groupName(at[0], at[1]) + QStringLiteral(" is not a text"));
            // Only isPrediction enters without the text check, so a value of any kind is passed on
            // for it.
            [[fallthrough]];
        case GroupPrediction: {
            static const char* const names[] = {"name", "parent_color", "isPrediction", "key"};
            // The offset from GroupName picks the member name: GroupKey is 16, GroupName 13, and
            // names[3] is "key". The four places must stay next to each other in the enum, in the
            // order of names.
            plan->imagesets[at[0]].groups[at[1]].fields.insert(QLatin1String(names[place - GroupName]), value);
            return true;
        }
        case States:
            return value.isArray() || refuse(QStringLiteral("the states of ") + groupName(at[0], at[1]) + QStringLiteral(" are not a list"));
        case State: {
            if (!value.isObject())
                return refuse(QStringLiteral("state %1 of ").arg(at[2] + 1) + groupName(at[0], at[1]) + QStringLiteral(" is not an object"));
            const QJsonObject stateObject = value.toObject();
            // Its name, colour and key, where given, are texts, as the program writes them.
            for (const auto& [member, noun] : {std::pair<const char*, const char*>{"name", "name"},
                                               {"state_color", "colour"},
                                               {"key", "key"}}) {
                // A member that is absent passes, but one given as null is refused, since null is
                // no text. The "oldId" of a state is not checked and goes into the plan as it is.
                if (stateObject.contains(QLatin1String(member)) && !stateObject.value(QLatin1String(member)).isString())
                    return refuse(QStringLiteral("the %1 of state %2 of ").arg(QLatin1String(noun)).arg(at[2] + 1)
                                  + groupName(at[0], at[1]) + QStringLiteral(" is not a text"));
            }
            if (++planItems > kMaxSessionPlanItems)
                return refuse(QStringLiteral("it lists more than %1 imagesets, annotation sets and states").arg(kMaxSessionPlanItems));
            plan->imagesets[at[0]].groups[at[1]].states.push_back(stateObject);
            return true;
        }
        case Rois:
            return value.isArray() || refuse(QStringLiteral("the ROIs of ") + groupName(at[0], at[1]) + QStringLiteral(" are not a list"));
        case Roi:
            ++plan->imagesets[at[0]].groups[at[1]].rois;
            return value.isObject() || refuse(roiName(at) + QStringLiteral(" is not an object"));
        case Geometries:
            return value.isArray() || refuse(QStringLiteral("the geometries of ") + roiName(at) + QStringLiteral(" are not a list"));
        case Geometry:
            return value.isObject()
                   || refuse(QStringLiteral("geometry %1 of ").arg(at[3] + 1) + roiName(at) + QStringLiteral(" is not an object"));
        case GeometryText:
            if (!value.isString())
                return refuse(QStringLiteral("the text of geometry %1 of ").arg(at[3] + 1) + roiName(at)
                              + QStringLiteral(" is not a text"));
            // Only the kind of the text and its number of points are judged here; a text that is
            // no readable geometry does not make the plan fail.
            if (wktHasTooManyPoints(value.toString()))
                return refuseBeyond(QStringLiteral("geometry %1 of ").arg(at[3] + 1) + roiName(at)
                                    + QStringLiteral(" has more than %1 points").arg(kMaxGeometryPoints));
            return true;
        case RoiName:
            return value.isString() || refuse(QStringLiteral("the name of ") + roiName(at) + QStringLiteral(" is not a text"));
        case RoiKey:
            return value.isString() || refuse(QStringLiteral("the key of ") + roiName(at) + QStringLiteral(" is not a text"));
        case GeometryKey:
            return value.isString()
                   || refuse(QStringLiteral("the key of geometry %1 of ").arg(at[3] + 1) + roiName(at)
                             + QStringLiteral(" is not a text"));
        }
        return true;
    }, error, watched);
    // Asked before the other failures, so that a stopped reading is not reported as a damaged
    // file.
    if (!walked && stopped) {
        *error = QString::fromLatin1(kSessionReadStopped);
        *plan = SessionPlan();
        return false;
    }
    if (!walked) {
        // A text set by the walk itself is kept. An empty one is taken to mean that the callback
        // refused, and its reason is added to one of two openings: a root that is a list gives
        // "Session import config file is damaged: its root is not an object".
        if (error->isEmpty())
            *error = beyond ? QStringLiteral("Session import config file holds more than a session can: ") + problem
                            : damagedJson(problem);
        *plan = SessionPlan();
        return false;
    }
    for (size_t i = 0; i < plan->imagesets.size(); ++i) {
        if (!named[i]) {
            *error = damagedJson(setName(int(i)) + QStringLiteral(" has no name"));
            *plan = SessionPlan();
            return false;
        }
    }
    // Comes before the test of the session, so that "{}" gets the message about the root, while
    // {"session": {}} gets the one about the session.
    if (rootMembers == 0) {
        *error = QStringLiteral("Session import config file root object empty!");
        return false;
    }
    if (!sessionIsObject || sessionMembers == 0) {
        *error = QStringLiteral("Session import config file session object empty!");
        return false;
    }
    // A session without "imagesets" is accepted too: {"session": {"name": "a"}} gives a plan with
    // that name, no imagesets and items() of 0.
    return true;
}

} // namespace ImportExport
