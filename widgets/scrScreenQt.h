#pragma once
#include <QColor>
#include <QWidget>

namespace oxel_gui {

// How the main window shows, hides and sizes a screen.
class scrScreen
{
public:
    virtual ~scrScreen() = default;
    virtual void resizeToParent() = 0;
    virtual void showScreen() = 0;
    virtual void hideScreen() = 0;
    virtual void activate(bool alreadyCurrent) = 0;
};

// Widget base of every screen. It sits below the title bar and right of the
// side bar (76 pixels each) and above the 72-pixel status bar.
// QWidget comes first among the bases because moc needs the QObject base first.
class scrScreenQt : public QWidget, public scrScreen
{
    Q_OBJECT
public:
    explicit scrScreenQt(QWidget* parent = nullptr);

    void setBackgroundColor(QColor color);
    QColor backgroundColor() const { return m_backgroundColor; }

public slots:
    void resizeToParent() override;
    void showScreen() override;
    void hideScreen() override;
    void activate(bool alreadyCurrent) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_backgroundColor;
};

} // namespace oxel_gui
