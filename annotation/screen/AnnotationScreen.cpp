#include "annotation/screen/AnnotationScreen.h"
#include "annotation/screen/AnnotationScreenParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxToggleButton.h"
#include "widgets/wxToolTip.h"

#include <QButtonGroup>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

QFont annotationFont(int pointSize, int weight)
{
    return loadInterFonts()->interFontFamily(weight, pointSize);
}

// ---------------------------------------------------------------------------
// CustomTreeView

CustomTreeView::CustomTreeView(QWidget* parent) : QTreeView(parent) {}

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

QLabel* makeLabel(const QString& text, QWidget* parent, int pointSize, int weight)
{
    auto* label = new QLabel(text, parent);
    label->setFont(annotationFont(pointSize, weight));
    return label;
}

QLabel* crumbLabel(const QString& text, QWidget* parent)
{
    QLabel* label = makeLabel(text, parent, 11, 50);
    label->setFixedHeight(80);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return label;
}

QLabel* panelLine(QWidget* parent, int height)
{
    auto* line = new QLabel(QStringLiteral(" "), parent);
    line->setFixedHeight(height);
    line->setProperty("type", QStringLiteral("annotate_line"));
    return line;
}

} // namespace

AnnotateScreen::AnnotateScreen(QWidget* parent) : AnnotationScreenBase(parent)
{
    loadInterFonts();
    IconRegistry::instance();
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
    qRegisterMetaType<std::vector<ImageRecord*>>("std::vector<ImageRecord*>");

    installEventFilter(this);
    setBackgroundColor(QColor(34, 37, 41));
    setFocusPolicy(Qt::StrongFocus);

    buildPages();
    buildRoiListPanel();
    buildStatesPanel();
    buildModels();

    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    panelSplitter = new QSplitter(Qt::Vertical, workspacePage);
    panelSplitter->setChildrenCollapsible(false);
    panelSplitter->addWidget(statesPanel);
    panelSplitter->addWidget(roiListPanel);
    row->addLayout(column);
    row->addWidget(panelSplitter);
    static_cast<QVBoxLayout*>(workspacePage->layout())->addLayout(row);

    auto* spacer = new QLabel(QStringLiteral("  "), workspacePage);
    spacer->setMinimumHeight(16);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    column->addWidget(spacer);
    column->addWidget(buildToolbarRow());
    column->addWidget(buildBreadcrumbRow());

    buildCanvas();
    column->addWidget(imageContainer, 1);

    buildToolbarButtons();
    buildMenus();

    drawShape = 0;
    selectButton->setChecked(true);
    imageLoaded = false;

    undoStack = new QUndoStack(this);
    connect(undoStack, &QUndoStack::canUndoChanged, this, &AnnotateScreen::onCanUndoChanged);
    connect(undoStack, &QUndoStack::canRedoChanged, this, &AnnotateScreen::onCanRedoChanged);

    setupActionConnections();
}

AnnotateScreen::~AnnotateScreen()
{
    // Commands go while the scene and its shapes still exist.
    if (undoStack) {
        undoStack->clear();
        delete undoStack;
        undoStack = nullptr;
    }
    // A running job ends first; the worker is deleted when the thread ends.
    workerThread.quit();
    workerThread.wait();
    // The scene goes with the child widgets; what it reports while its
    // shapes are destroyed must not reach the half-destroyed panels.
    if (graphicsScene) {
        graphicsScene->blockSignals(true);
        disconnect(graphicsScene, nullptr, this, nullptr);
    }
    if (roiListTree && roiListTree->selectionModel())
        disconnect(roiListTree->selectionModel(), nullptr, this, nullptr);
}

void AnnotateScreen::buildPages()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pageStack = new QStackedWidget(this);
    layout->addWidget(pageStack);

    workspacePage = new QWidget(pageStack);
    auto* pageLayout = new QVBoxLayout(workspacePage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageStack->addWidget(workspacePage);

    emptyPage = new wxFirstActionWidget(QStringLiteral("Import Data"), QStringLiteral("Import data to start annotation."),
                                        QStringLiteral("Go to Gallery"),
                                        QPixmap(QStringLiteral(":/Icons/Assets/Icons/Gallery/Gallery.svg")), true,
                                        pageStack);
    pageStack->addWidget(emptyPage);
    connect(emptyPage, &wxFirstActionWidget::signalActionButtonClicked, this,
            &AnnotateScreen::signalGoToPageFolderView);
}

