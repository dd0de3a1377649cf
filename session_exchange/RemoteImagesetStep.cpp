/*
 * Builds the page that lists the imagesets held on the server and lets the user filter them,
 * delete one or start a download. Showing the page sends a list request, the reply rebuilds the
 * rows, and picking a row stores its key, which createImagesetAndFetchData later hands to the
 * download. Deleting goes round the same loop: a delete request, its reply, then a new list
 * request. Requests and replies share the connection manager that the download object holds. The
 * filter text lives in the page, not in the rows, so it survives each rebuild.
 */
#include "session_exchange/RemoteImagesetStep.h"

#include "core/Fonts.h"
#include "core/LoginState.h"
#include "core/Log.h"
#include "server/HttpClient.h"
#include "server/RemoteLists.h"
#include "session_exchange/ImagesetDownload.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxDialogs.h"
#include "widgets/wxImage.h"
#include "widgets/wxSearchBox.h"
#include "widgets/PlainToolTip.h"

#include <QDateTime>
#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

namespace oxel_gui {

namespace {

QFont interFont(int points)
{
    QFont font(QStringLiteral("Inter"), points, QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for non-ASCII bytes.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

// m_name keeps the whole name and only the label gets the shortened one, with the tooltip showing
// the full text. The key identifies the row when it asks to be deleted.
RemoteSessionItem::RemoteSessionItem(const std::string& key, const std::string& name, const std::string& date,
                                     wxWidgetList* parent, bool hideDeleteButton)
    : wxWidgetListItem(parent), m_key(key), m_name(name), m_date(date)
{
    setFixedHeight(95);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_icon = new wxImage(this, *IconRegistry::instance()->folderBorderPixmap(), 48, 48);

    const QString fullName = QString::fromStdString(name);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setProperty("color", QStringLiteral("white"));
    m_nameLabel->setFont(interFont(11));
    m_nameLabel->setText(elidedName(fullName, m_nameLabel->font()));
    setToolTip(oxel_gui::plainToolTip(fullName));

    m_dateLabel = new QLabel(this);
    m_dateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_dateLabel->setProperty("color", QStringLiteral("gray"));
    // An empty or unparsable date gives an invalid QDateTime, and the label then stays blank. The
    // fixed en_US locale keeps month names in English whatever the system language is.
    const QDateTime when = QDateTime::fromString(QString::fromStdString(date), Qt::ISODateWithMs);
    if (when.isValid())
        m_dateLabel->setText(QLocale(QStringLiteral("en_US")).toString(when, QStringLiteral("MMM d,yyyy")));

    m_deleteButton = new wxTextButton(this, QStringLiteral("Delete Imageset"), Qt::AlignRight,
                                      QStringLiteral("rgb(5,118,185)"));
    m_deleteButton->setFont(interFont(9));
    m_deleteButton->setFixedSize(130, 25);
    m_deleteButton->setVisible(!hideDeleteButton);
    // The row deletes nothing itself. It only reports its key, and the page that connected to the
    // signal asks the user and sends the request.
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { emit deleteImageset(m_key); });

    m_outer = new QHBoxLayout(this);
    m_outer->setSpacing(12);
    m_outer->addWidget(m_icon);
    m_column = new QVBoxLayout();
    m_column->addStretch();
    m_inner = new QHBoxLayout();
    m_inner->addWidget(m_nameLabel);
    m_inner->addWidget(m_dateLabel);
    m_inner->addWidget(m_deleteButton);
    m_column->addLayout(m_inner);
    m_column->addStretch();
    m_outer->addLayout(m_column);
    m_outer->addSpacing(34);
}

// Returns the name unchanged if it fits in 350 pixels, otherwise its beginning followed by three
// dots. The font must be the one the label draws with, or the measured width is wrong.
QString RemoteSessionItem::elidedName(const QString& name, const QFont& font)
{
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(name) <= 350)
        return name;
    QString shown = QStringLiteral("...");
    for (int i = 0; i < name.size(); ++i) {
        // Each character goes in just before the dots, so the measured width already includes
        // them. If "abc..." takes 344 pixels and "abcd..." takes 356, the "d" inserted at index 3
        // is removed again and "abc..." is returned.
        shown.insert(i, name.at(i));
        if (metrics.horizontalAdvance(shown) > 350) {
            shown.remove(i, 1);
            break;
        }
    }
    return shown;
}

// Frees the icon and both labels ahead of the row itself. Qt takes a deleted child off its
// parent's list, so the row's destructor does not free them again, and the null pointers make a
// second call harmless.
void RemoteSessionItem::deleteChildWidgets()
{
    delete m_icon;
    delete m_nameLabel;
    delete m_dateLabel;
    m_icon = nullptr;
    m_nameLabel = nullptr;
    m_dateLabel = nullptr;
}

wxSearchBox* makeServerListSearchBox(QWidget* parent)
{
    auto* search = new wxSearchBox(parent, QSize(20, 20));
    search->setFont(interFont(12));
    search->setFixedSize(570, 48);
    search->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    search->setContentsMargins(20, 0, 0, 0);
    return search;
}

// Hides rows instead of removing them, so a shorter text brings them back. The match is a
// substring without regard to case: "kn" keeps "Left Knee" and hides "Hip". An empty text shows
// every RemoteSessionItem, and items of another type are left as they are.
void filterServerList(wxWidgetList* list, const QString& text)
{
    const QString needle = text.toLower();
    for (wxWidgetListItem* item : list->items())
        if (auto* row = qobject_cast<RemoteSessionItem*>(item))
            row->setVisible(needle.isEmpty() || QString::fromStdString(row->name()).toLower().contains(needle));
}

const char* const RemoteSessionImagesetStep::kExistsTitle = "Imageset Exists";
const char* const RemoteSessionImagesetStep::kExistsText =
    "A copy of this imageset exists in your local session. Try deleting it before downloading it again from the "
    "server";

RemoteSessionImagesetStep::RemoteSessionImagesetStep(QWidget* parent) : QWidget(parent)
{
    loadInterFonts();
    // The wizard takes the size of its pages: without one the list would
    // shrink to nothing.
    setFixedSize(600, 450);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 0, 5, 0);
    layout->addSpacing(20);
    m_search = makeServerListSearchBox(this);
    layout->addWidget(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &RemoteSessionImagesetStep::filterImagesets);

