#pragma once
#include <QListWidget>
#include <map>
#include <string>

namespace oxel_gui {

// A list whose rows are found by string keys. A key added again points at
// the newer item; the older one keeps its key.
class wxListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit wxListWidget(QWidget* parent = nullptr);

    using QListWidget::addItem;
    void addItem(QListWidgetItem* item, const std::string& key);
    // Empties both maps and deletes every item.
    void clearItems();
    QListWidgetItem* itemByKey(const std::string& key) const;
    std::string keyOfItem(QListWidgetItem* item) const;

private:
    std::map<std::string, QListWidgetItem*> m_itemsByKey;
    std::map<QListWidgetItem*, std::string> m_keysByItem;
};

} // namespace oxel_gui
