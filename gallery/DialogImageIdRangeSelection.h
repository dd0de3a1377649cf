#pragma once
#include <QDialog>

class QLineEdit;

namespace oxel_gui {

class wxButton;
class wxButtonGreen;
class wxImageButton;

// "Select ID Range": the first and last running number of the images to
// check. Select is enabled only for 0 < start <= end.
class DialogImageIdRangeSelection : public QDialog
{
    Q_OBJECT
public:
    explicit DialogImageIdRangeSelection(QWidget* parent);

    int startId() const;
    int endId() const;
    QLineEdit* startField() const { return m_start; }
    QLineEdit* endField() const { return m_end; }
    wxButtonGreen* selectButton() const { return m_select; }
    wxButton* cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateSelectButton();

    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    wxButtonGreen* m_select = nullptr;
    wxButton* m_cancel = nullptr;
    wxImageButton* m_close = nullptr;
};

} // namespace oxel_gui
