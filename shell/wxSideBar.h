#pragma once
#include <QList>
#include <QPushButton>
#include <QString>

#include "widgets/wxBar.h"

// Square button of the side bar: an SVG icon over its caption, in three
// looks (normal, hover, checked). The main window decides which is checked.
class wxSideBarButton : public QPushButton
{
    Q_OBJECT
public:
    wxSideBarButton(QWidget* parent, const QString& caption, const QString& iconPath, int alignment,
                    int index);

    void setActive(bool active);
    bool isActive() const { return m_checked; }
    bool isHovered() const { return m_hovered; }
    int alignment() const { return m_alignment; }
    int index() const { return m_index; }
    QString caption() const { return m_caption; }
    QString normalIconPath() const { return m_normalIcon; }
    QString hoverIconPath() const { return m_hoverIcon; }
    QString checkedIconPath() const { return m_checkedIcon; }
    // The icon file and caption colour the button paints now.
    QString currentIconPath() const;
    QColor currentTextColor() const;

    // "_<suffix>" before the first "."; unchanged without a ".".
    static QString iconVariant(const QString& path, const QString& suffix);

signals:
    void signalChecked(wxSideBarButton* obj);

public slots:
    void slotOnClicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_caption;
    QString m_normalIcon;
    QString m_hoverIcon;
    QString m_checkedIcon;
    int m_alignment;
    int m_index;
    bool m_checked = false;
    bool m_hovered = false;
};

namespace oxel_gui {

// The 76-pixel column at the left edge below the title bar: the top group of
// buttons stacks down from its top, the bottom group up from its bottom.
class wxSideBar : public wxBar
{
    Q_OBJECT
public:
    explicit wxSideBar(QWidget* parent);
    ~wxSideBar() override;

    void addButton(QWidget* button);
    void layoutButtons();
    void fitToParent();
    const QList<QWidget*>& buttons() const { return m_buttons; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QWidget*> m_buttons;
};

} // namespace oxel_gui
