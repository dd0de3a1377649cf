/*
 * Two wizard pages: one collects a test image for each data source of an audit, the other shows
 * the id of the processed audit. setInspectionPoints builds the rows, a row's button opens a menu,
 * and the choice is kept in that row as either a session image id or a local path. After a choice
 * the button is redrawn and the whole set is checked again, which turns Next on or off by signal.
 * Session images come from a nested wizard that answers later, so m_pickingRow holds the row until
 * it finishes. selections() does not check anything itself and can return rows without an image.
 */
#include "audit/AuditTestPages.h"

#include "audit/AuditLook.h"
#include "audit/AuditModals.h"
#include "gallery/GalleryState.h"
#include "models/PredictionWizardStepTwo.h"
#include "session_exchange/ImagesetImageList.h"
#include "storage/ImageRows.h"
#include "widgets/wxVirtualWizard.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

#include <memory>

namespace oxel_gui {

namespace {

// For a row still without an image; refreshRowButton swaps it with kSelected, so the user sees
// which data sources are left.
const char* kUnselected = "QPushButton { background: transparent; color: #9CA3AF; border: 1px solid #3A3D42; "
                          "border-radius: 4px; padding: 4px 10px; }QPushButton:hover { color: #E0E0E0; "
                          "border-color: #5A5E65; }";
const char* kSelected = "QPushButton { background: rgba(67,189,67,0.12); color: #43BD43; border: 1px solid #43BD43; "
                        "border-radius: 4px; padding: 4px 10px; }QPushButton:hover { background: "
                        "rgba(67,189,67,0.22); }";
const char* kMenuSheet =
    "QMenu { background-color: #1A1D21; border: none; padding: 4px; border-radius: 4px; }QMenu::item { color: "
    "#E0E0E0; padding: 8px 20px; background-color: transparent; border-radius: 3px; }QMenu::item:selected { "
    "background-color: #2D3139; color: #FFFFFF; }QMenu::separator { height: 1px; background: #3A3D42; margin: 4px "
    "8px; }";

} // namespace

// Reads the image's row from storage on each call, so a deletion since the last call is noticed. A
// negative id, a missing row and a failed read all give an empty string, and rowHasImage relies on
// that to count all three as no image.
QString AuditTestImageSelectionStep::sessionImageName(int imageId)
{
    if (imageId < 0)
        return QString();
    try {
        // The unique_ptr takes over the returned record and frees it on either return.
        std::unique_ptr<ImageRecord> image(selectImageById(imageId));
        return image ? QString::fromStdString(image->name) : QString();
    } catch (const std::exception& e) {
        qDebug() << "image" << imageId << "cannot be read:" << e.what();
        return QString();
    }
}

// The rows sit in a scroll area, so many data sources do not make the fixed-size page grow. There
// are no rows until setInspectionPoints is called.
AuditTestImageSelectionStep::AuditTestImageSelectionStep(QWidget* parent) : QWidget(parent)
{
    buildSessionPicker();
    setFixedSize(620, 450);
    setStyleSheet(QStringLiteral("background-color: rgb(26,29,33);"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* title = new QLabel(QStringLiteral("Select an image for each data source"), this);
    title->setStyleSheet(QStringLiteral("color:#ffffff;"));
    title->setFont(audit::interFont(10, 50));
    layout->addWidget(title);
    layout->addSpacing(12);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(content);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    // Takes up the spare height and keeps the rows at the top. rebuildRows removes it together
    // with the rows and adds it again as the last item.
    m_rowsLayout->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll);
}

// Builds one picker that serves all rows, so only m_pickingRow tells which row a finished pick
// belongs to. Notices and lock requests of the inner pages go out through this page's own signals,
// so its owner needs to connect to this page alone.
void AuditTestImageSelectionStep::buildSessionPicker()
{
    // A dialog window of its own, going with the page.
    m_picker = new wxVirtualWizard(this);
    m_picker->setFinishButtonText(QStringLiteral("Done"));
    m_imagesetPage = new PredictionWizardStepTwo(m_picker);
    m_imagesetPage->setFixedSize(570, 450);
    m_imagePage = new ImagesetImageList(m_picker);
    // A test image is never refused for its size.
    m_imagePage->sizeLimitMb = 10000;
    m_picker->addStep(m_imagesetPage, QStringLiteral("Select Imageset"));
    m_picker->addStep(m_imagePage, QStringLiteral("Select Image"));

    connect(m_imagesetPage, &PredictionWizardStepTwo::setNextButtonEnabled, this, [this](bool enabled) {
        // The image page gets the imageset id before Next is switched on, so it knows its imageset
        // by the time the user moves on. Without an active imageset the earlier id stays.
        if (activeImageset)
            m_imagePage->requestedImagesetId = activeImageset->id;
        m_picker->setNextButtonEnabled(enabled);
    });
    connect(m_imagesetPage, &PredictionWizardStepTwo::signalDisplayNotification, this,
            &AuditTestImageSelectionStep::signalDisplayNotification);
    connect(m_imagesetPage, &PredictionWizardStepTwo::signalRequestLockScreen, this,
            &AuditTestImageSelectionStep::signalRequestLockScreen);
    connect(m_imagesetPage, &PredictionWizardStepTwo::signalHideNotification, this,
            &AuditTestImageSelectionStep::signalHideNotification);
    connect(m_imagesetPage, &PredictionWizardStepTwo::signalDisableWizard, m_picker,
            [this](bool disable) { m_picker->setEnabled(!disable); });
    connect(m_imagePage, &ImagesetImageList::setNextButtonEnabled, m_picker, &wxVirtualWizard::setNextButtonEnabled);
    connect(m_imagePage, &ImagesetImageList::signalDisplayNotification, this,
            &AuditTestImageSelectionStep::signalDisplayNotification);
    connect(m_imagePage, &ImagesetImageList::signalHideNotification, this,
            &AuditTestImageSelectionStep::signalHideNotification);
    connect(m_picker, &wxVirtualWizard::finished, this, [this](QStackedWidget*) { onSessionImagePicked(); });
}

// Moves the picker's result into the row that opened it. Does nothing when no row is waiting (-1)
// or when the index lies past the present rows.
void AuditTestImageSelectionStep::onSessionImagePicked()
{
    if (m_pickingRow < 0 || m_pickingRow >= rowCount())
        return;
    const std::vector<int> ids = m_imagePage->selectedImageIds();
    DataSourceRow& row = m_rows[size_t(m_pickingRow)];
    // A row holds one image, so the lowest of several ids is taken: 12, 7 and 9 give 7. An empty
    // selection gives -1, which leaves the row without an image.
    row.image_id = ids.empty() ? -1 : *std::min_element(ids.begin(), ids.end());
    // A local path wins over image_id wherever a row is read, so a path left here would hide the
    // new choice.
    row.local_path.clear();
    refreshRowButton(m_pickingRow);
    updateNextButton();
    m_pickingRow = -1;
}

// Drops all earlier choices, even when the same points are passed again. The check at the end
// turns Next off, since new rows hold no image and an empty list counts as incomplete.
void AuditTestImageSelectionStep::setInspectionPoints(const std::vector<AuditInspectionPoint>& points)
{
    m_points = points;
    rebuildRows();
    updateNextButton();
}

void AuditTestImageSelectionStep::rebuildRows()
{
    // takeAt(0) empties the layout from the front until it returns null. Deleting the item does
    // not delete its widget, so the widget is hidden at once and deleted later by the event loop.
    // The stretch is an item without a widget.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_rows.clear();
    QWidget* content = m_rowsLayout->parentWidget();
    for (const AuditInspectionPoint& point : m_points) {
        DataSourceRow row;
        row.data_source = point.name;
        row.widget = new QWidget(content);
        auto* h = new QHBoxLayout(row.widget);
        h->setContentsMargins(0, 0, 0, 0);
        row.label = new QLabel(QStringLiteral("Data Source: ") + QString::fromStdString(point.name), row.widget);
        // A server's name, shown as typed.
        row.label->setTextFormat(Qt::PlainText);
        row.label->setStyleSheet(QStringLiteral("color:#ffffff;"));
        row.label->setFont(audit::interFont(9, 50));
        row.button = new QPushButton(QStringLiteral("Select Image"), row.widget);
        row.button->setCursor(Qt::PointingHandCursor);
        row.button->setStyleSheet(QLatin1String(kUnselected));
        row.button->setFont(audit::interFont(8, 50));
        h->addWidget(row.label);
        h->addStretch();
        h->addWidget(row.button);
        m_rowsLayout->addWidget(row.widget);
        // The button captures the row's index and not its address, because push_back may move the
        // rows. The index stays right since rows are only ever replaced all together, here.
        const int index = int(m_rows.size());
        connect(row.button, &QPushButton::clicked, this, [this, index] { showImageSourceMenu(index); });
        m_rows.push_back(row);
    }
    m_rowsLayout->addStretch();
}

// The row keeps its earlier image until a new choice is completed: closing the menu or cancelling
// the file dialog changes nothing. While the picker is visible no second menu opens, as there is
// only one m_pickingRow.
void AuditTestImageSelectionStep::showImageSourceMenu(int i)
{
    if (i < 0 || i >= rowCount() || m_picker->isVisible())
        return;
    QMenu menu(this);
    menu.setStyleSheet(QLatin1String(kMenuSheet));
    menu.addAction(QStringLiteral("From Session..."));
    menu.addAction(QStringLiteral("From Local Folder..."));
    QPushButton* button = m_rows[size_t(i)].button;
    // The result is compared with the order of the addAction calls above, 0 for the session and 1
    // for the local folder, so both have to be changed together.
    const int choice = audit::runMenu(&menu, button->mapToGlobal(QPoint(0, button->height())));
    DataSourceRow& row = m_rows[size_t(i)];
    if (choice == 0) {
        // The row changes when the picker finishes with "Done".
        m_pickingRow = i;
        // The picker is shared, so what was selected for another row is cleared before it opens
        // for this one.
        m_imagePage->clearSelection();
        audit::runWizard(m_picker);
        return;
    }
    if (choice == 1) {
        const QString path = audit::chooseOpenFile(this, QStringLiteral("Select Image"), QString(),
                                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"));
        if (path.isEmpty())
            return;
        row.local_path = path;
        // A row has one source at a time: taking a file drops the session image.
        row.image_id = -1;
    } else {
        return;
    }
    refreshRowButton(i);
    updateNextButton();
}

// The local path is looked at first, as in the other methods that read a row. A session image
// without a readable name is shown as "1 image".
void AuditTestImageSelectionStep::refreshRowButton(int i)
{
    DataSourceRow& row = m_rows[size_t(i)];
    if (!row.local_path.isEmpty()) {
        row.button->setText(QFileInfo(row.local_path).fileName());
        row.button->setStyleSheet(QLatin1String(kSelected));
    } else if (row.image_id < 0) {
        row.button->setText(QStringLiteral("Select Image"));
        row.button->setStyleSheet(QLatin1String(kUnselected));
    } else {
        const QString name = sessionImageName(row.image_id);
        row.button->setText(name.isEmpty() ? QStringLiteral("1 image") : name);
        row.button->setStyleSheet(QLatin1String(kSelected));
    }
}

bool AuditTestImageSelectionStep::rowHasImage(const DataSourceRow& row) const
{
    // A session image deleted since it was chosen is no image.
    return !row.local_path.isEmpty() || !sessionImageName(row.image_id).isEmpty();
}

// Judges all rows together: first each needs an image, then the names must differ. While an image
// is missing, an earlier notice about equal names is hidden, because that check is not reached.
void AuditTestImageSelectionStep::updateNextButton()
{
    // Without this start value an audit with no data sources would pass the loop as complete.
    bool complete = !m_rows.empty();
    for (const DataSourceRow& row : m_rows)
        complete = complete && rowHasImage(row);
    if (!complete) {
        emit signalHideNotification();
        emit setNextButtonEnabled(false);
        return;
    }
    if (hasDuplicateImageNames()) {
        emit signalDisplayNotification(QStringLiteral("Selected images must have unique names."), false, 3000,
                                       QString());
        emit setNextButtonEnabled(false);
        return;
    }
    emit signalHideNotification();
    emit setNextButtonEnabled(true);
}

bool AuditTestImageSelectionStep::hasDuplicateImageNames() const
{
    QSet<QString> names;
    for (const DataSourceRow& row : m_rows) {
        const QString name =
            !row.local_path.isEmpty() ? QFileInfo(row.local_path).fileName() : sessionImageName(row.image_id);
        // Rows without a name are skipped, so two of them are not duplicates of each other.
        if (name.isEmpty())
            continue;
        if (names.contains(name))
            return true;
        names.insert(name);
    }
    return false;
}

// Gives one entry for each row in row order; a row without an image carries -1 and an empty path.
std::vector<TestImageSelection> AuditTestImageSelectionStep::selections() const
{
    std::vector<TestImageSelection> out;
    for (const DataSourceRow& row : m_rows)
        out.push_back(TestImageSelection{row.data_source, row.image_id, row.local_path.toStdString()});
    return out;
}

// ------------------------------------------------------------------ result

AuditResultDialog::AuditResultDialog(QWidget* parent) : QWidget(parent)
{
    setFixedSize(600, 540);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    auto* content = new QWidget(this);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(10, 10, 10, 10);
    // Stands until setResults puts in the text with the audit id.
    m_message = new QLabel(QStringLiteral("Audit has been processed.\nCheck the results in OxelWeb."), content);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral(
        "QLabel {   background-color: #21252B;   color: #ABB2BF;   border: 1px solid #3B4048;   border-radius: 8px;   "
        "font-size: 18px;   font-weight: bold;   padding: 24px; }"));
    inner->addWidget(m_message);
    layout->addWidget(content);
}

void AuditResultDialog::setResults(const Http::DtoAuditResult& result)
{
    emit setNextButtonEnabled(true);
    m_message->setText(
        QStringLiteral("Audit has been processed.\nCheck the results in OxelWeb. (Audit ID: %1)").arg(result.audit_id));
}

// There is nothing to fill in on this page, so the closing button is turned on each time it is
// shown, whether or not setResults was called before.
void AuditResultDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit setNextButtonEnabled(true);
}

} // namespace oxel_gui
