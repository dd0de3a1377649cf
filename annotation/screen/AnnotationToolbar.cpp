/*
 * Builds the row of annotation tools and keeps their checked and enabled states in step with a
 * graphics scene. The constructor lays out the buttons and then the menus; connectCanvas() and
 * connectUndoStack() have to follow before the tools can act on a canvas or a history. A toggled
 * button calls into the scene, and the scene's mode signals come back to the buttons, with the
 * button's own signals blocked where an echo would call the scene again. The draw shape is one
 * shared number that doubles as the entry's index in the shape menu, so the menu order, the usage
 * rules and the scene call all depend on it.
 */
#include "annotation/screen/AnnotationToolbar.h"
#include "annotation/screen/AnnotationParts.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/GraphicsView.h"
#include "annotation/canvas/PolygonEditOperation.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxMenu.h"
#include "widgets/wxToolTip.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QUndoStack>

namespace oxel_train_gui {

using namespace oxel_gui;

// The layout has to be installed before buildButtons() runs, because that method fetches it
// through layout() and appends to it.
AnnotationToolbar::AnnotationToolbar(QWidget* tipHost, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("annotationToolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    buildButtons(tipHost);
    buildMenus(tipHost);
}

void AnnotationToolbar::buildButtons(QWidget* tipHost)
{
    // The cast is unchecked and relies on the constructor having installed a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(layout());
    IconRegistry* icons = IconRegistry::instance();
    const QSize iconSize(28, 28);

    // Each tip is hidden as soon as it is made, since a child widget would otherwise appear
    // together with its host.
    auto attachTip = [this, tipHost](wxIconButton* button, const QString& title, const QString& text) {
        auto* tip = new wxToolTip(title, text, tipHost, true);
        tip->setDark();
        tip->hide();
        toolTips.append(tip);
        button->setToolTipWidget(tip);
    };

    row->addSpacing(24);
    auto* title = new QLabel(QStringLiteral("Annotation"), this);
    title->setFont(annotationFont(18, 57));
    title->setProperty("type", QStringLiteral("annotate_title"));
    title->setMinimumSize(40, 50);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(title);

    previousButton = new wxIconButton(this, *icons->arrowLeftIcon(), 1, iconSize);
    attachTip(previousButton, QStringLiteral("Previous Image"), QStringLiteral("Short Key A - goes to previous image"));
    row->addWidget(previousButton);

    // Stands at "0/0" until the first showCounter() call.
    counterLabel = new QLabel(QStringLiteral("0/0"), this);
    counterLabel->setFont(annotationFont(11, 57));
    counterLabel->setProperty("color", QStringLiteral("gray"));
    counterLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    row->addWidget(counterLabel);

    nextButton = new wxIconButton(this, *icons->arrowRightIcon(), 1, iconSize);
    attachTip(nextButton, QStringLiteral("Next Image"), QStringLiteral("Short Key D - goes to next image"));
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
    row->addWidget(shapeButton);
    row->addSpacing(28);

    undoButton = new wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Undo.svg"), 1, iconSize,
                                  QStringLiteral(":/Icons/Assets/Icons/UndoDisabled.svg"));
    attachTip(undoButton, QStringLiteral("Undo"), QStringLiteral("Undo recent actions"));
    // Undo and Redo start disabled, which matches an empty undo stack; after that only the stack's
    // signals change them.
    undoButton->setEnabled(false);
    row->addWidget(undoButton);
    row->addSpacing(5);

    redoButton = new wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Redo.svg"), 1, iconSize,
                                  QStringLiteral(":/Icons/Assets/Icons/RedoDisabled.svg"));
    attachTip(redoButton, QStringLiteral("Redo"), QStringLiteral("Redo recent actions"));
    redoButton->setEnabled(false);
    row->addWidget(redoButton);
    row->addSpacing(28);

    editPolygonButton = new wxIconButton(this, *icons->editPolygonIcon(), 3, iconSize);
    editPolygonButton->setCheckable(true);
    editPolygonButton->setChecked(false);
    // Stays disabled until the scene or the selection handling offers polygon editing.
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
    // Takes up spare width, so the status tag and the zoom controls added after it stay at the
    // right end.
    row->addStretch();

    statusIconLabel = new QLabel(this);
    row->addWidget(statusIconLabel);

    zoomButton = new wxTextButton(this, QStringLiteral("100%"), Qt::AlignRight, QStringLiteral("rgb(255,255,255)"));
    zoomButton->setFont(annotationFont(12, 50));
    row->addWidget(zoomButton);

