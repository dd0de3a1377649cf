/*
 * Creates the models behind the ROI list and the states tree, gives their columns delegates, and
 * connects the delegates' signals to the screen's handlers. buildModels must run before the
 * accessors below it, because they use the two model pointers without a check. The list and group
 * methods are thin entry points through which the rest of the screen reaches the concrete models.
 * Those that need an imageset do nothing while none is active.
 */
#include "annotation/screen/AnnotationScreen.h"

#include "annotation/canvas/ColorButtonDelegate.h"
#include "annotation/screen/EyeButtonDelegate.h"
#include "annotation/screen/RoiComboBoxDelegate.h"
#include "annotation/screen/RoiGroupButtonDelegate.h"
#include "annotation/screen/RoiGroupModel.h"
#include "annotation/screen/RoiGroupTextEditor.h"
#include "annotation/screen/RoiListModel.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToggleButton.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

// The ROI LIST and STATES models with their delegates, and what the screen
// asks of them.

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

// Gives column i the i-th width and locks it against resizing by the user. The header must already
// have that many sections, so the model has to be set on the tree first.
void fixSections(QHeaderView* header, std::initializer_list<int> widths)
{
    header->setDefaultSectionSize(24);
    header->setMinimumSectionSize(0);
    // A tree view's header stretches its last section by default, which would override the last
    // width in the list.
    header->setStretchLastSection(false);
    int section = 0;
    for (int width : widths) {
        header->setSectionResizeMode(section, QHeaderView::Fixed);
        header->resizeSection(section, width);
        ++section;
    }
}

} // namespace

// In both trees setModel comes first: it creates the columns that fixSections sizes and the
// selection model whose signal is connected further down. Replacing a model later would also
// replace its selection model and lose that connection.
void AnnotateScreen::buildModels()
{
    roiListModel = new RoiListModel(this);
    roiListTree->setModel(roiListModel);
    auto* comboDelegate = new RoiComboBoxDelegate(roiListTree);
    auto* eyeDelegate = new EyeButtonDelegate(roiListTree);
    roiListTree->setItemDelegateForColumn(1, comboDelegate);
    roiListTree->setItemDelegateForColumn(2, eyeDelegate);
    fixSections(roiListTree->header(), {162, 120, 35});
    roiListTree->expandAll();

    // A component whose last ROI eye closed counts as hidden on later images.
    connect(roiListModel, &RoiListModel::signalGroupHidden, this, [this](std::string key, bool hide) {
        const QString group = QString::fromStdString(key);
        if (hide) {
            // A key is stored at most once, because onRoiGroupVisibilityChanged removes a single
            // entry when the component is shown again.
            if (!hiddenComponentKeys.contains(group))
                hiddenComponentKeys.append(group);
        } else {
            hiddenComponentKeys.removeAll(group);
        }
    });
    connect(comboDelegate, &RoiComboBoxDelegate::roiColorChanged, this, &AnnotateScreen::onRoiColorChanged);
    // The delegate's visibility flag is dropped, since onRoiVisibilityChanged flips the state the
    // shape has at that moment.
    connect(eyeDelegate, &EyeButtonDelegate::roiVisibilityChanged, this,
            [this](QString key, bool) { onRoiVisibilityChanged(key); });
    connect(eyeDelegate, &EyeButtonDelegate::roiGroupVisibilityChanged, this,
            &AnnotateScreen::onRoiGroupVisibilityChanged);
    connect(roiListTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AnnotateScreen::onRoiListSelectionChanged);
    connect(showAnnotationsSwitch, &QAbstractButton::toggled, roiListModel,
            &RoiListModel::showAnnotationButtonsClicked);

    roiGroupModel = new RoiGroupModel(this);
    statesTree->setModel(roiGroupModel);
    auto* textEditor = new RoiGroupTextEditor(statesTree);
    auto* colourDelegate = new ColorButtonDelegate(statesTree);
    auto* buttonDelegate = new RoiGroupButtonDelegate(statesTree);
    statesTree->setItemDelegateForColumn(0, textEditor);
    statesTree->setItemDelegateForColumn(1, colourDelegate);
    statesTree->setItemDelegateForColumn(2, buttonDelegate);
    fixSections(statesTree->header(), {225, 56, 36});

    // Both the button delegate and the text editor report through this one lambda, which passes
    // their messages on as the screen's own signal.
    auto relayNotification = [this](QString text1, bool showProgress, int duration, QString text2) {
        emit signalDisplayNotification(text1, showProgress, duration, text2);
    };
    connect(buttonDelegate, &RoiGroupButtonDelegate::signalDisplayNotification, this, relayNotification);
    connect(textEditor, &RoiGroupTextEditor::signalDisplayNotification, this, relayNotification);
    // The signal carries the new name before the old one, the order pushGroupRename and
    // pushStateRename expect. Both values are strings, so a swap would still compile.
    connect(textEditor, &RoiGroupTextEditor::roiGroupNameChanged, this,
            [this](std::string key, std::string newName, std::string oldName) {
                pushGroupRename(key, newName, oldName);
            });
    connect(textEditor, &RoiGroupTextEditor::roiStateNameChanged, this,
            [this](std::string key, std::string newName, std::string oldName) {
                pushStateRename(key, newName, oldName);
            });
    connect(colourDelegate, &ColorButtonDelegate::roiGroupColorChanged, this,
            &AnnotateScreen::onRoiGroupColorChanged);
    connect(colourDelegate, &ColorButtonDelegate::roiStateColorChanged, this,
            &AnnotateScreen::onRoiStateColorChanged);
    connect(buttonDelegate, &RoiGroupButtonDelegate::roiStateAboutToBeDeleted, this,
            &AnnotateScreen::onRoiStateAboutToBeDeleted);
    connect(buttonDelegate, &RoiGroupButtonDelegate::newRoiStateAdded, this,
            [this](QModelIndex parent, QString name, bool undoable) { onNewRoiStateAdded(parent, name, undoable); });
    // Delete Annotation Set is offered exactly while a component row leads
    // the selection.
    connect(statesTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The signal's arguments hold only what changed, so the full selection is read from the
        // model. Component rows are at the top level and have no valid parent, while a state row
        // has its component as parent. An empty selection disables the button.
        const QItemSelection selection = statesTree->selectionModel()->selection();
        const bool component = !selection.isEmpty() && !selection.first().isEmpty()
                               && !selection.first().parent().isValid();
        deleteAnnotationSetButton->setEnabled(component);
    });
}

