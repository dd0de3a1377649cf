#pragma once
#include "storage/PipelineRows.h"

#include <QPushButton>
#include <QString>

#include <string>

class QLabel;

namespace oxel_gui {
class wxIconButton;

// The card of one pipeline row: name, node count, creation date and
// purpose. Clicks, double clicks and menu requests go to the screen.
class PipelineFolder : public QPushButton
{
    Q_OBJECT
public:
    // Width in pixels that the name label shows before it elides.
    static constexpr int kNameWidth = 190;

    PipelineFolder(QWidget* parent, const PipelineRecord& record, int orderId);

    QString getPipelineName() const { return m_name; }
    std::string getPipelineKey() const { return m_key; }
    // The graph as it was when the card was built.
    std::string getPipelineData() const { return m_data; }
    int orderId() const { return m_orderId; }

    // Renames the card; with store also the row, whose executed mark is
    // cleared. Nothing changes for an empty name or a vanished row.
    void setPipelineName(const QString& name, bool store);

    // The text the name label shows for a name in that font.
    static QString elidedName(const QString& name, const QFont& font);

    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* nodeCountLabel() const { return m_countLabel; }
    wxIconButton* menuButton() const { return m_menuButton; }

signals:
    void signalFolderSelected(std::string pipeline_key);
    void signalFolderChecked(std::string pipeline_key);
    void signalShowEditMenu(std::string pipeline_key, int order_id);

public slots:
    void slotToggled(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshNodeCount();

    QString m_name;
    std::string m_key;
    std::string m_data;
    std::string m_date;
    std::string m_purpose;
    int m_orderId = 0;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    wxIconButton* m_menuButton = nullptr;
};

} // namespace oxel_gui
