/*
 * Assembles the annotation screen and passes its input on to the parts. The constructor builds the
 * pages, then the workspace widgets, then the objects that act on them, entering them in m_parts
 * as it goes. Afterwards most slots are one-line forwards to the part in charge, while the event
 * handlers decide which keys, focus changes and shows lead to an action. The destructor stops the
 * undo commands and the worker before Qt deletes the child widgets. Two small helpers for fonts
 * and logging serve the parts.
 */
#include "annotation/screen/AnnotationScreen.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/screen/AnnotationBreadcrumbs.h"
#include "annotation/screen/AnnotationCanvas.h"
#include "annotation/screen/AnnotationJobs.h"
#include "annotation/screen/AnnotationNotices.h"
#include "annotation/screen/AnnotationSetActions.h"
#include "annotation/screen/AnnotationSetMenu.h"
#include "annotation/screen/AnnotationToolbar.h"
#include "annotation/screen/CanvasReactions.h"
#include "annotation/screen/ImageNavigator.h"
#include "annotation/screen/PanelReactions.h"
#include "annotation/screen/UndoDispatch.h"
#include "core/Fonts.h"
#include "core/Log.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

QFont annotationFont(int pointSize, int weight)
{
    // The order of the arguments is swapped here: the font loader takes the weight first.
    return loadInterFonts()->interFontFamily(weight, pointSize);
}

void annotationLog(const std::string& line)
{
    verboseLog(line, 1);
}

// ---------------------------------------------------------------------------
// Construction: the layout first, then the parts that act on it. The order
// decides which initial states the canvas receives.

AnnotateScreen::AnnotateScreen(QWidget* parent, oxel_gui::AnnotationPickerPages pickers) : AnnotationScreenBase(parent)
{
    loadInterFonts();
    IconRegistry::instance();
    // Qt needs these types registered by name before a queued connection can carry them, as with
    // signals that cross to a worker thread.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::vector<std::string>>("std::vector<std::string>");
    qRegisterMetaType<std::vector<ImageRecord*>>("std::vector<ImageRecord*>");

    installEventFilter(this);
    setBackgroundColor(QColor(34, 37, 41));
    // The key handlers below run only while the screen has focus, so it accepts focus by Tab and
    // by click.
    setFocusPolicy(Qt::StrongFocus);

    m_parts.screen = this;
    m_parts.host = this;
    // The notices come first because the canvas, built in buildWorkspace, and the dialogs are
    // handed this pointer.
    m_parts.notices = new AnnotationNotices(this);
    m_parts.notices->relayTo(this);
    buildPages();
    buildWorkspace();

    // Toolbar and canvas both exist only after buildWorkspace.
    m_parts.toolbar->connectCanvas(m_parts.canvas->scene(), m_parts.canvas->view());
    m_parts.dialogs = new AnnotationDialogs(this, m_parts.notices, pickers);
    // From here on the parts receive the table itself while it is still being filled. A part's
    // constructor may use only entries set above it; later ones are still null at that moment.
    m_parts.navigator = new ImageNavigator(m_parts, this);
    m_parts.undo = new UndoDispatch(m_parts, this);
    m_parts.reactions = new PanelReactions(m_parts, this);
    m_parts.canvasReactions = new CanvasReactions(m_parts, this);
    m_parts.actions = new AnnotationSetActions(m_parts, this);
    m_parts.jobs = new AnnotationJobs(m_parts, this);
    m_parts.jobs->start();
    m_parts.setMenu = new AnnotationSetMenu(m_parts, this);
    connect(m_parts.navigator, &ImageNavigator::imageDeleted, this, &AnnotateScreen::signalImageDeleted);

    // The starting shape and tool are set last, when the toolbar is connected to the canvas and
    // the other parts exist, so changes signalled by these calls find their receivers.
    m_parts.toolbar->setDrawShape(0);
    m_parts.toolbar->selectTool()->setChecked(true);
    AnnotationToolbar* toolbar = m_parts.toolbar;
    connect(toolbar->previousTool(), &QPushButton::released, this, &AnnotateScreen::gotoPrevImage);
    connect(toolbar->nextTool(), &QPushButton::released, this, &AnnotateScreen::gotoNextImage);
}

