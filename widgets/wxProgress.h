#pragma once
#include <QColor>
#include <QProgressBar>
#include <QRectF>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace oxel_gui {

// Styled bar; the application style sheet gives its track and chunk.
class wxProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    explicit wxProgressBar(QWidget* parent = nullptr);
};

// Small circular progress with the percentage in its middle and a busy
// spinner. Angles are in sixteenths of a degree.
class wxProgressChart : public QWidget
{
    Q_OBJECT
public:
    explicit wxProgressChart(int side, QWidget* parent = nullptr);

    void setValue(double fraction);
    void startBusy();
    void stopBusy();
    void stopBusyAndHide();
    void setColor(Qt::GlobalColor color) { m_color = color; }

    int startAngle() const { return m_startAngle; }
    int spanAngle() const { return m_spanAngle; }
    bool isBusy() const { return m_busy; }
    // The spinner turns only while the chart can be seen.
    bool isAnimating() const;
    Qt::GlobalColor color() const { return m_color; }
    QLabel* label() const { return m_label; }
    // The rectangle the arc is drawn over.
    QRect arcRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void runTimer(bool visible);

    int m_startAngle = 0;
    int m_spanAngle = 0;
    bool m_busy = false;
    QLabel* m_label = nullptr;
    QTimer* m_timer = nullptr;
    Qt::GlobalColor m_color = Qt::green;
};

// Ring progress of the status bar, with a busy animation. Values are kept in
// percent.
class wxPieProgress : public QWidget
{
    Q_OBJECT
public:
    wxPieProgress(QWidget* parent, QSize size);

    void setBusy(bool busy);
    void setValue(float fraction);
    // The whole ring, "100%": what setValue(1) would show if it did not
    // start again from 0.
    void setComplete();
    void setInnerRadius(int radius);

    bool isBusy() const { return m_busy; }
    // The busy animation turns only while the ring can be seen.
    bool isAnimating() const;
    float value() const { return m_value; }
    float busyAngle() const { return m_busyAngle; }
    int outerRadius() const { return m_outerRadius; }
    int innerRadius() const { return m_innerRadius; }
    // The arc of the green part as painting draws it, sixteenths of a degree.
    int startAngle() const;
    int spanAngle() const;
    // The percentage painted in the middle; empty when none is painted.
    QString text() const;

signals:
    void reachedHundredPercent();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void runTimer(bool visible);

    int m_outerRadius = 0;
    int m_innerRadius = 0;
    bool m_busy = false;
    int m_textPointSize = 8;
    float m_value = 0.0f;
    float m_busyAngle = 0.0f;
    QTimer* m_timer = nullptr;
};

// Static donut chart: the value's share of the circle over a track, with a
// hole in the middle.
class wxDonut : public QWidget
{
    Q_OBJECT
public:
    wxDonut(QColor valueColor, QColor trackColor, QColor holeColor, QWidget* parent = nullptr);

    void setValue(double fraction);
    double value() const { return m_value; }
    QRectF outerRect() const;
    QRectF innerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0.0;
    QColor m_valueColor;
    QColor m_trackColor;
    QColor m_holeColor;
};

// Statistics tile: an optional donut beside a title, a value and a subtitle.
class wxPieProgressStats : public QWidget
{
    Q_OBJECT
public:
    wxPieProgressStats(QWidget* parent, bool withDonut, const QString& title, const QString& subtitle,
                       QColor color1, QColor color2, QColor color3);

    void setValue(float fraction);
    void setValueText(const QString& text);

    wxDonut* donut() const { return m_donut; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* valueLabel() const { return m_value; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_value = nullptr;
    QLabel* m_subtitle = nullptr;
    QVBoxLayout* m_textLayout = nullptr;
    QHBoxLayout* m_layout = nullptr;
    wxDonut* m_donut = nullptr;
    bool m_hasDonut = false;
};

} // namespace oxel_gui
