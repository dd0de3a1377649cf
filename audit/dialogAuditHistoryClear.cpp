/*
 * Builds a dialog that turns a date range or an id range into one JSON delete request. One flag,
 * m_dateChecked, decides which range counts; the entries of the other mode stay in their widgets
 * but are ignored. Mode clicks, typed ids and picked dates all end in updateDeleteButton, which
 * enables or disables Delete. Accepting closes the dialog, asks for confirmation, builds the body
 * with requestBody and hands it to the dialog's own HTTP client. The outcome arrives later as a
 * client signal and is passed on as a notification, so the object has to outlive its own closing.
 */
#include "audit/dialogAuditHistoryClear.h"

#include "audit/AuditLook.h"
#include "audit/AuditModals.h"
#include "audit/AuditServer.h"
#include "core/Fonts.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxImageButton.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace oxel_train_gui {

namespace {

const char* kSectionSheet = "QLabel{ color: rgba(242, 242, 242, 0.55); }";
// The two prompts also serve as markers: restyleDateLabels takes a label that still shows its
// prompt as one without a picked date.
const char* kStartText = "Choose Start Date";
const char* kEndText = "Choose End Date";
const QString kInactive = QStringLiteral(
    "QLabel{ color:rgba(242, 242, 242, 0.55);font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;"
    "line-height:18px;height:48px;background:#222529;border-radius:4px; }");
const QString kActive = QStringLiteral(
    "QLabel{ color:rgb(255, 255, 255);font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;"
    "line-height:18px;height:48px;background:#222529;border-radius:4px; }");
// Held in 64 bits, like the parsed ids, so that an 11-digit entry can be compared with it without
// overflowing.
constexpr qint64 kLargestId = 2147483647;

QLineEdit* idField(QWidget* parent, const QString& placeholder)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFixedSize(536, 48);
    field->setTextMargins(16, 12, 16, 12);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setStyleSheet(QStringLiteral(
        "color:#BDBDBD;font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;line-height:18px;height:"
        "48px;background:#222529;border-radius:4px;"));
    // Typing is limited to 0 or a number of up to 11 digits without a leading zero. 2147483648 can
    // therefore still be typed; readIds is what refuses it.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^(0|[1-9][0-9]{0,10})$")),
                                                        field));
    return field;
}

QCalendarWidget* calendar(QWidget* parent)
{
    auto* c = new QCalendarWidget(parent);
    c->setFixedSize(400, 200);
    c->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    c->setGridVisible(true);
    c->setDateRange(QDate(1900, 1, 1), QDate(3000, 1, 1));
    // Without the explicit hide the calendar, a child in no layout, would appear together with the
    // dialog.
    c->hide();
    return c;
}

} // namespace

