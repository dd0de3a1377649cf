#pragma once
#include <QComboBox>
#include <QSize>

class QListView;

namespace oxel_gui {

// Combo box with its own list popup; it never takes the keyboard focus.
class wxComboBox : public QComboBox
{
    Q_OBJECT
public:
    wxComboBox(QWidget* parent, const QSize& iconSize, const QSize& popupIconSize);

    // Sets the font on the box and on its popup list.
    void setComboFont(const QFont& font);
    QListView* popupView() const { return m_view; }

private:
    QListView* m_view;
};

} // namespace oxel_gui
