/*
 * Builds the small widgets, style sheets and display texts that the custom node pages share. The
 * functions keep no state between calls: what they need comes in as arguments, and the fonts come
 * from loadInterFonts(). A status line is created hidden by makeStatusLine and appears with the
 * first showStatusLine. A history card is put together from the badge text, badge colours and time
 * text of one entry, and hands out its layout for further rows.
 */
#include "pipeline/exchange/customnode/CustomNodeLooks.h"

#include "core/Fonts.h"
#include "pipeline/exchange/PythonCodeEditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace oxel_gui {

// Only the colours depend on the look; the radius and padding are common to all three. Success and
// Failure use one colour throughout: #43BD43 is rgb(67,189,67), drawn solid for border and text
// and at 12% opacity for the background.
QString statusLookStyle(StatusLook look)
{
    QString colours;
    // No default case, so a compiler that checks enum switches can point here when a look is
    // added. A look without a case would keep colours empty and get only the shape.
    switch (look) {
    case StatusLook::Neutral:
        colours = QStringLiteral("background-color: rgba(255,255,255,0.06); border: 1px solid #3A3D42; color: #C8CCD1;");
        break;
    case StatusLook::Success:
        colours = QStringLiteral("background-color: rgba(67,189,67,0.12); border: 1px solid #43BD43; color: #43BD43;");
        break;
    case StatusLook::Failure:
        colours = QStringLiteral("background-color: rgba(226,87,76,0.12); border: 1px solid #E2574C; color: #E2574C;");
        break;
    }
    return QStringLiteral("QLabel { %1 border-radius: 5px; padding: 8px 12px 8px 12px; }").arg(colours);
}

// With the width fixed and word wrap on, a long message grows downwards and does not widen the
// page. The parent owns the label.
QLabel* makeStatusLine(QWidget* parent, int width, const char* objectName)
{
    auto* line = new QLabel(parent);
    line->setObjectName(QLatin1String(objectName));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    line->setFixedWidth(width);
    line->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 9));
    // Hidden until there is something to say; showStatusLine is what makes it visible.
    line->hide();
    return line;
}

// Can be called again on the same line: the new look and text replace the old ones. Style and text
// are set before show(), so the line never appears with the previous message. The line must not be
// null.
void showStatusLine(QLabel* line, StatusLook look, const QString& text)
{
    line->setStyleSheet(statusLookStyle(look));
    line->setText(text);
    line->show();
}

QString assistantErrorText(const QString& serverMessage)
{
    // A substring match, case-sensitive: anything the server wrote around this sentence is dropped
    // along with it.
    if (serverMessage.contains(QLatin1String("GEMINI_API_KEY is not configured.")))
        return QStringLiteral("API_KEY is not configured.");
    return serverMessage;
}

// The weight is given in the style sheet, which takes precedence over the widget's font, so the
// font itself is requested as Normal. The hover colour needs no event handling, as the sheet
// switches it.
QPushButton* makeLinkButton(const QString& text, const QString& colour, const QString& hover, int weight,
                            int pointSize, QWidget* parent, const char* objectName)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFont(loadInterFonts()->interFontFamily(QFont::Normal, pointSize));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    // The two-string arg() fills %1 and %2 in one pass, and the following arg() takes the lowest
    // marker left, %3. Putting the weight first would write it into the colour.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; "
                                         "font-weight: %3; text-align: left; padding: 0px; }"
                                         "QPushButton:hover { color: %2; }")
                              .arg(colour, hover)
                              .arg(weight));
    return button;
}

