#pragma once
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

class QIntValidator;
class QLabel;
class QLineEdit;
class QPushButton;

namespace oxel_gui {

class wxButtonGreen;

// Inclusive bounding box of the coordinates of a WKT text (pairs x y in
// order); a null rectangle for fewer than four numbers.
QRect wktBoundingRect(const QString& wkt);

// "Set Defect Size": the size at which the generator draws the defect, in
// pixels, checked against the allowed range and shown as a yellow line across
// the defect area of a sample image of the base dataset.
class GenerateWizardDefectSize : public QWidget
{
    Q_OBJECT
public:
    explicit GenerateWizardDefectSize(QWidget* parent = nullptr);

    void setDefaultSize(int size);
    void setMaxSize(int size);
    int defectSize() const;

    int minimumSize() const { return m_minSize; }
    int maximumSize() const { return m_maxSize; }
    int defaultSize() const { return m_defaultSize; }
    bool isZoomed() const { return m_zoomed; }
    QRect defectArea() const { return m_defectArea; }
    // The part of the sample image the preview shows, in image pixels.
    QRect shownArea() const { return m_shownArea; }
    // The sample as loaded, and the copy scaled once to the preview size.
    const QPixmap& sampleImage() const { return m_sample; }
    QLabel* rangeLabel() const { return m_rangeLabel; }
    QLineEdit* sizeField() const { return m_sizeField; }
    QLabel* previewLabel() const { return m_preview; }
    QPushButton* zoomButton() const { return m_zoomButton; }
    QLabel* errorLabel() const { return m_error; }
    wxButtonGreen* loadDefaultsButton() const { return m_loadDefaults; }

    // Sets the sample and its defect area directly (as showEvent does from
    // the base dataset's first image); the preview is redrawn.
    void setSample(const QPixmap& image, const QRect& defectArea);

signals:
    void setNextButtonEnabled(bool enabled);

public slots:
    void onTextChanged(const QString& text);
    void onZoomClicked();
    void redrawPreview();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void validateSize();
    void updateRangeLabel();
    void applySampleBox();
    void loadSampleOfCurrentImageset();

    int m_minSize = 10;
    int m_maxSize = 1000;
    int m_defaultSize = 500;
    bool m_zoomed = false;
    QPixmap m_sample;
    QPixmap m_scaledSample;
    QRect m_defectArea;
    QRect m_shownArea;
    QLabel* m_rangeLabel = nullptr;
    QLineEdit* m_sizeField = nullptr;
    QIntValidator* m_validator = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_zoomButton = nullptr;
    QLabel* m_error = nullptr;
    wxButtonGreen* m_loadDefaults = nullptr;
};

} // namespace oxel_gui
