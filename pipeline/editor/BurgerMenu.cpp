/*
 * Builds a scrolling column of palette entries, each a label painted by hand from a QAction and
 * dragged out under its label id. The addMenuAction overloads end in addEntry, which wraps the
 * action in a button and appends it to one vertical layout. From then on the button follows its
 * action: a change signal refits the height and repaints, and destruction of the action removes
 * the button. Sections, separators, stretches and custom widgets share that layout, so the removal
 * and move methods find their place by item kind and index. Drags from every button run through
 * one shared, replaceable runner.
 */
#include "pipeline/editor/BurgerMenu.h"

#include "pipeline/editor/nodes/FilterModels.h"

#include <QAction>
#include <QActionGroup>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {
std::function<void(QDrag&)>& dragRunner()
{
    static std::function<void(QDrag&)> runner = [](QDrag& drag) { drag.exec(Qt::MoveAction); };
    return runner;
}
} // namespace

void BurgerButton::setDragRunner(std::function<void(QDrag&)> runner)
{
    // An empty function brings the default back, so the runner is callable at each press; calling
    // an empty std::function would throw.
    dragRunner() = runner ? std::move(runner) : [](QDrag& drag) { drag.exec(Qt::MoveAction); };
}

BurgerButton::BurgerButton(QAction* action, QWidget* parent) : QLabel(parent), m_action(action)
{
    setObjectName(QStringLiteral("BurgerButton"));
    setCursor(Qt::PointingHandCursor);
    // The deletion waits for the event loop. Until then m_action, a QPointer, is already null,
    // which is why shownLabel and paintEvent test it.
    connect(action, &QObject::destroyed, this, &QObject::deleteLater);
    // Checking an action also arrives here as a change. New text may wrap differently, so the
    // height is refitted before the repaint.
    connect(action, &QAction::changed, this, [this] {
        fitHeight();
        update();
    });
}

void BurgerButton::setIconSize(const QSize& size)
{
    m_iconSize = size;
    fitHeight();
    update();
}

QRect BurgerButton::textRect() const
{
    QStyleOptionButton option;
    option.initFrom(this);
    QRect rect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // Makes room for the icon and a gap of 10: a 24 pixel icon moves the left edge by 34. Wrapping
    // and painting both use this rectangle, so the measured lines are the painted ones.
    rect.adjust(m_iconSize.width() + 10, 0, 0, 0);
    return rect;
}

QString BurgerButton::shownLabel() const
{
    return m_action ? wrappedLabel(m_action->iconText(), fontMetrics(), textRect().width()) : QString();
}

QString BurgerButton::wrappedLabel(const QString& text, const QFontMetrics& metrics, int width)
{
    // A width of zero or less can occur before the layout has sized the entry; the text then stays
    // whole instead of being cut to nothing.
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    // The longest run of whole words that fits the first line; the rest goes
    // to the second, cut with "…" only when even two lines cannot hold it.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    int taken = 0;
    for (; taken < words.size(); ++taken) {
        // For "Resize (Set Resolution)" in a width that holds "Resize (Set" but not more, the loop
        // stops with taken at 2, and "Resolution)" becomes the second line.
        const QString longer = first.isEmpty() ? words[taken] : first + QLatin1Char(' ') + words[taken];
        if (metrics.horizontalAdvance(longer) > width)
            break;
        first = longer;
    }
    // The first word alone is too wide, so there is no place to break and the text is cut on one
    // line.
    if (first.isEmpty())
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString rest = words.mid(taken).join(QLatin1Char(' '));
    return first + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, width);
}

void BurgerButton::fitHeight()
{
    const int lines = shownLabel().count(QLatin1Char('\n')) + 1;
    // A single line counts as 0 and leaves the icon to set the height. With a line spacing of 15
    // and a 24 pixel icon, two lines give 2 * 15 + 4 = 34, one line gives 24.
    const int textHeight = lines > 1 ? lines * fontMetrics().lineSpacing() + 4 : 0;
    const int wanted = std::max(m_iconSize.height(), textHeight);
    // setFixedHeight can lead back here through resizeEvent; the test ends that loop. The limits
    // are compared too, because the height may match by chance without being fixed.
    if (height() != wanted || minimumHeight() != wanted || maximumHeight() != wanted)
        setFixedHeight(wanted);
}

