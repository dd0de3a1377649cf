/*
 * Asks for a start and an end ID in a frameless dialog and lets the user confirm only a usable
 * range. Each edit of either field runs updateSelectButton, which parses both texts through
 * startId and endId and switches the Select button. Select accepts the dialog; Cancel, the close
 * button and Escape reject it. The two getters read the fields directly, so their values are sure
 * to form a valid range only after the dialog was accepted through Select.
 */
#include "gallery/DialogImageIdRangeSelection.h"

#include "core/Fonts.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImageButton.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {
const char* const kFieldStyle =
    "QLineEdit { color:#BDBDBD; font-family:'Inter'; font-weight:600; font-size:15px; height:48px; "
    "background:#222529; border-radius:4px; padding-left: 10px;}";
} // namespace

DialogImageIdRangeSelection::DialogImageIdRangeSelection(QWidget* parent) : QDialog(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    setFixedSize(400, 320);
    // Without a window frame there is no system title bar, hence the title label and close button
    // built below.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setProperty("type", QStringLiteral("import_export_dialog"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 30, 20);
    layout->setSpacing(15);

    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Select ID Range"), this);
    title->setMinimumHeight(85);
    title->setProperty("type", QStringLiteral("select_format"));
    title->setFont(fonts->interFontFamily(QFont::Normal, 20));
    titleRow->addWidget(title);
    titleRow->addStretch();
    m_close = new wxImageButton(QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(), QSize(36, 36));
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(m_close);
    layout->addLayout(titleRow);
    layout->addSpacing(10);

    // The upper bound has nine digits and stays below the int limit of 2147483647, so a number
    // within it converts without overflow. One validator, owned by the dialog, serves both fields.
    auto* validator = new QIntValidator(1, 999999999, this);
    m_start = new QLineEdit(this);
    m_start->setPlaceholderText(QStringLiteral("Enter Start ID"));
    m_end = new QLineEdit(this);
    m_end->setPlaceholderText(QStringLiteral("Enter End ID"));
    for (QLineEdit* field : {m_start, m_end}) {
        field->setValidator(validator);
        field->setStyleSheet(QString::fromLatin1(kFieldStyle));
        // textChanged also fires when code sets the text, so the button follows in that case too.
        connect(field, &QLineEdit::textChanged, this, &DialogImageIdRangeSelection::updateSelectButton);
        layout->addWidget(field);
    }
    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_cancel = new wxButton(this, QStringLiteral("Cancel"));
    m_cancel->setProperty("type", QStringLiteral("transparent_button"));
    m_cancel->setFixedSize(120, 40);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_select = new wxButtonGreen(QStringLiteral("Select"), this);
    m_select->setFixedSize(120, 40);
    // Both fields start empty and no textChanged has fired yet, so the initial state is set by
    // hand.
    m_select->setEnabled(false);
    connect(m_select, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_select);
    layout->addLayout(buttons);
}

int DialogImageIdRangeSelection::startId() const
{
    // toInt gives 0 for empty or unreadable text, a value updateSelectButton rejects.
    return m_start->text().toInt();
}

int DialogImageIdRangeSelection::endId() const
{
    return m_end->text().toInt();
}

void DialogImageIdRangeSelection::updateSelectButton()
{
    const bool filled = !m_start->text().isEmpty() && !m_end->text().isEmpty();
    // The validator lets an unfinished entry such as 0 stand while typing, so the lower bound is
    // tested again here. 5 to 5 is allowed and covers a single ID; 5 to 3 keeps the button
    // disabled.
    m_select->setEnabled(filled && startId() > 0 && endId() > 0 && endId() >= startId());
}

void DialogImageIdRangeSelection::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace oxel_gui
