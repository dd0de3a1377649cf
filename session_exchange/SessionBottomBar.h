#pragma once
#include <QFont>

#include "shell/ScreenInterface.h"

class QLabel;

namespace oxel_train_gui {

// The strip along the bottom of the login, forgot-password and session
// pages: the owner line at the left, the signed-in user's name painted at the
// right (read anew on every repaint).
class SessionBottomBar : public BottomBarBase
{
    Q_OBJECT
public:
    explicit SessionBottomBar(QWidget* parent);

    QLabel* ownerLabel() const { return m_ownerLabel; }
    // The signed-in user's name as painted: cut at the right to fit its room.
    QString shownUserName() const;

    // Width of the user name's room at the right end.
    static constexpr int kNameWidth = 120;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont nameFont();

    QLabel* m_ownerLabel = nullptr;
};

} // namespace oxel_train_gui
