#pragma once
#include <QComboBox>
#include <QSize>

class QListView;

namespace oxel_gui {

// Combo box with its own list popup; it never takes the keyboard focus.
// The popup list (and with it the icon sizes) is made when it is first
// asked for or shown, so tables that hold many boxes stay quick to build.
class wxComboBox : public QComboBox
{
    Q_OBJECT
public:
    wxComboBox(QWidget* parent, const QSize& iconSize, const QSize& popupIconSize);

    // Sets the font on the box and on its popup list.
    void setComboFont(const QFont& font);
    QListView* popupView() const;
    void showPopup() override;

private:
    QListView* ensureView();

    QListView* m_view = nullptr;
    QSize m_iconSize;
    QSize m_popupIconSize;
};

} // namespace oxel_gui
