#pragma once
#include <QPushButton>

namespace oxel_gui {

// A check box drawn as a push button with three icon states. The stored mode
// follows setCheckedMode only: a click changes the checked state and the
// icon, not the mode, and updateIcon() brings the mode's icon back.
class wxCheckBox : public QPushButton
{
    Q_OBJECT
public:
    explicit wxCheckBox(QWidget* parent = nullptr, const QString& text = QString());

    // Blue check icon while checked; owners set it right after construction.
    bool blue = false;

    Qt::CheckState checkedMode() const { return m_mode; }
    // `selection` = "highlight": a checked box gets the highlight background.
    void setHighlighted(bool highlighted);

public slots:
    void setCheckedMode(bool state);
    void switchCheckedMode();
    void setCheckedMode(Qt::CheckState state);

protected:
    // setChecked by the owner, even with signals blocked, moves the icon too.
    void checkStateSet() override;

protected slots:
    void updateIcon();
    void slotUpdateIcon(bool state);

private:
    void showModeIcon(int mode);
    const QIcon& checkedIcon() const;

    Qt::CheckState m_mode = Qt::Unchecked;
    bool m_knownChecked = false; // the checked state the icon was last chosen for
};

} // namespace oxel_gui
