#pragma once
#include <QLineEdit>

namespace oxel_gui {

// Dark single-line input that reports focus changes. Leaving it empty also
// finishes the edit, so owners see editingFinished() for a cleared field.
class wxLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit wxLineEdit(const QString& text = QString(), QWidget* parent = nullptr);

signals:
    void focusGained();
    void focusLost();

public slots:
    void onGiveFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace oxel_gui