void AnnotateScreen::buildRoiListPanel()
{
    roiListPanel = new QWidget(workspacePage);
    roiListPanel->setMinimumSize(340, 210);
    roiListPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    roiListPanel->setProperty("type", QStringLiteral("states_roi"));
    roiListPanel->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(roiListPanel);
    layout->setContentsMargins(15, 15, 15, 15);

    QLabel* title = makeLabel(QStringLiteral("ROI LIST"), roiListPanel, 11, 57);
    title->setProperty("color", QStringLiteral("white"));
    layout->addWidget(title);
    layout->addWidget(panelLine(roiListPanel, 1));

    roiListTree = new CustomTreeView(roiListPanel);
    roiListTree->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    roiListTree->setMinimumSize(315, 100);
    roiListTree->setMaximumWidth(340);
    roiListTree->setProperty("type", QStringLiteral("roi_list"));
    roiListTree->setAllColumnsShowFocus(false);
    roiListTree->setUniformRowHeights(true);
    roiListTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    roiListTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    roiListTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    roiListTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    roiListTree->setHeaderHidden(true);
    layout->addWidget(roiListTree, 1);
    layout->addWidget(panelLine(roiListPanel, 1));

    auto* grid = new QGridLayout();
    auto* annotationsLabel = new QLabel(QStringLiteral("Show Annotations"), roiListPanel);
    annotationsLabel->setProperty("type", QStringLiteral("toogle_button_label"));
    auto* fillingsLabel = new QLabel(QStringLiteral("Show Fillings"), roiListPanel);
    fillingsLabel->setProperty("type", QStringLiteral("toogle_button_label"));
    showAnnotationsSwitch = new wxToggleButton(roiListPanel, QSize(33, 16), QColor("#222529"), QColor("#43bd43"),
                                               QColor("#bcbcbc"));
    showAnnotationsSwitch->setFixedSize(33, 16);
    showAnnotationsSwitch->setChecked(true);
    showFillingsSwitch = new wxToggleButton(roiListPanel, QSize(33, 16), QColor("#222529"), QColor("#43bd43"),
                                            QColor("#bcbcbc"));
    showFillingsSwitch->setFixedSize(33, 16);
    showFillingsSwitch->setChecked(true);
    grid->addWidget(annotationsLabel, 0, 0);
    grid->addWidget(showAnnotationsSwitch, 0, 1);
    grid->addWidget(fillingsLabel, 1, 0);
    grid->addWidget(showFillingsSwitch, 1, 1);
    layout->addLayout(grid);
}

void AnnotateScreen::buildStatesPanel()
{
    statesPanel = new QWidget(workspacePage);
    statesPanel->setMinimumSize(340, 210);
    statesPanel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    statesPanel->setProperty("type", QStringLiteral("states_roi"));
    statesPanel->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(statesPanel);
    layout->setContentsMargins(15, 15, 15, 10);

    QLabel* title = makeLabel(QStringLiteral("STATES"), statesPanel, 11, 57);
    title->setProperty("color", QStringLiteral("white"));
    layout->addWidget(title);
    layout->addWidget(panelLine(statesPanel, 2));

    statesTree = new QTreeView(statesPanel);
    statesTree->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    statesTree->setMinimumSize(315, 100);
    statesTree->setMaximumWidth(340);
    statesTree->setProperty("type", QStringLiteral("roi_list"));
    statesTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    statesTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    statesTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    statesTree->setHeaderHidden(true);
    statesTree->setUniformRowHeights(true);
    layout->addWidget(statesTree);
    layout->addWidget(panelLine(statesPanel, 2));

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    IconRegistry* icons = IconRegistry::instance();
    addAnnotationSetButton = new wxIconButton(statesPanel, *icons->circlePlusGreenIcon(), 1, QSize(24, 24));
    addAnnotationSetButton->setFixedSize(36, 36);
    buttons->addWidget(addAnnotationSetButton);
    auto* addLabel = new QLabel(QStringLiteral("Add Annotation Set"), statesPanel);
    addLabel->setProperty("type", QStringLiteral("add_state_label"));
    buttons->addWidget(addLabel);
    buttons->addSpacing(10);
    annotationSetMenuButton = new wxIconButton(statesPanel, *icons->chevronRightIcon(), 1, QSize(48, 48));
    annotationSetMenuButton->setFixedSize(36, 36);
    annotationSetMenuButton->setCheckable(true);
    annotationSetMenuButton->setChecked(false);
    connect(annotationSetMenuButton, &QPushButton::clicked, this, [this](bool checked) {
        IconRegistry* registry = IconRegistry::instance();
        annotationSetMenuButton->setIcon(checked ? *registry->chevronDownIcon() : *registry->chevronRightIcon());
    });
    buttons->addWidget(annotationSetMenuButton);
    buttons->addStretch();
    deleteAnnotationSetButton = new wxIconButton(statesPanel, *icons->trashGreenIcon(), 1, QSize(36, 36));
    deleteAnnotationSetButton->setFixedSize(36, 36);
    deleteAnnotationSetButton->setEnabled(false);
    auto* deleteTip = new wxToolTip(QStringLiteral("Delete Annotation Set"), this, true);
    deleteTip->hide();
    toolTips.append(deleteTip);
    deleteAnnotationSetButton->setToolTipWidget(deleteTip);
    buttons->addWidget(deleteAnnotationSetButton);
    layout->addLayout(buttons);
}