// Builds all the widgets first and connects them last, because the connected slots end in
// updateDeleteButton, which reads the calendars, the id fields and m_delete.
dialogAuditHistoryClear::dialogAuditHistoryClear(QWidget* parent)
    : QDialog(parent),
      m_checked(QStringLiteral(":/OxelWidgets/Assets/Icons/Gallery/checkbox_selected.svg")),
      m_unchecked(QStringLiteral(":/OxelWidgets/Assets/Icons/Gallery/checkbox_unselected.svg")),
      m_client(std::make_unique<Http::HttpConnectionManager>())
{
    loadInterFonts();
    setFixedSize(590, 600);
    setProperty("type", "import_export_dialog");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 10, 30, 10);
    layout->setSpacing(3);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Delete Audit Data"), this);
    title->setMinimumHeight(85);
    title->setProperty("type", "select_format");
    title->setFont(audit::interFont(20, 50));
    title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // No parent is passed here; the dialog becomes the parent when the header layout is added to
    // its layout below.
    auto* close = new oxel_gui::wxImageButton(QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                              QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(),
                                              QSize(36, 36));
    connect(close, &QAbstractButton::clicked, this, &QDialog::close);
    header->addWidget(title);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addSpacing(10);

    // Creates the button through the pointer it is given, so one lambda fills both m_dateBox and
    // m_idBox. The buttons are not checkable: the icon only mirrors m_dateChecked and has to be
    // swapped by hand.
    auto modeRow = [this](QPushButton** box, const QString& text, const QString& sheet) {
        auto* row = new QHBoxLayout;
        *box = new QPushButton(this);
        (*box)->setFlat(true);
        (*box)->setIconSize(QSize(32, 32));
        (*box)->setFixedSize(32, 32);
        (*box)->setStyleSheet(QStringLiteral("QPushButton{border:none; background: transparent;}"));
        auto* label = new QLabel(text, this);
        label->setStyleSheet(sheet);
        label->setFont(audit::interFont(8, 57));
        row->addWidget(*box);
        row->addWidget(label);
        row->addStretch();
        return row;
    };

    auto* time = new QVBoxLayout;
    time->setContentsMargins(0, 0, 0, 0);
    time->addLayout(modeRow(&m_dateBox, QStringLiteral("TIME"), QLatin1String(kSectionSheet) + QStringLiteral("; ")));
    m_startRow = dateRow(&m_startLabel, &m_startButton, QLatin1String(kStartText));
    m_endRow = dateRow(&m_endLabel, &m_endButton, QLatin1String(kEndText));
    time->addWidget(m_startRow);
    time->addWidget(m_endRow);
    layout->addLayout(time);
    layout->addSpacing(10);

    auto* ids = new QVBoxLayout;
    ids->addLayout(modeRow(&m_idBox, QStringLiteral("AUDIT ID"), QLatin1String(kSectionSheet)));
    m_startId = idField(this, QStringLiteral("Start Audit ID"));
    m_endId = idField(this, QStringLiteral("End Audit ID"));
    ids->addWidget(m_startId);
    ids->addWidget(m_endId);
    layout->addLayout(ids);
    layout->addSpacing(20);

    layout->addSpacing(20);
    auto* separator = new QLabel(this);
    separator->setFixedHeight(2);
    separator->setStyleSheet(QStringLiteral("QLabel {background-color: rgba(34, 37, 41, 1);}"));
    layout->addWidget(separator);
    layout->addSpacing(20);

    auto* names = new QHBoxLayout;
    auto* select = new QLabel(QStringLiteral("Select Audit"), this);
    select->setStyleSheet(QLatin1String(kSectionSheet));
    select->setFont(audit::interFont(10, 57));
    m_audits = new QComboBox(this);
    m_audits->setFixedSize(410, 48);
    m_audits->setFont(audit::interFont(8, 50));
    m_audits->setStyleSheet(
        QStringLiteral("background-color:#222529; color:#ffffff; border: none; border-radius: 5px;padding:5px;"));
    // Index 0 has to stay the entry for all audits, since requestBody names an audit only for an
    // index above 0.
    m_audits->addItem(QStringLiteral("ALL AUDITS"));
    names->addWidget(select);
    names->addSpacing(18);
    names->addWidget(m_audits);
    names->addStretch();
    layout->addLayout(names);

    layout->addStretch();
    layout->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new oxel_gui::wxButton(this, QStringLiteral("Cancel"));
    cancel->setProperty("type", "transparent_button");
    cancel->setFixedSize(156, 40);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    m_delete = new oxel_gui::wxButtonGreen(QStringLiteral("Delete"), this);
    m_delete->setFixedSize(156, 40);
    // Nothing is chosen yet; updateDeleteButton enables it once the entries of the current mode
    // form a valid range.
    m_delete->setEnabled(false);
    connect(m_delete, &QPushButton::clicked, this, &dialogAuditHistoryClear::slotAccepted);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_delete);
    layout->addLayout(buttons);
    layout->addSpacing(20);

    m_startCalendar = calendar(this);
    m_endCalendar = calendar(this);
    // These icons have to match the initial m_dateChecked, which is true: the select methods swap
    // icons only when the mode changes.
    m_dateBox->setIcon(m_checked);
    m_idBox->setIcon(m_unchecked);
    m_startLabel->setStyleSheet(kInactive);
    m_endLabel->setStyleSheet(kInactive);

    connect(m_dateBox, &QPushButton::clicked, this, &dialogAuditHistoryClear::selectDateMode);
    connect(m_idBox, &QPushButton::clicked, this, &dialogAuditHistoryClear::selectIdMode);
    // Every change of the text selects the id mode and checks the range again, so typing an id is
    // enough to leave the date mode.
    connect(m_startId, &QLineEdit::textChanged, this, &dialogAuditHistoryClear::selectIdMode);
    connect(m_endId, &QLineEdit::textChanged, this, &dialogAuditHistoryClear::selectIdMode);
    connect(m_startButton, &QAbstractButton::clicked, this, [this] { openCalendar(m_startCalendar, m_startRow); });
    connect(m_endButton, &QAbstractButton::clicked, this, [this] { openCalendar(m_endCalendar, m_endRow); });
    connect(m_startCalendar, &QCalendarWidget::clicked, this,
            [this](const QDate& d) { pickDate(m_startCalendar, m_startLabel, &m_startChosen, d); });
    connect(m_endCalendar, &QCalendarWidget::clicked, this,
            [this](const QDate& d) { pickDate(m_endCalendar, m_endLabel, &m_endChosen, d); });

    audit::pointAtAuditServer(*m_client);
    connect(m_client.get(), &Http::HttpConnectionManager::SignalDeleteAuditHistoryCompleted, this,
            [this] { notify(QStringLiteral("Delete Completed")); });
    connect(m_client.get(), &Http::HttpConnectionManager::SignalErrorOccured, this,
            [this](const std::string& message) { notify(audit::serverMessage(message)); });
}

