/*
 * Builds a vertical splitter with the states tree above and the ROI list below, and wires their
 * models, delegates, switches and buttons together. The states tree follows the imageset and holds
 * components as top rows with their states beneath, while the ROI list follows the shown image.
 * Components are identified by the key in Qt::UserRole of column 0. Callers fill the models
 * through showImageset() and showImage(), and refreshAfterEdit() brings both views up to date
 * after a change. The keys of hidden components are kept here, apart from the models, so they
 * outlast a change of image.
 */
#include "annotation/screen/AnnotationPanels.h"
#include "annotation/screen/AnnotationParts.h"

#include "annotation/canvas/ColorButtonDelegate.h"
#include "annotation/screen/EyeButtonDelegate.h"
#include "annotation/screen/RoiComboBoxDelegate.h"
#include "annotation/screen/RoiGroupButtonDelegate.h"
#include "annotation/screen/RoiGroupModel.h"
#include "annotation/screen/RoiGroupTextEditor.h"
#include "annotation/screen/RoiListModel.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxToolTip.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

// ---------------------------------------------------------------------------
// CustomTreeView

CustomTreeView::CustomTreeView(QWidget* parent) : QTreeView(parent) {}

// Ctrl+A becomes a signal in place of the view's own select-all, so the receiver decides what gets
// selected. The modifiers must be exactly Control: Ctrl+Shift+A still goes to QTreeView. Without
// the early return both would happen.
void CustomTreeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
        emit selectAll_TreeView();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CustomTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
}

// ---------------------------------------------------------------------------
// Construction

namespace {

QLabel* panelTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    title->setFont(annotationFont(11, 57));
    // Style sheet selectors read such properties when the widget is polished, so they are set
    // while building; changing one on a visible widget needs a new polish to show.
    title->setProperty("color", QStringLiteral("white"));
    return title;
}

QLabel* panelLine(QWidget* parent, int height)
{
    auto* line = new QLabel(QStringLiteral(" "), parent);
    line->setFixedHeight(height);
    line->setProperty("type", QStringLiteral("annotate_line"));
    return line;
}

QWidget* makePanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setMinimumSize(340, 210);
    panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    panel->setProperty("type", QStringLiteral("states_roi"));
    // Has the style sheet draw the background of this bare container widget.
    panel->setAttribute(Qt::WA_StyledBackground, true);
    return panel;
}

void setUpTree(QTreeView* tree)
{
    tree->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    tree->setMinimumSize(315, 100);
    tree->setMaximumWidth(340);
    tree->setProperty("type", QStringLiteral("roi_list"));
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected at once, so code that reads the selection must not expect a
    // single row.
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setHeaderHidden(true);
    // The view measures one row and uses its height for the others, so the delegates have to keep
    // rows equally tall.
    tree->setUniformRowHeights(true);
}

// Gives the columns fixed widths, counted from column 0. The header must already have these
// sections, so the tree's model is set before the call. Both trees come to 317 (162 + 120 + 35 and
// 225 + 56 + 36), below their maximum width of 340; wider columns could be cut off, as the
// horizontal scroll bar is off.
void fixSections(QHeaderView* header, std::initializer_list<int> widths)
{
    header->setDefaultSectionSize(24);
    // The style's own minimum could otherwise widen the narrow columns, and a stretched last
    // section would ignore its given width.
    header->setMinimumSectionSize(0);
    header->setStretchLastSection(false);
    int section = 0;
    for (int width : widths) {
        header->setSectionResizeMode(section, QHeaderView::Fixed);
        header->resizeSection(section, width);
        ++section;
    }
}

wxToggleButton* makeSwitch(QWidget* parent)
{
    auto* toggle = new wxToggleButton(parent, QSize(33, 16), QColor("#222529"), QColor("#43bd43"), QColor("#bcbcbc"));
    toggle->setFixedSize(33, 16);
    // Switched on before anything is connected, so no toggled signal announces the initial state;
    // listeners have to start out as shown.
    toggle->setChecked(true);
    return toggle;
}

} // namespace

