/*
 * Keeps two maps beside the list, key to item and item to key, filled by the keyed addItem() and
 * emptied by clearItems(). The maps hold plain pointers while the list owns the items, so keyed
 * rows should be removed through clearItems().
 */
#include "widgets/wxListWidget.h"

#include "core/Fonts.h"

namespace oxel_gui {

wxListWidget::wxListWidget(QWidget* parent) : QListWidget(parent)
{
    setFont(loadInterFonts()->interFontFamily(QFont::Normal, 11));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setTextElideMode(Qt::ElideRight);
    setStyleSheet(QStringLiteral(
        "QListView{  border-radius: 4px;  background: rgb(34,37,41);  font: 11pt 'Inter';  "
        "font-weight: 300; }QListView::item{  background: rgb(34,37,41);  padding: 6px;}"
        "QListView::item:selected{  background: rgb(30, 49, 63);}QListView::item:hover{  "
        "background: rgba(255,255,255,60);  color: rgb(87, 199, 87);}"));
}

void wxListWidget::addItem(QListWidgetItem* item, const std::string& key)
{
    item->setSizeHint(QSize(width(), 50));
    QListWidget::addItem(item);
    m_itemsByKey[key] = item;
    m_keysByItem[item] = key;
}

void wxListWidget::clearItems()
{
    // Maps first, so that slots run by clear() find no pointer to a deleted item.
    m_itemsByKey.clear();
    m_keysByItem.clear();
    clear();
}

QListWidgetItem* wxListWidget::itemByKey(const std::string& key) const
{
    const auto it = m_itemsByKey.find(key);
    return it == m_itemsByKey.end() ? nullptr : it->second;
}

std::string wxListWidget::keyOfItem(QListWidgetItem* item) const
{
    const auto it = m_keysByItem.find(item);
    // An unknown item and one added under an empty key both give an empty string.
    return it == m_keysByItem.end() ? std::string() : it->second;
}

} // namespace oxel_gui
