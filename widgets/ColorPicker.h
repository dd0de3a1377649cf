#pragma once
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QLinearGradient>
#include <QPoint>
#include <QSlider>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace oxel_gui {
class wxButtonGreen;
}

// The saturation/value square: saturation grows to the right, value upward,
// the hue is the stored one. A drag delivers colorChanged; the release also
// delivers colorSelected.
class Color2DSlider : public QWidget
{
    Q_OBJECT
public:
    explicit Color2DSlider(QWidget* parent);

    double hue() const { return m_hue; }
    double saturation() const { return m_saturation; }
    double value() const { return m_value; }
    const QImage& gradientImage() const { return m_image; }

public slots:
    void setColor(const QColor& color);
    void setHue(double hue);
    void setSaturation(double saturation);
    void setValue(double value);

signals:
    void colorChanged(const QColor& color);
    void colorSelected(const QColor& color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor channelsColor() const;
    double channel(int index) const;
    void setChannel(int index, double v);
    void rebuildImage(const QSize& size);
    void setFromPosition(const QPointF& position);

    double m_hue = 1.0;
    double m_saturation = 1.0;
    double m_value = 1.0;
    int m_horizontalChannel = 1;
    int m_verticalChannel = 2;
    QImage m_image;
    // m_image fitted inside the frame, kept so painting does not rescale.
    QImage m_framedImage;
};

// A slider painted as a colour gradient, with a round handle in the colour
// under it. A left press jumps the handle to the cursor.
class GradientSlider : public QSlider
{
    Q_OBJECT
public:
    GradientSlider(Qt::Orientation orientation, QWidget* parent);

    void setGradientStops(const QGradientStops& stops);
    QGradientStops gradientStops() const { return m_gradient.stops(); }
    // The colour of the gradient at p in 0..1, as the handle shows it.
    QColor colorAt(double p) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void positionToValue(int x);

    QLinearGradient m_gradient;
    QBrush m_background;
};

// The hue range 0..359 as a gradient slider.
class HueSlider : public GradientSlider
{
    Q_OBJECT
public:
    HueSlider(Qt::Orientation orientation, QWidget* parent);

public slots:
    void setColorHue(double hue, const QColor& color);
    void setColor(const QColor& color);

signals:
    void colorHueChanged(double hue);
    void colorChanged(const QColor& color);
    void colorSaturationChanged(double saturation);
    void colorValueChanged(double value);

private:
    void updateGradient();
    void setHueValue(double hue);
    void onValueChanged(int value);

    double m_saturation = 1.0;
    double m_value = 1.0;
    double m_alpha = 1.0;
};

// The dark modal colour picker. Accepted by Confirm, rejected by the close
// cross; currentColor() is the last colour the square delivered. The saved
// colours are Qt's custom colours 0..7, white marking an empty place.
class CustomColorDialog : public QDialog
{
    Q_OBJECT
public:
    CustomColorDialog(const QColor& initial, QWidget* parent);

    QColor currentColor() const { return m_currentColor; }

signals:
    void hueSliderColorChanged(const QColor& color);
    void squareSliderColorChanged(const QColor& color);
    void savedColorSelected(const QColor& color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showColorText(const QColor& color);
    void setTextFormat(const QString& text);
    void rebuildSavedColors();
    void selectSavedColor(int index);
    void addOrRemoveSavedColor();
    QPushButton* makeSwatch(const QColor& color, int index);
    int swatchCount() const;

    QVBoxLayout* m_mainLayout = nullptr;
    QHBoxLayout* m_swatchRow = nullptr;
    QLineEdit* m_textField = nullptr;
    QComboBox* m_formatBox = nullptr;
    QPushButton* m_addRemoveButton = nullptr;
    oxel_gui::wxButtonGreen* m_confirmButton = nullptr;
    QPoint m_dragOffset;
    QColor m_currentColor;
    int m_textFormat = 0;
    int m_selectedSwatch = -1;
};