void BurgerButton::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fitHeight();
}

// A right click reports the label id; any other button starts the drag at once, with no minimum
// distance to move first.
void BurgerButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        emit rightClicked(m_labelId);
        return;
    }
    auto* mime = new QMimeData;
    const BurgerButton* self = this;
    // The label id is the MIME format, and that is what the graph view's dropEvent looks at. The
    // data is the raw address of this button, meaningful only inside this process and while the
    // button lives.
    mime->setData(m_labelId, QByteArray(reinterpret_cast<const char*>(&self), sizeof(self)));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setHotSpot(event->pos());
    drag->setPixmap(grab());
    // The default runner blocks until the drop is over. A replacement must be done with the drag
    // when it returns, because the drag is then scheduled for deletion.
    dragRunner()(*drag);
    drag->deleteLater();
}

// QLabel's own painting is not called, so the text and icon come from the action and not from the
// label.
void BurgerButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    const bool checked = m_action && m_action->isChecked();
    option.state |= checked ? QStyle::State_On : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QRect rect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (!m_action)
        return;
    const QIcon icon = m_action->icon();
    if (!icon.isNull()) {
        const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled
                                 : underMouse() ? QIcon::Active
                                                : QIcon::Normal;
        // Centres the icon: a height of 34 with a 24 pixel icon puts it 5 pixels down. In a lower
        // rectangle it stays at the top.
        const QPoint at(rect.left(), rect.top() + std::max(0, (rect.height() - m_iconSize.height()) / 2));
        painter.drawPixmap(at, icon.pixmap(m_iconSize, mode, checked ? QIcon::On : QIcon::Off));
    }
    option.rect = textRect();
    option.text = shownLabel();
    style()->drawControl(QStyle::CE_CheckBoxLabel, &option, &painter, this);
}

