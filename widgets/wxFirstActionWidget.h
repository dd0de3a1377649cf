#pragma once
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;

namespace oxel_gui {

class wxButton;
class wxButtonGreen;

// Empty-state panel shown in place of an empty list: icon, title, subtitle
// and up to two buttons.
class wxFirstActionWidget : public QWidget
{
    Q_OBJECT
public:
    wxFirstActionWidget(const QString& title, const QString& subtitle, const QString& actionText,
                        const QPixmap& icon, bool withAction, QWidget* parent = nullptr,
                        const QString& secondaryText = QString(), bool withSecondary = false);

    // Centres the panel in an area of the parent's size; the area's own
    // position is not added (callers pass a rect()).
    void centerIn(QRect area);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    wxButtonGreen* actionButton() const { return m_action; }
    wxButton* secondaryButton() const { return m_secondary; }

signals:
    void signalActionButtonClicked();
    void signalSecondaryButtonClicked();

private:
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    wxButtonGreen* m_action = nullptr;
    wxButton* m_secondary = nullptr;
};

} // namespace oxel_gui