QWidget* AnnotateScreen::buildToolbarRow()
{
    auto* bar = new QWidget(workspacePage);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    bar->setObjectName(QStringLiteral("annotationToolbar"));
    return bar;
}

QWidget* AnnotateScreen::buildBreadcrumbRow()
{
    auto* crumbs = new QWidget(workspacePage);
    auto* row = new QHBoxLayout(crumbs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    QLabel* lead = crumbLabel(QStringLiteral("    "), crumbs);
    lead->setStyleSheet(QStringLiteral("color: gray;"));
    row->addWidget(lead);

    auto makeCrumb = [crumbs](const QString& text) {
        auto* button = new wxTextButton(crumbs, text, Qt::AlignLeft, QStringLiteral("rgb(255,255,255)"));
        button->setFont(annotationFont(11, 50));
        button->setProperty("color", QStringLiteral("gray"));
        button->setFixedHeight(80);
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        button->setEnabled(false);
        return button;
    };
    imagesetButton = makeCrumb(QStringLiteral("Image Set"));
    row->addWidget(imagesetButton);

    filteredLabel = makeLabel(QStringLiteral(" [ Filtered ] "), crumbs, 9, 50);
    filteredLabel->setProperty("color", QStringLiteral("gray"));
    filteredLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    filteredLabel->hide();
    row->addWidget(filteredLabel);

    QLabel* bar = crumbLabel(QStringLiteral(" | "), crumbs);
    bar->setProperty("color", QStringLiteral("gray"));
    row->addWidget(bar);

    imageButton = makeCrumb(QStringLiteral("Image"));
    row->addWidget(imageButton);
    row->addSpacing(10);

    imageSizeLabel = crumbLabel(QStringLiteral(" (Size)"), crumbs);
    imageSizeLabel->setProperty("type", QStringLiteral("toogle_button_label"));
    row->addWidget(imageSizeLabel);
    coordinatesLabel = crumbLabel(QStringLiteral(" X:0 Y:0)"), crumbs);
    coordinatesLabel->setProperty("type", QStringLiteral("toogle_button_label"));
    row->addWidget(coordinatesLabel);
    row->addStretch();

    deleteImageButton = new QPushButton(*IconRegistry::instance()->deleteImageIcon(), QStringLiteral("Delete Image"),
                                        crumbs);
    deleteImageButton->setFont(annotationFont(11, 50));
    deleteImageButton->setFixedHeight(30);
    deleteImageButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    deleteImageButton->setStyleSheet(QStringLiteral(
        "QPushButton{color: #EF4040; background-color:transparent; border: none; font-family: Inter; "
        "font-size: 15px; font-weight: 600;}QPushButton::hover {color: #ff5a5a;}"));
    connect(deleteImageButton, &QPushButton::released, this, &AnnotateScreen::deleteShownImage);
    row->addWidget(deleteImageButton);
    row->addSpacing(20);
    return crumbs;
}

void AnnotateScreen::buildToolbarButtons()
{
    auto* bar = workspacePage->findChild<QWidget*>(QStringLiteral("annotationToolbar"));
    auto* row = static_cast<QHBoxLayout*>(bar->layout());
    IconRegistry* icons = IconRegistry::instance();
    const QSize iconSize(28, 28);

    auto attachTip = [this](wxIconButton* button, const QString& title, const QString& text) {
        auto* tip = new wxToolTip(title, text, this, true);
        tip->hide();
        toolTips.append(tip);
        button->setToolTipWidget(tip);
    };

    row->addSpacing(24);
    QLabel* title = makeLabel(QStringLiteral("Annotation"), bar, 18, 57);
    title->setProperty("type", QStringLiteral("annotate_title"));
    title->setMinimumSize(40, 50);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(title);

    previousButton = new wxIconButton(this, *icons->arrowLeftIcon(), 1, iconSize);
    attachTip(previousButton, QStringLiteral("Previous Image"), QStringLiteral("Short Key A - goes to previous image"));
    connect(previousButton, &QPushButton::released, this, &AnnotateScreen::gotoPrevImage);
    row->addWidget(previousButton);

    counterLabel = makeLabel(QStringLiteral("0/0"), bar, 11, 57);
    counterLabel->setProperty("color", QStringLiteral("gray"));
    counterLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    row->addWidget(counterLabel);

    nextButton = new wxIconButton(this, *icons->arrowRightIcon(), 1, iconSize);
    attachTip(nextButton, QStringLiteral("Next Image"), QStringLiteral("Short Key D - goes to next image"));
    connect(nextButton, &QPushButton::released, this, &AnnotateScreen::gotoNextImage);
    row->addWidget(nextButton);
    row->addSpacing(28);

    selectButton = new wxIconButton(this, *icons->pointerIcon(), 3, iconSize);
    selectButton->setCheckable(true);
    attachTip(selectButton, QStringLiteral("Selection"), QStringLiteral("Short Key S - allows selecting ROIs"));
    row->addWidget(selectButton);
    row->addSpacing(5);

    drawButton = new wxIconButton(this, *icons->shapeRectIcon(), 3, iconSize);
    drawButton->setCheckable(true);
    attachTip(drawButton, QStringLiteral("Draw"), QStringLiteral("Short Key W - allows drawing ROIs"));
    row->addWidget(drawButton);

    shapeButton = new wxIconButton(this, *icons->chevronDownIcon(), 1, QSize(48, 48));
    shapeButton->setFixedSize(24, 24);
    connect(shapeButton, &QPushButton::released, this, &AnnotateScreen::onShapeMenuRequested);
    row->addWidget(shapeButton);
    row->addSpacing(28);

    undoButton = new wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Undo.svg"), 1, iconSize,
                                  QStringLiteral(":/Icons/Assets/Icons/UndoDisabled.svg"));
    attachTip(undoButton, QStringLiteral("Undo"), QStringLiteral("Undo recent actions"));
    undoButton->setEnabled(false);
    connect(undoButton, &QPushButton::clicked, this, &AnnotateScreen::undoClicked);
    row->addWidget(undoButton);
    row->addSpacing(5);

    redoButton = new wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Redo.svg"), 1, iconSize,
                                  QStringLiteral(":/Icons/Assets/Icons/RedoDisabled.svg"));
    attachTip(redoButton, QStringLiteral("Redo"), QStringLiteral("Redo recent actions"));
    redoButton->setEnabled(false);
    connect(redoButton, &QPushButton::clicked, this, &AnnotateScreen::redoClicked);
    row->addWidget(redoButton);
    row->addSpacing(28);

    editPolygonButton = new wxIconButton(this, *icons->editPolygonIcon(), 3, iconSize);
    editPolygonButton->setCheckable(true);
    editPolygonButton->setChecked(false);
    editPolygonButton->setEnabled(false);
    attachTip(editPolygonButton, QStringLiteral("Edit Mode"), QStringLiteral("Short Key E - start editing polygons"));
    row->addWidget(editPolygonButton);
    row->addSpacing(5);

    deleteNodeButton = new wxIconButton(this, *icons->deleteNodeIcon(), 1, iconSize);
    deleteNodeButton->setEnabled(false);
    attachTip(deleteNodeButton, QStringLiteral("Delete Node"), QStringLiteral("Short Key R - delete all selected nodes"));
    row->addWidget(deleteNodeButton);
    row->addSpacing(5);

    deleteWholeImageRoiButton = new wxIconButton(this, *icons->removeWholeImageIcon(), 1, iconSize);
    deleteWholeImageRoiButton->setEnabled(false);
    attachTip(deleteWholeImageRoiButton, QStringLiteral("Delete whole image roi"), QString());
    row->addWidget(deleteWholeImageRoiButton);
    row->addSpacing(5);

    roiInfoButton = new wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Training/info.svg"), 3, iconSize,
                                     QStringLiteral(":/Icons/Assets/Icons/Training/info_disable.svg"));
    roiInfoButton->setCheckable(true);
    roiInfoButton->setChecked(false);
    roiInfoButton->setEnabled(false);
    attachTip(roiInfoButton, QStringLiteral("Roi Info"), QString());
    row->addWidget(roiInfoButton);
    row->addStretch();

    statusIconLabel = new QLabel(bar);
    row->addWidget(statusIconLabel);

    zoomButton = new wxTextButton(this, QStringLiteral("100%"), Qt::AlignRight, QStringLiteral("rgb(255,255,255)"));
    zoomButton->setFont(annotationFont(12, 50));
    connect(zoomButton, &QPushButton::clicked, this, &AnnotateScreen::onZoomMenuRequested);
    row->addWidget(zoomButton);

    zoomMenuButton = new wxIconButton(this, *icons->chevronDownIcon(), 1, iconSize);
    connect(zoomMenuButton, &QPushButton::clicked, this, &AnnotateScreen::onZoomMenuRequested);
    row->addWidget(zoomMenuButton);

    toolGroup = new QButtonGroup(this);
    toolGroup->setExclusive(true);
    toolGroup->addButton(selectButton);
    toolGroup->addButton(drawButton);

    connectToolbarToScene();
}

