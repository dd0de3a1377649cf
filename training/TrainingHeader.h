#pragma once
#include "training/TrainingParts.h"

#include <QObject>

class QPushButton;
class QVBoxLayout;

namespace oxel_gui {
class wxButtonGreen;
class wxButtonRed;
class wxIconButton;
class wxTextButton;
class wxToolTip;
}

namespace oxel_train_gui {

// The top of the training screen: its title, the reconnect button, the SFTP
// credentials button, the start and stop buttons, and the STATUS, EVALUATION
// and PREDICTION tabs with the page each shows.
class TrainingHeader : public QObject
{
    Q_OBJECT
public:
    // Lays the title row and the tab bar out in the screen's layout.
    TrainingHeader(TrainingParts& parts, QVBoxLayout* layout);

    int currentTab() const { return m_currentTab; }
    void showTab(int index);
    void setCommandButtonsEnabled(bool enabled);
    // No task runs: stop hidden, start shown (but on EVALUATION), both enabled.
    void showIdleTaskButtons();

    oxel_gui::wxTextButton* titleButton() const { return m_title; }
    oxel_gui::wxIconButton* reconnectButton() const { return m_reconnect; }
    // Opens the SFTP credentials form (user name, password, target path).
    QPushButton* sftpCredentialsButton() const { return m_sftpCredentials; }
    oxel_gui::wxButtonGreen* startButton() const { return m_buttonStart; }
    oxel_gui::wxButtonRed* stopButton() const { return m_buttonStop; }
    oxel_gui::wxTextButton* tabButton(int tab) const { return m_tabs[tab]; }

public slots:
    void slotBtnTabClicked();

private:
    void createTitleBar(QVBoxLayout* layout);
    void createTabBar(QVBoxLayout* layout);

    TrainingParts& m_parts;
    int m_currentTab = 0;
    oxel_gui::wxTextButton* m_title = nullptr;
    oxel_gui::wxIconButton* m_reconnect = nullptr;
    oxel_gui::wxToolTip* m_reconnectTip = nullptr;
    QPushButton* m_sftpCredentials = nullptr;
    oxel_gui::wxButtonGreen* m_buttonStart = nullptr;
    oxel_gui::wxButtonRed* m_buttonStop = nullptr;
    oxel_gui::wxTextButton* m_tabs[3] = {};
};

} // namespace oxel_train_gui
