/*
 * Builds the pages a wizard shows in turn to import audit data: a server address, an audit, its
 * inspection points, and the dates and switches for the images. The pages do not know each other;
 * the caller reads each result through a getter and hands the URL and audit name on through
 * setters. Each page refreshes itself in showEvent, so those setters must run before the page is
 * shown. The two list pages each own an HTTP client: showEvent sends the request, and a signal
 * brings back the answer or an error text. Every page reports through setNextButtonEnabled whether
 * the user may go on.
 */
#include "session_exchange/AuditImportPages.h"

#include "core/Fonts.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "server/HttpClient.h"
#include "session_exchange/RemoteImagesetStep.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxLineEdit.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxWidgetList.h"

#include <QCalendarWidget>
#include <QDebug>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

QFont interFont(int points, int weight = QFont::Normal)
{
    QFont font(QStringLiteral("Inter"), points, weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// The label expands in both directions, so while it is visible its centred message takes up the
// free room of the page, and hiding it gives that room back to the list.
QLabel* statusText(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setProperty("color", QStringLiteral("white"));
    label->setFont(interFont(10));
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return label;
}

// Puts the client's raw message on the first line and a fixed explanation on the second; both list
// pages show the result in their status label.
QString connectionErrorText(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    return QString::fromStdString(message) + QStringLiteral("\nConnection to OxelAudit cannot be established.");
}

// Each page starts at the runtime of the settings.
Http::HttpConnectionManager* runtimeClient(QObject* owner)
{
    auto* http = new Http::HttpConnectionManager();
    // The page becomes the owner, so the client is destroyed together with the page that listens
    // to it.
    http->setParent(owner);
    // This is only the starting address; setServerUrl of the page replaces it with the one chosen
    // in the wizard.
    http->SetHostUrl(QString::fromStdString(g_settings.audit_url), g_settings.audit_port);
    return http;
}

} // namespace

bool parseRuntimeUrl(const QString& text, QString* host, int* port)
{
    QString candidate = text.trimmed();
    // Without a scheme QUrl would take the "myhost" of "myhost:8080" for the scheme and find no
    // host, so http is put in front first.
    if (!candidate.contains(QStringLiteral("://")))
        candidate.prepend(QStringLiteral("http://"));
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    // Only host and port are handed back, so anything else in the URL, such as a login, a query or
    // a fragment, would be lost silently. Such input is refused instead.
    if (url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return false;
    const int p = url.port();
    if (p < 1 || p > 65535)
        return false;
    *host = url.host();
    *port = p;
    return true;
}

// forRaroder takes precedence over forAudit in the prompt, but whether the field can be edited and
// the info panel appears depends on forAudit alone.
SetupDeployStep::SetupDeployStep(QWidget* parent, bool forRaroder, bool forAudit)
    : QWidget(parent), m_forRaroder(forRaroder), m_forAudit(forAudit)
{
    loadInterFonts();
    setFixedSize(600, 450);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 25, 0, 0);
    layout->setSpacing(0);
    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(25, 0, 25, 0);
    inner->addSpacing(10);
    m_prompt = new QLabel(forRaroder ? QStringLiteral("Please enter OxelRaroder server URL.")
                          : forAudit ? QStringLiteral("Please enter OxelAudit server URL.")
                                     : QStringLiteral("Please enter server URL."),
                          this);
    m_prompt->setProperty("type", QStringLiteral("deploy_settings"));
    m_prompt->setFont(interFont(10, 57));
    inner->addWidget(m_prompt);
    inner->addSpacing(10);
    m_url = new wxLineEdit(QString(), this);
    m_url->setFixedSize(550, 48);
    m_url->setStyleSheet(QStringLiteral("color: white; background-color: rgba(255,255,255,22); font-family:'Inter'; "
                                        "font-size:16px; font-weight:500; border:none; border-radius: 4px;"));
    m_url->setPlaceholderText(QStringLiteral("http://"));
    m_url->setTextMargins(14, 4, 14, 4);
    // A disabled field still accepts setText from code and still emits textChanged, so showEvent
    // can fill it for the main server too.
    m_url->setEnabled(forAudit);
    inner->addWidget(m_url);
    layout->addLayout(inner);
    layout->addStretch();

    m_info = new QWidget(this);
    m_info->setFixedSize(600, 60);
    m_info->setStyleSheet(QStringLiteral("QWidget{ background-color: #222529; }"));
    auto* info = new QHBoxLayout(m_info);
    info->setContentsMargins(20, 0, 0, 0);
    info->addSpacing(10);
    info->addWidget(new wxImage(m_info, *IconRegistry::instance()->infoPixmap(), 20, 20));
    info->addSpacing(10);
    auto* infoText = new QLabel(QStringLiteral("Imports imagesets from the OxelRaroder backend"), m_info);
    infoText->setFont(interFont(8));
    infoText->setStyleSheet(QStringLiteral("QLabel { color: #BDBDBD; font-family: Inter;}"));
    info->addWidget(infoText);
    info->addStretch();
    layout->addWidget(m_info);
    m_info->setVisible(!forAudit);

    // Text made only of spaces counts as empty. For audits the second condition is false, so the
    // info panel stays hidden whatever is typed.
    connect(m_url, &QLineEdit::textChanged, this, [this](const QString& text) {
        const bool filled = !text.trimmed().isEmpty();
        emit setNextButtonEnabled(filled);
        m_info->setVisible(filled && !m_forAudit);
    });
}

QString SetupDeployStep::serverUrl() const
{
    return m_url ? m_url->text().trimmed() : QString();
}

void SetupDeployStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_forAudit)
        m_url->setText(QStringLiteral("http://%1:%2").arg(QString::fromStdString(g_settings.audit_url))
                           .arg(g_settings.audit_port));
    else
        m_url->setText(QStringLiteral("https://%1:%2").arg(QString::fromStdString(g_settings.base_url))
                           .arg(g_settings.base_port));
    // setText emits textChanged only when the text really changes. On a second visit with the same
    // address nothing would fire, so Next is enabled explicitly.
    emit setNextButtonEnabled(true);
}