void AnnotateScreen::buildMenus()
{
    IconRegistry* icons = IconRegistry::instance();
    shapeMenu = new wxMenu(this);
    shapeMenu->addIconAction(QStringLiteral("Rectangle"), *icons->shapeRectIcon(), true);
    shapeMenu->addIconAction(QStringLiteral("Polygon"), *icons->shapePolygonIcon(), true);
    shapeMenu->addIconAction(QStringLiteral("Whole Image"), *icons->shapeWholeImageIcon(), true);
    shapeMenu->addIconAction(QStringLiteral("Auto Polygon"),
                             QIcon(QStringLiteral(":/Icons/Assets/Icons/Annotate/AutoPolygon.svg")), true);

    zoomMenu = new wxMenu(this);
    zoomMenu->addTextAction(QStringLiteral("Zoom In     "));
    zoomMenu->addTextAction(QStringLiteral("Zoom Out"));
    zoomMenu->addSeparator();
    zoomMenu->addTextAction(QStringLiteral("Scale to Fit"));

    annotationSetMenu = new wxMenu(this);
    annotationSetMenu->addTextAction(QStringLiteral("Merge Annotation Sets"));
    annotationSetMenu->addSeparator();
    annotationSetMenu->addTextAction(QStringLiteral("Merge States"));
    annotationSetMenu->addSeparator();
    annotationSetMenu->addTextAction(QStringLiteral("Import from Model"));
    annotationSetMenu->addSeparator();
    annotationSetMenu->addTextAction(QStringLiteral("Import from Imageset"));
}