// Both panels must exist before buildModels(), which attaches models to their trees. The panels
// join the splitter when they are created, ROI list first; addWidget() moves a widget that is
// already there to the end, so these two calls put the states on top. tipHost becomes the parent
// of the menu and the tooltip, not of the panels.
AnnotationPanels::AnnotationPanels(QWidget* tipHost, QWidget* parent) : QSplitter(Qt::Vertical, parent)
{
    setChildrenCollapsible(false);
    buildRoiListPanel();
    buildStatesPanel(tipHost);
    addWidget(statesPanel);
    addWidget(roiListPanel);
    buildModels();

    m_annotationSetMenu = new wxMenu(tipHost);
    m_annotationSetMenu->addTextAction(QStringLiteral("Merge Annotation Sets"));
    m_annotationSetMenu->addSeparator();
    m_annotationSetMenu->addTextAction(QStringLiteral("Merge States"));
    m_annotationSetMenu->addSeparator();
    m_annotationSetMenu->addTextAction(QStringLiteral("Import from Model"));
    m_annotationSetMenu->addSeparator();
    m_annotationSetMenu->addTextAction(QStringLiteral("Import from Imageset"));
}

void AnnotationPanels::buildRoiListPanel()
{
    roiListPanel = makePanel(this);
    auto* layout = new QVBoxLayout(roiListPanel);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->addWidget(panelTitle(QStringLiteral("ROI LIST"), roiListPanel));
    layout->addWidget(panelLine(roiListPanel, 1));

    roiListTree = new CustomTreeView(roiListPanel);
    setUpTree(roiListTree);
    roiListTree->setAllColumnsShowFocus(false);
    // Turns off the view's own ways of opening an editor, such as a double click or a key; an
    // explicit call can still open one.
    roiListTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The stretch factor gives the tree the spare height, so the title, lines and switches keep
    // theirs.
    layout->addWidget(roiListTree, 1);
    layout->addWidget(panelLine(roiListPanel, 1));

    auto* grid = new QGridLayout();
    auto* annotationsLabel = new QLabel(QStringLiteral("Show Annotations"), roiListPanel);
    annotationsLabel->setProperty("type", QStringLiteral("toogle_button_label"));
    auto* fillingsLabel = new QLabel(QStringLiteral("Show Fillings"), roiListPanel);
    fillingsLabel->setProperty("type", QStringLiteral("toogle_button_label"));
    showAnnotationsSwitch = makeSwitch(roiListPanel);
    showFillingsSwitch = makeSwitch(roiListPanel);
    grid->addWidget(annotationsLabel, 0, 0);
    grid->addWidget(showAnnotationsSwitch, 0, 1);
    grid->addWidget(fillingsLabel, 1, 0);
    grid->addWidget(showFillingsSwitch, 1, 1);
    layout->addLayout(grid);
}

void AnnotationPanels::buildStatesPanel(QWidget* tipHost)
{
    statesPanel = makePanel(this);
    auto* layout = new QVBoxLayout(statesPanel);
    layout->setContentsMargins(15, 15, 15, 10);
    layout->addWidget(panelTitle(QStringLiteral("STATES"), statesPanel));
    layout->addWidget(panelLine(statesPanel, 2));

    statesTree = new QTreeView(statesPanel);
    setUpTree(statesTree);
    layout->addWidget(statesTree);
    layout->addWidget(panelLine(statesPanel, 2));

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    IconRegistry* icons = IconRegistry::instance();
    addAnnotationSetButton = new wxIconButton(statesPanel, *icons->circlePlusGreenIcon(), 1, QSize(24, 24));
    addAnnotationSetButton->setFixedSize(36, 36);
    buttons->addWidget(addAnnotationSetButton);
    addAnnotationSetLabel = new QLabel(QStringLiteral("Add Annotation Set"), statesPanel);
    addAnnotationSetLabel->setProperty("type", QStringLiteral("add_state_label"));
    addAnnotationSetLabel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter() watches for the mouse release instead.
    addAnnotationSetLabel->installEventFilter(this);
    buttons->addWidget(addAnnotationSetLabel);
    buttons->addSpacing(10);
    annotationSetMenuButton = new wxIconButton(statesPanel, *icons->chevronRightIcon(), 1, QSize(48, 48));
    annotationSetMenuButton->setFixedSize(36, 36);
    annotationSetMenuButton->setCheckable(true);
    annotationSetMenuButton->setChecked(false);
    // clicked comes from a user's click or from click(), not from setChecked(). Code that unchecks
    // the button itself, for example after the menu closes, has to set the chevron as well.
    connect(annotationSetMenuButton, &QPushButton::clicked, this, [this](bool checked) {
        IconRegistry* registry = IconRegistry::instance();
        annotationSetMenuButton->setIcon(checked ? *registry->chevronDownIcon() : *registry->chevronRightIcon());
    });
    buttons->addWidget(annotationSetMenuButton);
    buttons->addStretch();
    deleteAnnotationSetButton = new wxIconButton(statesPanel, *icons->trashGreenIcon(), 1, QSize(36, 36));
    deleteAnnotationSetButton->setFixedSize(36, 36);
    // Nothing is selected yet; the selectionChanged handler in buildModels() enables the button
    // later.
    deleteAnnotationSetButton->setEnabled(false);
    deleteTip = new wxToolTip(QStringLiteral("Delete Annotation Set"), tipHost, true);
    deleteTip->setDark();
    deleteTip->hide();
    deleteAnnotationSetButton->setToolTipWidget(deleteTip);
    buttons->addWidget(deleteAnnotationSetButton);
    layout->addLayout(buttons);
}

