/*
 * Lists the open session's imagesets that fit the page's mode and publishes the chosen one for the
 * later steps. The rows are rebuilt from the local store when the page is shown, so mode has to be
 * set before that. A selection is handled through the event queue: the record is read again by its
 * key, checked for GenAI suitability in modes 1 and 2, and only then written to the shared values.
 * The Next button reports the outcome to the wizard.
 */
#include "models/PredictionWizardStepTwo.h"

#include "core/Fonts.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/GalleryState.h"
#include "models/PredictionContext.h"
#include "models/PredictionSelectionItems.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxWizardList.h"
#include "widgets/wxWidgetList.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

using rowaccess::owned;

namespace oxel_gui {

namespace {

const QString kNoImagesetsText = QStringLiteral("There are no imagesets.\nImport data from gallery.");
const QString kNoGenAIImagesetsText =
    QStringLiteral("There are no GenAI related imagesets.\nImport data from gallery for GenAI.");

// Modes 1 and 2 take exactly their own usage type. Any other mode takes what is left: usage type 0
// or 3 fits mode 0, while 1 and 2 do not.
bool fitsMode(int usageType, int mode)
{
    switch (mode) {
    case 1: return usageType == 1;
    case 2: return usageType == 2;
    default: return usageType != 1 && usageType != 2;
    }
}

// Used only for comparing, so the rows keep the spelling of the names. The unsigned char parameter
// keeps std::tolower within its defined range for non-ASCII bytes.
std::string lowerBytes(const std::string& text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// The state of a ROI is that of its last state link; none without a link.
std::string stateNameOfRoi(int roiId)
{
    auto link = owned(selectRoiStateOfRoi(roiId));
    if (!link)
        return std::string();
    auto state = owned(selectStateById(link->state_id));
    // A link whose state cannot be found counts like no link: the empty name matches none of the
    // names the checks look for.
    return state ? state->name : std::string();
}

} // namespace

PredictionWizardStepTwo::PredictionWizardStepTwo(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The helper builds the search box, the empty text and the scrolled list in one go; the page
    // keeps the pointers because showEvent switches between them.
    const SearchableList parts = addSearchableList(layout, this, 550, kNoImagesetsText);
    m_searchBox = parts.search;
    m_emptyLabel = parts.empty;
    m_scroll = parts.scroll;
    m_list = parts.list;
    connect(m_searchBox, &QLineEdit::textChanged, this, &PredictionWizardStepTwo::filter);
    layout->addSpacing(9);
    // After the event that caused the selection has been handled.
    connect(m_list, &wxWidgetList::selected, this, &PredictionWizardStepTwo::onSelected, Qt::QueuedConnection);
}

void PredictionWizardStepTwo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit signalDisableWizard(true);
    emit signalDisplayNotification(QStringLiteral("Loading Imagesets"), true, 3000);

    const std::string sessionKey = activeSessionKey();
    // Without an open session the list is not touched and keeps the rows it had.
    if (!sessionKey.empty()) {
        auto imagesets = owned(selectImagesetsOfSessionByKey(sessionKey, "id"));
        // Replaces the id order of the query with a case-insensitive name order. std::sort is not
        // stable, so imagesets whose names differ only in case may come in either order.
        std::sort(imagesets.begin(), imagesets.end(),
                  [](const auto& a, const auto& b) { return lowerBytes(a->name) < lowerBytes(b->name); });
        m_list->clear();
        for (const auto& imageset : imagesets)
            if (fitsMode(imageset->usage_type, mode))
                m_list->addItem(new PredictionImagesetSelectionItem(*imageset, m_list));
        emit setNextButtonEnabled(m_list->hasSelection());
    }
    // The search text survives from the last visit, so it is applied to the new rows. filter()
    // also drops the selection, which is why the Next button is worked out once more afterwards.
    if (!m_searchBox->text().isEmpty())
        filter(m_searchBox->text());

    emit signalDisableWizard(false);
    emit signalHideNotification();
    emit setNextButtonEnabled(m_list->hasSelection());

