/*
 * Declares a pager that displays a position and asks for another through its signals, while its
 * owner keeps the actual page and answers by calling setPages.
 */
#pragma once
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace oxel_gui {

class wxImageButton;
class wxTextButton;

// Page navigator: first/previous, the block of five page numbers holding the
// current page (with "..." where more pages lie beyond it), next/last.
class wxPageSelection : public QWidget
{
    Q_OBJECT
public:
    wxPageSelection();

    // Pages count from 1. The whole row is set anew on each call, so nothing from an earlier call
    // needs undoing.
    void setPages(int currentPage, int totalPages);

    wxImageButton* firstButton() const { return m_first; }
    wxImageButton* previousButton() const { return m_previous; }
    wxImageButton* nextButton() const { return m_next; }
    wxImageButton* lastButton() const { return m_last; }
    QLabel* leftEllipsis() const { return m_leftEllipsis; }
    QLabel* rightEllipsis() const { return m_rightEllipsis; }
    QList<wxTextButton*> pageButtons() const { return m_pageButtons; }

signals:
    void gotoFirstPageButtonClicked();
    void previousPageButtonClicked();
    void nextPageButtonClicked();
    void gotoLastPageButtonClicked();
    void pageChanged(int newPage);

private:
    void onPageButtonClicked(wxTextButton* button);

    wxImageButton* m_first = nullptr;
    wxImageButton* m_previous = nullptr;
    wxImageButton* m_next = nullptr;
    wxImageButton* m_last = nullptr;
    QLabel* m_leftEllipsis = nullptr;
    QLabel* m_rightEllipsis = nullptr;
    QHBoxLayout* m_pagesLayout = nullptr;
    // Filled once by the constructor; a shorter block hides buttons and never removes them, so an
    // index here is a place in the row, not a page.
    QList<wxTextButton*> m_pageButtons;
};

} // namespace oxel_gui