    // Takes turns with the search box: visible while a list is awaited, hidden again once
    // slotGetImagesetsCompleted has filled the rows.
    m_loading = new QLabel(QStringLiteral("Please wait, loading imagesets..."), this);
    m_loading->setProperty("color", QStringLiteral("white"));
    m_loading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_loading->setFont(interFont(10));
    m_loading->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_loading);

    layout->addSpacing(2);
    m_scroll = new QScrollArea(this);
    // Lets the list follow the width of the scroll area. This matters because the horizontal bar
    // is switched off, so anything wider could not be reached.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_scroll->setMinimumSize(20, 20);
    m_scroll->setFixedWidth(590);
    m_list = new wxWidgetList(m_scroll);
    m_scroll->setWidget(m_list);
    layout->addWidget(m_scroll);
    layout->addSpacing(9);
    // The key is stored apart from the row because rows are destroyed on a rebuild. Code that
    // clears the list must clear m_selectedKey too, or a download could start for an imageset that
    // is no longer listed.
    connect(m_list, &wxWidgetList::selected, this, [this] {
        if (auto* row = qobject_cast<RemoteSessionItem*>(m_list->selectedItem()))
            m_selectedKey = row->key();
        emit setNextButtonEnabled(true);
    });

    m_download = new ImagesetDownload(this, ImagesetDownload::Variant::RemoteList);
    // A direct callback, not a signal: its caller gets control back only after runModal has
    // returned.
    m_download->onImagesetExists = [this] { showImagesetExists(); };
    ImagesetDownload* d = m_download;
    // These connections pass the download's signals on under the page's own names, so a listener
    // needs to know only the page.
    connect(d, &ImagesetDownload::setNextButtonEnabled, this, &RemoteSessionImagesetStep::setNextButtonEnabled);
    connect(d, &ImagesetDownload::setProgressBarDownload, this, &RemoteSessionImagesetStep::setProgressBarDownload);
    connect(d, &ImagesetDownload::setProgressBarImageProcessing, this,
            &RemoteSessionImagesetStep::setProgressBarImageProcessing);
    connect(d, &ImagesetDownload::signalFileDownloadFiled, this, &RemoteSessionImagesetStep::signalFileDownloadFiled);
    connect(d, &ImagesetDownload::signalDisplayNotificationWithPercentage, this,
            &RemoteSessionImagesetStep::signalDisplayNotificationWithPercentage);
    connect(d, &ImagesetDownload::signalDisplayNotification, this,
            &RemoteSessionImagesetStep::signalDisplayNotification);
    connect(d, &ImagesetDownload::signalHideNotification, this, &RemoteSessionImagesetStep::signalHideNotification);
    connect(d, &ImagesetDownload::signalStopImagesetSynch, this, &RemoteSessionImagesetStep::signalStopImagesetSynch);
    connect(d, &ImagesetDownload::signalSwitchSyncButtonState, this,
            &RemoteSessionImagesetStep::signalSwitchSyncButtonState);

