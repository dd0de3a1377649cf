#pragma once
#include <QDialog>
#include <QVector>

class QPushButton;

namespace oxel_gui {
class wxButtonGreen;
class wxSelectablePushButton;
} // namespace oxel_gui

namespace oxel_train_gui {

// The gallery's "Import Data" chooser: five imports "For Training" and three
// "For GenAI". It imports nothing itself; the choice goes out as an option
// number (0 to 7) that the gallery carries out.
class dialogNewFolder : public QDialog
{
    Q_OBJECT
public:
    explicit dialogNewFolder(QWidget* parent);

    const QVector<oxel_gui::wxSelectablePushButton*>& cards() const { return m_cards; }
    QPushButton* trainingTab() const { return m_trainingTab; }
    QPushButton* genAITab() const { return m_genAITab; }
    oxel_gui::wxButtonGreen* importButton() const { return m_import; }

signals:
    void signalSelectionDone(int option);
    void signalDisplayNotification(QString text1, bool showProgress, int duration, QString text2);
    void signalHideNotification();

protected:
    // Opens with the keyboard on the chosen card, where the arrows move the
    // choice; Return on a card imports it as Import does.
    void showEvent(QShowEvent* event) override;

private slots:
    void slotAccepted();

private:
    void showTab(bool genAI);

    QPushButton* m_trainingTab = nullptr;
    QPushButton* m_genAITab = nullptr;
    QVector<oxel_gui::wxSelectablePushButton*> m_cards;
    oxel_gui::wxButtonGreen* m_import = nullptr;
};

} // namespace oxel_train_gui
