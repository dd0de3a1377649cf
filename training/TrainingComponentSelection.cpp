/*
 * Lists the annotation sets of the active imageset and decides whether the picked one can train
 * the chosen model type. Showing the page calls reload, which fills the list; a selection runs
 * checkPicked, which stores the set in the shared selectedAnnotationSet and lets
 * checkAnnotationSet give the verdict that drives Next and the notice. Training type, fine-tuning
 * flag and base model states are read from shared variables at the moment of the pick. The
 * database is read on the calling thread, so both paths disable the wizard and process events by
 * hand around the slow part.
 */
#include "training/TrainingComponentSelection.h"

#include "core/Fonts.h"
#include "gallery/GalleryState.h"
#include "models/PredictionContext.h"
#include "session_exchange/ImagesetAnnotations.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "widgets/wxWizardList.h"
#include "widgets/wxImage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using rowaccess::owned;

namespace oxel_train_gui {

namespace {

// The 3000 travels with the verdict and becomes the duration of the notification in checkPicked.
AnnotationSetVerdict refusal(const char* text)
{
    return {false, QString::fromUtf8(text), 3000};
}

// Tests the states first and the images last, because the image part runs one query per image.
AnnotationSetVerdict checkClassification(const RoiGroupRecord& group, const std::string& imagesetKey,
                                         const std::function<void(int, int)>& progress)
{
    const auto states = owned(selectStatesOfRoiGroup(group.id));
    if (states.size() < 2)
        return refusal("Cannot train classification model with one state");
    // Counts the states that at least one ROI carries. Three defined states with only one in use
    // still give a single class to learn, and are refused.
    const auto used = std::count_if(states.begin(), states.end(),
                                    [](const auto& s) { return countRoiStatesOfState(s->id) > 0; });
    if (used <= 1)
        return refusal("Cannot train classification model with states without ROIs");

    // Test images too: every image of the imageset needs exactly one ROI.
    const auto images = owned(findImagesOfImagesetByKey(imagesetKey));
    const int total = static_cast<int>(images.size());
    // Stops at the first image that breaks the rule, so progress reaches the total only when the
    // last image passes too.
    for (int i = 0; i < total; ++i) {
        const size_t rois = owned(selectRoisOfRoiGroupAndImage(group.id, images[i]->id)).size();
        if (rois == 0)
            return refusal("Not annotated images in the imageset. Cannot train classification model");
        if (rois > 1)
            return refusal("Multiple ROIs in some images in the imageset. Cannot train classification model");
        if (progress)
            progress(i + 1, total);
    }
    // The empty notice tells checkPicked to hide its waiting message instead of showing a new one.
    return {true, QString(), 0};
}

} // namespace

TrainingComponentSelectionItem::TrainingComponentSelectionItem(QString name, QString roiCountText, std::string key,
                                                               bool hasRois, QWidget* parent)
    : wxWidgetListItem(parent), m_name(std::move(name)), m_roiCountText(std::move(roiCountText)), m_hasRois(hasRois),
      m_key(std::move(key))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The constructor's parameters have been moved from, so the members are used from here on.
    oxel_gui::addFolderRowHead(layout, this, m_name, m_roiCountText);
    layout->addStretch();
    // A set without ROIs is still listed, marked with an alert; checkPicked refuses it when it is
    // selected.
    if (!m_hasRois) {
        layout->addWidget(oxel_gui::makeRowAlert(this));
        layout->addSpacing(30);
    }
    setFixedHeight(95);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// Compares the names regardless of order but not of repetition: {b, a} matches {a, b}, while {a,
// a} does not match {a}. The vectors are taken by value, so sorting leaves the callers' lists
// alone.
bool statesMatchBaseModel(std::vector<std::string> used, std::vector<std::string> base)
{
    std::sort(used.begin(), used.end());
    std::sort(base.begin(), base.end());
    return used == base;
}

// Checks from the general to the particular: the set exists, its states fit the base model when
// fine-tuning, then the rules of the training type. The first failure decides, and progress is
// reported only by the classification check.
AnnotationSetVerdict checkAnnotationSet(const std::string& groupKey, const std::string& imagesetKey,
                                        const std::string& trainingType, bool fineTuning,
                                        const std::vector<std::string>& baseStates,
                                        const std::function<void(int, int)>& progress)
{
    try {
        auto group = owned(findRoiGroupByKey(groupKey));
        if (!group)
            return refusal("The annotation set can not be found");
        // Only states that carry ROIs take part. With base states "ok" and "bad", a set that also
        // defines an unused "spare" still passes, but one where "bad" has no ROI is refused.
        if (fineTuning) {
            std::vector<std::string> used;
            for (const auto& state : owned(selectStatesOfRoiGroup(group->id)))
                if (countRoiStatesOfState(state->id) > 0)
                    used.push_back(state->name);
            for (const std::string& name : used)
                qDebug().noquote() << "State " + QString::fromStdString(name);
            for (const std::string& name : baseStates)
                qDebug().noquote() << "Base State " + QString::fromStdString(name);
            if (!statesMatchBaseModel(used, baseStates))
                return refusal("Cannot fine-tune with different states than the base model states");
        }
        if (trainingType == "classification")
            return checkClassification(*group, imagesetKey, progress);
        if (trainingType == "detection" || trainingType == "semseg") {
            const auto rois = owned(selectRoisOfRoiGroup(group->id));
            // One whole-image ROI is enough to raise the warning.
            const bool whole = std::any_of(rois.begin(), rois.end(), [](const auto& r) { return r->is_whole_image_roi; });
            if (whole) {
                const QString type = trainingType == "semseg" ? QStringLiteral("semantic segmentation")
                                                              : QString::fromStdString(trainingType);
                // A warning, not a refusal: usable stays true, so Next opens while the notice is
                // shown.
                return {true,
                        QStringLiteral("There are whole image annotations which are not compatible with the ") + type +
                            QStringLiteral(" training"),
                        2000};
            }
        }
    } catch (const std::exception& e) {
        // A database exception becomes a refusal, so a set that could not be read never opens
        // Next.
        qDebug() << "DB Error: " << e.what();
        return refusal("The annotation set can not be read");
    }
    // Training types without rules of their own end up here and are accepted.
    return {true, QString(), 0};
}

TrainingComponentSelection::TrainingComponentSelection(QWidget* parent) : QWidget(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    setFixedHeight(450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Label and list share the layout; the label stays hidden until reload finds no row to show.
    m_noAnnotation = new QLabel(QStringLiteral("This imageset has no annotation.\nAnnotate first to proceed."), this);
    m_noAnnotation->setProperty("color", QStringLiteral("white"));
    m_noAnnotation->setFont(fonts->interFontFamily(QFont::Normal, 10));
    m_noAnnotation->setAlignment(Qt::AlignCenter);
    m_noAnnotation->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_noAnnotation->hide();
    layout->addWidget(m_noAnnotation);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new oxel_gui::wxWidgetList(m_scroll);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll);
    layout->addSpacing(9);
    connect(m_list, &oxel_gui::wxWidgetList::selected, this, &TrainingComponentSelection::checkPicked);
}

// Returns the first row with this name, so of two sets sharing a name only the upper one is found;
// nullptr when there is none.
TrainingComponentSelectionItem* TrainingComponentSelection::row(const QString& name) const
{
    for (oxel_gui::wxWidgetListItem* item : m_list->items())
        if (auto* r = qobject_cast<TrainingComponentSelectionItem*>(item); r && r->name() == name)
            return r;
    return nullptr;
}

void TrainingComponentSelection::keyPressEvent(QKeyEvent* event)
{
    if (oxel_gui::wizardKeyPassesOn(event, "TrainingComponentSelection"))
        QWidget::keyPressEvent(event);
}

void TrainingComponentSelection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
}

