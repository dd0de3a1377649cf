#pragma once
#include <QColor>
#include <QWidget>

namespace oxel_gui {

// Painted base of the side bar and the title bar.
class wxBar : public QWidget
{
    Q_OBJECT
public:
    explicit wxBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

    QColor m_backgroundColor{0, 0, 0, 255};
};

} // namespace oxel_gui
