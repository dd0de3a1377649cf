/*
 * Declares a shell screen that keeps its tutorials and use cases as plain value structs and shows
 * them through widgets held by raw pointer. The data nests by value: an entry holds scenarios, and
 * a scenario holds pages. The current tutorial, module and page list sit in members beside the
 * loaded data, and const accessors let outside code read both the data and the widgets. A tutorial
 * is asked for by name through a slot, while pages are addressed by an int index.
 */
#pragma once
#include "shell/ScreenInterface.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

class QGridLayout;
class QLabel;
class QListWidgetItem;
class QScrollArea;

namespace oxel_gui {
class dialogInfo;
class wxListWidget;
class wxTextButton;
class wxTutorialFolder;
class wxTutorialImageViewer;
class wxUseCaseFolder;
} // namespace oxel_gui

namespace oxel_train_gui {

// Both members are strings, so a page carries no loaded picture and copies cheaply: QString shares
// its buffer until one copy is changed.
struct TutorialPage
{
    QString image;
    QString text;
};

struct TutorialScenario
{
    QString name;
    std::vector<TutorialPage> pages;
};

// Owns its whole tree by value, so a copy of an entry stays valid after the list it came from is
// replaced.
struct TutorialEntry
{
    QString name;
    QString thumbnail;
    QString detail;
    std::vector<TutorialScenario> scenarios;
};

// The links are kept as text; isOpenableLink takes a QUrl, so a link needs converting before it
// can be tested there.
struct UseCaseEntry
{
    QString name;
    QString thumbnail;
    QString datasetLink;
    QString instructionLink;
};

// Cards of the tutorials and use cases of the tutorials file beside the
// program; a tutorial opens as a list of modules and a paged viewer.
class TutorialScreen : public ShellScreen
{
    Q_OBJECT
public:
    // An empty file name reads the file beside the program.
    explicit TutorialScreen(QWidget* parent = nullptr, const QString& tutorialsFile = QString());

    static QString defaultTutorialsFile();
    // The address shown in the Data Access notice.
    static QString contactAddress();

    // Caption links open only with these schemes; the opener is replaceable
    // so that tests see what would open.
    static bool isOpenableLink(const QUrl& url);
    // Static, so the opener is set without a screen at hand and belongs to no single one.
    static void setLinkOpenerForTests(std::function<void(const QUrl&)> opener);

    void resizeToParent() override;

    // Gives a reference into the screen, not a copy: it must not be kept past the screen's life,
    // and iterators from it end when the list is refilled.
    const std::vector<TutorialEntry>& tutorials() const { return m_tutorials; }
    const std::vector<UseCaseEntry>& useCases() const { return m_useCases; }
    QString errorText() const { return m_errorText; }
    QString currentTutorialName() const { return m_currentTutorial; }
    QString currentModuleName() const { return m_currentModule; }
    oxel_gui::wxTutorialImageViewer* viewer() const { return m_viewer; }
    oxel_gui::wxListWidget* moduleList() const { return m_moduleList; }
    QLabel* captionLabel() const { return m_caption; }
    QLabel* pageCounterLabel() const { return m_pageCounter; }
    QGridLayout* tutorialGrid() const { return m_tutorialGrid; }
    QGridLayout* useCaseGrid() const { return m_useCaseGrid; }
    QWidget* tutorialContainer() const { return m_tutorialContainer; }
    QWidget* useCaseContainer() const { return m_useCaseContainer; }
    QScrollArea* tutorialArea() const { return m_tutorialArea; }
    QScrollArea* useCaseArea() const { return m_useCaseArea; }
    QWidget* modulePage() const { return m_modulePage; }
    QWidget* modulesPane() const { return m_leftPane; }
    oxel_gui::wxTextButton* tutorialsButton() const { return m_tutorialsButton; }
    oxel_gui::dialogInfo* dataAccessDialog() const { return m_dataAccess; }

signals:
    void goToPage(int index);

public slots:
    void onLoadTutorial(QString tutorialName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void loadTutorials(const QString& file);
    QString resolvedImage(const QString& path) const;
    void showCardPage(bool cards);
    void showScenario(QListWidgetItem* item);
    void updatePageLabels(int index);
    void onNextImage(int index);
    void onPreviousImage(int index);
    void backToCards();
    void openDataAccess(const QString& link);
    void openCaptionLink(const QString& link);

    std::vector<TutorialEntry> m_tutorials;
    std::vector<UseCaseEntry> m_useCases;
    QString m_tutorialsFolder;
    QString m_currentTutorial;
    QString m_currentModule;
    // Holds the pages by value, not as a pointer into m_tutorials, so a change to that list cannot
    // leave it dangling.
    std::vector<TutorialPage> m_currentPages;
    QString m_errorText;
    oxel_gui::dialogInfo* m_dataAccess = nullptr;

    // The widget pointers start out null, so testing one before it is assigned is well defined.
    oxel_gui::wxTextButton* m_tutorialsButton = nullptr;
    QLabel* m_separator = nullptr;
    oxel_gui::wxTextButton* m_nameButton = nullptr;
    QGridLayout* m_tutorialGrid = nullptr;
    QWidget* m_tutorialContainer = nullptr;
    QScrollArea* m_tutorialArea = nullptr;
    QGridLayout* m_useCaseGrid = nullptr;
    QWidget* m_useCaseContainer = nullptr;
    QScrollArea* m_useCaseArea = nullptr;
    QWidget* m_useCaseRow_ = nullptr;
    QWidget* m_modulePage = nullptr;
    QWidget* m_leftPane = nullptr;
    oxel_gui::wxListWidget* m_moduleList = nullptr;
    QLabel* m_caption = nullptr;
    QLabel* m_pageCounter = nullptr;
    oxel_gui::wxTutorialImageViewer* m_viewer = nullptr;
};

} // namespace oxel_train_gui