// Sets up the search box, status label and list, then wires them: typing filters the rows, a
// selection stores the audit name, and the client's signals fill the list or show an error.
ImportAuditSelectStep::ImportAuditSelectStep(QWidget* parent) : QWidget(parent)
{
    loadInterFonts();
    setFixedSize(600, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 0, 25, 0);
    layout->addSpacing(20);
    m_search = makeServerListSearchBox(this);
    layout->addWidget(m_search);
    m_status = statusText(this, QStringLiteral("Please wait, loading audit list..."));
    layout->addWidget(m_status);
    layout->addSpacing(2);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedWidth(570);
    scroll->setMinimumSize(20, 20);
    m_list = new wxWidgetList(scroll);
    scroll->setWidget(m_list);
    layout->addWidget(scroll);
    layout->addSpacing(9);

    m_http = runtimeClient(this);
    connect(m_search, &QLineEdit::textChanged, this, &ImportAuditSelectStep::filter);
    // The name is copied into m_selected because the rows are deleted or replaced when the list is
    // filled again, while selectedAuditName may be read later.
    connect(m_list, &wxWidgetList::selected, this, [this] {
        if (auto* row = qobject_cast<RemoteSessionItem*>(m_list->selectedItem()))
            m_selected = row->name();
        emit setNextButtonEnabled(true);
    });
    connect(m_http, &Http::HttpConnectionManager::SignalGetStatusCompleted, this,
            &ImportAuditSelectStep::slotGetStatusCompleted);
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& message) {
        m_status->setText(connectionErrorText(message));
        m_status->show();
    });
    consoleLog("ImportAuditSelectStep initialized", 0);
}

// Must be called before the page is shown, since showEvent sends its request at once to the
// address set by then.
void ImportAuditSelectStep::setServerUrl(QString url)
{
    m_http->SetBaseUrl(url);
}

void ImportAuditSelectStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The runtime gets no login token of the main server.
    m_http->SendRequest(Http::RequestType::RuntimeGetStatus);
    m_status->setText(QStringLiteral("Please wait, loading audit list..."));
    m_status->show();
    // The search box stays hidden while there is nothing to search; slotGetStatusCompleted shows
    // it again, and after an error it remains hidden.
    m_search->hide();
    m_list->clear();
}

