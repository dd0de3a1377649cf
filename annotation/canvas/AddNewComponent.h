#pragma once
#include <QStringList>
#include <QWidget>

class QPushButton;
class QTableView;
class QLabel;

namespace oxel_gui {

class AddComponentStatesModel;
class wxTextBox;

// Wizard page "Set Annotation Set Name and States": the name of a new
// annotation set and the states it starts with.
class AddNewComponent : public QWidget
{
    Q_OBJECT
public:
    explicit AddNewComponent(QWidget* parent = nullptr);

    // Trimmed text of the name box.
    QString componentName() const;
    QStringList selectedStates() const;

    // For the page's owner and its tests.
    wxTextBox* nameBox() const { return m_nameBox; }
    wxTextBox* stateBox() const { return m_stateBox; }
    QPushButton* addStateButton() const { return m_addButton; }
    QTableView* stateTable() const { return m_table; }
    AddComponentStatesModel* statesModel() const { return m_model; }

signals:
    void setNextButtonEnabled(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool allowsNext() const;
    void onNameChanged(const QString& text);
    void onAddState();
    void onSelectionChanged();

    wxTextBox* m_nameBox = nullptr;
    wxTextBox* m_stateBox = nullptr;
    QPushButton* m_addButton = nullptr;
    QTableView* m_table = nullptr;
    AddComponentStatesModel* m_model = nullptr;
    QStringList m_addedNames;
};

} // namespace oxel_gui