// ---------------------------------------------------------------------------
// Slots of the toolbar

void AnnotateScreen::selectAllRoiList()
{
    qDebug() << "selectAllRoiList";
}

void AnnotateScreen::onGraphicsViewZoomChanged(double scale)
{
    zoomButton->setText(QString::number(static_cast<long long>(scale)) + QStringLiteral("%"));
}

void AnnotateScreen::onCanUndoChanged(bool enable)
{
    undoButton->setEnabled(enable);
}

void AnnotateScreen::onCanRedoChanged(bool enable)
{
    redoButton->setEnabled(enable);
}

void AnnotateScreen::onClearUndoRedoStack()
{
    undoStack->clear();
}

// ---------------------------------------------------------------------------
// Keys, mouse and focus

void AnnotateScreen::keyPressEvent(QKeyEvent* event)
{
    if (!sceneReady)
        return;
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_A:
        // Ctrl+Shift+A and the like do nothing.
        if (ctrl)
            selectAllSceneShapes();
        else if (!(event->modifiers() & Qt::ControlModifier))
            gotoPrevImage();
        break;
    case Qt::Key_D:
        gotoNextImage();
        break;
    case Qt::Key_S:
        selectButton->setChecked(true);
        break;
    case Qt::Key_W:
        drawButton->setChecked(true);
        break;
    case Qt::Key_Y:
        if (ctrl)
            redoClicked();
        break;
    case Qt::Key_Z:
        if (ctrl)
            undoClicked();
        break;
    case Qt::Key_Delete:
        sceneKeyRelease(event);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        sceneKeyPress(event);
        break;
    case Qt::Key_Control:
        ctrlPressed = true;
        break;
    default:
        break;
    }
}

void AnnotateScreen::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        sceneKeyRelease(event);
    if (event->key() == Qt::Key_Control)
        ctrlPressed = false;
    if (event->matches(QKeySequence::Copy))
        sceneKeyRelease(event);
}

void AnnotateScreen::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::OtherFocusReason);
    scrScreenQt::mousePressEvent(event);
}

void AnnotateScreen::enterEvent(QEvent* event)
{
    update();
    scrScreenQt::enterEvent(event);
}

bool AnnotateScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched && watched->objectName() == QLatin1String("RoiStateSelectionDialog")
        && event->type() == QEvent::FocusOut)
        hideStatePicker();
    return scrScreenQt::eventFilter(watched, event);
}

} // namespace oxel_train_gui