BurgerMenu::BurgerMenu(QWidget* parent)
    : QWidget(parent), m_group(new QActionGroup(this)), m_scroll(new QScrollArea(this)), m_list(new QWidget)
{
    setObjectName(QStringLiteral("BurgerMenu"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_group->setExclusive(true);
    connect(m_group, &QActionGroup::triggered, this, &BurgerMenu::triggered);
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(12);
    outer->setContentsMargins(10, 5, 10, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->verticalScrollBar()->setProperty("type", "pipeline_menu");
    // The layout has to be on m_list before setWidget, or the scroll area may not show the list.
    // setWidget also takes ownership of m_list, which starts without a parent.
    m_entries = new QVBoxLayout(m_list);
    m_scroll->setWidget(m_list);
    outer->addWidget(m_scroll);
}

QAction* BurgerMenu::addEntry(QAction* action, const QString& description)
{
    auto* entry = new BurgerButton(action, m_list);
    entry->setIconSize(QSize(24, 24));
    // The id is a copy of the text at this moment. Renaming the action later changes the shown
    // label but not the drag format.
    entry->setLabelId(action->text());
    const QString tip = descriptionToolTip(description);
    if (!tip.isEmpty())
        entry->setToolTip(tip);
    connect(entry, &BurgerButton::rightClicked, this, &BurgerMenu::actionRightClicked);
    m_entries->addWidget(entry);
    return action;
}

QAction* BurgerMenu::addMenuAction(const QIcon& icon, const QString& label, const QString& tooltip)
{
    // With the group as parent, the action joins it and is owned by it.
    auto* action = new QAction(icon, label, m_group);
    action->setCheckable(true);
    return addEntry(action, tooltip);
}

QAction* BurgerMenu::addMenuAction(const QString& label)
{
    auto* action = new QAction(label, m_group);
    action->setCheckable(true);
    return addEntry(action, QString());
}

QAction* BurgerMenu::addMenuAction(QAction* action)
{
    // This action keeps its owner and its checkable state; it only joins the group.
    m_group->addAction(action);
    return addEntry(action, QString());
}

void BurgerMenu::removeMenuAction(QAction* action)
{
    m_group->removeAction(action);
    for (BurgerButton* entry : findChildren<BurgerButton*>(QStringLiteral("BurgerButton")))
        if (entry->action() == action) {
            // Deleting the widget also takes it out of the layout. The action itself stays alive.
            delete entry;
            return;
        }
}

QLabel* BurgerMenu::addSection(const QString& title)
{
    auto* label = new QLabel(title);
    label->setStyleSheet(QStringLiteral(
        "QLabel{color: white; font-family: 'Inter'; font-style:normal; font-weight:500; font-size: 9pt;}"));
    label->setFixedWidth(164);
    if (title != QLatin1String("I/O"))
        m_entries->addSpacing(10);
    m_entries->addWidget(label);
    return label;
}

namespace {

// A stretch, not the fixed spacing that opens a section.
bool isStretch(QLayoutItem* item)
{
    // addSpacing makes a spacer with a fixed vertical policy and addStretch one that can grow, so
    // the policy tells them apart.
    return item->spacerItem() && item->spacerItem()->sizePolicy().verticalPolicy() != QSizePolicy::Fixed;
}

} // namespace

void BurgerMenu::removeSection(QLabel* label)
{
    const int at = m_entries->indexOf(label);
    if (at < 0)
        return;
    // takeAt hands over the layout item but not its widget, so both are deleted. Items before the
    // label keep their index: a gap at 4 is still at 4 after the label at 5 has gone.
    delete m_entries->takeAt(at);
    delete label;
    QLayoutItem* before = at > 0 ? m_entries->itemAt(at - 1) : nullptr;
    if (before && before->spacerItem() && !isStretch(before))
        delete m_entries->takeAt(at - 1);
}

void BurgerMenu::setEntryDescription(QAction* action, const QString& description)
{
    for (BurgerButton* entry : findChildren<BurgerButton*>(QStringLiteral("BurgerButton")))
        if (entry->action() == action)
            entry->setToolTip(descriptionToolTip(description));
}

QLabel* BurgerMenu::addSeparatior()
{
    auto* label = new QLabel(QStringLiteral(" "));
    label->setFixedHeight(1);
    label->setFixedWidth(164);
    label->setProperty("type", "annotate_line");
    m_entries->addWidget(label);
    return label;
}

void BurgerMenu::addStretch()
{
    m_entries->addStretch(0);
}

void BurgerMenu::removeStretch()
{
    // Searches from the end, so with several stretches the last one goes.
    for (int i = m_entries->count() - 1; i >= 0; --i)
        if (isStretch(m_entries->itemAt(i))) {
            delete m_entries->takeAt(i);
            return;
        }
}

QWidget* BurgerMenu::addCustomWidget(QWidget* widget)
{
    m_entries->addWidget(widget);
    return widget;
}

void BurgerMenu::moveWidgetBeforeStretch(QWidget* widget)
{
    // Must come before the search, since removal shifts later items: with the widget at 2 and the
    // stretch at 5, the stretch moves to 4 and the widget is inserted there.
    if (m_entries->indexOf(widget) >= 0)
        m_entries->removeWidget(widget);
    for (int i = m_entries->count() - 1; i >= 0; --i)
        if (isStretch(m_entries->itemAt(i))) {
            m_entries->insertWidget(i, widget);
            return;
        }
    m_entries->addWidget(widget);
}

void BurgerMenu::setMenuWidth(int width)
{
    if (width == m_menuWidth)
        return;
    m_menuWidth = width;
    setFixedWidth(width);
}

void BurgerMenu::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A plain QWidget subclass does not draw its style sheet background unless it asks the style
    // to.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