// Replaces the rows with the audits of the reply and swaps the status label for the search box.
void ImportAuditSelectStep::slotGetStatusCompleted(Http::DtoStatus audit_status)
{
    // A reply can arrive after the user has left the page. It is dropped, so a hidden page does
    // not change the state of the Next button.
    if (!isVisible())
        return;
    m_list->clear();
    for (const std::string& audit : audit_status.all_audits)
        m_list->addItem(new RemoteSessionItem(std::string(), audit, std::string(), m_list, true));
    // A sole audit leaves no choice, so it is selected without a click; with two or more the user
    // has to pick one.
    if (m_list->items().size() == 1)
        m_list->selectItem(m_list->items().first());
    m_search->show();
    // Runs after the rows are added, so that text left from an earlier visit does not go on
    // filtering the new list.
    m_search->clear();
    m_search->setFocus();
    m_status->hide();
    // Sent last, so Next reflects the finished list: with no audits, or several and none picked,
    // it is disabled.
    emit setNextButtonEnabled(m_list->hasSelection());
}

void ImportAuditSelectStep::filter(const QString& text)
{
    filterServerList(m_list, text);
}

// The check state of a row is the icon in column 0. The two icons are loaded once and kept as
// members, because isRowChecked recognises them by identity and not by their picture.
ImportAuditInspPointSelectStep::ImportAuditInspPointSelectStep(QWidget* parent)
    : QWidget(parent),
      m_checked(QStringLiteral(":/OxelWidgets/Assets/Icons/Gallery/checkbox_selected.svg")),
      m_unchecked(QStringLiteral(":/OxelWidgets/Assets/Icons/Gallery/checkbox_unselected.svg"))
{
    loadInterFonts();
    setFixedSize(600, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(25, 25, 13, 20);
    m_status = statusText(this, QStringLiteral("Please wait, loading data sources..."));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    layout->addSpacing(2);
    m_hint = new QLabel(QStringLiteral("Select one or multiple data source(s)"), this);
    m_hint->setProperty("type", QStringLiteral("deploy_settings"));
    m_hint->setFont(interFont(10, 57));
    layout->addWidget(m_hint);
    layout->addSpacing(5);
    m_table = new QTableWidget(0, 2, this);
    m_table->setIconSize(QSize(32, 32));
    m_table->setFixedHeight(250);
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setAlternatingRowColors(false);
    m_table->setShowGrid(false);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setColumnWidth(0, 50);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
    layout->addStretch();
    auto* row = new QHBoxLayout();
    row->addStretch();
    // The caption doubles as state: onSelectButtonPressed reads it to decide what to do. It starts
    // as "Deselect All" because onPoints inserts the rows checked.
    m_select = new wxButtonBlue(QStringLiteral("Deselect All"), this);
    m_select->setFixedSize(157, 38);
    m_select->setBlue(true);
    row->addWidget(m_select);
    layout->addLayout(row);

    m_http = runtimeClient(this);
    connect(m_table, &QTableWidget::cellClicked, this, &ImportAuditInspPointSelectStep::onCellClicked);
    connect(m_select, &QPushButton::released, this, &ImportAuditInspPointSelectStep::onSelectButtonPressed);
    connect(m_http, &Http::HttpConnectionManager::SignalGetInspectionPointsCompleted, this,
            &ImportAuditInspPointSelectStep::onPoints);
    // Without data there is nothing to choose, so the hint and the button go away; onPoints brings
    // them back with the next filled reply.
    connect(m_http, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& message) {
        m_status->setText(connectionErrorText(message));
        m_status->show();
        m_hint->hide();
        m_select->hide();
    });
}

void ImportAuditInspPointSelectStep::setServerUrl(QString url)
{
    m_http->SetBaseUrl(url);
}

// Asks for the points of m_audit, so setAuditName and setServerUrl must have been called before
// the page is shown.
void ImportAuditInspPointSelectStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_http->SendRequest(Http::RequestType::GetInspectionPoints, QByteArray::fromStdString(m_audit));
    // The selection getters walk the table's rows, so with no rows they return nothing while the
    // reply is pending, even though m_points still holds the previous answer.
    m_table->setRowCount(0);
    m_status->setText(QStringLiteral("Please wait, loading insp. list..."));
    m_status->show();
}

