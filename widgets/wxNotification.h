#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QPropertyAnimation;
class QTimer;

namespace oxel_gui {

class wxImage;
class wxProgressChart;

// Kind of a notification; selects the pop-up's background. The numbers travel
// in the screens' and workers' notification signals.
enum class NotificationType : int { Success = 0, Warning = 1, Info = 2, Error = 3 };

// Where the pop-up sits on its parent.
enum class NotificationLocation : int {
    TopLeft = 0,
    BottomLeft = 1,
    TopRight = 2,
    BottomRight = 3,
    TopCenter = 4,
    BottomCenter = 5
};

// Background of a notification of that type; unknown types are black.
QColor notificationColor(NotificationType type);
// The edge drawn round every notification, so that it shows on any background.
QColor notificationEdgeColor();

// The pop-up through which the main window shows every notification: one or
// two texts, an optional progress chart, a place on the parent, a display
// time and a fade-out.
class wxNotification : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(float popupOpacity READ popupOpacity WRITE setPopupOpacity)
public:
    static constexpr int kDefaultDurationMsecs = 2000;
    static constexpr int kFadeMsecs = 1500;
    // A longer text wraps; the pop-up is never wider than this, nor than
    // its window less 20 px at either side. Where an open dialog covers its
    // place and leaves no room above or below it, the notice goes beside the
    // dialog (wrapped to the room there) or, without that room, waits until
    // the dialog closes.
    static constexpr int kMaximumWidth = 760;
    static constexpr int kMinimumWrapWidth = 200;
    // A widget of the window with this property true is never covered by a
    // notice: the notice goes below it (or above it, without room below).
    static constexpr const char* kKeepClearProperty = "keepClearOfNotifications";

    explicit wxNotification(QWidget* parent = nullptr);
    ~wxNotification() override;

    float popupOpacity() const { return m_popupOpacity; }
    void setPopupOpacity(float opacity);

    NotificationLocation location() const { return m_location; }
    QColor backgroundColor() const { return m_backgroundColor; }
    wxImage* iconLabel() const { return m_icon; }
    QLabel* leftLabel() const { return m_leftLabel; }
    QLabel* rightLabel() const { return m_rightLabel; }
    wxProgressChart* progressChart() const { return m_chart; }
    QTimer* displayTimer() const { return m_displayTimer; }
    QPropertyAnimation* fadeAnimation() const { return m_fade; }

public slots:
    void show(QString leftText, NotificationType type, NotificationLocation location, int durationMsecs);
    void show(QString leftText, NotificationType type, NotificationLocation location);
    void show(QString leftText, QString rightText, NotificationType type, NotificationLocation location,
              bool showProgress, int durationMsecs);
    void show(QString leftText, QString rightText, NotificationType type, NotificationLocation location,
              bool showProgress);
    void show(QString leftText, QString rightText, NotificationType type, NotificationLocation location,
              float percentage);
    void hideAnimation();
    void hide();
    void updatePosition();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopPending();
    void setTexts(const QString& leftText, const QString& rightText);
    void present(NotificationType type, NotificationLocation location);
    int maximumPopupWidth() const;
    void fitSize();
    void keepClearOf(const QRect& area, int gap);
    void keepClearOfMarkedWidgets();
    // Below, above or beside (narrowed to the room there) each open dialog;
    // false when a dialog leaves no such room.
    bool keepClearOfDialogs();
    bool keepClearOfDialog(const QRect& area, int gap);
    // The place on the window, clear of what it must not cover; false when
    // an open dialog leaves it no place.
    bool placeClear();
    // A notice with no place waits, hidden and with its display time held,
    // until the dialog in its way closes.
    void beginWaiting();
    void endWaiting();
    void startDisplayTimer(int durationMsecs);

    NotificationLocation m_location = NotificationLocation::BottomCenter;
    QColor m_backgroundColor{0, 0, 0};
    float m_popupOpacity = 1.0f;
    wxImage* m_icon = nullptr;
    QLabel* m_leftLabel = nullptr;
    QLabel* m_rightLabel = nullptr;
    wxProgressChart* m_chart = nullptr;
    QGridLayout* m_layout = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    QTimer* m_displayTimer = nullptr; // no parent: deleted by the destructor
    bool m_placePending = false;
    // Narrower than maximumPopupWidth() to go beside a dialog (0: not).
    int m_widthLimit = 0;
    bool m_waiting = false;
    // The display time left when the notice began to wait (-1: none).
    int m_heldMs = -1;
};

} // namespace oxel_gui
