#pragma once
#include <QString>
#include <QWidget>

#include "widgets/scrScreenQt.h"

class QLabel;

namespace oxel_train_gui {

// Stand-in for a side-bar screen the program does not have yet: an empty
// screen showing its title.
class PlaceholderScreen : public oxel_gui::scrScreenQt
{
    Q_OBJECT
public:
    PlaceholderScreen(QWidget* parent, const QString& title);
    QString title() const;

private:
    QLabel* m_title = nullptr;
};

// Stand-in for a full-width page the program does not have yet (the
// sessions page): fills the window below the title bar and shows its title.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
public:
    PlaceholderPage(QWidget* parent, const QString& title);
    QString title() const;

public slots:
    void fitToParent();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
};

} // namespace oxel_train_gui