AnnotateScreen::~AnnotateScreen()
{
    // Commands go while the scene and its shapes still exist.
    m_parts.undo->shutdown();
    // A running job ends first; the worker is deleted when the thread ends.
    m_parts.jobs->stop();
    // The scene goes with the child widgets; what it reports while its
    // shapes are destroyed must not reach the half-destroyed panels.
    m_parts.canvas->scene()->blockSignals(true);
    // Blocking the scene does not silence the tree's selection model, which can still report
    // changes while the widgets are destroyed. Its connections to the canvas reactions are
    // therefore cut separately. The pointer is null if the tree has no model.
    if (QItemSelectionModel* selection = m_parts.panels->roiListTreeView()->selectionModel())
        disconnect(selection, nullptr, m_parts.canvasReactions, nullptr);
}

void AnnotateScreen::buildPages()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* pageStack = new QStackedWidget(this);
    layout->addWidget(pageStack);
    m_parts.pages = pageStack;

    QWidget* workspace = new QWidget(pageStack);
    // buildWorkspace fetches this layout again through a static cast to QVBoxLayout, so the type
    // must change in both places together.
    auto* pageLayout = new QVBoxLayout(workspace);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    // The order of the two addWidget calls fixes the page numbers: the workspace is added first
    // and becomes page 0, which is also the page shown at the start.
    pageStack->addWidget(workspace);
    m_parts.workspace = workspace;

    auto* emptyPage = new wxFirstActionWidget(QStringLiteral("Import Data"),
                                              QStringLiteral("Import data to start annotation."),
                                              QStringLiteral("Go to Gallery"),
                                              QPixmap(QStringLiteral(":/Icons/Assets/Icons/Gallery/Gallery.svg")), true,
                                              pageStack);
    // Added second, so it is page 1, the index showEvent tests for.
    pageStack->addWidget(emptyPage);
    m_parts.emptyPage = emptyPage;
    connect(emptyPage, &wxFirstActionWidget::signalActionButtonClicked, this,
            &AnnotateScreen::signalGoToPageFolderView);
}

void AnnotateScreen::buildWorkspace()
{
    QWidget* workspace = m_parts.workspace;
    // The panels must be built before the canvas, which takes their ROI list model in its
    // constructor.
    m_parts.panels = new AnnotationPanels(this, workspace);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The column with toolbar, breadcrumb and canvas is on the left, the side panels on the right.
    row->addLayout(column);
    row->addWidget(m_parts.panels);
    static_cast<QVBoxLayout*>(workspace->layout())->addLayout(row);

    auto* spacer = new QLabel(QStringLiteral("  "), workspace);
    spacer->setMinimumHeight(16);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    column->addWidget(spacer);
    m_parts.toolbar = new AnnotationToolbar(this, workspace);
    column->addWidget(m_parts.toolbar);
    m_parts.crumbs = new AnnotationBreadcrumbs(workspace);
    column->addWidget(m_parts.crumbs);
    m_parts.canvas = new AnnotationCanvas(m_parts.panels->roiList(), workspace, this, m_parts.notices);
    // The canvas is the only entry with a stretch factor, so it takes the spare height when the
    // window grows.
    column->addWidget(m_parts.canvas->container(), 1);
}

// ---------------------------------------------------------------------------
// Keys, mouse and focus

void AnnotateScreen::keyPressEvent(QKeyEvent* event)
{
    // No key acts while an image loads or a job of the screen runs.
    if (!m_parts.navigator->isSceneReady() || m_parts.jobs->isBusy())
        return;
    // An exact comparison: true for Ctrl alone, false for Ctrl+Shift. Ctrl+Shift+Z therefore
    // neither undoes nor redoes.
    const bool ctrl = event->modifiers() == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_A:
        // Ctrl+Shift+A and the like do nothing.
        if (ctrl)
            m_parts.canvas->selectAllShapes();
        else if (!(event->modifiers() & Qt::ControlModifier))
            gotoPrevImage();
        break;
    // Modifiers are not looked at for D, S and W, unlike A, so Ctrl+D also goes to the next image.
    case Qt::Key_D:
        gotoNextImage();
        break;
    case Qt::Key_S:
        // Checking the button is all that happens here; the change of mode follows from the
        // toolbar's own connections.
        m_parts.toolbar->selectTool()->setChecked(true);
        break;
    case Qt::Key_W:
        m_parts.toolbar->drawTool()->setChecked(true);
        break;
    case Qt::Key_Y:
        if (ctrl)
            redoClicked();
        break;
    case Qt::Key_Z:
        if (ctrl)
            undoClicked();
        break;
    // Delete is handed to the canvas through its key release entry, although it is handled here on
    // the press. The arrow keys below use the press entry, so holding one down repeats it.
    case Qt::Key_Delete:
        m_parts.canvas->sendKeyRelease(event);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        m_parts.canvas->sendKeyPress(event);
        break;
    case Qt::Key_Control:
        m_parts.canvasReactions->setCtrlPressed(true);
        break;
    // Other keys end here. Neither the base handler nor ignore() is called, so the parent widget
    // does not get them.
    default:
        break;
    }
}

