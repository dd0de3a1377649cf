/*
 * Shows an existing custom node for reading only: its description, its latest code and a foldable
 * history with a code snapshot for each entry. setCustomNode fills the page and can be called
 * again for another node, because it removes the old history cards before it builds new ones. The
 * code and the history start folded, and their buttons go through setters that keep flag,
 * visibility and button text in step. Nothing has to be entered here, so Next is enabled whenever
 * a node is set or the page appears.
 */
#include "pipeline/exchange/customnode/CustomNodeInfo.h"

#include "core/Fonts.h"
#include "pipeline/exchange/PythonCodeEditor.h"
#include "pipeline/exchange/customnode/CustomNodeLooks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(loadInterFonts()->interFontFamily(QFont::Medium, 9));
    label->setStyleSheet(QStringLiteral("color: #9CA3AF;"));
    return label;
}

// The view starts hidden, and the buttons beside it rely on that by starting with a "View" text.
// Its height is fixed, so longer code scrolls inside the view and does not stretch the page.
PythonCodeEditor* readOnlyCode(QWidget* parent, int height)
{
    auto* view = new PythonCodeEditor(parent);
    view->setReadOnly(true);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setFixedHeight(height);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    view->setStyleSheet(codeViewStyle());
    view->hide();
    return view;
}

} // namespace

CustomNodeInfo::CustomNodeInfo(QWidget* parent) : QWidget(parent)
{
    loadInterFonts();
    setFixedSize(620, 650);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Unfolded code and history cards can outgrow the fixed 650 pixels: the latest code alone
    // takes 340 and the description 100.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    scroll->setWidget(content);

    column->addWidget(caption(QStringLiteral("Description"), content));
    m_description = new QPlainTextEdit(content);
    m_description->setObjectName(QStringLiteral("descriptionView"));
    m_description->setReadOnly(true);
    m_description->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 10));
    m_description->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: #222529; color: #ffffff; "
                                                "border: none; border-radius: 5px; padding: 12px; }"));
    m_description->setContextMenuPolicy(Qt::NoContextMenu);
    m_description->setFixedHeight(100);
    m_description->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_description);

    m_historySection = new QWidget(content);
    m_historySection->setObjectName(QStringLiteral("historySection"));
    auto* history = new QVBoxLayout(m_historySection);
    history->setContentsMargins(0, 0, 0, 0);
    auto* historyHeader = new QHBoxLayout;
    historyHeader->addWidget(caption(QStringLiteral("History"), m_historySection));
    historyHeader->addStretch();
    m_historyToggle = makeLinkButton(QStringLiteral("Show"), QStringLiteral("#9CA3AF"), QStringLiteral("#E0E0E0"),
                                     400, 10, m_historySection, "historyToggle");
    historyHeader->addWidget(m_historyToggle);
    history->addLayout(historyHeader);
    m_cardContainer = new QWidget(m_historySection);
    m_cardColumn = new QVBoxLayout(m_cardContainer);
    m_cardColumn->setContentsMargins(0, 4, 0, 0);
    m_cardColumn->setSpacing(12);
    history->addWidget(m_cardContainer);
    m_cardContainer->hide();
    m_historySection->hide();
    column->addWidget(m_historySection);

    auto* latestHeader = new QHBoxLayout;
    latestHeader->addWidget(caption(QStringLiteral("Latest Code"), content));
    latestHeader->addStretch();
    m_latestButton = makeLinkButton(QStringLiteral("View Code"), QStringLiteral("#43BD43"), QStringLiteral("#5ED65E"),
                                    600, 10, content, "latestCodeButton");
    latestHeader->addWidget(m_latestButton);
    column->addLayout(latestHeader);
    m_latestCode = readOnlyCode(content, 340);
    m_latestCode->setObjectName(QStringLiteral("latestCodeView"));
    column->addWidget(m_latestCode);
    column->addStretch();

    connect(m_latestButton, &QPushButton::clicked, this, [this] { setLatestCodeVisible(!m_latestShown); });
    connect(m_historyToggle, &QPushButton::clicked, this, [this] { setHistoryExpanded(!m_historyExpanded); });
}

