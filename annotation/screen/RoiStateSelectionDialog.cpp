/*
 * Lets the user give a drawn shape a state, and with it a component, from a popup list, and stores
 * the choice in the local database. setItem reads the visible components of the image's imageset,
 * builds one header and its state rows for each, sizes the popup and shows it at the cursor. A
 * left press on a state row runs assignState, which picks the target shapes and calls assignTo for
 * each to create or update the ROI and recolour the shape. The shape pointers are borrowed from
 * the scene and can outlive the shape, so isLiveShape must pass before one is used.
 */
#include "annotation/screen/RoiStateSelectionDialog.h"

#include "annotation/canvas/GraphicsScene.h"
#include "annotation/canvas/IShape.h"
#include "annotation/canvas/RectangleItem.h"
#include "core/Fonts.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/RoiGroupRows.h"
#include "storage/RoiRows.h"
#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/PlainToolTip.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"

#include <QCursor>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>
#include <memory>

namespace oxel_gui {

namespace {

using rowaccess::owned;

// Folds only the bytes A to Z, independent of locale, so the bytes of a multi-byte UTF-8 letter
// stay as they are. "Beta" becomes "beta", which setItem needs to sort it after "alpha"; unfolded,
// 'B' (66) would come before 'a' (97).
std::string asciiLower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Null gives false. The cast reads the object, so a pointer that may be stale has to pass
// isLiveShape first.
bool isWholeImageShape(IShape* shape)
{
    auto* rect = shape ? dynamic_cast<RectangleItem*>(shape) : nullptr;
    return rect && rect->wholeImageRoi();
}

// Deletes the row widgets later (a click handler may still be running in
// one of them) and the layout items now.
void emptyLayout(QLayout* layout)
{
    while (QLayoutItem* child = layout->takeAt(0)) {
        if (QWidget* w = child->widget()) {
            w->hide();
            w->deleteLater();
        }
        // A nested layout is itself the item taken, so it is emptied first and then freed by the
        // delete below.
        if (QLayout* nested = child->layout())
            emptyLayout(nested);
        delete child;
    }
}

} // namespace

// --- ColorButton -----------------------------------------------------------

ColorButton::ColorButton(const QColor& color, QWidget* parent) : QPushButton(parent), m_color(color)
{
    // The base class paints after the disc is drawn; a flat button has no raised panel that would
    // cover it.
    setFlat(true);
    setFixedSize(24, 24);
    setStyleSheet(QStringLiteral("border-radius: 12px;"));
}

void ColorButton::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own on the same
        // widget; Qt allows only one active painter per device. The disc fills the fixed 24 by 24
        // size set in the constructor.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRect(0, 0, 24, 24));
    }
    QPushButton::paintEvent(event);
}

// --- CustomScrollArea ------------------------------------------------------

CustomScrollArea::CustomScrollArea(QWidget* parent) : QScrollArea(parent) {}

void CustomScrollArea::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    QScrollArea::mousePressEvent(event);
}

bool CustomScrollArea::viewportEvent(QEvent* event)
{
    return QScrollArea::viewportEvent(event);
}

// --- SelectableStates ------------------------------------------------------

SelectableStates::SelectableStates(RoiStateSelectionDialog* picker, GraphicsScene* scene,
                                   IShape* item, bool componentRow, std::string componentKey,
                                   std::string stateKey, int imageId, const QString& text,
                                   const QColor& color, QWidget* parent)
    : QWidget(parent),
      m_picker(picker),
      m_scene(scene),
      m_item(item),
      m_componentRow(componentRow),
      m_componentKey(std::move(componentKey)),
      m_stateKey(std::move(stateKey)),
      m_imageId(imageId)
{
    // A plain QWidget subclass paints a style sheet background only with this attribute. The
    // object name limits the hover rule to the row itself, so its label and swatch keep their own
    // look.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("selectablestates"));
    setStyleSheet(QStringLiteral("#selectablestates:hover{background: rgba(58, 86, 106, 0.3);} "));

    auto* layout = new QHBoxLayout(this);
    // The full name is kept apart from the label, whose text fitLabel may replace with a shortened
    // one.
    m_text = text;
    m_label = new QLabel(text, this);
    // Names come from the database; plain text keeps one that contains markup from being rendered
    // as rich text.
    m_label->setTextFormat(Qt::PlainText);
    // A long name gives way to the swatch instead of pushing it out of the row.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_label->setMinimumSize(30, 24);
    QFont font = loadInterFonts()->interFontFamily(QFont::Medium, 10);
    font.setStyleStrategy(QFont::PreferAntialias);
    m_label->setFont(font);
    layout->addWidget(m_label, 1);
    if (m_componentRow) {
        m_label->setStyleSheet(QStringLiteral("color: #bdbdbd;"));
    } else {
        m_label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,255);"));
        m_swatch = new ColorButton(color, this);
        layout->addWidget(m_swatch);
    }
}

