#pragma once
#include <QWidget>

class QLabel;

namespace oxel_train_gui {

// The 72-pixel strip along the bottom of the login and forgot-password
// screens: the owner line at the left, the signed-in user's name painted at
// the right (read anew on every repaint).
class LoginBottomBar : public QWidget
{
    Q_OBJECT
public:
    explicit LoginBottomBar(QWidget* parent);

    // Repaints, at once, the widget two levels above the bar.
    void repaintHost();
    QLabel* ownerLabel() const { return m_ownerLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_ownerLabel = nullptr;
};

} // namespace oxel_train_gui
