#include "gallery/SelectionPageParts.h"

#include "core/Fonts.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace oxel_gui {

QFont selectionPageFont(int points)
{
    QFont font(QStringLiteral("Inter"), points, QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QLabel* selectionPageCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color:rgb(142, 142, 142);"));
    label->setFont(selectionPageFont(9));
    return label;
}

QLabel* selectionPageNameLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // It shows an imageset's name: plain text, whatever it holds.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral(
        "color:rgb(255, 255, 255); background-color:rgb(34,37,41); border-radius:3px;padding-left: 8px; "
        "padding-right: 8px; padding-top: 6px; padding-bottom: 6px;"));
    label->setFont(selectionPageFont(11));
    return label;
}

namespace {

// A scroll area that asks for its height and gives part of it up only where
// its page has less room (a dialog on a 1366 x 768 screen).
class SelectionScroll : public QScrollArea
{
public:
    SelectionScroll(QWidget* parent, int height) : QScrollArea(parent), m_height(height) {}
    QSize sizeHint() const override { return QSize(QScrollArea::sizeHint().width(), m_height); }

private:
    int m_height;
};

// The least a shrunk list keeps: three of its rows.
constexpr int kLeastListHeight = 150;

} // namespace

QScrollArea* selectionPageScroll(QWidget* list, QWidget* parent, int height)
{
    auto* scroll = new SelectionScroll(parent, height);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    scroll->setMinimumHeight(std::min(height, kLeastListHeight));
    scroll->setMaximumHeight(height);
    scroll->setWidget(list);
    return scroll;
}

QVBoxLayout* selectionPageLayout(QWidget* page)
{
    loadInterFonts();
    page->setStyleSheet(QStringLiteral("background-color: rgb(26,29,33);"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 0, 24, 0);
    return layout;
}

} // namespace oxel_gui
