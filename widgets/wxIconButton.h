#pragma once
#include <QIcon>
#include <QPointer>
#include <QPushButton>
#include <QSize>

namespace oxel_gui {

class wxToolTip;

// Toolbar icon button. The type number picks its style (1 "icon_button2",
// 2 "icon_button_transparent", 3 "icon_button_checkable", 4 "prediction",
// anything else "icon_button"); an attached wxToolTip shows below it while
// the mouse is over it.
class wxIconButton : public QPushButton
{
    Q_OBJECT
public:
    wxIconButton(QWidget* parent, const QIcon& icon, int type, const QSize& iconSize);
    // The icon is built from the image file at the icon size; a non-empty
    // second file becomes its disabled look.
    wxIconButton(QWidget* parent, const QString& imageFile, int type, const QSize& iconSize,
                 const QString& disabledImageFile = QString());

    void setType(int type);
    static const char* typeName(int type);

    // Not owned; the screen that made it keeps it alive.
    void setToolTipWidget(wxToolTip* toolTip);
    wxToolTip* toolTipWidget() const;

    // Where the attached tool tip goes: 10 pixels below the button, moved left
    // so that its right edge meets the button's when it would otherwise leave
    // its parent on the right.
    QPoint toolTipPosition() const;

protected:
    bool event(QEvent* event) override;

private:
    void init(const QSize& iconSize, int type);

    QPointer<wxToolTip> m_toolTip;
};

} // namespace oxel_gui