void AnnotateScreen::keyReleaseEvent(QKeyEvent* event)
{
    // This comes before the busy check on purpose: if Ctrl is let go while a job runs, the flag
    // must still be cleared, or later clicks would be treated as if Ctrl were held.
    if (event->key() == Qt::Key_Control)
        m_parts.canvasReactions->setCtrlPressed(false);
    if (m_parts.jobs->isBusy())
        return;
    if (event->key() == Qt::Key_Escape)
        m_parts.canvas->sendKeyRelease(event);
    // The match needs the modifier to be down still when the letter is released. With Ctrl+C,
    // letting go of Ctrl first means no copy.
    if (event->matches(QKeySequence::Copy))
        m_parts.canvas->sendKeyRelease(event);
}

void AnnotateScreen::mousePressEvent(QMouseEvent* event)
{
    // A click that reaches the screen brings the keyboard back to it, for example after a side
    // panel had the focus.
    setFocus(Qt::OtherFocusReason);
    AnnotationScreenBase::mousePressEvent(event);
}

void AnnotateScreen::enterEvent(QEvent* event)
{
    update();
    AnnotationScreenBase::enterEvent(event);
}

bool AnnotateScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The state picker is recognised by its object name, so renaming that dialog would stop it
    // from closing when it loses focus. The event is not consumed; the base class still gets it.
    if (watched && watched->objectName() == QLatin1String("RoiStateSelectionDialog")
        && event->type() == QEvent::FocusOut)
        m_parts.canvas->hideStatePicker();
    return AnnotationScreenBase::eventFilter(watched, event);
}

void AnnotateScreen::resizeEvent(QResizeEvent* event)
{
    AnnotationScreenBase::resizeEvent(event);
    m_parts.canvas->publishViewScale();
}

void AnnotateScreen::showEvent(QShowEvent* event)
{
    // Each show starts with the delete button disabled, whatever its state was when the screen was
    // hidden.
    m_parts.panels->deleteAnnotationSetTool()->setEnabled(false);
    // The empty page is placed by hand from the current size of the screen, and only when it is
    // the page in front.
    if (m_parts.pages->currentIndex() == 1)
        m_parts.emptyPage->centerIn(rect());
    AnnotationScreenBase::showEvent(event);
    // A request that works once: the guide runs at the next show and the flag is then cleared, so
    // later shows skip it until it is set again. The guide is modal and does not lock the screen
    // itself, hence the lock signals on both sides; showEvent returns only after it closes.
    if (showGenAIInfoOnShow) {
        emit signalRequestLockScreen(true);
        runGenAIInfoWizard();
        emit signalRequestLockScreen(false);
        showGenAIInfoOnShow = false;
    }
}

// ---------------------------------------------------------------------------
// Entry points and slots; each part does the work.

void AnnotateScreen::activate(bool /*alreadyCurrent*/)
{
    // Activation runs the same way whether or not the screen was already the current one.
    m_parts.navigator->activate();
}

void AnnotateScreen::setImageFilter(std::vector<ImageRecord*> images)
{
    // The vector is moved on, not copied, so the navigator receives the record pointers and this
    // function keeps none.
    m_parts.navigator->setImageFilter(std::move(images));
}

void AnnotateScreen::clearImageFilter()
{
    m_parts.navigator->clearImageFilter();
}

void AnnotateScreen::setActiveImage(int image_id, bool freshOpen)
{
    m_parts.navigator->setActiveImage(image_id, freshOpen);
}

void AnnotateScreen::reloadCurrentImage()
{
    m_parts.navigator->reloadCurrentImage();
}

void AnnotateScreen::loadActiveImage()
{
    m_parts.navigator->loadActiveImage();
}

void AnnotateScreen::selectAllRoiList()
{
    qDebug() << "selectAllRoiList";
}

void AnnotateScreen::slotOnApplicationQuit()
{
    m_parts.canvas->clearSelection();
}

void AnnotateScreen::onGraphicsViewZoomChanged(double scale)
{
    m_parts.toolbar->showZoom(scale);
}

