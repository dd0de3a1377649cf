/*
 * Gives screens and the bottom bar their default behaviour: quitting and logging out do nothing
 * unless a screen overrides them, and makeBottomBar() falls back to a plain strip of fixed height.
 */
#include "shell/ScreenInterface.h"

namespace oxel_train_gui {

ShellScreen::ShellScreen(QWidget* parent) : scrScreenQt(parent) {}

void ShellScreen::slotOnApplicationQuit() {}

void ShellScreen::slotOnLogOut() {}

BottomBarBase::BottomBarBase(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(72);
}

void BottomBarBase::repaintHost()
{
    if (QWidget* parent = parentWidget())
        if (QWidget* host = parent->parentWidget())
            host->repaint();
}

BottomBarBase* makeBottomBar(const BottomBarMaker& maker, QWidget* parent)
{
    // Calling an empty std::function throws, hence the test; a maker that answers null also ends
    // in the plain strip.
    BottomBarBase* bar = maker ? maker(parent) : nullptr;
    return bar ? bar : new BottomBarBase(parent);
}

} // namespace oxel_train_gui