// Only the first literal goes through arg(), for the font family; the scroll bar rules are
// appended afterwards. Those rules shrink the arrow buttons to nothing and leave the page areas
// undrawn, so just the handle shows on the track.
QString codeViewStyle()
{
    // The application sheet names Inter for every widget; a code view must stay monospaced.
    return QStringLiteral("QPlainTextEdit { border: none; border-radius: 5px; font-family: \"%1\"; font-size: 11pt; }")
               .arg(PythonCodeEditor::preferredFontFamily()) +
           QStringLiteral(
        "QScrollBar:vertical { background: #1a1d21; width: 10px; margin: 0px; }"
        "QScrollBar:horizontal { background: #1a1d21; height: 10px; margin: 0px; }"
        "QScrollBar::handle:vertical, QScrollBar::handle:horizontal { background: #4a4d52; border-radius: 5px; }"
        "QScrollBar::handle:vertical:hover, QScrollBar::handle:horizontal:hover { background: #6a6d72; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

// The type is compared exactly, and INITIAL carries no number. A REFINE entry with index 3 reads
// "REFINE #3"; an unknown type gives an empty text.
QString historyBadgeText(const Http::DtoCustomNodeHistory& entry)
{
    if (entry.type == "INITIAL")
        return QStringLiteral("INITIAL");
    if (entry.type == "REFINE")
        return QStringLiteral("REFINE #%1").arg(entry.index);
    if (entry.type == "MANUAL_EDIT")
        return QStringLiteral("MANUAL EDIT #%1").arg(entry.index);
    return QString();
}

// Cuts an ISO time to minutes: the date takes 10 characters, the T one and HH:MM five, which makes
// 16. YYYY-MM-DDTHH:MM:SS becomes YYYY-MM-DD, two spaces, HH:MM. There is no time zone conversion,
// and a shorter text is kept at its full length.
QString historyTimeText(const QString& timestamp)
{
    QString text = timestamp.left(16);
    text.replace(QLatin1Char('T'), QLatin1String("  "));
    return text;
}

namespace {

// Green is the starting value, so it serves REFINE and also any type that is not recognised.
QString badgeStyle(const std::string& type)
{
    QString colours = QStringLiteral("color: #43BD43; background-color: rgba(67,189,67,0.12);");
    if (type == "INITIAL")
        colours = QStringLiteral("color: #9CA3AF; background-color: #2A2D32;");
    else if (type == "MANUAL_EDIT")
        colours = QStringLiteral("color: #60A5FA; background-color: rgba(96,165,250,0.12);");
    return QStringLiteral("QLabel { %1 border-radius: 3px; padding: 2px 6px 2px 6px; }").arg(colours);
}

// The format is set before the text, because a QLabel otherwise guesses it and could render tags
// in a prompt as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace

// The parent owns the card, but the card is not put into any layout here. The layout returned
// through column belongs to the card and must not be used after the card is deleted; pass null
// when no rows will follow.
QWidget* makeHistoryCard(const Http::DtoCustomNodeHistory& entry, QWidget* parent, QVBoxLayout** column)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("historyCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the card by its object name, so the background and radius do not spread
    // to the labels inside.
    card->setStyleSheet(QStringLiteral("QWidget#historyCard { background-color: #1E2126; border-radius: 6px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel* badge = plainLabel(historyBadgeText(entry), card, "historyBadge");
    badge->setFont(loadInterFonts()->interFontFamily(QFont::Medium, 8));
    badge->setStyleSheet(badgeStyle(entry.type));
    header->addWidget(badge);
    QLabel* time = plainLabel(historyTimeText(QString::fromStdString(entry.timestamp)), card, "historyTime");
    time->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 8));
    time->setStyleSheet(QStringLiteral("color: #5A5E65;"));
    header->addWidget(time);
    // The stretch takes up the spare width and keeps the badge and time together on the left.
    header->addStretch();
    layout->addLayout(header);

    QLabel* prompt = plainLabel(QString::fromStdString(entry.prompt), card, "historyPrompt");
    prompt->setWordWrap(true);
    prompt->setFont(loadInterFonts()->interFontFamily(QFont::Normal, 9));
    prompt->setStyleSheet(QStringLiteral("color: #C8CCD1;"));
    layout->addWidget(prompt);
    if (column)
        *column = layout;
    return card;
}

// The INITIAL entry and unknown types do not count: INITIAL, REFINE, MANUAL_EDIT gives 2, and an
// empty history gives 0.
int historyEditCount(const std::vector<Http::DtoCustomNodeHistory>& history)
{
    int count = 0;
    for (const Http::DtoCustomNodeHistory& e : history)
        if (e.type == "REFINE" || e.type == "MANUAL_EDIT")
            ++count;
    return count;
}

} // namespace oxel_gui