    // SendRequest's return value is not used here; the outcome of list and delete requests arrives
    // through these signals. They are connected once, in the constructor, since the same manager
    // serves every request of the page.
    Http::HttpConnectionManager* http = m_download->http();
    connect(http, &Http::HttpConnectionManager::SignalGetImagesetsCompleted, this,
            &RemoteSessionImagesetStep::slotGetImagesetsCompleted);
    connect(http, &Http::HttpConnectionManager::SignalDeleteImagesetByKeyCompleted, this,
            &RemoteSessionImagesetStep::onDeleted);
    connect(http, &Http::HttpConnectionManager::SignalRetrieveImagesAuditManager, this,
            [](const Http::RetrievedImages& images) {
                qDebug() << "SignalRetrieveImagesAuditManager" << int(images.second.size());
            });
    consoleLog("RemoteSessionImagesetStep initialized", 0);
}

RemoteSessionImagesetStep::~RemoteSessionImagesetStep() = default;

void RemoteSessionImagesetStep::setServerUrl(const QString& url)
{
    // The page always talks to the main server of the login; the shown URL
    // is the settings' own (the field is read-only).
    Q_UNUSED(url);
    m_download->http()->SetMainServerUrl();
}

// Drops only the remembered text. The search box itself catches up when the next list reply copies
// m_filter into it.
void RemoteSessionImagesetStep::clearFilterText()
{
    m_filter.clear();
}

// A runDialog that has been set replaces the real exec(). It must return QDialog result codes,
// because deleteImageset goes ahead only on QDialog::Accepted.
int RemoteSessionImagesetStep::runModal(QDialog* dialog)
{
    return runDialog ? runDialog(dialog) : dialog->exec();
}

// Every show starts afresh: old rows and the old selection go, and the list is requested again.
// The server URL is set before the request so that the request goes to the main server. m_filter
// is kept and applied again when the reply comes.
void RemoteSessionImagesetStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_download->http()->SetMainServerUrl();
    m_download->http()->SendRequest(Http::RequestType::GetImagesets, QByteArray(),
                                    QByteArray::fromStdString(LoginState.token));
    m_search->hide();
    m_loading->show();
    m_list->clear();
    m_selectedKey.clear();
    m_download->recreateSftpClient();
}

void RemoteSessionImagesetStep::slotGetImagesetsCompleted(const std::vector<Http::DtoImageset>& imagesets)
{
    // A reply that arrives after the page was hidden is dropped. Nothing is lost, as the next show
    // requests the list again.
    if (!isVisible())
        return;
    // Cleared again although showEvent did so already, because two replies can follow each other
    // and the second would otherwise add every row twice.
    m_list->clear();
    m_selectedKey.clear();
    std::vector<Http::DtoImageset> sorted = imagesets;
    // Sorts without regard to case, so "alpha" comes before "Beta". Names that differ only in case
    // compare as equal and keep the server's order, thanks to the stable sort.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Http::DtoImageset& a, const Http::DtoImageset& b) {
        return lowered(a.name) < lowered(b.name);
    });
    for (const Http::DtoImageset& imageset : sorted) {
        // The list reply is shown without a date, so an empty string is passed and the date label
        // stays blank.
        auto* row = new RemoteSessionItem(imageset.key, imageset.name, std::string(), m_list, false);
        m_list->addItem(row);
        connect(row, &RemoteSessionItem::deleteImageset, this, &RemoteSessionImagesetStep::deleteImageset);
    }
    // With a single imageset there is nothing to choose, so it is selected for the user. The size
    // check also guarantees that first() has an item to return.
    if (m_list->items().size() == 1)
        m_list->selectItem(m_list->items().first());
    m_search->show();
    m_search->setText(m_filter);
    // setText emits textChanged only if the text differs from what the box holds. When it is the
    // same, the new rows would stay unfiltered without this direct call.
    filterImagesets(m_filter);
    m_search->setFocus();
    m_loading->hide();
    emit setNextButtonEnabled(m_list->hasSelection());
}

void RemoteSessionImagesetStep::filterImagesets(QString text)
{
    m_filter = text;
    filterServerList(m_list, text);
}