void TrainingComponentSelection::reload()
{
    setFocus();
    m_list->clear();
    if (!activeImageset)
        return;
    std::vector<std::unique_ptr<RoiGroupRecord>> groups;
    // A failed read leaves groups empty, and the page then shows the same label as for an imageset
    // without annotations.
    try {
        if (auto imageset = owned(selectImagesetByKey(activeImageset->key)))
            groups = owned(selectRoiGroupsOfImageset(imageset->id));
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    emit signalDisableWizard(true);
    emit signalDisplayNotification(QStringLiteral("Verifying Images..."), true, -1, QString());
    // Lets the notice appear before the reads below block the event loop.
    QCoreApplication::processEvents();
    // Catching here makes sure that the wizard is enabled again further down. Rows added before an
    // error stay in the list.
    try {
        for (const auto& group : groups) {
            // Hidden groups hold stored predictions.
            if (group->hide)
                continue;
            const size_t rois = owned(selectRoisOfRoiGroup(group->id)).size();
            m_list->addItem(new TrainingComponentSelectionItem(QString::fromStdString(group->name),
                                                               QString::number(rois), group->key, rois > 0, m_list));
        }
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    // Judged by the rows, not by the groups read, so an imageset with nothing but hidden groups
    // also shows the label.
    m_noAnnotation->setVisible(m_list->items().isEmpty());
    emit signalDisableWizard(false);
    emit signalHideNotification();
    QCoreApplication::processEvents();
    // A click waiting in the queue may have picked and checked a row just now:
    // its verdict holds Next then, not the empty pick the reload began with.
    if (!m_list->hasSelection())
        emit setNextButtonEnabled(false);
}

void TrainingComponentSelection::checkPicked()
{
    auto* item = qobject_cast<TrainingComponentSelectionItem*>(m_list->selectedItem());
    // Without a usable row Next closes at once, with no database work and no waiting notice.
    if (!item || !item->hasRois()) {
        emit setNextButtonEnabled(false);
        return;
    }
    // Sent before events are processed, because processEvents also delivers clicks that are
    // already waiting.
    emit signalDisableWizard(true);
    emit signalDisplayNotification(QStringLiteral("Please wait..."), true, -1, QString());
    QCoreApplication::processEvents();

    // The unique_ptr takes over the returned object; its content is copied into the shared
    // variable, which therefore outlives it.
    std::unique_ptr<Http::DtoRoiGroup> set(selectImagesetAnnotations(item->key()));
    if (set)
        selectedAnnotationSet = *set;
    else
        selectedAnnotationSet.reset();

    const std::string imagesetKey = activeImageset ? activeImageset->key : std::string();
    const AnnotationSetVerdict verdict = checkAnnotationSet(
        item->key(), imagesetKey, trainingTypeName, fineTuningSelected, baseModelStateNames, [this](int number, int total) {
            // Announces every tenth image only: for 25 images at 10 and 20, with the fractions 0.4
            // and 0.8. The cast comes before the division, which would otherwise be an integer one
            // and give 0.
            if (number % 10 == 0)
                emit signalDisplayNotificationWithPercentage(QStringLiteral("Verifying Images"), QString(),
                                                             static_cast<float>(number) / total, 2);
            // Runs for every image, so the window keeps repainting during a long check.
            QCoreApplication::processEvents();
        });
    QCoreApplication::processEvents();
    // Next follows usable alone; a notice that comes with a usable verdict does not hold it back.
    emit setNextButtonEnabled(verdict.usable);
    emit signalDisableWizard(false);
    // The waiting message has to go either way: it is hidden, or replaced by the verdict's notice.
    if (verdict.notice.isEmpty())
        emit signalHideNotification();
    else
        emit signalDisplayNotification(verdict.notice, false, verdict.duration, QString());
    QCoreApplication::processEvents();
}

} // namespace oxel_train_gui
