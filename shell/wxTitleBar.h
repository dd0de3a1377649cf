/*
 * Declares the title bar, which handles the window's size and place itself and reports session,
 * lock and close requests as signals. The owner connects those signals, calls fitToParent when the
 * parent's width changes, and controls the menu through the setters.
 */
#pragma once
#include <QList>
#include <QString>
#include <functional>

#include "widgets/wxBar.h"

class QAction;
class QDialog;
class QHBoxLayout;

namespace oxel_gui {

class wxIconButton;
class wxImageButton;
class wxMenu;
class wxTextButton;

// The 76-pixel strip at the top of the frameless main window: logo, the
// "Session" menu, minimise, maximise/restore and close. Dragging it moves
// the window while the window is not maximised.
class wxTitleBar : public wxBar
{
    Q_OBJECT
public:
    // Builds the about box the bar runs (without one: the program's about box).
    using AboutDialogFactory = std::function<QDialog*(QWidget* parent)>;

    // The factory is called once, during construction, with the bar as parent; it is not stored.
    explicit wxTitleBar(QWidget* parent, const AboutDialogFactory& aboutDialog = {});
    ~wxTitleBar() override;

    void fitToParent();
    // Shows or hides the label and its button together; the window buttons stay.
    void setMenuVisible(bool visible);
    void setMenuEnabled(bool enabled);
    void setSwitchSessionEnabled(bool enabled);

    bool isMenuEnabled() const { return m_menuEnabled; }
    // The bar's own record of the state, changed only by toggleMaximized.
    bool isMaximizedFlag() const { return m_maximized; }
    wxMenu* menu() const { return m_menu; }
    // In menu order: switch session, about, log out.
    const QList<QAction*>& actions() const { return m_actions; }
    wxTextButton* sessionLabel() const { return m_sessionLabel; }
    wxIconButton* menuButton() const { return m_menuButton; }
    wxImageButton* minimizeButton() const { return m_minimizeButton; }
    wxImageButton* maximizeButton() const { return m_maximizeButton; }
    wxImageButton* closeButton() const { return m_closeButton; }
    // May be null if the factory returned null.
    QDialog* aboutDialog() const { return m_aboutDialog; }
    QString aboutDialogUrl() const { return m_aboutUrl; }

    // Returns only after the menu has closed and the choice has been handled.
    void showMenu();
    void minimizeWindow();
    void toggleMaximized();

signals:
    void signalSwitchSessionClicked();
    // Sent with true before the about box opens and with false after it has closed.
    void signalLockScreen(bool state);
    // A request only: the bar does not close the window itself.
    void signalCloseClicked();
    // Sent after the user has confirmed the question, so the receiver need not ask again.
    void signalLogOutSessionClicked();

public slots:
    void setAboutDialogUrl(QString url);

private slots:
    void closeClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onMenuChoice(QAction* action);

    QHBoxLayout* m_layout = nullptr;
    wxImageButton* m_logo = nullptr;
    wxTextButton* m_sessionLabel = nullptr;
    wxIconButton* m_menuButton = nullptr;
    wxMenu* m_menu = nullptr;
    QList<QAction*> m_actions;
    wxImageButton* m_minimizeButton = nullptr;
    wxImageButton* m_maximizeButton = nullptr;
    wxImageButton* m_closeButton = nullptr;
    QDialog* m_aboutDialog = nullptr;
    QString m_aboutUrl;
    bool m_menuEnabled = true;
    // Starts as true, in step with the restore icon set in the constructor.
    bool m_maximized = true;
    // Press position in the bar's coordinates, valid for the drag that follows.
    int m_pressX = 0;
    int m_pressY = 0;
};

} // namespace oxel_gui