void CustomNodeInfo::setCustomNode(const Http::DtoCustomNode& node)
{
    m_description->setPlainText(QString::fromStdString(node.prompt));
    // The newest code is the snapshot of the last history entry, so with three entries the third
    // is shown. node.code serves only when the history is empty, where back() would not be
    // allowed.
    m_latestCode->setPlainText(QString::fromStdString(node.history.empty() ? node.code
                                                                            : node.history.back().code_snapshot));
    setLatestCodeVisible(false);
    // Must come before showHistory, which only adds cards and returns early without edits.
    // Otherwise the previous node's history would remain on the page.
    clearHistory();
    showHistory(node.history);
    emit setNextButtonEnabled(true);
}

void CustomNodeInfo::clear()
{
    m_description->clear();
    m_latestCode->setPlainText(QString());
    setLatestCodeVisible(false);
    clearHistory();
}

void CustomNodeInfo::setLatestCodeVisible(bool visible)
{
    m_latestShown = visible;
    m_latestCode->setVisible(visible);
    m_latestButton->setText(visible ? QStringLiteral("Hide Code") : QStringLiteral("View Code"));
}

void CustomNodeInfo::setHistoryExpanded(bool expanded)
{
    m_historyExpanded = expanded;
    m_cardContainer->setVisible(expanded);
    // "Show" and "Hide" with their two spaces are both six characters long, so mid(6) keeps just
    // the count: "Show  (3 edits)" becomes "Hide  (3 edits)". A change to either word has to keep
    // the lengths equal or adjust the 6.
    m_historyToggle->setText((expanded ? QStringLiteral("Hide  ") : QStringLiteral("Show  ")) +
                             m_historyToggle->text().mid(6));
}

void CustomNodeInfo::clearHistory()
{
    // Each card takes its snapshot view and their connection with it. The pointers are dropped
    // right after, so a second call finds nothing to delete.
    for (QWidget* card : m_cards)
        delete card;
    m_cards.clear();
    m_historySection->hide();
    m_historyExpanded = false;
    m_cardContainer->hide();
}

void CustomNodeInfo::showHistory(const std::vector<Http::DtoCustomNodeHistory>& history)
{
    // The number on the button comes from historyEditCount, not from the number of cards. At zero
    // the section stays hidden, as clearHistory left it, and no cards are built.
    const int edits = historyEditCount(history);
    if (edits == 0)
        return;
    // Writes the count that setHistoryExpanded then carries over on each toggle: one gives "(1
    // edit)", two give "(2 edits)".
    m_historyToggle->setText(
        QStringLiteral("Show  (%1 edit%2)").arg(edits).arg(edits >= 2 ? QStringLiteral("s") : QString()));
    m_historySection->show();
    setHistoryExpanded(false);
    for (const Http::DtoCustomNodeHistory& entry : history) {
        // makeHistoryCard hands back the card's layout through this pointer, so the toggle and the
        // snapshot can be added below the card's own content.
        QVBoxLayout* cardColumn = nullptr;
        QWidget* card = makeHistoryCard(entry, m_cardContainer, &cardColumn);
        QPushButton* toggle = makeLinkButton(QStringLiteral("View code snapshot"), QStringLiteral("#43BD43"),
                                             QStringLiteral("#5ED65E"), 600, 9, card, "snapshotToggle");
        cardColumn->addWidget(toggle);
        PythonCodeEditor* snapshot = readOnlyCode(card, 220);
        snapshot->setObjectName(QStringLiteral("snapshotView"));
        snapshot->setPlainText(QString::fromStdString(entry.code_snapshot));
        cardColumn->addWidget(snapshot);
        // The snapshot is the context object, so the connection ends when it is destroyed with its
        // card.
        connect(toggle, &QPushButton::clicked, snapshot, [toggle, snapshot] {
            // isHidden asks for the view's own state. isVisible would also be false whenever a
            // parent is hidden, whatever the view itself was set to.
            const bool show = snapshot->isHidden();
            snapshot->setVisible(show);
            toggle->setText(show ? QStringLiteral("Hide code snapshot") : QStringLiteral("View code snapshot"));
        });
        m_cardColumn->addWidget(card);
        m_cards.push_back(card);
    }
}

void CustomNodeInfo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus();
    emit setNextButtonEnabled(true);
}

} // namespace oxel_gui