// Defined here because the unique_ptr needs the complete HttpConnectionManager to delete it, and
// the header only declares that class.
dialogAuditHistoryClear::~dialogAuditHistoryClear() = default;

// Hands the label and the button back through the pointers and returns the row. The row is a
// direct child of the dialog, so openCalendar can use its geometry as dialog coordinates.
QWidget* dialogAuditHistoryClear::dateRow(QLabel** label, QAbstractButton** button, const QString& text)
{
    auto* row = new QWidget(this);
    row->setFixedSize(536, 48);
    row->setStyleSheet(QStringLiteral("QWidget{ background-color: #222529; border-radius: 4px; }"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(15, 0, 15, 0);
    *label = new QLabel(text, row);
    (*label)->setFont(audit::interFont(8, 57));
    auto* open = new oxel_gui::wxImageButton(QSize(30, 30), QStringLiteral(":/Icons/Assets/Icons/Deploy/calendar.svg"),
                                             QStringLiteral(":/Icons/Assets/Icons/Deploy/calendar-hover.svg"),
                                             QString(), QSize(36, 36));
    *button = open;
    layout->addWidget(*label);
    layout->addStretch();
    layout->addWidget(open);
    return row;
}

// A former choice is lost: until the user picks again, a delete covers all audits. The audit at
// position i of the vector lands at index i + 1 of the list.
void dialogAuditHistoryClear::setAudits(std::vector<Http::DtoAuditConfigs> audits)
{
    m_audits->clear();
    m_audits->addItem(QStringLiteral("ALL AUDITS"));
    for (const Http::DtoAuditConfigs& a : audits)
        m_audits->addItem(QString::fromStdString(a.name));
    m_audits->setCurrentIndex(0);
}

bool dialogAuditHistoryClear::dateMode() const
{
    return m_dateChecked;
}

// In the id mode both labels are greyed. In the date mode only a label with a picked date turns
// white, so after picking just the start date the end label stays grey.
void dialogAuditHistoryClear::restyleDateLabels(bool active)
{
    m_startLabel->setStyleSheet(active && m_startLabel->text() != QLatin1String(kStartText) ? kActive : kInactive);
    m_endLabel->setStyleSheet(active && m_endLabel->text() != QLatin1String(kEndText) ? kActive : kInactive);
}

// May be called while the mode is already on, as openCalendar does; the labels and the Delete
// button are refreshed even then.
void dialogAuditHistoryClear::selectDateMode()
{
    restyleDateLabels(true);
    if (!m_dateChecked) {
        m_dateChecked = true;
        m_dateBox->setIcon(m_checked);
        m_idBox->setIcon(m_unchecked);
    }
    // Has to follow the change of m_dateChecked, which selects the rules that are applied.
    updateDeleteButton();
}

// Picked dates and their flags are kept, so going back to the date mode restores the earlier
// range.
void dialogAuditHistoryClear::selectIdMode()
{
    restyleDateLabels(false);
    if (m_dateChecked) {
        m_dateChecked = false;
        m_dateBox->setIcon(m_unchecked);
        m_idBox->setIcon(m_checked);
    }
    updateDeleteButton();
}

// Works as a toggle for the calendar of the row and always hides the other one, so at most one is
// open.
void dialogAuditHistoryClear::openCalendar(QCalendarWidget* calendar, QWidget* row)
{
    QCalendarWidget* other = calendar == m_startCalendar ? m_endCalendar : m_startCalendar;
    if (calendar->isVisible()) {
        calendar->hide();
    } else {
        // The calendar floats over the rows below. bottom() is the row's last pixel line, so a row
        // at y 100 with height 48 gives 147, and the calendar starts at 149.
        calendar->move(row->geometry().left(), row->geometry().bottom() + 2);
        calendar->show();
    }
    other->hide();
    calendar->raise();
    selectDateMode();
}

void dialogAuditHistoryClear::pickDate(QCalendarWidget* calendar, QLabel* label, bool* chosen, const QDate& date)
{
    calendar->hide();
    label->setStyleSheet(kActive);
    // The same words on every system.
    label->setText(QLocale::c().toString(date, QStringLiteral("ddd MMM d yyyy")));
    *chosen = true;
    // Comes after the flag is set; otherwise the second of the two dates would not enable Delete.
    updateDeleteButton();
}

// Only emits the signal; the text becomes visible through whatever is connected to it.
void dialogAuditHistoryClear::notify(const QString& text)
{
    emit signalDisplayNotification(text, false, 2000, QString());
}

// Both outputs are written even when the result is false, an unreadable text giving 0, so callers
// have to test the result first. There is no lower bound here; the validator keeps a minus sign
// from being typed.
bool dialogAuditHistoryClear::readIds(qint64* start, qint64* end) const
{
    bool okStart = false, okEnd = false;
    *start = m_startId->text().toLongLong(&okStart);
    *end = m_endId->text().toLongLong(&okEnd);
    return okStart && okEnd && *start <= kLargestId && *end <= kLargestId;
}

void dialogAuditHistoryClear::updateDeleteButton()
{
    if (m_dateChecked) {
        // The flags are needed because a QCalendarWidget has a selected date from the start, which
        // would otherwise pass for the user's choice.
        bool enabled = m_startChosen && m_endChosen;
        // A range that ends before it starts would be sent as it stands.
        if (enabled && m_startCalendar->selectedDate() > m_endCalendar->selectedDate()) {
            notify(QStringLiteral("Start date should not be after end date"));
            enabled = false;
        }
        m_delete->setEnabled(enabled);
        return;
    }
    // A half-filled range disables Delete without a message, as the user may still be typing.
    if (m_startId->text().isEmpty() || m_endId->text().isEmpty()) {
        m_delete->setEnabled(false);
        return;
    }
    qint64 start = 0, end = 0;
    if (!readIds(&start, &end)) {
        notify(QStringLiteral("Audit IDs go up to 2147483647"));
        m_delete->setEnabled(false);
        return;
    }
    // Runs on each keystroke: with start 10 and end 25, the first digit 2 brings the message
    // below, then 25 enables Delete and hides it. Equal ids are refused.
    if (start < end) {
        m_delete->setEnabled(true);
        emit signalHideNotification();
    } else {
        notify(QStringLiteral("Start ID should be lower than end ID"));
        m_delete->setEnabled(false);
    }
}

// Checks the range again instead of relying on the button, since it can be called at any time. The
// conditions mirror those of updateDeleteButton, so a change to one has to be made in both.
QByteArray dialogAuditHistoryClear::requestBody() const
{
    QJsonObject body;
    if (m_dateChecked) {
        if (!m_startChosen || !m_endChosen || m_startCalendar->selectedDate() > m_endCalendar->selectedDate())
            return QByteArray();
        // The times stretch the range over whole days: the same date for start and end covers that
        // day from 00:00:00 to 23:59:59.
        body.insert("after_date", m_startCalendar->selectedDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                      QStringLiteral(" 00:00:00"));
        body.insert("before_date", m_endCalendar->selectedDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                       QStringLiteral(" 23:59:59"));
    } else if (!m_startId->text().isEmpty() && !m_endId->text().isEmpty()) {
        qint64 start = 0, end = 0;
        if (!readIds(&start, &end) || start >= end)
            return QByteArray();
        body.insert("after_audit_id", start);
        body.insert("before_audit_id", end);
    } else {
        return QByteArray();
    }
    // The key is left out for all audits. Testing the index rather than the text keeps an audit
    // that happens to be called "ALL AUDITS" selectable.
    if (m_audits->currentIndex() > 0)
        body.insert("audit_names", QJsonArray{m_audits->currentText()});
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

void dialogAuditHistoryClear::slotAccepted()
{
    // Must only hide the dialog: the rest of this slot and the client's later signals still use
    // the object.
    close();
    IconRegistry* icons = IconRegistry::instance();
    oxel_gui::wxFramelessDialog confirm(*icons->warningCirclePixmap(), QStringLiteral("Delete Audit Data"),
                                        QStringLiteral("This will permanently delete the data of the selected audits"),
                                        this, true, true, true, nullptr);
    confirm.setConfirmButtonText(QStringLiteral("Delete"));
    confirm.setIcon(*icons->signDeletePixmap());
    if (audit::runDialog(&confirm) != QDialog::Accepted)
        return;
    const QByteArray body = requestBody();
    // This slot is public and can run without the button, so an invalid range ends here and
    // nothing is sent.
    if (body.isEmpty())
        return;
    qDebug().noquote() << body;
    audit::pointAtAuditServer(*m_client);
    m_client->SendRequest(Http::RequestType::DeleteAuditHistory, body);
}

} // namespace oxel_train_gui
