/*
 * Declares the widget that shows one custom node handed to it as a whole record. The public
 * setters change what is displayed, and the const accessors hand out the inner widgets and two
 * state flags. The widget pointers start out null, so each one is usable only once it has been
 * set.
 */
#pragma once
#include "server/DtoPipelines.h"

#include <QWidget>

#include <vector>

class PythonCodeEditor;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace oxel_gui {

// "Custom Node Info": a node's description, its history of edits with the
// code after each, and its latest code, all read-only.
class CustomNodeInfo : public QWidget
{
    Q_OBJECT
public:
    explicit CustomNodeInfo(QWidget* parent = nullptr);

    void setCustomNode(const Http::DtoCustomNode& node);
    void clear();
    void setLatestCodeVisible(bool visible);
    void setHistoryExpanded(bool expanded);

    QPlainTextEdit* descriptionView() const { return m_description; }
    PythonCodeEditor* latestCodeView() const { return m_latestCode; }
    QPushButton* latestCodeButton() const { return m_latestButton; }
    QWidget* historySection() const { return m_historySection; }
    QWidget* historyCardsContainer() const { return m_cardContainer; }
    QPushButton* historyToggle() const { return m_historyToggle; }
    // A reference to the member itself: it follows later changes of the list, so copy it to keep a
    // snapshot.
    const std::vector<QWidget*>& historyCards() const { return m_cards; }
    // Answers from the flag, not from a widget's isVisible(), which is false for a child while its
    // page is hidden.
    bool latestCodeShown() const { return m_latestShown; }
    bool historyExpanded() const { return m_historyExpanded; }

signals:
    void setNextButtonEnabled(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void clearHistory();
    void showHistory(const std::vector<Http::DtoCustomNodeHistory>& history);

    QPlainTextEdit* m_description = nullptr;
    PythonCodeEditor* m_latestCode = nullptr;
    QPushButton* m_latestButton = nullptr;
    bool m_latestShown = false;
    QWidget* m_historySection = nullptr;
    QPushButton* m_historyToggle = nullptr;
    QWidget* m_cardContainer = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    bool m_historyExpanded = false;
    // Plain pointers: emptying this vector deletes no card.
    std::vector<QWidget*> m_cards;
};

} // namespace oxel_gui
