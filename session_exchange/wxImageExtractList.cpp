/*
 * Shows a column of image rows in which clicking one check box clears the others. A click goes
 * from the box to its row, which emits selectionChanged(), and on to the list, which settles the
 * other rows and then emits its two signals. Changes made in code go through the row's
 * setChecked() and stay silent.
 */
#include "session_exchange/wxImageExtractList.h"

#include "core/Fonts.h"
#include "widgets/wxCheckBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace oxel_gui {

wxImageExtractItem::wxImageExtractItem(const QString& text, int imageId, QWidget* parent, bool checked)
    : QWidget(parent), m_imageId(imageId)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 28, 0);
    m_checkBox = new wxCheckBox(this, QString());
    m_checkBox->setIconSize(QSize(38, 38));
    m_label = new QLabel(text, this);
    m_label->setStyleSheet(QStringLiteral("color:rgb(255, 255, 255);"));
    m_label->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 9));
    layout->addWidget(m_checkBox);
    layout->addWidget(m_label);
    layout->addStretch();
    setChecked(checked);
    connect(m_checkBox, &QPushButton::clicked, this, [this] { emit selectionChanged(); });
}

bool wxImageExtractItem::isChecked() const
{
    return m_checkBox->isChecked();
}

void wxImageExtractItem::setChecked(bool checked)
{
    // The icon follows the toggled signal, so only our own signal is held back.
    QSignalBlocker block(this);
    m_checkBox->setCheckedMode(checked);
}

wxImageExtractList::wxImageExtractList(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color: rgb(34, 37, 41);"));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_layout = new QVBoxLayout(this);
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch();
}

void wxImageExtractList::addItem(const QString& text, int imageId, bool checked)
{
    auto* row = new wxImageExtractItem(text, imageId, this, checked);
    connect(row, &wxImageExtractItem::selectionChanged, this, [this, row] { onRowClicked(row); });
    m_items.append(row);
    // The stretch from the constructor stays last and keeps the rows at the top. With two rows
    // count() is 3, so a third goes in at index 2, just before the stretch.
    m_layout->insertWidget(m_layout->count() - 1, row);
}

QMap<int, bool> wxImageExtractList::checkStates() const
{
    QMap<int, bool> states;
    // Rows with the same id share one entry, and the later row's state wins.
    for (const wxImageExtractItem* row : m_items)
        states.insert(row->imageId(), row->isChecked());
    return states;
}

void wxImageExtractList::setAllItemsChecked(bool checked)
{
    for (wxImageExtractItem* row : qAsConst(m_items))
        row->setChecked(checked);
}

void wxImageExtractList::clearItems()
{
    // The rows are deleted at once, so this must not run in a slot reached from a row's click,
    // while that row is still emitting.
    for (wxImageExtractItem* row : qAsConst(m_items)) {
        m_layout->removeWidget(row);
        delete row;
    }
    m_items.clear();
}

void wxImageExtractList::onRowClicked(wxImageExtractItem* row)
{
    const bool checked = row->isChecked();
    // The others are cleared before the first signal, so a listener that calls checkStates() sees
    // the settled state. They get no imageSelected of their own.
    if (checked)
        for (wxImageExtractItem* other : qAsConst(m_items))
            if (other != row && other->isChecked())
                other->setChecked(false);
    emit imageSelected(row->imageId(), checked);
    bool any = false;
    for (const wxImageExtractItem* r : qAsConst(m_items))
        any = any || r->isChecked();
    emit anyCheckboxSelected(any);
}

} // namespace oxel_gui