// Finds the row by key and does nothing if it has gone from the list. After the user confirms, the
// page shows the loading label until onDeleted has requested a new list and the reply has come.
void RemoteSessionImagesetStep::deleteImageset(std::string imageset_key)
{
    const QList<wxWidgetListItem*> rows = m_list->items();
    const auto found = std::find_if(rows.begin(), rows.end(), [&imageset_key](wxWidgetListItem* item) {
        const auto* candidate = qobject_cast<RemoteSessionItem*>(item);
        return candidate && candidate->key() == imageset_key;
    });
    auto* row = found == rows.end() ? nullptr : qobject_cast<RemoteSessionItem*>(*found);
    if (!row)
        return;
    IconRegistry* icons = IconRegistry::instance();
    wxFramelessDialog dialog(*icons->warningCirclePixmap(), QStringLiteral("Delete Imageset"),
                             QStringLiteral("This will permanently delete the selected imageset"), this, true, true,
                             true, nullptr);
    dialog.setStyleSheet(QStringLiteral("QDialog{background-color: rgb(34,37,41);}"));
    dialog.setConfirmButtonText(QStringLiteral("Delete"));
    dialog.setIcon(icons->signDeletePixmap());
    // Each lock needs a matching unlock. Cancelling releases it just below, while after a
    // confirmation it stays in place until onDeleted releases it.
    emit lockParentWidget(true);
    if (runModal(&dialog) != QDialog::Accepted) {
        emit lockParentWidget(false);
        return;
    }
    emit signalDisplayNotification(QStringLiteral("Deleting imageset"), true, -1, QString());
    // The cached entry is renamed, not removed: "Knee" becomes "Kneedeleted", so an exact
    // comparison with the old name no longer matches. Both key and name must agree with the row.
    for (Http::DtoImageset& cached : remoteImagesets)
        if (cached.key == row->key() && cached.name == row->name())
            cached.name += "deleted";
    m_download->http()->SetMainServerUrl();
    // Must come before the row is deleted, as the key is read from it. The byte array holds its
    // own copy.
    m_download->http()->SendRequest(Http::RequestType::DeleteImagesetByKey, QByteArray::fromStdString(row->key()),
                                    QByteArray::fromStdString(LoginState.token));
    row->deleteChildWidgets();
    // The row leaves the list before it is freed, so the clear() below does not meet it again.
    m_list->removeItem(row);
    delete row;
    m_search->hide();
    m_loading->show();
    m_list->clear();
    m_selectedKey.clear();
}

// Runs on the server's reply to the delete request. It asks for the list again, turns Next off
// because the selection was cleared, and releases the lock taken in deleteImageset.
void RemoteSessionImagesetStep::onDeleted()
{
    qDebug() << "SignalDeleteImagesetByKeyCompleted";
    emit signalDisplayNotification(QStringLiteral("Imageset is deleted"), false, 2000, QString());
    m_download->http()->SendRequest(Http::RequestType::GetImagesets, QByteArray(),
                                    QByteArray::fromStdString(LoginState.token));
    emit setNextButtonEnabled(false);
    emit lockParentWidget(false);
}

// Purely a message with one button, so the dialog's result is ignored and the lock is released
// however it was closed.
void RemoteSessionImagesetStep::showImagesetExists()
{
    IconRegistry* icons = IconRegistry::instance();
    wxFramelessDialog dialog(*icons->warningCirclePixmap(), QString::fromLatin1(kExistsTitle),
                             QString::fromLatin1(kExistsText), this, true, false, true, nullptr);
    dialog.setStyleSheet(QStringLiteral("QDialog{background-color: rgb(34,37,41);}"));
    dialog.setConfirmButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonVisible(false);
    dialog.setIcon(icons->signWarningPixmap());
    emit lockParentWidget(true);
    runModal(&dialog);
    emit lockParentWidget(false);
}

// Passes the stored key on without checking it. m_selectedKey is empty after the list is cleared
// until a row is picked, so callers should rely on setNextButtonEnabled before coming here.
void RemoteSessionImagesetStep::createImagesetAndFetchData()
{
    qDebug() << "void RemoteSessionImagesetStep::createImagesetAndFetchData()";
    m_download->start(m_selectedKey);
}

// Only true has an effect; false neither resumes nor restarts a download.
void RemoteSessionImagesetStep::stopImagesetSynch(bool stop)
{
    if (stop)
        m_download->stop();
}

} // namespace oxel_gui
