#pragma once
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace oxel_gui {

// Page navigator: first/previous, the block of five page numbers holding the
// current page (with "..." where more pages lie beyond it), next/last.
class wxPageSelection : public QWidget
{
    Q_OBJECT
public:
    wxPageSelection();

    void setPages(int currentPage, int totalPages);

    QToolButton* firstButton() const { return m_first; }
    QToolButton* previousButton() const { return m_previous; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* lastButton() const { return m_last; }
    QLabel* leftEllipsis() const { return m_leftEllipsis; }
    QLabel* rightEllipsis() const { return m_rightEllipsis; }
    QList<QPushButton*> pageButtons() const { return m_pageButtons; }

signals:
    void gotoFirstPageButtonClicked();
    void previousPageButtonClicked();
    void nextPageButtonClicked();
    void gotoLastPageButtonClicked();
    void pageChanged(int newPage);

private:
    void onPageButtonClicked(QPushButton* button);

    QToolButton* m_first = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
    QLabel* m_leftEllipsis = nullptr;
    QLabel* m_rightEllipsis = nullptr;
    QHBoxLayout* m_pagesLayout = nullptr;
    QList<QPushButton*> m_pageButtons;
};

} // namespace oxel_gui
