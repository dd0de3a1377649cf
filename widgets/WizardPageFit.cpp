#include "widgets/WizardPageFit.h"

#include "widgets/wxWidgetList.h"

#include <QLayout>
#include <QScrollArea>
#include <QVariant>

#include <algorithm>

namespace oxel_gui::wizard_fit {

// The height a page asks for. Its current height is no guide: the stack
// gives every page its own height, and a page never laid out is 30 high.
int preferredHeight(const QWidget* page)
{
    const QSize hint = page->sizeHint();
    if (!hint.isValid())
        return page->height();
    return qBound(page->minimumHeight(), hint.height(), page->maximumHeight());
}

// Height of an imageset, model or pipeline row of the wizards' lists.
constexpr int kListRowHeight = 95;
constexpr int kListRowsShown = 3;

int listRowHeight(const wxWidgetList* list)
{
    int rowHeight = kListRowHeight;
    const QList<wxWidgetListItem*> rows = list->items();
    for (int i = 0; i < rows.size() && i < kListRowsShown; ++i)
        rowHeight = std::max(rowHeight, rows.at(i)->sizeHint().height());
    return rowHeight;
}

// The scroll area that shows the list, or the list itself.
QWidget* listHolder(wxWidgetList* list)
{
    if (QWidget* viewport = list->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(viewport->parentWidget()); area && area->viewport() == viewport)
            return area;
    return list;
}

// A list asks for room for three rows from the start: its rows mostly come
// with a reply after the page is up, and a scroll area sized to the list it
// first saw (empty) would show one clipped row.
void reserveListRows(QWidget* page)
{
    for (wxWidgetList* list : page->findChildren<wxWidgetList*>()) {
        QWidget* holder = listHolder(list);
        const int wanted = std::min(kListRowsShown * listRowHeight(list), holder->maximumHeight());
        if (holder->minimumHeight() < wanted)
            holder->setMinimumHeight(wanted);
    }
}

// With the page laid out at the given height: the part of a row that its
// list's area shows below its last whole row (a strip of a row without its
// text), the most over the page's lists.
int listRowStrip(QWidget* page, int height)
{
    page->resize(page->width(), height);
    if (QLayout* layout = page->layout())
        layout->activate();
    int strip = 0;
    for (wxWidgetList* list : page->findChildren<wxWidgetList*>()) {
        auto* area = qobject_cast<QScrollArea*>(listHolder(list));
        if (!area || area->isHidden())
            continue;
        const int shown = area->height() - 2 * area->frameWidth();
        strip = std::max(strip, shown % listRowHeight(list));
    }
    return strip;
}

// A page the wizard squeezed below its own height keeps that height here,
// so that it gets it back where there is room again.
const char* const kSqueezedTo = "wizardSqueezedTo";
const char* const kOwnMinimum = "wizardOwnMinimumHeight";
const char* const kOwnMaximum = "wizardOwnMaximumHeight";

void restoreOwnHeight(QWidget* page)
{
    const QVariant to = page->property(kSqueezedTo);
    if (!to.isValid())
        return;
    // A page that set a height of its own since then keeps that one.
    if (page->minimumHeight() == to.toInt() && page->maximumHeight() == to.toInt()) {
        page->setMinimumHeight(page->property(kOwnMinimum).toInt());
        page->setMaximumHeight(page->property(kOwnMaximum).toInt());
    }
    page->setProperty(kSqueezedTo, QVariant());
    page->setProperty(kOwnMinimum, QVariant());
    page->setProperty(kOwnMaximum, QVariant());
}

void squeeze(QWidget* page, int height)
{
    if (!page->property(kSqueezedTo).isValid()) {
        page->setProperty(kOwnMinimum, page->minimumHeight());
        page->setProperty(kOwnMaximum, page->maximumHeight());
    }
    page->setProperty(kSqueezedTo, height);
    page->setFixedHeight(height);
}

// The least height the page's content needs: a fixed page is often taller
// than its content, with the difference in stretches.
int leastHeight(const QWidget* page)
{
    if (QLayout* layout = page->layout())
        return layout->totalMinimumSize().height();
    return preferredHeight(page);
}

} // namespace oxel_gui::wizard_fit
