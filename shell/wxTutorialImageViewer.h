/*
 * Declares the widget that pages through tutorial pictures: callers fill it with addImage, start
 * with showFirstImage and follow it through its signals.
 */
#pragma once
#include <QString>
#include <QWidget>
#include <vector>

// Declared outside oxel_gui, because inside it the name would mean a new class and not Qt's.
class QLabel;

namespace oxel_gui {

class wxComboBox;
class wxIconButton;

// One picture per page with Previous and Next that wrap around, and a page box.
class wxTutorialImageViewer : public QWidget
{
    Q_OBJECT
public:
    explicit wxTutorialImageViewer(QWidget* parent = nullptr);

    void clearImages();
    void addImage(QString path);
    void showFirstImage();
    void showCurrentImage();
    int currentIndex() const { return m_index; }
    int imageCount() const { return int(m_paths.size()); }
    QLabel* pictureLabel() const { return m_picture; }
    wxComboBox* pageBox() const { return m_pageBox; }
    wxIconButton* previousButton() const { return m_previous; }
    wxIconButton* nextButton() const { return m_next; }

signals:
    void signalImageLoaded(int index);
    void signalPreviousImageClicked(int index);
    void signalNextImageClicked(int index);

public slots:
    void goToPage(int index);
    void showNextImage();
    void showPreviousImage();

private:
    // The widgets are children of this one, which deletes them.
    QLabel* m_picture = nullptr;
    wxIconButton* m_previous = nullptr;
    wxIconButton* m_next = nullptr;
    wxComboBox* m_pageBox = nullptr;
    // Path i belongs to item i of the page box, labelled i + 1.
    std::vector<QString> m_paths;
    int m_index = 0;
};

} // namespace oxel_gui
