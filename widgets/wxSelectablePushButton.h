#pragma once
#include <QPixmap>
#include <QPushButton>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace oxel_gui {

class wxImage;

// A large checkable card with a picture, a title and a description; cards
// of one parent are exclusive, so one of them is the choice.
class wxSelectablePushButton : public QPushButton
{
    Q_OBJECT
public:
    // Full card, 533 x 99, with the info mark at the right when asked for.
    wxSelectablePushButton(const QPixmap& pixmap, const QString& title, const QString& description,
                           QWidget* parent, bool withInfo = false);
    // One-line row, 533 x 58.
    wxSelectablePushButton(const QPixmap& pixmap, const QString& title, QWidget* parent);
    // Card without picture, 533 x 99, always with the info mark.
    wxSelectablePushButton(const QString& title, const QString& description, QWidget* parent);

    // A null pixmap changes nothing; any other is shown at 48 x 48.
    void setPixmap(const QPixmap& pixmap);

    wxImage* image() const { return m_image; }
    wxImage* infoImage() const { return m_info; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* descriptionLabel() const { return m_description; }

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void finish(bool withoutPicture);
    QLabel* makeTitle(const QString& title, int pointSize, int weight);
    QLabel* makeDescription(const QString& description);
    wxImage* makeInfo();

    wxImage* m_image = nullptr;
    wxImage* m_info = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QHBoxLayout* m_hLayout = nullptr;
    QVBoxLayout* m_vLayout = nullptr;
};

} // namespace oxel_gui
