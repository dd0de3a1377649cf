/*
 * Declares the two cards, which share their build but not a base class of their own. Each keeps
 * the texts it was given and reports through a signal when its inner button is released.
 */
#pragma once
#include <QPushButton>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace oxel_gui {

class wxButtonBlue;

// Card of one tutorial; only its button opens the tutorial.
class wxTutorialFolder : public QPushButton
{
    Q_OBJECT
public:
    // The thumbnail is a path that QPixmap can load; the name is shown and is also what
    // signalLoadTutorial carries.
    wxTutorialFolder(QWidget* parent, QString thumbnail, QString name, QString detail);
    void setButtonText(QString text);
    // Owned by the card, like the detail label.
    wxButtonBlue* startButton() const { return m_button; }
    QLabel* detailLabel() const { return m_detail; }

signals:
    void signalRequestLockScreen(bool state);
    void signalFolderSelected(wxTutorialFolder* folder);
    void signalFolderChecked(wxTutorialFolder* folder);
    // Carries the name given to the constructor, so names must differ if the receiver is to tell
    // tutorials apart.
    void signalLoadTutorial(QString tutorialName);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_thumbnail;
    QString m_name;
    QString m_detailText;
    QVBoxLayout* m_layout = nullptr;
    wxButtonBlue* m_button = nullptr;
    QLabel* m_detail = nullptr;
};

// Card of one use case; its button reports the dataset link.
class wxUseCaseFolder : public QPushButton
{
    Q_OBJECT
public:
    // Here name is only shown; the button's signal carries the link instead.
    wxUseCaseFolder(QWidget* parent, QString thumbnail, QString name, QString datasetLink, QString instructionLink);
    wxButtonBlue* linkButton() const { return m_button; }

signals:
    void signalRequestLockScreen(bool state);
    void signalFolderSelected(wxUseCaseFolder* folder);
    void signalFolderChecked(wxUseCaseFolder* folder);
    // Carries the dataset link; the receiver decides how to open it.
    void signalOpenLink(QString link);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_thumbnail;
    QString m_name;
    QString m_datasetLink;
    QString m_instructionLink;
    QVBoxLayout* m_layout = nullptr;
    wxButtonBlue* m_button = nullptr;
};

} // namespace oxel_gui