    // Counts rows, not visible rows: a search that matches nothing keeps the search box on screen,
    // so the user can change the text. The empty text appears only when the mode has no imageset
    // at all.
    const bool any = !m_list->items().isEmpty();
    if (any) {
        m_emptyLabel->hide();
        m_scroll->show();
        m_searchBox->show();
    } else {
        m_emptyLabel->setText(mode == 1 || mode == 2 ? kNoGenAIImagesetsText : kNoImagesetsText);
        m_emptyLabel->show();
        m_scroll->hide();
        m_searchBox->hide();
    }
}

void PredictionWizardStepTwo::keyPressEvent(QKeyEvent* event)
{
    if (oxel_gui::wizardKeyPassesOn(event, "PredictionWizardStepTwo"))
        QWidget::keyPressEvent(event);
}

void PredictionWizardStepTwo::filter(const QString& text)
{
    // Unlike the filter of the model page, this one deselects first, so that a row hidden by the
    // search cannot remain the chosen one.
    m_list->clearSelection();
    for (wxWidgetListItem* item : m_list->items())
        if (auto* row = qobject_cast<PredictionImagesetSelectionItem*>(item))
            row->setVisible(oxel_gui::wxSearchBox::matches(QString::fromStdString(row->name()), text));
}

// Returns the first problem found, going from the annotation set to the single images and then to
// the states of the set. onSelected shows the text as it is and also tests for the beginning "Not
// annotated", so that wording must be changed in both places.
QString PredictionWizardStepTwo::genAIUnsuitability(int mode, int imagesetId)
{
    if (mode != 1 && mode != 2)
        return QString();
    const auto groups = owned(selectRoiGroupsOfImageset(imagesetId));
    if (groups.empty())
        return QStringLiteral("Imageset has no annotation set");
    // Only the first annotation set is judged. onSelected publishes the front one as well, so the
    // two must keep choosing alike.
    const RoiGroupRecord& group = *groups.front();

    for (const auto& image : owned(selectImagesOfImageset(imagesetId))) {
        const auto rois = owned(selectRoisOfRoiGroupAndImage(group.id, image->id));
        if (rois.empty())
            return QStringLiteral("Not annotated images in the imageset. Not suitable for the GenAI operations.");
        // One matching ROI per image is enough: an image with No_Defect_Area and Defect_Area
        // passes, one with only No_Defect_Area fails the whole imageset. Each ROI looked at costs
        // up to two queries, and any_of stops at the first match.
        if (mode == 1) {
            const bool hasDefectArea = std::any_of(rois.begin(), rois.end(), [](const auto& roi) {
                return stateNameOfRoi(roi->id) == "Defect_Area";
            });
            if (!hasDefectArea)
                return QStringLiteral("Imageset has images without defect area rois ");
        }
    }

    const auto states = owned(selectStatesOfRoiGroup(group.id));
    if (mode == 1) {
        if (states.size() == 1 && states[0]->name != "Defect_Area")
            return QStringLiteral("This imageset is not suitable for GenAI. No State with Defect Area.");
        // The two names may come in either order, but both must be there: Defect_Area with
        // Background is refused.
        if (states.size() == 2) {
            const std::string a = states[0]->name;
            const std::string b = states[1]->name;
            const bool right = (a == "Defect_Area" && b == "No_Defect_Area") || (a == "No_Defect_Area" && b == "Defect_Area");
            if (!right)
                return QStringLiteral("This imageset is not suitable for GenAI. States names are wrong.");
        }
        return QString();
    }
    // Mode 2 wants exactly one state, named "Defect". A set with Defect and Scratch already fails
    // here by its size, before any name is compared.
    if (states.size() != 1)
        return QStringLiteral("This imageset is not suitable for GenAI. States size is not correct.");
    if (states[0]->name != "Defect")
        return QStringLiteral("This imageset is not suitable for GenAI. States names are wrong.");
    return QString();
}

void PredictionWizardStepTwo::onSelected()
{
    // Removes the message about a previously refused imageset before the new one is judged.
    emit signalHideNotification();
    auto* row = qobject_cast<PredictionImagesetSelectionItem*>(m_list->selectedItem());
    // An imageset without images is refused here, so the per-image checks below do not pass simply
    // for lack of images.
    if (!row || row->hasNoImages()) {
        emit setNextButtonEnabled(false);
        return;
    }
    auto imageset = owned(selectImagesetByKey(row->key()));
    if (!imageset)
        return;

    if (mode == 1 || mode == 2) {
        const QString problem = genAIUnsuitability(mode, imageset->id);
        if (!problem.isEmpty()) {
            emit signalDisplayNotification(problem, false, 3000);
            if (problem.startsWith(QStringLiteral("Not annotated")))
                QCoreApplication::processEvents();
            // A refused imageset leaves the shared values as they were; the disabled Next button
            // keeps the user on the page.
            emit setNextButtonEnabled(false);
            return;
        }
        // front() needs a non-empty result. The check above guarantees it, since an imageset
        // without an annotation set has already been refused.
        const auto groups = owned(selectRoiGroupsOfImageset(imageset->id));
        Http::DtoRoiGroup set;
        set.key = groups.front()->key;
        set.name = groups.front()->name;
        set.imageset_key = imageset->key;
        selectedAnnotationSet = set;
    }
    // Reached only after the checks have passed. In mode 0 selectedAnnotationSet is not written
    // and keeps its earlier value.
    predictionImagesetKey = imageset->key;
    activeImageset = copyImagesetRecord(*imageset);
    emit setNextButtonEnabled(true);
}

} // namespace oxel_gui