QString SelectableStates::text() const
{
    return m_text;
}

QString SelectableStates::shownText() const
{
    return m_label->text();
}

void SelectableStates::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitLabel();
}

// Shortens from m_text and not from the label's current text, so a row that grows again gets its
// full name back. The tooltip is set only while the name is cut and cleared once it fits. Changing
// the text here does not alter the row's layout, because the label's horizontal size policy is
// Ignored.
void SelectableStates::fitLabel()
{
    const QString shown = m_label->fontMetrics().elidedText(m_text, Qt::ElideRight, m_label->width());
    m_label->setText(shown);
    setToolTip(shown == m_text ? QString() : oxel_gui::plainToolTip(m_text));
}

// Buttons other than the left one only repaint the scene. The base call comes after assignState,
// whose signals may lead to setItem and a rebuild of the rows; this row survives until then
// because emptyLayout deletes widgets later.
void SelectableStates::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_componentRow)
        assignState();
    else if (m_scene)
        m_scene->update();
    QWidget::mousePressEvent(event);
}

void SelectableStates::assignState()
{
    if (!m_picker)
        return;
    // Has to come before the first use of m_item, since every step below reads the object.
    if (!m_picker->isLiveShape(m_item)) {
        // The shape went with an image change; nothing to assign to.
        m_picker->hide();
        return;
    }
    // Taken before assignTo runs, because that can create the ROI. Comparing it with the key
    // afterwards tells a first assignment from a change, and only the first is announced through
    // newRoiAddedToBackend.
    const bool hadRoi = !m_item->roiKey().empty();

    QList<IShape*> targets;
    // A whole-image shape is handled alone, whatever is selected. For other shapes the selection
    // decides, and selected items that are not an IShape are passed over.
    if (isWholeImageShape(m_item)) {
        targets.push_back(m_item);
    } else if (m_scene) {
        for (QGraphicsItem* selected : m_scene->selectedItems())
            if (auto* shape = dynamic_cast<IShape*>(selected))
                targets.push_back(shape);
    }
    for (IShape* shape : targets)
        assignTo(shape);

    m_picker->hide();
    if (!hadRoi && !m_item->roiKey().empty() && m_scene)
        emit m_scene->newRoiAddedToBackend(QString::fromStdString(m_item->roiKey()));
    if (m_scene)
        m_scene->update();
    emit m_picker->updateRoiList();
}