// Fills one table row per point in the order of the reply, so row n belongs to m_points[n].
// selectedInspectionPoints relies on this, so sorting the table or adding other rows would return
// the wrong views.
void ImportAuditInspPointSelectStep::onPoints(const std::vector<Http::DtoAuditPipelineInspectionPoint>& points)
{
    m_points = points;
    m_table->setRowCount(0);
    if (points.empty()) {
        m_hint->hide();
        m_select->hide();
        m_status->setText(QStringLiteral("No inspection point available"));
        m_status->show();
        return;
    }
    m_status->hide();
    m_hint->show();
    m_select->show();
    for (const Http::DtoAuditPipelineInspectionPoint& point : points) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        auto* check = new QTableWidgetItem(m_checked, QString());
        check->setTextAlignment(Qt::AlignCenter);
        // The item stays enabled so that its cell can be clicked, but a double click must not open
        // a text editor on it.
        check->setFlags(check->flags() & ~Qt::ItemIsEditable);
        m_table->setItem(row, 0, check);
        auto* name = new QTableWidgetItem(QString::fromStdString(point.name));
        name->setFlags(Qt::ItemIsEnabled);
        m_table->setItem(row, 1, name);
    }
    emit setNextButtonEnabled(true);
}

// Copies of a QIcon share its cacheKey, so the key tells which member the cell was given. An icon
// newly loaded from the same file would have another key and count as unchecked, so always set
// m_checked or m_unchecked themselves. A missing item counts as unchecked.
bool ImportAuditInspPointSelectStep::isRowChecked(int row) const
{
    const QTableWidgetItem* item = m_table->item(row, 0);
    return item && item->icon().cacheKey() == m_checked.cacheKey();
}

bool ImportAuditInspPointSelectStep::anyChecked() const
{
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (isRowChecked(row))
            return true;
    return false;
}

// Toggles a row when its check cell is clicked; clicks on the name do nothing.
void ImportAuditInspPointSelectStep::onCellClicked(int row, int column)
{
    if (column != 0)
        return;
    if (QTableWidgetItem* item = m_table->item(row, 0))
        item->setIcon(isRowChecked(row) ? m_unchecked : m_checked);
    // With three rows, unchecking two keeps the caption; unchecking the third turns it into
    // "Select All", so that the next press checks the rows instead of clearing an already empty
    // selection.
    if (!anyChecked())
        m_select->setText(QStringLiteral("Select All"));
    emit setNextButtonEnabled(anyChecked());
}

// Takes the wanted action from the caption before flipping it. The comparison is with the literal
// text, so a changed or translated caption must be changed here, in the constructor and in
// onCellClicked alike.
void ImportAuditInspPointSelectStep::onSelectButtonPressed()
{
    const bool selectAll = m_select->text() == QLatin1String("Select All");
    m_select->setText(selectAll ? QStringLiteral("Deselect All") : QStringLiteral("Select All"));
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (QTableWidgetItem* item = m_table->item(row, 0))
            item->setIcon(selectAll ? m_checked : m_unchecked);
    // All rows now have the same state, so selectAll itself answers whether something is checked.
    emit setNextButtonEnabled(selectAll);
}

// Returns the view numbers of the checked rows, top to bottom. The view is not in the table, so it
// is looked up in m_points by row number, with a bound check in case the two differ in length.
std::vector<int> ImportAuditInspPointSelectStep::selectedInspectionPoints() const
{
    std::vector<int> views;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (!isRowChecked(row) || !m_table->item(row, 1) || row >= int(m_points.size()))
            continue;
        qDebug() << m_points[row].view;
        views.push_back(m_points[row].view);
    }
    return views;
}

// Reads the names from column 1 in the same row order as selectedInspectionPoints, so entry i of
// both results describes the same point.
std::vector<std::string> ImportAuditInspPointSelectStep::selectedInspectionPointNames() const
{
    std::vector<std::string> names;
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (isRowChecked(row) && m_table->item(row, 1))
            names.push_back(m_table->item(row, 1)->text().toStdString());
    return names;
}