    zoomMenuButton = new wxIconButton(this, *icons->chevronDownIcon(), 1, iconSize);
    row->addWidget(zoomMenuButton);

    // Only Select and Draw exclude each other: checking one unchecks the other, and both emit
    // toggled. Edit Mode and Roi Info stay out of the group so that they can be switched without
    // leaving the current tool.
    toolGroup = new QButtonGroup(this);
    toolGroup->setExclusive(true);
    toolGroup->addButton(selectButton);
    toolGroup->addButton(drawButton);
}

void AnnotationToolbar::buildMenus(QWidget* host)
{
    IconRegistry* icons = IconRegistry::instance();
    // The order of the entries defines the shape numbers: 0 Rectangle, 1 Polygon, 2 Whole Image, 3
    // Auto Polygon. chooseDrawShape() and applyUsageType() look entries up by these numbers, so a
    // new entry belongs at the end.
    m_shapeMenu = new wxMenu(host);
    m_shapeMenu->addIconAction(QStringLiteral("Rectangle"), *icons->shapeRectIcon(), true);
    m_shapeMenu->addIconAction(QStringLiteral("Polygon"), *icons->shapePolygonIcon(), true);
    m_shapeMenu->addIconAction(QStringLiteral("Whole Image"), *icons->shapeWholeImageIcon(), true);
    m_shapeMenu->addIconAction(QStringLiteral("Auto Polygon"),
                               QIcon(QStringLiteral(":/Icons/Assets/Icons/Annotate/AutoPolygon.svg")), true);

    // The separator takes an index too: Zoom In is 0, Zoom Out 1, the separator 2 and Scale to Fit
    // 3. The code that handles the menu's result counts the same way.
    m_zoomMenu = new wxMenu(host);
    m_zoomMenu->addTextAction(QStringLiteral("Zoom In     "));
    m_zoomMenu->addTextAction(QStringLiteral("Zoom Out"));
    m_zoomMenu->addSeparator();
    m_zoomMenu->addTextAction(QStringLiteral("Scale to Fit"));
}

// Call this once, with a scene and view that are not null; a second call would connect everything
// twice, and each click would then reach the scene twice.
void AnnotationToolbar::connectCanvas(GraphicsScene* scene, GraphicsView* view)
{
    // The lambdas below read m_scene when they run, not when they are connected, so it has to be
    // set before a button can be toggled.
    m_scene = scene;
    connect(selectButton, &QAbstractButton::toggled, scene, &GraphicsScene::pointerChecked);
    // Goes through a lambda because the scene also needs the shape, read at the moment of the
    // toggle. A shape changed while Draw stays checked is therefore not sent by itself;
    // chooseDrawShape() forces a new toggle for that reason.
    connect(drawButton, &QAbstractButton::toggled, this,
            [this](bool checked) { m_scene->drawChecked(checked, m_drawShape); });
    connect(editPolygonButton, &QAbstractButton::toggled, scene, &GraphicsScene::polygonEditChecked);
    connect(deleteNodeButton, &QPushButton::clicked, this, [this] {
        // The polygon operation is used only while the scene is in that mode; in another mode a
        // click does nothing.
        if (m_scene->currentOperation() == PolygonEditMode) {
            m_scene->polygonEditOperation()->deleteNodes();
            m_scene->update();
        }
    });
    connect(deleteWholeImageRoiButton, &QPushButton::clicked, scene, &GraphicsScene::onDeleteWholeRoi);
    connect(roiInfoButton, &QAbstractButton::toggled, scene, &GraphicsScene::slotShowRoiInfo);

    // The scene's mode changes set the tools' states.
    connect(scene, &GraphicsScene::polygonEditKeyPressed, this, [this] {
        // The key acts like a click: signals are left on, so checking the button also starts the
        // edit mode in the scene. While the button is disabled the key is ignored.
        if (editPolygonButton->isEnabled())
            editPolygonButton->setChecked(true);
    });
    connect(scene, &GraphicsScene::enablePolygonEditingMode, this, [this](bool enable) {
        // The scene already knows its mode, so the button must not emit toggled and call
        // polygonEditChecked() again. Enabling leaves the checked state alone, while disabling
        // also unchecks the button and turns off Delete Node.
        const bool old = editPolygonButton->blockSignals(true);
        if (!enable) {
            editPolygonButton->setChecked(false);
            deleteNodeButton->setEnabled(false);
        }
        editPolygonButton->setEnabled(enable);
        editPolygonButton->blockSignals(old);
    });
    connect(scene, &GraphicsScene::enableNodeDeleteButton, this,
            [this](bool enable) { deleteNodeButton->setEnabled(enable); });
    connect(scene, &GraphicsScene::leftPolygonEditingMode, this, [this] {
        // Leaving the mode unchecks the button but does not disable it, so the same polygon can be
        // edited again.
        setCheckedQuietly(editPolygonButton, false);
        deleteNodeButton->setEnabled(false);
    });
    // Signals stay on here: Draw is unchecked through the group and the scene is told of the
    // change to the pointer.
    connect(scene, &GraphicsScene::grabCutCancelled, this, [this] { selectButton->setChecked(true); });
    connect(view, &wxBaseGraphicsView::zoomChanged, this, &AnnotationToolbar::showZoom);
}

