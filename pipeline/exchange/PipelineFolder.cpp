/*
 * Shows one stored pipeline as a checkable card with its name, node count, date and purpose, and
 * reports clicks to its owner by pipeline key. Date and purpose are taken from the record once, at
 * construction. The node count and renames go back to the database row by key, so they work on
 * what is stored at that moment. Mouse events become signals carrying the key, and a right click
 * is routed through the menu button.
 */
#include "pipeline/exchange/PipelineFolder.h"

#include "core/Fonts.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImage.h"
#include "widgets/PlainToolTip.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include <memory>

namespace oxel_gui {

namespace {

constexpr int kMedium = 57;

QFont cardFont(int weight, int pointSize)
{
    QFont font = loadInterFonts()->interFontFamily(weight, pointSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QLabel* caption(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setFont(cardFont(kMedium, 8));
    label->setStyleSheet(QStringLiteral("QLabel {color: #B0B3B7;}"));
    return label;
}

QLabel* value(QWidget* parent, const QString& text, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(cardFont(kMedium, 8));
    label->setProperty("type", QStringLiteral("normal"));
    return label;
}

const char* const kCardSheet =
    "QPushButton { color: white; background-color: rgb(26,29,33); border: 2px outset transparent; "
    "border-radius: 6px; }"
    "QPushButton:hover { border: 2px outset rgb(88,88,88); }"
    "QPushButton:pressed { background-color: rgb(30,49,63); }"
    "QPushButton:checked { color: rgb(250,207,250); border: 2px outset rgb(70,207,70); "
    "background-color: rgba(70,207,70,50); }"
    "QPushButton:disabled { background-color: rgba(26, 29, 33,89); }";

} // namespace

// Copies what it needs from the record and keeps no reference to it, so the caller may drop the
// record afterwards.
PipelineFolder::PipelineFolder(QWidget* parent, const PipelineRecord& record, int orderId)
    : QPushButton(parent),
      m_key(record.key),
      m_data(record.pipeline_data),
      m_date(record.date),
      m_purpose(record.purpose),
      m_orderId(orderId)
{
    setFixedSize(328, 201);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(cardFont(QFont::Normal, 12));
    setStyleSheet(QLatin1String(kCardSheet));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    header->addWidget(new wxImage(this, QPixmap(QStringLiteral(":/Main/Assets/Icons/Pipeline/pipeline_editor.svg")), 24, 24));
    header->addSpacing(10);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    m_nameLabel->setFont(cardFont(kMedium, 12));
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_nameLabel->setFixedHeight(24);
    m_nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_nameLabel->setProperty("type", QStringLiteral("normal"));
    header->addWidget(m_nameLabel);
    header->addStretch();
    m_menuButton = new wxIconButton(this, *IconRegistry::instance()->moreIcon(), 2, QSize(28, 40));
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    m_menuButton->setStyleSheet(QStringLiteral("background-color: transparent; "));
    // The key and order id go out unchanged, so the receiver knows which card asked for the menu.
    connect(m_menuButton, &QPushButton::released, this, [this] { emit signalShowEditMenu(m_key, m_orderId); });
    header->addWidget(m_menuButton);
    column->addLayout(header);
    column->addStretch();

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(caption(this, QStringLiteral("NUMBER OF NODES:")));
    countRow->addSpacing(3);
    // Only a placeholder: showEvent() puts in the real count before the card is seen.
    m_countLabel = value(this, QStringLiteral("0"), "nodeCountLabel");
    countRow->addWidget(m_countLabel);
    countRow->addStretch();
    column->addLayout(countRow);
    column->addSpacing(4);

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(caption(this, QStringLiteral("CREATED:")));
    dateRow->addSpacing(3);
    dateRow->addWidget(value(this, QString::fromStdString(m_date), "dateLabel"));
    dateRow->addStretch();
    column->addLayout(dateRow);
    column->addSpacing(16);

    auto* purposeColumn = new QVBoxLayout;
    purposeColumn->addWidget(caption(this, QStringLiteral("PURPOSE/TASK:")));
    purposeColumn->addSpacing(4);
    purposeColumn->addWidget(value(this, QString::fromStdString(m_purpose), "purposeLabel"));
    purposeColumn->addStretch();
    column->addLayout(purposeColumn);
    column->addSpacing(10);

    // Comes last because shortening the name measures it in the label's font, set further up. The
    // object name and tooltip keep the full name; only the label is cut.
    m_name = QString::fromStdString(record.name);
    setObjectName(m_name);
    setToolTip(oxel_gui::plainToolTip(m_name));
    m_nameLabel->setText(elidedName(m_name, m_nameLabel->font()));
}

// A name that fits is returned whole. Otherwise characters are added while they and the dots still
// fit. With a limit of 100, characters 10 wide and dots 9 wide, nine characters make 99 and fit, a
// tenth would make 109, so nine and the dots are returned. If not even one character fits, only
// the dots remain.
QString PipelineFolder::elidedName(const QString& name, const QFont& font)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(name) <= kNameWidth)
        return name;
    const QString dots = QStringLiteral("...");
    QString prefix;
    for (const QChar c : name) {
        if (metrics.horizontalAdvance(prefix + c + dots) > kNameWidth)
            break;
        prefix += c;
    }
    return prefix + dots;
}

// With store false only the card changes. An empty name, or a key whose row is gone, leaves both
// card and database untouched.
void PipelineFolder::setPipelineName(const QString& name, bool store)
{
    // The lookup hands over a record that this method must delete; the unique_ptr does so on the
    // early return too.
    std::unique_ptr<PipelineRecord> row(selectPipelineByKey(m_key));
    if (!row || name.isEmpty())
        return;
    m_name = name;
    setObjectName(name);
    setToolTip(oxel_gui::plainToolTip(name));
    m_nameLabel->setText(elidedName(name, m_nameLabel->font()));
    if (store) {
        // The row was read just now, so the update writes its other fields back as they stand in
        // the database, not as the card copied them at construction. A stored rename also resets
        // the executed mark.
        row->name = name.toStdString();
        row->executed = false;
        updatePipeline(row.get());
    }
}

// Reads the row again instead of using m_data, so a graph edited since the card was built is
// counted correctly. A graph with three entries under "nodes" shows 3 and "{}" shows 0, while a
// missing row or text that is not a JSON object shows nothing.
void PipelineFolder::refreshNodeCount()
{
    std::unique_ptr<PipelineRecord> row(selectPipelineByKey(m_key));
    if (!row) {
        m_countLabel->clear();
        return;
    }
    // A new pipeline stores "{}": it has no nodes, not an unknown number of
    // them. Only a graph that cannot be read leaves the count empty.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(row->pipeline_data));
    if (!document.isObject()) {
        m_countLabel->clear();
        return;
    }
    // A "nodes" value that is absent or not an array turns into an empty array and so counts as 0.
    m_countLabel->setText(QString::number(document.object().value(QLatin1String("nodes")).toArray().size()));
}

// Mind the signal names: checking the card emits signalFolderSelected, and unchecking it emits
// signalFolderChecked.
void PipelineFolder::slotToggled(bool checked)
{
    if (checked)
        emit signalFolderSelected(m_key);
    else
        emit signalFolderChecked(m_key);
}

void PipelineFolder::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so the button's own check state is settled before the owner hears
    // of the click.
    QPushButton::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        // With Ctrl held, the card only toggles and this signal is left out.
        if (!(event->modifiers() & Qt::ControlModifier))
            emit signalFolderChecked(m_key);
    } else if (event->button() == Qt::RightButton) {
        repaint();
        // Presses the menu button for 100 milliseconds; its release then emits signalShowEditMenu,
        // the same path as a direct click on it.
        m_menuButton->animateClick(100);
    }
}

// Qt sends a release before and after this event. A plain double click therefore emits
// signalFolderChecked three times in all, with signalFolderSelected once, just before the last of
// them. Receivers must cope with the repeats.
void PipelineFolder::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit signalFolderChecked(m_key);
        emit signalFolderSelected(m_key);
    }
    QPushButton::mouseDoubleClickEvent(event);
}

// Recounts at each show, so returning from the editor brings the number up to date.
void PipelineFolder::showEvent(QShowEvent* event)
{
    refreshNodeCount();
    QPushButton::showEvent(event);
}

} // namespace oxel_gui
