/*
 * Turns a left-button press into clicked() and accepts the event; other buttons get the usual
 * QSvgWidget handling.
 */
#include "pipeline/editor/nodes/ClickableSvgWidget.h"

#include <QMouseEvent>

ClickableSvgWidget::ClickableSvgWidget(const QString& file, QWidget* parent) : QSvgWidget(file, parent)
{
}

void ClickableSvgWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked();
        event->accept();
        return;
    }
    QSvgWidget::mousePressEvent(event);
}