// Works in three steps: create the ROI if the shape has none, bring its component and state link
// in line with the chosen state, then recolour the shape. Database exceptions are caught at each
// step, since Qt does not support exceptions leaving an event handler.
void SelectableStates::assignTo(IShape* shape)
{
    std::unique_ptr<StateRecord> state;
    std::unique_ptr<RoiGroupRecord> component;
    try {
        state = owned(findStateByKey(m_stateKey));
        component = owned(findRoiGroupByKey(m_componentKey));
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }

    bool created = false;
    // Without the state a new ROI would have no link and be dropped at the
    // next listing, so none is made.
    if (shape->roiKey().empty() && state) {
        // A component that was not found passes id 0; the update below then sets the component
        // from the state's own group_id.
        const bool whole = isWholeImageShape(shape);
        // The ROI, its geometry and its link to the chosen state are written
        // together, so no listing ever sees the ROI without a state.
        const std::string key = shape->createRoi(component ? component->id : 0, m_imageId, whole,
                                                 whole, state ? state->id : 0);
        created = !key.empty();
    }

    try {
        // Read again by key, so a ROI created just above takes the same path as an old one.
        auto roi = owned(findRoiByKey(shape->roiKey()));
        if (roi && state) {
            const int oldGroupId = roi->roi_group_id;
            std::string oldGroupKey;
            if (auto oldGroup = owned(selectRoiGroupById(oldGroupId)))
                oldGroupKey = oldGroup->key;
            // Stays -1 when there was no earlier link or the ROI is new, which tells the receiver
            // of colorChangedCommand that there is no previous state.
            int oldState = -1;
            bool stored = true;
            {
                // The component and the link change together or not at all.
                LocalTransaction transaction;
                roi->roi_group_id = state->group_id;
                stored = updateRoi(roi.get()) > 0;
                // createRoi has already written the link of a new ROI, so writing it here again
                // would give the ROI a second one.
                if (stored && !created) {
                    if (auto link = owned(selectRoiStateOfRoi(roi->id))) {
                        oldState = link->state_id;
                        link->state_id = state->id;
                        stored = updateRoiState(link.get());
                    } else {
                        stored = insertRoiState(roi->id, state->id);
                    }
                }
                if (stored)
                    transaction.commit();
            }
            // Emitted after the block, so the transaction object is gone before any slot runs.
            // Moving a ROI from component 3, state 7 to component 4, state 9 reports the key of
            // component 3 and state 7. Choosing state 7 again leaves both ids equal and reports
            // nothing, although the rows were written.
            if (stored && (oldGroupId != state->group_id || oldState != state->id))
                emit colorChangedCommand(shape, oldGroupKey, oldState);
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }

    if (state) {
        QColor color(QString::fromStdString(state->state_color));
        // 128 of 255 is about half opaque, so the image stays visible under the shape; the swatch
        // in the row keeps the full colour.
        color.setAlpha(128);
        shape->setColor(color);
    }
    shape->sendChangesToBackend();
}

// --- RoiStateSelectionDialog -----------------------------------------------

RoiStateSelectionDialog::RoiStateSelectionDialog(GraphicsScene* scene, QWidget* parent)
    : QDialog(parent), m_scene(scene)
{
    // Without a parent the picker is a frameless top-level window of its own.
    if (!parent)
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    setProperty("type", "roi_dialog");
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setMinimumSize(24, 24);

    m_stack = new QStackedWidget(this);
    m_stack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_stack->setStyleSheet(
        QStringLiteral("QStackedWidget{background-color: #101317; border-radius: 4px;}"));

    // Page 0: no visible component.
    auto* empty = new QWidget(m_stack);
    empty->setMinimumSize(250, 40);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(0, 10, 0, 10);
    auto* noStates = new QLabel(QStringLiteral("No States"), empty);
    noStates->setFixedSize(250, 32);
    noStates->setAlignment(Qt::AlignCenter);
    noStates->setStyleSheet(QStringLiteral(
        "color: rgba(255,255,255,200);font-family: \"Inter\";font-size: 18px;font-weight: 600;"));
    auto* hint = new QLabel(QStringLiteral("Add a state to annotate ROI"), empty);
    hint->setFixedSize(250, 32);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral(
        "color: rgba(255,255,255,128);font-family: \"Inter\";font-size: 14px;font-weight: 600;"));
    emptyLayout->addWidget(noStates);
    emptyLayout->addWidget(hint);
    emptyLayout->addStretch();
    auto* addRow = new QHBoxLayout;
    addRow->addStretch();
    // The registry may return no icon; the button then gets an empty one. The icon is copied, so
    // the registry's object is left alone.
    QIcon* plus = IconRegistry::instance()->circlePlusGreenIcon();
    m_addButton = new wxIconButton(empty, plus ? *plus : QIcon(), 0, QSize(24, 24));
    m_addButton->setFixedSize(48, 48);
    m_addLabel = new QLabel(QStringLiteral("Add Component"), empty);
    m_addLabel->setStyleSheet(QStringLiteral("color: #43bd43; margin-right: 15px;"));
    m_addLabel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter turns a release on it into
    // onAddComponentClicked.
    m_addLabel->installEventFilter(this);
    addRow->addWidget(m_addButton);
    addRow->addWidget(m_addLabel);
    addRow->addStretch();
    emptyLayout->addLayout(addRow);
    // The order of the two addWidget calls on the stack fixes the page numbers: setItem selects 0
    // for this page and 1 for the rows.
    m_stack->addWidget(empty);

    // Page 1: the rows.
    m_scroll = new CustomScrollArea(m_stack);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->verticalScrollBar()->setProperty("type", "roi_selection_dialogue");
    m_scroll->verticalScrollBar()->installEventFilter(this);
    m_contents = new QWidget(m_scroll);
    m_contents->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_contents->setMinimumSize(250, 40);
    auto* contentsLayout = new QVBoxLayout(m_contents);
    // The rows get a layout of their own so that clearRows can empty it without removing the
    // stretch, the line and the copy button below.
    m_rowsLayout = new QVBoxLayout;
    contentsLayout->addLayout(m_rowsLayout);
    contentsLayout->addStretch();
    auto* line = new QFrame(m_contents);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(2);
    line->setLineWidth(1);
    line->setStyleSheet(QStringLiteral("border: none;background: #222529;"));
    contentsLayout->addWidget(line);
    m_copyButton = new wxButtonGreen(QStringLiteral("Copy to other images"), m_contents);
    m_copyButton->setSizePolicy(QSizePolicy::Expanding, m_copyButton->sizePolicy().verticalPolicy());
    contentsLayout->addWidget(m_copyButton);
    // Called once the contents have their layout, as QScrollArea requires. The area does not
    // resize its widget by itself, so setItem calls adjustSize on the contents after changing the
    // rows.
    m_scroll->setWidget(m_contents);
    m_stack->addWidget(m_scroll);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_stack);

    connect(m_addButton, &QPushButton::clicked, this, &RoiStateSelectionDialog::onAddComponentClicked,
            Qt::DirectConnection);
    // The picker is hidden before the signal goes out, so slots already find it closed.
    connect(m_copyButton, &QPushButton::clicked, this, [this] {
        hide();
        emit copyToOtherImagesClicked();
    });
    hide();
}

