#pragma once
#include <QWidget>

class QKeyEvent;
class QShowEvent;

namespace oxel_gui {

class wxSelectablePushButton;

// The one-page guide shown before synthetic-defect annotation: three picture
// cards that cannot be clicked. The annotation screen runs it as the only
// step of a wizard whose finishing button it keeps enabled.
class DialogGenAIInfo : public QWidget
{
    Q_OBJECT
public:
    explicit DialogGenAIInfo(QWidget* parent);
    ~DialogGenAIInfo() override;

    wxSelectablePushButton* card(int index) const;

signals:
    void setNextButtonEnabled(bool enabled);

protected:
    // Return and Enter go on to the wizard; every other key stops here, so
    // Escape does not close it.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    wxSelectablePushButton* m_cards[3] = {nullptr, nullptr, nullptr};
};

} // namespace oxel_gui