// Lays the date rows and check boxes out in a scroll area, while the two calendars float above it
// as hidden children of the page.
AuditImagesStep::AuditImagesStep(QWidget* parent, int hideAcquisition) : QWidget(parent)
{
    loadInterFonts();
    setFixedSize(600, 500);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 10, 0, 0);
    main->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(500);
    auto* content = new QWidget(m_scroll);
    m_scroll->setWidget(content);
    main->addWidget(m_scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 0, 32, 26);

    // The parent is the page and not the scrolled content, and no layout holds the calendar. It
    // can therefore overlap the rows and be placed freely by the handler in dateRow.
    auto makeCalendar = [this] {
        auto* calendar = new QCalendarWidget(this);
        calendar->setFixedSize(400, 200);
        calendar->setDateRange(QDate(1900, 1, 1), QDate(3000, 1, 1));
        calendar->setGridVisible(true);
        calendar->hide();
        return calendar;
    };
    m_startCalendar = makeCalendar();
    m_endCalendar = makeCalendar();

    auto* time = new QLabel(QStringLiteral("TIME"), content);
    time->setStyleSheet(QStringLiteral("QLabel{ color: rgba(242, 242, 242, 0.55); }"));
    time->setFont(interFont(8, 57));
    layout->addWidget(time);
    // Created without a parent; dateRow puts each label into its row, which then owns it.
    m_startLabel = new QLabel(QStringLiteral("Choose Start Date"));
    m_endLabel = new QLabel(QStringLiteral("Choose End Date"));
    layout->addWidget(dateRow(content, m_startLabel, m_startCalendar, m_endCalendar));
    layout->addWidget(dateRow(content, m_endLabel, m_endCalendar, m_startCalendar));
    layout->addSpacing(40);

    auto* line = new QLabel(content);
    line->setFixedHeight(2);
    line->setStyleSheet(QStringLiteral("QLabel {background-color: rgba(34, 37, 41, 1);}"));
    layout->addWidget(line);
    layout->addSpacing(10);
    auto makeBox = [content](const QString& text) {
        auto* box = new wxCheckBox(content, text);
        box->setCheckable(true);
        box->setMinimumHeight(30);
        box->setFont(interFont(10));
        return box;
    };
    m_disputed = makeBox(QStringLiteral("Disputed images only"));
    // Set before the signals are connected, so nobody hears of it here; showEvent announces the
    // state.
    m_disputed->setChecked(true);
    layout->addWidget(m_disputed);
    layout->addSpacing(10);
    m_acquisition = makeBox(QStringLiteral("Image Acquisition"));
    m_acquisition->setVisible(hideAcquisition == 0);
    layout->addWidget(m_acquisition);
    layout->addSpacing(10);
    for (int pair = 0; pair < 3; ++pair) {
        auto* row = new QHBoxLayout();
        for (int i = 1; i <= 2; ++i) {
            // Numbers the boxes 1 to 6 across the three rows: pair 1 with i 2 gives 1 * 2 + 2 = 4.
            wxCheckBox* tag = makeBox(QStringLiteral("Custom Tag %1").arg(pair * 2 + i));
            // The tag boxes are hidden, yet keep their place, so showing one later would not shift
            // the rest of the page.
            QSizePolicy keep = tag->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            tag->setSizePolicy(keep);
            tag->hide();
            row->addWidget(tag);
        }
        layout->addLayout(row);
        if (pair < 2)
            layout->addSpacing(5);
    }
    layout->addSpacing(40);

    connect(m_disputed, &QPushButton::toggled, this, &AuditImagesStep::signalDisputedImagesToggled);
    connect(m_acquisition, &QPushButton::toggled, this, &AuditImagesStep::signalImageAcquisitionToggled);
    // clicked comes only from the user. Setting a date from code, as resetDateLabels does, does
    // not emit it and so does not count as a choice.
    connect(m_startCalendar, &QCalendarWidget::clicked, this, &AuditImagesStep::chooseStartDate);
    connect(m_endCalendar, &QCalendarWidget::clicked, this, &AuditImagesStep::chooseEndDate);
}