bool AnnotationPanels::eventFilter(QObject* watched, QEvent* event)
{
    // The text beside the plus is part of the same control.
    if (watched == addAnnotationSetLabel && event->type() == QEvent::MouseButtonRelease) {
        // As with a real button, a release outside the label does not count. click() sends the
        // button's own signals, so handlers connected to the button serve the text too. While the
        // button is disabled the event takes its normal way.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && addAnnotationSetLabel->rect().contains(mouse->pos())
            && addAnnotationSetButton->isEnabled()) {
            addAnnotationSetButton->click();
            return true;
        }
    }
    return QSplitter::eventFilter(watched, event);
}

// The order within each tree matters: the model comes first, because it gives the header its
// sections and the view its selection model, and the widths and connections below depend on those.
void AnnotationPanels::buildModels()
{
    roiListModel = new RoiListModel(this);
    roiListTree->setModel(roiListModel);
    // A view does not take ownership of its delegates, so the tree is made their parent and
    // deletes them with itself.
    comboDelegate = new RoiComboBoxDelegate(roiListTree);
    eyeDelegate = new EyeButtonDelegate(roiListTree);
    roiListTree->setItemDelegateForColumn(1, comboDelegate);
    roiListTree->setItemDelegateForColumn(2, eyeDelegate);
    fixSections(roiListTree->header(), {162, 120, 35});
    roiListTree->expandAll();

    // A component whose last ROI eye closed counts as hidden on later images.
    connect(roiListModel, &RoiListModel::signalGroupHidden, this,
            [this](std::string key, bool hide) { setComponentHidden(QString::fromStdString(key), hide); });
    connect(showAnnotationsSwitch, &QAbstractButton::toggled, roiListModel,
            &RoiListModel::showAnnotationButtonsClicked);

    roiGroupModel = new RoiGroupModel(this);
    // setModel() creates a new selection model. The selectionChanged connection below belongs to
    // this one and would have to be made again if another model were set.
    statesTree->setModel(roiGroupModel);
    textEditor = new RoiGroupTextEditor(statesTree);
    colorDelegate = new ColorButtonDelegate(statesTree);
    buttonDelegate = new RoiGroupButtonDelegate(statesTree);
    statesTree->setItemDelegateForColumn(0, textEditor);
    statesTree->setItemDelegateForColumn(1, colorDelegate);
    statesTree->setItemDelegateForColumn(2, buttonDelegate);
    fixSections(statesTree->header(), {225, 56, 36});

    // Delete Annotation Set is offered exactly while a component row leads
    // the selection.
    connect(statesTree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The emptiness tests come first because first() must not be called on an empty list. A
        // component is a top row, so its range has an invalid parent and enables the button; a
        // state row has its component as parent and disables it. With several ranges the first one
        // decides.
        const QItemSelection selection = statesTree->selectionModel()->selection();
        const bool component = !selection.isEmpty() && !selection.first().isEmpty()
                               && !selection.first().parent().isValid();
        deleteAnnotationSetButton->setEnabled(component);
    });
    // Every state row of an expanded component gets its buttons.
    connect(statesTree, &QTreeView::expanded, this, &AnnotationPanels::openStateEditors);
}