void AnnotateScreen::goToSelectionMode()
{
    m_parts.canvas->switchToSelect();
}

void AnnotateScreen::showCopyRoiDialog()
{
    m_parts.jobs->showCopyRoiDialog();
}

void AnnotateScreen::slotWholeroiAdded()
{
    m_parts.actions->onWholeImageRoiSet(true);
}

void AnnotateScreen::slotWholeroiDeleted()
{
    m_parts.actions->slotWholeroiDeleted();
}

void AnnotateScreen::slotImageIndexChanged()
{
    m_parts.navigator->updateCounter();
}

void AnnotateScreen::slotMergeDialogIsConfirmed()
{
    m_parts.setMenu->slotMergeDialogIsConfirmed();
}

void AnnotateScreen::onCompleteCheckImage(QPixmap& active_image, int image_id)
{
    // The pixmap travels by reference, so it must stay alive until this call returns.
    m_parts.navigator->completeImage(active_image, image_id);
}

void AnnotateScreen::undoClicked()
{
    m_parts.undo->undo();
}

void AnnotateScreen::redoClicked()
{
    m_parts.undo->redo();
}

void AnnotateScreen::onClearUndoRedoStack()
{
    m_parts.undo->clear();
}

void AnnotateScreen::onCanUndoChanged(bool enable)
{
    // This slot and the next keep the two buttons in step with what can be undone and redone; they
    // do not touch the commands.
    m_parts.toolbar->undoTool()->setEnabled(enable);
}

void AnnotateScreen::onCanRedoChanged(bool enable)
{
    m_parts.toolbar->redoTool()->setEnabled(enable);
}

void AnnotateScreen::onRoiColorChanged(QString roi_key, QString color, int oldGroup, int oldState)
{
    m_parts.reactions->onRoiColorChanged(roi_key, color, oldGroup, oldState);
}

void AnnotateScreen::onRoiVisibilityChanged(QString roi_key)
{
    m_parts.reactions->onRoiVisibilityChanged(roi_key);
}

void AnnotateScreen::onRoiGroupVisibilityChanged(QString group_key, bool isVisible)
{
    m_parts.reactions->onRoiGroupVisibilityChanged(group_key, isVisible);
}

void AnnotateScreen::onRoiGroupColorChanged(QString group_key, QString new_color, QString old_color, int group_id)
{
    m_parts.reactions->onRoiGroupColorChanged(group_key, new_color, old_color, group_id);
}

void AnnotateScreen::onRoiStateColorChanged(QString state_key, QString new_color, QString old_color, int state_id)
{
    m_parts.reactions->onRoiStateColorChanged(state_key, new_color, old_color, state_id);
}

void AnnotateScreen::onRoiStateAboutToBeDeleted(QModelIndex parent, std::string state_key, int row)
{
    m_parts.reactions->onRoiStateAboutToBeDeleted(parent, state_key, row);
}

std::string AnnotateScreen::onNewRoiStateAdded(QModelIndex parent, QString stateName, bool createUndoCommand)
{
    // The caller uses the returned string, so this has to be called directly; a queued connection
    // would drop the result.
    return m_parts.reactions->onNewRoiStateAdded(parent, stateName, createUndoCommand);
}

void AnnotateScreen::onCopyRoiToOtherImagesConfirmed()
{
    m_parts.jobs->onCopyRoiToOtherImagesConfirmed();
}

void AnnotateScreen::onCopyRoiToOtherImagesCancelled()
{
    m_parts.jobs->onCopyRoiToOtherImagesCancelled();
}

void AnnotateScreen::gotoPrevImage()
{
    // The toolbar button and the A key both end here. The checks in keyPressEvent cover only the
    // key, so a rule meant for both belongs here or in the navigator. The same holds for the next
    // image.
    m_parts.navigator->gotoPrevImage();
}

void AnnotateScreen::gotoNextImage()
{
    m_parts.navigator->gotoNextImage();
}

void AnnotateScreen::slotSceneReady()
{
    // keyPressEvent asks the navigator for this readiness and drops key presses until it is given.
    m_parts.navigator->markSceneReady();
}

void AnnotateScreen::requestRemoveStateRois(QModelIndex parent, std::string state_key, int row)
{
    m_parts.jobs->requestRemoveStateRois(parent, state_key, row);
}

void AnnotateScreen::runGenAIInfoWizard()
{
    m_parts.dialogs->runWizard(m_parts.dialogs->genAIInfoWizard());
}

} // namespace oxel_train_gui
