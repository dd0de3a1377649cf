#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace oxel_gui {

class wxCheckBox;

// One row of the image picker: a check box and "name (size)".
class wxImageExtractItem : public QWidget
{
    Q_OBJECT
public:
    wxImageExtractItem(const QString& text, int imageId, QWidget* parent, bool checked);

    int imageId() const { return m_imageId; }
    bool isChecked() const;
    // Without signals.
    void setChecked(bool checked);
    wxCheckBox* checkBox() const { return m_checkBox; }
    QLabel* label() const { return m_label; }

signals:
    // The user clicked the box; it has toggled already.
    void selectionChanged();

private:
    int m_imageId = 0;
    wxCheckBox* m_checkBox = nullptr;
    QLabel* m_label = nullptr;
};

// Vertical list of image rows of which at most one is checked.
class wxImageExtractList : public QWidget
{
    Q_OBJECT
public:
    explicit wxImageExtractList(QWidget* parent);

    void addItem(const QString& text, int imageId, bool checked);
    QMap<int, bool> checkStates() const;
    // Without signals.
    void setAllItemsChecked(bool checked);
    void clearItems();
    QList<wxImageExtractItem*> items() const { return m_items; }

signals:
    void imageSelected(int image_id, bool selected);
    void anyCheckboxSelected(bool selected);

private:
    void onRowClicked(wxImageExtractItem* row);

    QVBoxLayout* m_layout = nullptr;
    QList<wxImageExtractItem*> m_items;
};

} // namespace oxel_gui