// ---------------------------------------------------------------------------
// Models

void AnnotationPanels::showImageset(const ImagesetRecord& imageset)
{
    roiGroupModel->setImageset(imageset);
}

// Leaves the states tree alone, so moving to another imageset takes showImageset() as well.
void AnnotationPanels::showImage(const ImagesetRecord& imageset, int imageId)
{
    roiListModel->setImage(imageset, imageId);
}

// Does not expand the tree; callers that want the rows open use refreshAfterEdit() or call
// expandRoiList() afterwards.
void AnnotationPanels::reloadList()
{
    roiListModel->reload();
}

// Returns copies, so the result stays usable after the list model reloads and changes to it do not
// reach the model. An empty key gives an empty result without asking the model, and null entries
// are skipped.
std::vector<RoiRecord> AnnotationPanels::roisOfComponent(const std::string& componentKey) const
{
    std::vector<RoiRecord> rois;
    if (componentKey.empty())
        return rois;
    for (const RoiRecord* roi : roiListModel->roisOfComponent(componentKey))
        if (roi)
            rois.push_back(*roi);
    return rois;
}

// Searches top rows only, not their children, and returns the first match or -1. The empty key is
// refused up front because a row without key data also reads as an empty string and would match.
int AnnotationPanels::topRowOfKey(const QAbstractItemModel* model, const std::string& key)
{
    if (!model || key.empty())
        return -1;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data(Qt::UserRole).toString().toStdString() == key)
            return row;
    return -1;
}

// Opens the button editor in column 2 for the component rows; their states get theirs in
// openStateEditors() on expanding. A model reset closes persistent editors, so this has to run
// again after one.
void AnnotationPanels::openComponentEditors()
{
    for (int i = 0; i < roiGroupModel->rowCount(); ++i)
        statesTree->openPersistentEditor(roiGroupModel->index(i, 2));
}

// Runs on each expansion. Opening an editor that is already open does not create a second one, so
// collapsing and expanding again does no harm.
void AnnotationPanels::openStateEditors(const QModelIndex& component)
{
    for (int i = 0; i < roiGroupModel->rowCount(component); ++i)
        statesTree->openPersistentEditor(roiGroupModel->index(i, 2, component));
}

void AnnotationPanels::expandRoiList()
{
    roiListTree->viewport()->update();
    // expandAll() reaches the rows the model has at this moment, so call this after the model has
    // been filled.
    roiListTree->expandAll();
}

// The states tree is just repainted, which keeps its selection and expanded rows. The ROI list is
// read again, and the reload must come before the expanding so that new rows are opened too.
void AnnotationPanels::refreshAfterEdit()
{
    statesTree->viewport()->update();
    roiListModel->reload();
    expandRoiList();
}

// ---------------------------------------------------------------------------
// Hidden components

void AnnotationPanels::setComponentHidden(const QString& key, bool hidden)
{
    // A key is added only if it is not there yet, so hiding a component twice still leaves one
    // entry, and showing it once clears it. Showing a key that is not listed changes nothing.
    if (hidden) {
        if (!hiddenComponentKeys.contains(key))
            hiddenComponentKeys.append(key);
    } else {
        hiddenComponentKeys.removeAll(key);
    }
}

// Rebuilds the list from the components now in the ROI list. With A and X hidden and rows A and B
// present, the result is A and B: X has no row and drops out. An empty ROI list leaves no key
// hidden. This records the keys and does not itself change the model.
void AnnotationPanels::hideAllComponents()
{
    hiddenComponentKeys.clear();
    for (int k = 0; k < roiListModel->rowCount(); ++k)
        hiddenComponentKeys.append(roiListModel->index(k, 0).data(Qt::UserRole).toString());
}

} // namespace oxel_train_gui