void AnnotationToolbar::connectUndoStack(QUndoStack* stack)
{
    // The stack reports changes only. One that already holds commands when it is connected leaves
    // the buttons disabled until its state next changes.
    connect(stack, &QUndoStack::canUndoChanged, undoButton, &QWidget::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, redoButton, &QWidget::setEnabled);
}

void AnnotationToolbar::showCounter(int position, int count)
{
    counterLabel->setText(QString::number(position) + QStringLiteral("/") + QString::number(count));
}

void AnnotationToolbar::showZoom(double scale)
{
    // The value is already a percentage, not a factor: 66.7 shows as "66%", and 1.0 shows as "1%".
    zoomButton->setText(QString::number(static_cast<long long>(scale)) + QStringLiteral("%"));
}

void AnnotationToolbar::chooseDrawShape(int shape)
{
    m_drawShape = shape;
    if (shape < 0)
        return;
    // The Draw button carries the icon of the chosen entry, so the user sees the shape without
    // opening the menu.
    if (QAction* action = m_shapeMenu->actionAt(shape))
        drawButton->setIcon(action->icon());
    // Draw may be checked already, and checking it again would emit nothing. Going through Select
    // first unchecks it, so the next line does emit toggled and the scene receives the new shape.
    // For example, changing from 0 to 1 while drawing gives drawChecked(false, 1) and then
    // drawChecked(true, 1).
    selectButton->setChecked(true);
    drawButton->setChecked(true);
}

// Enables the shape entries for the usage type and, where the current shape is no longer allowed,
// replaces it. Types 0 and 3 allow all four shapes and keep the current one; an unknown type
// changes nothing.
void AnnotationToolbar::applyUsageType(int usageType)
{
    auto enableEntries = [this](bool rectangle, bool polygon, bool whole, bool autoPolygon) {
        const bool flags[4] = {rectangle, polygon, whole, autoPolygon};
        for (int i = 0; i < 4; ++i) {
            if (QAction* action = m_shapeMenu->actionAt(i))
                action->setEnabled(flags[i]);
        }
    };
    auto setTag = [this](const char* file) {
        statusIconLabel->setPixmap(QPixmap::fromImage(QImage(QString::fromLatin1(file))));
        statusIconLabel->update();
    };
    switch (usageType) {
    case 0:
        enableEntries(true, true, true, true);
        statusIconLabel->clear();
        statusIconLabel->update();
        break;
    case 1:
        // Rectangle is the only shape left, so it is forced whatever was chosen before, and the
        // icon follows.
        m_drawShape = 0;
        drawButton->setIcon(m_shapeMenu->actionAt(0)->icon());
        enableEntries(true, false, false, false);
        setTag(":/Icons/Assets/Icons/Gallery/tagGenAIBase.svg");
        break;
    case 2:
        // Polygon and Auto Polygon both stay valid here. A current shape of 3 is kept, while 0 or
        // 2 falls back to 1.
        if (m_drawShape != 1 && m_drawShape != 3) {
            m_drawShape = 1;
            drawButton->setIcon(m_shapeMenu->actionAt(1)->icon());
        }
        enableEntries(false, true, false, true);
        setTag(":/Icons/Assets/Icons/Gallery/tagGenAIDefect.svg");
        break;
    case 3:
        enableEntries(true, true, true, true);
        setTag(":/Icons/Assets/Icons/Gallery/tagGenAIGenerated.svg");
        break;
    default:
        break;
    }
}

// Changes the look of a button without running what is connected to it. The earlier blocked state
// is put back instead of a plain false, so a caller that had already blocked the button keeps it
// blocked.
void AnnotationToolbar::setCheckedQuietly(QAbstractButton* button, bool checked)
{
    const bool old = button->blockSignals(true);
    button->setChecked(checked);
    button->blockSignals(old);
}

} // namespace oxel_train_gui
