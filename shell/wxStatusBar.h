#pragma once
#include <QPixmap>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QTimer;

namespace oxel_gui {

class wxImage;
class wxPieProgress;

// The 72-pixel strip along the bottom, right of the side bar: server health
// icon, progress ring and status text on the left; the signed-in user's name
// and the main server's host painted on the right.
class wxStatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit wxStatusBar(QWidget* parent);

public slots:
    void fitToParent();
    void setServerHealth(QString status);
    void setStatusText(QString text);
    void setLoadingMode(bool on);
    void setPercentage(double fraction);

public:
    // How long the full ring stays after 100 % before it goes.
    static constexpr int kCompleteShownMs = 2000;

    wxImage* healthIcon() const { return m_healthIcon; }
    wxPieProgress* progressRing() const { return m_progress; }
    QLabel* statusLabel() const { return m_statusLabel; }
    // The picture the health icon shows now.
    const QPixmap* healthPixmap() const { return m_healthPixmap; }

    // Where paintEvent puts the name and the host, for the bar's width.
    struct RightTexts
    {
        QString name;
        QString host;
        int nameX = 0;
        int hostX = 0;
    };
    RightTexts rightTexts() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_layout = nullptr;
    wxImage* m_healthIcon = nullptr;
    wxPieProgress* m_progress = nullptr;
    QLabel* m_statusLabel = nullptr;
    const QPixmap* m_healthPixmap = nullptr;
    // Takes the full ring away a while after 100 %.
    QTimer* m_completeTimer = nullptr;
};

} // namespace oxel_gui