// Child widgets are deleted through their Qt parents; the scene and the shape are borrowed and
// left alone.
RoiStateSelectionDialog::~RoiStateSelectionDialog() = default;

// Searches all items of the scene, so the cost grows with their number. A null shape or a null
// scene gives false.
bool RoiStateSelectionDialog::isLiveShape(IShape* shape) const
{
    if (!shape || !m_scene)
        return false;
    // Compares pointers only: a stale one is never dereferenced.
    const QGraphicsItem* wanted = shape;
    for (QGraphicsItem* item : m_scene->items())
        if (item == wanted)
            return true;
    return false;
}

// Follows the layout order: each header comes directly before its states. Items without a
// SelectableStates widget are skipped.
QList<SelectableStates*> RoiStateSelectionDialog::rows() const
{
    QList<SelectableStates*> out;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto* row = qobject_cast<SelectableStates*>(m_rowsLayout->itemAt(i)->widget()))
            out.push_back(row);
    return out;
}

void RoiStateSelectionDialog::clearRows()
{
    emptyLayout(m_rowsLayout);
}

// A single selected item decides alone: a shape is passed on and the picker closes, anything else
// leaves it open. With none or several selected, only the picker's own whole-image shape is
// accepted, and only after isLiveShape has confirmed the pointer, because isWholeImageShape reads
// the object.
void RoiStateSelectionDialog::onAddComponentClicked()
{
    if (m_scene) {
        const QList<QGraphicsItem*> selected = m_scene->selectedItems();
        if (selected.size() == 1) {
            if (auto* shape = dynamic_cast<IShape*>(selected.front())) {
                emit addStateClicked(shape);
                hide();
            }
            return;
        }
    }
    if (isLiveShape(m_item) && isWholeImageShape(m_item)) {
        emit addStateClicked(m_item);
        hide();
    }
    // Otherwise the picker stays open.
}

