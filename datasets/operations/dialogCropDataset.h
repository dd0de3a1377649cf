#pragma once
#include <QDialog>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <string>

class QIntValidator;
class QLineEdit;

namespace oxel_gui {
class wxButton;
class wxButtonGreen;
class wxCheckBox;
class wxImageButton;
class wxProgressBar;
} // namespace oxel_gui

namespace oxel_train_gui {

// Crops, turns, downsizes, inverts and greys every image of an imageset with
// its ROIs into a temporary folder of the working folder; the gallery then
// imports that folder as a new imageset.
class CropWorker : public QObject
{
    Q_OBJECT
public:
    explicit CropWorker(QObject* parent = nullptr);

signals:
    void signalCropIsDone();
    void signalCropProgress(int start, int end, int value);
    void signalCropFinished(QStringList filePaths);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    // The run stopped at the user's request; its folder is gone.
    void signalCropCancelled();
    // Why the run that ends next made no result, when it knows.
    void signalCropFailed(QString reason);

public slots:
    void onStartCrop(QString imageset_key, QString imagesetName, int crop_top_px, int crop_bottom_px,
                     int crop_left_px, int crop_right_px, int rotation_ratio, int resize_ratio, bool invertImg,
                     bool grayScaleImg);
    void onCancelCrop();

private:
    bool m_cancel = false;
};

// "Process Images": margins, rotation, downsize, invert and grayscale.
class dialogCropDataset : public QDialog
{
    Q_OBJECT
public:
    explicit dialogCropDataset(QWidget* parent);
    ~dialogCropDataset() override;

    void setImagesetKey(std::string key) { m_key = std::move(key); }
    void setImagesetName(std::string name) { m_name = std::move(name); }
    void setDatasetUsageType(int usage) { m_usage = usage; }

    // Top, bottom, left, right, rotation, downsize.
    QLineEdit* field(int index) const { return m_fields[index]; }
    oxel_gui::wxCheckBox* grayscaleBox() const { return m_gray; }
    oxel_gui::wxCheckBox* invertBox() const { return m_invert; }
    oxel_gui::wxButtonGreen* processButton() const { return m_process; }
    oxel_gui::wxButtonGreen* defaultsButton() const { return m_defaults; }
    oxel_gui::wxButton* cancelButton() const { return m_cancel; }
    bool isRunning() const { return m_running; }

signals:
    void signalCropIsDone();
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalDisplayNotification(QString text1, bool showProgress, int duration);
    void startCrop(QString imageset_key, QString imagesetName, int crop_top_px, int crop_bottom_px, int crop_left_px,
                   int crop_right_px, int rotation_degree, int resize_ratio, bool invertImg, bool grayScaleImg);
    void signalCreateCroppedImages(QStringList extractedImages, bool fromExtraction, bool fromCropping,
                                   int genAIType);
    void cancelCrop();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void slotCropProgress(int start, int end, int value);
    void slotCropFinished(QStringList filePaths);
    void slotAccepted();
    void leInputValidator(QString text);

private:
    bool inputsValid() const;
    bool inputsAreDefaults() const;
    void updateButtons();
    void loadDefaults();
    void resetPage();

    QLineEdit* m_fields[6] = {};
    oxel_gui::wxCheckBox* m_gray = nullptr;
    oxel_gui::wxCheckBox* m_invert = nullptr;
    oxel_gui::wxButtonGreen* m_process = nullptr;
    oxel_gui::wxButtonGreen* m_defaults = nullptr;
    oxel_gui::wxButton* m_cancel = nullptr;
    oxel_gui::wxImageButton* m_close = nullptr;
    oxel_gui::wxProgressBar* m_progress = nullptr;
    QIntValidator* m_ranges[3] = {};
    CropWorker* m_worker = nullptr;
    QThread m_thread;
    std::string m_key;
    std::string m_name;
    int m_usage = 0;
    // The worker's reason for a run without results, told when it ends.
    QString m_failure;
    bool m_running = false;
};

} // namespace oxel_train_gui
