#pragma once
#include <QLabel>

namespace oxel_gui {

// A label that reports every mouse press, of any button.
class wxClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit wxClickableLabel(const QString& text = QString(), QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace oxel_gui