// Goes from the image to its imageset and on to the components that are not hidden. An unknown
// image, no visible component or a database error all end on the "No States" page. The picker
// stays hidden while it is rebuilt, resized and moved, and is shown last.
void RoiStateSelectionDialog::setItem(IShape* item, int imageId)
{
    hide();
    m_imageId = imageId;

    std::vector<std::unique_ptr<RoiGroupRecord>> visible;
    bool roiUsable = false;
    try {
        if (auto image = owned(selectImageById(imageId)))
            for (auto& group : owned(selectRoiGroupsOfImageset(image->imageset_id)))
                if (!group->hide)
                    visible.push_back(std::move(group));
        // Copying is offered only for a shape whose ROI is stored and not locked; a freshly drawn
        // shape has no key, so the button stays disabled.
        if (item && !item->roiKey().empty())
            if (auto roi = owned(findRoiByKey(item->roiKey())))
                roiUsable = !roi->is_locked;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
        // Drops components collected before the failure, so an incomplete list is never shown.
        visible.clear();
    }

    // Old rows are cleared only when new ones replace them; otherwise they stay in the layout
    // behind page 0.
    if (!visible.empty()) {
        clearRows();
        m_copyButton->setEnabled(roiUsable);
        for (const auto& group : visible) {
            QString name = QString::fromStdString(group->name);
            std::vector<std::unique_ptr<StateRecord>> states;
            try {
                // The name is read again by key, and the listed name stays if the component is not
                // found. If this lookup throws, the states query after it is skipped and the
                // header appears without states.
                if (auto fresh = owned(findRoiGroupByKey(group->key)))
                    name = QString::fromStdString(fresh->name);
                states = owned(selectStatesOfRoiGroup(group->id));
            } catch (const std::exception& e) {
                std::cout << e.what() << std::endl;
            }
            auto* header = new SelectableStates(this, m_scene, item, true, group->key, std::string(),
                                                imageId, name, QColor(), m_contents);
            header->setFixedWidth(250);
            header->setMinimumHeight(48);
            header->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
            // A disabled widget receives no mouse presses, so a header can never start an
            // assignment; its state key is empty.
            header->setEnabled(false);
            m_rowsLayout->addWidget(header);
            connect(header, &SelectableStates::colorChangedCommand, this,
                    &RoiStateSelectionDialog::addUndoCommand);

            // States whose names differ only in ASCII case compare equal and keep the order of the
            // query.
            std::stable_sort(states.begin(), states.end(), [](const auto& a, const auto& b) {
                return asciiLower(a->name) < asciiLower(b->name);
            });
            for (const auto& state : states) {
                QString stateName = QString::fromStdString(state->name);
                QColor color(QString::fromStdString(state->state_color));
                try {
                    if (auto fresh = owned(findStateByKey(state->key))) {
                        stateName = QString::fromStdString(fresh->name);
                        color = QColor(QString::fromStdString(fresh->state_color));
                    }
                } catch (const std::exception& e) {
                    std::cout << e.what() << std::endl;
                }
                auto* row = new SelectableStates(this, m_scene, item, false, group->key, state->key,
                                                 imageId, stateName, color, m_contents);
                row->setFixedWidth(250);
                row->setMinimumHeight(24);
                m_rowsLayout->addWidget(row);
                // Each row's change is passed on as addUndoCommand, so listeners connect once to
                // the picker and not to rows that come and go.
                connect(row, &SelectableStates::colorChangedCommand, this,
                        &RoiStateSelectionDialog::addUndoCommand);
            }
        }
        m_stack->setCurrentIndex(1);
        m_contents->adjustSize();
    } else {
        m_stack->setCurrentIndex(0);
        m_copyButton->setEnabled(false);
    }

    if (m_stack->currentIndex() == 1) {
        const int r = m_rowsLayout->sizeHint().height();
        const int s = m_stack->sizeHint().height();
        // QScrollArea caps its size hint while the hint of the rows keeps growing. With r = 100
        // and s = 200 the height becomes 185; a long list reaches r >= s, gets the fixed 274 and
        // scrolls.
        m_stack->setFixedHeight(s > r ? r + 85 : 274);
        m_stack->setFixedWidth(272);
    } else {
        m_stack->setFixedHeight(274);
        m_stack->setFixedWidth(250);
    }
    // Both sizes must be settled here, because the placement below uses height().
    m_stack->adjustSize();
    adjustSize();

    QWidget* parent = parentWidget();
    QPoint position = parent ? parent->mapFromGlobal(QCursor::pos()) : QCursor::pos();
    // Limits the bottom edge to 3 pixels above the parent's height. With a parent 600 high, a
    // picker 300 high and the cursor at y 450, 750 exceeds 597, so y becomes 297. Without a parent
    // the cursor position is used as it is.
    if (parent && position.y() + height() > parent->height() - 3)
        position.setY(parent->height() - height() - 3);
    move(position);
    setFocus();
    m_item = item;
    show();
}

bool RoiStateSelectionDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The label's filter is installed before the constructor creates m_scroll, hence the null
    // test. A press on the scroll bar keeps the picker shown, and returning false lets the bar
    // handle the press itself.
    if (m_scroll && watched == m_scroll->verticalScrollBar() && event->type() == QEvent::MouseButtonPress) {
        show();
        return false;
    }
    // The text beside the plus icon is part of the same control.
    if (watched == m_addLabel && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_addLabel->rect().contains(
               static_cast<QMouseEvent*>(event)->pos())) {
        // Runs on release inside the label, so dragging off it before letting go cancels the
        // click, as with a button.
        onAddComponentClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The rounded background is drawn in its own block, so that painter has ended before the base
// class paints. AbsoluteSize makes the radius 5 pixels and not a percentage of the size.
void RoiStateSelectionDialog::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(26, 29, 33));
        painter.drawRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 5, 5, Qt::AbsoluteSize);
    }
    QDialog::paintEvent(event);
}

} // namespace oxel_gui
