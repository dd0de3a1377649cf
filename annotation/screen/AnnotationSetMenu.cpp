/*
 * Runs the annotation set menu: merging sets, merging states, and importing sets from a model or
 * from a picked imageset. The chosen entry opens a dialog or wizard with the screen locked, and
 * the follow-up work happens in the slots connected in the constructor. A model import goes on to
 * ask the server for state names and colours and finishes when the answer arrives, while an
 * imageset import copies rows from storage. Both imports store through addComponentWithStates and
 * reload the active image when they succeed.
 */
#include "annotation/screen/AnnotationSetMenu.h"
#include "annotation/screen/AnnotationParts.h"

#include "annotation/screen/AnnotationDialogs.h"
#include "annotation/screen/AnnotationNotices.h"
#include "annotation/screen/AnnotationPanels.h"
#include "annotation/screen/AnnotationPickerSteps.h"
#include "annotation/screen/AnnotationSetActions.h"
#include "annotation/screen/DialogMergeComponents.h"
#include "annotation/screen/ImageNavigator.h"
#include "core/ColorPalette.h"
#include "core/LoginState.h"
#include "server/HttpClient.h"
#include "storage/Database.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxVirtualWizard.h"

#include <QCursor>
#include <QStackedWidget>

#include <iostream>

namespace oxel_train_gui {

using namespace oxel_gui;
using rowaccess::owned;

namespace {

// A component with its states as one unit; none (nothing stored) on failure.
std::unique_ptr<RoiGroupRecord> addComponentWithStates(int imagesetId, const std::string& name,
                                                       const std::string& color,
                                                       const std::vector<std::pair<std::string, std::string>>& states)
{
    try {
        // Rolls back everything inserted below unless release() is reached. If the third of four
        // states fails, the component and the first two states go with it; with no states at all
        // the component is stored alone.
        rowaccess::AtomicScope scope;
        auto group = owned(addRoiGroup(imagesetId, name, color, false, false));
        if (!group)
            return nullptr;
        for (const auto& state : states) {
            auto record = owned(insertState(group->id, state.first, state.second));
            // An id of 0 or less counts as a failed insert, just like no record.
            if (!record || record->id <= 0)
                return nullptr;  // the scope rolls the component back
        }
        scope.release();
        return group;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return nullptr;
    }
}

} // namespace

AnnotationSetMenu::AnnotationSetMenu(const AnnotationParts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    connect(m_parts.panels->annotationSetMenuTool(), &QPushButton::clicked, this,
            &AnnotationSetMenu::onAnnotationSetMenuClicked);
    AnnotationDialogs* dialogs = m_parts.dialogs;
    // Both merge dialogs report to one slot, which has no need to know whether sets or states were
    // merged.
    for (DialogMergeComponents* dialog : {dialogs->mergeAnnotationSetsDialog(), dialogs->mergeStatesDialog()})
        connect(dialog, &DialogMergeComponents::signalMergeIsDone, this, &AnnotationSetMenu::slotMergeDialogIsConfirmed);
    // Direct, so the handler runs inside the finished signal itself, not later from the event
    // loop.
    connect(dialogs->importFromModelWizard(), &wxVirtualWizard::finished, this,
            &AnnotationSetMenu::onImportFromModelFinished, Qt::DirectConnection);
    connect(dialogs->importFromImagesetWizard(), &wxVirtualWizard::finished, this,
            &AnnotationSetMenu::onImportFromImagesetFinished, Qt::DirectConnection);
}

void AnnotationSetMenu::restoreMenuButton()
{
    wxIconButton* button = m_parts.panels->annotationSetMenuTool();
    button->setIcon(*IconRegistry::instance()->chevronRightIcon());
    // The button has to go back to unchecked, because onAnnotationSetMenuClicked ignores clicks
    // that uncheck it: left checked, the next click would open nothing. setChecked() does not emit
    // clicked, so this cannot start the menu again.
    button->setChecked(false);
}

void AnnotationSetMenu::onAnnotationSetMenuClicked(bool checked)
{
    if (!checked)
        return;
    AnnotationNotices* notices = m_parts.notices;
    if (m_parts.actions->isGenAIImageset()) {
        restoreMenuButton();
        notices->notify(QStringLiteral("You cannot edit annotation states in a GenAI dataset"), false, 2000);
        return;
    }
    AnnotationDialogs* dialogs = m_parts.dialogs;
    // The case numbers are the values runMenu gives for this menu's entries, so changing the menu
    // means checking them; any other value just restores the button.
    switch (dialogs->runMenu(m_parts.panels->annotationSetMenu(), QCursor::pos())) {
    case 0:
        openMergeAnnotationSets();
        break;
    case 2:
        openMergeStates();
        break;
    case 4:
        notices->lock(true);
        modelPickerForFineTuning = false;
        dialogs->runWizard(dialogs->importFromModelWizard());
        notices->lock(false);
        break;
    case 6:
        notices->lock(true);
        dialogs->runWizard(dialogs->importFromImagesetWizard());
        notices->lock(false);
        break;
    default:
        break;
    }
    restoreMenuButton();
}

// ---------------------------------------------------------------------------
// Merging

int AnnotationSetMenu::imagesetIdForMerge() const
{
    const ImageRecord* image = m_parts.navigator->activeImage();
    const ImagesetRecord* imageset = m_parts.navigator->activeImageset();
    // The active image's imageset wins over the active imageset; 0 means that neither is present.
    return image ? image->imageset_id : (imageset ? imageset->id : 0);
}

void AnnotationSetMenu::openMergeAnnotationSets()
{
    DialogMergeComponents* dialog = m_parts.dialogs->mergeAnnotationSetsDialog();
    // Released by slotMergeDialogIsConfirmed, not in this method.
    m_parts.notices->lock(true);
    // The same dialog object is used each time, so the rows of the last run are cleared before
    // filling.
    dialog->reset();
    const int imagesetId = imagesetIdForMerge();
    try {
        for (const auto& group : owned(selectRoiGroupsOfImageset(imagesetId))) {
            if (group->hide)
                continue;
            dialog->addAnnotationSet(QString::fromStdString(group->name), countRoisOfRoiGroup(group->id), false, group->id);
        }
    } catch (const std::exception& e) {
        // A failed read is only logged, and the dialog opens with the sets added up to then.
        std::cout << e.what() << std::endl;
    }
    dialog->setImagesetId(imagesetId);
    m_parts.dialogs->runDialog(dialog);
}

void AnnotationSetMenu::openMergeStates()
{
    DialogMergeComponents* dialog = m_parts.dialogs->mergeStatesDialog();
    m_parts.notices->lock(true);
    dialog->reset();
    const int imagesetId = imagesetIdForMerge();
    try {
        for (const auto& group : owned(selectRoiGroupsOfImageset(imagesetId))) {
            if (group->hide)
                continue;
            std::vector<StateRecord> states;
            for (const auto& state : owned(selectStatesOfRoiGroup(group->id)))
                states.push_back(*state);
            // A set without states has nothing to merge and is left out.
            if (!states.empty())
                dialog->addAnnotationSetStates(QString::fromStdString(group->name), std::move(states));
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    dialog->setImagesetId(imagesetId);
    m_parts.dialogs->runDialog(dialog);
}

void AnnotationSetMenu::slotMergeDialogIsConfirmed()
{
    m_parts.notices->lock(false);
    m_parts.notices->notify(QStringLiteral("Merge is successful"), false, 2000);
    m_parts.navigator->loadActiveImage();
}

// ---------------------------------------------------------------------------
// Imports

void AnnotationSetMenu::onImportFromModelFinished()
{
    // Created and connected once. Connecting again for each import would call
    // onStateColorsFromModel several times per answer and store the set that many times.
    if (!m_importClient) {
        // One client for every import of this screen.
        auto* client = new Http::HttpConnectionManager();
        client->setParent(this);
        m_importClient = client;
        connect(client, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& msg) {
            m_parts.notices->notify(QString::fromStdString(msg), false, 2000);
        });
        connect(client, &Http::HttpConnectionManager::SignalGetStateColorsFromModelCompleted, this,
                &AnnotationSetMenu::onStateColorsFromModel);
    }
    auto* client = static_cast<Http::HttpConnectionManager*>(m_importClient);
    client->SetMainServerUrl();
    m_parts.notices->notify(QStringLiteral("Import States"), true, 5000);
    // The answer comes through a signal: the colours go to onStateColorsFromModel, an error to the
    // notice connected above.
    client->SendRequest(Http::RequestType::GetStateColorsByModelKey, QByteArray::fromStdString(pickedModelKey), QByteArray::fromStdString(LoginState.token));
}

void AnnotationSetMenu::onStateColorsFromModel(const QMap<QString, QString>& colors)
{
    AnnotationNotices* notices = m_parts.notices;
    if (pickedModelType == "anomaly_detection") {
        notices->notify(QStringLiteral("Cannot import from an anomaly model"), false, 2000);
        return;
    }
    const ImagesetRecord* imageset = m_parts.navigator->activeImageset();
    // Nothing is stored without a target imageset, a name for the new set and at least one state.
    if (!imageset || pickedModelName.empty() || colors.isEmpty()) {
        notices->notify(QStringLiteral("Importing Failed"), false, 2000);
        return;
    }
    const std::string color = sharedColorPalette().nextColor().name().toStdString();
    std::vector<std::pair<std::string, std::string>> states;
    // QMap iterates in ascending key order, so the states are inserted sorted by name, capitals
    // before small letters: Rust comes before dent.
    for (auto it = colors.constBegin(); it != colors.constEnd(); ++it)
        states.emplace_back(it.key().toStdString(), it.value().toStdString());
    // On failure nothing was stored, so there is nothing to reload.
    if (addComponentWithStates(imageset->id, pickedModelName, color, states))
        m_parts.navigator->loadActiveImage();
}

void AnnotationSetMenu::onImportFromImagesetFinished()
{
    AnnotationNotices* notices = m_parts.notices;
    const ImagesetRecord* imageset = m_parts.navigator->activeImageset();
    if (!imageset) {
        notices->notify(QStringLiteral("Importing Failed"), false, 2000);
        return;
    }
    const int targetId = imageset->id;
    // Taken once, so all sets of one import get the same colour; the states keep their own.
    const std::string color = sharedColorPalette().nextColor().name().toStdString();
    try {
        const auto groups = owned(selectRoiGroupsOfImageset(pickedImageset.id));
        if (groups.empty()) {
            notices->notify(QStringLiteral("No Annotation Set to Import"), false, 2000);
            return;
        }
        for (const auto& group : groups) {
            if (group->hide)
                continue;
            std::vector<std::pair<std::string, std::string>> states;
            // Only set names, state names and state colours are copied; the ROIs of the source
            // stay behind.
            for (const auto& state : owned(selectStatesOfRoiGroup(group->id)))
                states.emplace_back(state->name, state->state_color);
            if (!addComponentWithStates(targetId, group->name, color, states))
                return;  // the sets made so far stay; no reload
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        return;
    }
    m_parts.navigator->loadActiveImage();
}

} // namespace oxel_train_gui
