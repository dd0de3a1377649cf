#pragma once
#include "genai/GenAIParts.h"
#include "shell/ScreenInterface.h"

#include <QString>

namespace oxel_train_gui {

// The "GenAI" screen: the trainer's library of learned defects as a grid of
// cards to search, with each card's menu (delete, source data, export), the
// wizards that teach a defect or generate a dataset, and the view of the
// running task. The screen lays its parts out and offers the main window its
// entry points; each part does its own work (see GenAIParts.h for the list).
class GenAIScreen : public ShellScreen
{
    Q_OBJECT
public:
    explicit GenAIScreen(QWidget* parent);
    ~GenAIScreen() override;

    void resizeToParent() override;

    // The parts.
    const GenAIParts& parts() const { return m_parts; }

    // The trainer's exchange folder for defect packages (a setting with the
    // platform's folder as default), and the SSH port.
    static QString& exchangeFolder();
    static int& sftpPort();

public slots:
    void slotOnLogOut() override;
    void slotOnApplicationQuit() override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    GenAIParts m_parts;
};

} // namespace oxel_train_gui