// Builds one row with its label and a button that opens or closes the row's calendar. The other
// calendar is passed in so that opening one closes the other and they never overlap.
QWidget* AuditImagesStep::dateRow(QWidget* parent, QLabel* label, QCalendarWidget* calendar, QCalendarWidget* other)
{
    auto* row = new QWidget(parent);
    row->setFixedSize(536, 48);
    row->setStyleSheet(QStringLiteral("QWidget{ background-color: #222529; border-radius: 4px; }"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(15, 0, 15, 0);
    label->setParent(row);
    label->setStyleSheet(QStringLiteral("QLabel{ color: rgba(255, 255, 255, 1); }"));
    label->setFont(interFont(9, 57));
    layout->addWidget(label);
    layout->addStretch();
    auto* button = new wxImageButton(QSize(24, 24), QStringLiteral(":/Icons/Assets/Icons/Deploy/calendar.svg"),
                                     QStringLiteral(":/Icons/Assets/Icons/Deploy/calendar-hover.svg"),
                                     QStringLiteral(":/Icons/Assets/Icons/Deploy/calendar.svg"), QSize(24, 24));
    button->setParent(row);
    layout->addWidget(button);
    connect(button, &QToolButton::clicked, this, [this, row, calendar, other] {
        other->hide();
        if (calendar->isVisible()) {
            calendar->hide();
            return;
        }
        // The row's position is relative to the scrolled content, but the calendar is a child of
        // the page, so the point is mapped to take in the scroll offset. With the row at y 60,
        // scrolled by 40 and the scroll area 10 below the page's top, the row appears at 30 and
        // the calendar goes to 30 + 48 + 2 = 80.
        const QPoint inContent = row->pos();
        const QPoint onPage = m_scroll->widget()->mapTo(this, inContent);
        calendar->move(onPage.x(), onPage.y() + row->height() + 2);
        calendar->show();
        calendar->raise();
    });
    return row;
}

// The flags are needed because a calendar has a selected date, at first today, even if the user
// chose none. Equal dates pass, so a range of a single day is allowed.
bool AuditImagesStep::datesComplete() const
{
    // A range that ends before it starts selects nothing: not complete.
    return m_startChosen && m_endChosen && startDate() <= endDate();
}

// Sets the date itself as well, since a direct call does not come from a click in the calendar.
// Next is judged on both dates: with the end on 5 May, choosing 10 May as the start disables it
// until one of them changes.
void AuditImagesStep::chooseStartDate(const QDate& date)
{
    m_startCalendar->setSelectedDate(date);
    m_startCalendar->hide();
    m_startLabel->setText(date.toString(Qt::TextDate));
    m_startChosen = true;
    emit setNextButtonEnabled(datesComplete());
}

void AuditImagesStep::chooseEndDate(const QDate& date)
{
    m_endCalendar->setSelectedDate(date);
    m_endCalendar->hide();
    m_endLabel->setText(date.toString(Qt::TextDate));
    m_endChosen = true;
    qDebug() << "End Date Calendar activated" << date;
    emit setNextButtonEnabled(datesComplete());
}

// Forgets both choices and puts the calendars back to today. It emits nothing, so Next follows
// only at the next show or choice.
void AuditImagesStep::resetDateLabels()
{
    m_startLabel->setText(QStringLiteral("Choose Start Date"));
    m_endLabel->setText(QStringLiteral("Choose End Date"));
    m_startChosen = false;
    m_endChosen = false;
    m_startCalendar->setSelectedDate(QDate::currentDate());
    m_endCalendar->setSelectedDate(QDate::currentDate());
}

// Before a choice this is the calendar's preselected day and not an invalid date, so the value
// alone does not tell whether the user picked it.
QDate AuditImagesStep::startDate() const
{
    return m_startCalendar->selectedDate();
}

QDate AuditImagesStep::endDate() const
{
    return m_endCalendar->selectedDate();
}

// Announces both switches at each show, because toggled fires only on a change and listeners would
// otherwise not learn the starting state. If the disputed box was off, they get false first and
// then true from the setChecked below; the acquisition box keeps its state.
void AuditImagesStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit signalDisputedImagesToggled(m_disputed->isChecked());
    emit signalImageAcquisitionToggled(m_acquisition->isChecked());
    m_disputed->setChecked(true);
    emit setNextButtonEnabled(datesComplete());
}

// Hiding the page alone would leave an open calendar marked as shown, and it would reappear with
// the page, so both are closed explicitly.
void AuditImagesStep::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_startCalendar->hide();
    m_endCalendar->hide();
}

} // namespace oxel_gui