QAbstractItemModel* AnnotateScreen::listModel() const
{
    return roiListModel;
}

QAbstractItemModel* AnnotateScreen::groupModel() const
{
    return roiGroupModel;
}

void AnnotateScreen::listSetImage(int imageId)
{
    // With no active imageset the model is left as it is rather than emptied.
    if (activeImageset)
        roiListModel->setImage(*activeImageset, imageId);
}

void AnnotateScreen::listReload()
{
    roiListModel->reload();
}

QModelIndex AnnotateScreen::listIndexOfRoi(const std::string& componentKey, const std::string& roiKey) const
{
    return roiListModel->indexOfRoi(componentKey, roiKey);
}

// Returns copies, so a caller can go on using the records after the model reloads. An empty key
// gives an empty list, and null entries are skipped.
std::vector<RoiRecord> AnnotateScreen::listRoisOfComponent(const std::string& componentKey) const
{
    std::vector<RoiRecord> rois;
    if (componentKey.empty())
        return rois;
    for (const RoiRecord* roi : roiListModel->roisOfComponent(componentKey))
        if (roi)
            rois.push_back(*roi);
    return rois;
}

QModelIndex AnnotateScreen::listAddNewRoi(const std::string& roiKey)
{
    return roiListModel->onNewRoiAddedToBackend(roiKey);
}

void AnnotateScreen::groupsSetImageset()
{
    if (activeImageset)
        roiGroupModel->setImageset(*activeImageset);
}

// insertRows has no parameter for a name, so the name is handed to the model first and must be set
// before each insertion. The returned index is column 1 of the new row, from which
// onNewRoiStateAdded reads the state's key.
QModelIndex AnnotateScreen::groupsInsertState(const QModelIndex& parent, int row, const QString& name)
{
    roiGroupModel->setNewStateName(name.toStdString());
    roiGroupModel->insertRows(row, 1, parent);
    return roiGroupModel->index(row, 1, parent);
}

} // namespace oxel_train_gui
