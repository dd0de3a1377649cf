#pragma once
#include <QSvgWidget>

// An SVG icon that reports a left-button press as clicked().
class ClickableSvgWidget : public QSvgWidget
{
    Q_OBJECT
public:
    explicit ClickableSvgWidget(const QString& file, QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
