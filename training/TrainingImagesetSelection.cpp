/*
 * Builds the wizard page that lists the open session's imagesets, splits one into training and
 * test images and publishes the chosen one as the imageset to train on. Each time the page is
 * shown, the list is rebuilt from the database, and every row counts its own sets. Choosing a row
 * passes those counts through a plain function that returns a verdict, and the page applies it to
 * the Next button, the action bar and the shared training state. A split writes assign_type on the
 * images, then has the row recount and selects it again, so the new verdict rests on what the
 * database holds. Long loops process pending events, so other slots can run in the middle of a
 * load or a split.
 */
#include "training/TrainingImagesetSelection.h"

#include "core/Fonts.h"
#include "datasets/formats/ActiveSession.h"
#include "gallery/GalleryState.h"
#include "models/PredictionContext.h"
#include "storage/Database.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RoiRows.h"
#include "storage/RowAccess.h"
#include "training/TrainingState.h"
#include "widgets/wxButtons.h"
#include "widgets/wxWizardList.h"
#include "widgets/wxImage.h"
#include "widgets/wxSearchBox.h"
#include "widgets/PlainToolTip.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRandomGenerator64>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <exception>
#include <numeric>

using rowaccess::owned;

namespace oxel_gui {

namespace {

// Names compared byte by byte with ASCII letters folded to lower case.
bool foldedLess(const std::string& a, const std::string& b)
{
    // The casts are needed because char may be signed: a byte above 127, as in UTF-8 text, would
    // reach std::tolower as a negative value, for which its behaviour is undefined.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

// Adds a caption with an empty count label below it, centred vertically by the two stretches. The
// count label is handed back through count, because its text is only set later, by
// refreshSetCounts.
void addSetColumn(QHBoxLayout* layout, QWidget* row, const QString& caption, QLabel** count)
{
    InterFontProvider* fonts = loadInterFonts();
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(caption, row);
    title->setProperty("color", QStringLiteral("white"));
    title->setFont(fonts->interFontFamily(QFont::Normal, 9));
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    *count = new QLabel(row);
    (*count)->setProperty("color", QStringLiteral("gray"));
    (*count)->setFont(fonts->interFontFamily(QFont::Normal, 9));
    (*count)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addStretch();
    column->addWidget(title);
    column->addWidget(*count);
    column->addStretch();
    layout->addLayout(column);
}

const char* const kCountImagesOfSetSql = "SELECT count(*) FROM images WHERE imageset_id = ? AND assign_type = ?";

// count(*) yields one row even when nothing matches, so n is set by every successful query. A
// database error is logged and gives 0, which reload treats like an imageset that has no training
// images.
int countImagesInSet(int imagesetId, int assignType)
{
    int n = 0;
    try {
        rowaccess::forEachRow(kCountImagesOfSetSql, {imagesetId, assignType},
                              [&n](SQLite::Statement& st) { n = rowaccess::columnInt(st, 0); });
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    return n;
}

} // namespace

TrainingImagesetSelectionItem::TrainingImagesetSelectionItem(const ImagesetRecord& imageset, QWidget* parent)
    : wxWidgetListItem(parent), m_key(imageset.key), m_name(imageset.name)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString name = QString::fromStdString(m_name);
    // The head starts with empty texts because the name can only be shortened once its label
    // exists and its font can be measured.
    const FolderRowHead head = addFolderRowHead(layout, this, QString(), QString());
    m_nameLabel = head.name;
    m_totalLabel = head.detail;
    m_nameLabel->setText(shownName(name, QFontMetrics(m_nameLabel->font())));
    layout->addStretch();
    m_alert = makeRowAlert(this);
    layout->addWidget(m_alert);
    layout->addSpacing(30);
    addSetColumn(layout, this, QStringLiteral("Train Set"), &m_trainLabel);
    layout->addSpacing(21);
    addSetColumn(layout, this, QStringLiteral("Test Set"), &m_testLabel);
    layout->addSpacing(23);
    // The tooltip carries the full name, since the label may show a shortened one.
    setToolTip(oxel_gui::plainToolTip(name));
    setFixedHeight(95);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Has to come last: it writes to the total, train and test labels and to the alert, which must
    // all exist by then.
    refreshSetCounts();
}

// Drops one character at a time from the end until the rest plus the dots fits. If every character
// and dot were 10 px wide, a name of 25 characters (250 px) would be cut to 18, as 18 + 3 dots
// make exactly 210 px. If not even one character fits, only the dots are returned.
QString TrainingImagesetSelectionItem::shownName(const QString& name, const QFontMetrics& metrics)
{
    constexpr int kWidth = 210;
    if (metrics.horizontalAdvance(name) <= kWidth)
        return name;
    const QString dots = QStringLiteral("...");
    int length = name.size();
    while (length > 0 && metrics.horizontalAdvance(name.left(length) + dots) > kWidth)
        --length;
    return name.left(length) + dots;
}

// Walks all images of the imageset once. Everything is zeroed first, so an imageset that is no
// longer found shows 0 images and the alert. After a database error the labels show what was
// counted up to that point.
void TrainingImagesetSelectionItem::refreshSetCounts()
{
    m_trainAnnotated = false;
    m_testAnnotated = false;
    m_imageCount = m_trainCount = m_testCount = 0;
    try {
        auto imageset = owned(selectImagesetByKey(m_key));
        if (imageset) {
            for (const auto& image : owned(selectImagesOfImageset(imageset->id))) {
                // Images whose assign_type is neither 1 nor 2 count only here, so the total can be
                // larger than both sets together.
                ++m_imageCount;
                // The ROI count is only asked until each set has shown one
                // annotated image.
                if (image->assign_type == 1) {
                    ++m_trainCount;
                    if (!m_trainAnnotated)
                        m_trainAnnotated = countVisibleRoisOfImage(image->id) > 0;
                } else if (image->assign_type == 2) {
                    ++m_testCount;
                    if (!m_testAnnotated)
                        m_testAnnotated = countVisibleRoisOfImage(image->id) > 0;
                }
                // Keeps the window responsive during a long count. Slots that run from here see
                // counts that are still incomplete.
                QCoreApplication::processEvents();
            }
        }
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    m_totalLabel->setText(QString::number(m_imageCount));
    m_testLabel->setText(QStringLiteral("%1 images").arg(m_testCount));
    m_trainLabel->setText(QStringLiteral("%1 images").arg(m_trainCount));
    // isNotSplit reads these two flags, which change only after the loop, so during a recount it
    // still answers from the previous one.
    m_trainHasImages = m_trainCount > 0;
    m_testHasImages = m_testCount > 0;
    m_alert->setVisible(m_trainCount == 0 || m_testCount == 0);
}

// Decides from its arguments alone, without touching widgets or the database. The order of the
// tests matters: a missing selection or split is handled first, so the later cases can rely on
// both sets holding images.
ImagesetVerdict evaluateImagesetForTraining(const std::string& trainingType, bool selected, bool split,
                                            bool testSetUsable)
{
    ImagesetVerdict v;
    if (!selected || !split) {
        v.showSplitButton = true;
        v.showActionBar = true;
        return v;
    }
    // Anomaly training accepts a split without annotated test images. With 90 training images,
    // some of them annotated, and 10 test images without annotations, "anomaly" passes here, while
    // "detection" falls through to the refusal below.
    if (trainingType == "anomaly" || testSetUsable) {
        v.nextEnabled = true;
        v.publish = true;
        return v;
    }
    v.showActionBar = true;
    v.showMessage = true;
    v.notice = QStringLiteral("Test set doesn't have any annotated images");
    v.noticeDuration = 3000;
    return v;
}

ImagesetWarning imagesetWarningFor(const std::string& trainingType, const std::vector<QSize>& imageSizes)
{
    ImagesetWarning w;
    if (trainingType == "anomaly") {
        // Comparing each size with the first is enough to find a difference. For an empty vector
        // the lambda is not called, so front() is not evaluated.
        const bool mixed = std::any_of(imageSizes.begin(), imageSizes.end(),
                                       [&](const QSize& s) { return s != imageSizes.front(); });
        if (mixed) {
            w.text = QStringLiteral("The images have different sizes which might be not suitable for anomaly detection.");
            w.duration = 2000;
        }
    } else if (trainingType == "detection" && imageSizes.size() < 50) {
        // 49 images give this warning, 50 do not.
        w.text = QStringLiteral("The imageset has less than 50 images. High risk of failure.\n"
                                "Provide more images or duplicate the existing images in the gallery screen.");
        w.duration = 4000;
    }
    return w;
}

// Adding 9 before the integer division rounds up: 1 and 10 images give 1, 11 give 2, 25 give 3.
// Zero or negative counts give 0.
int testSetSize(int imageCount)
{
    return imageCount <= 0 ? 0 : (imageCount + 9) / 10;
}

TrainingImagesetSelection::TrainingImagesetSelection(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const SearchableList parts =
        addSearchableList(layout, this, 570, QStringLiteral("There are no training imagesets.\nImport data from gallery."));
    m_searchBox = parts.search;
    m_emptyLabel = parts.empty;
    m_scroll = parts.scroll;
    m_list = parts.list;
    connect(m_searchBox, &QLineEdit::textChanged, this, &TrainingImagesetSelection::filter);
    layout->addSpacing(16);
    connect(m_list, &wxWidgetList::selected, this, &TrainingImagesetSelection::evaluateSelection);

    m_actionBar = new QWidget(this);
    m_actionBar->setFixedHeight(38);
    auto* bar = new QHBoxLayout(m_actionBar);
    bar->setContentsMargins(0, 0, 16, 0);
    bar->addStretch();
    m_messageLabel = new QLabel(QStringLiteral("No Annotated Images in Test images!"), m_actionBar);
    m_messageLabel->setProperty("color", QStringLiteral("white"));
    m_messageLabel->setFixedHeight(38);
    bar->addWidget(m_messageLabel);
    m_splitButton = new wxButtonBlue(QStringLiteral("Split Image Set"), m_actionBar);
    m_splitButton->setBlue(true);
    m_splitButton->setFixedSize(157, 38);
    bar->addWidget(m_splitButton);
    connect(m_splitButton, &QPushButton::released, this, &TrainingImagesetSelection::splitSelected);
    layout->addWidget(m_actionBar);
    layout->addSpacing(16);
    // Nothing can be split before a row is chosen, so the bar starts hidden and evaluateSelection
    // brings it up when needed.
    setActionsVisible(false, false, false);
}

// Compares with the full stored name, not the shortened label. The first match wins if names
// repeat, and nullptr means there is none.
TrainingImagesetSelectionItem* TrainingImagesetSelection::row(const std::string& name) const
{
    for (wxWidgetListItem* item : m_list->items())
        if (auto* r = qobject_cast<TrainingImagesetSelectionItem*>(item); r && r->name() == name)
            return r;
    return nullptr;
}

// The button and the message are children of the bar, so they appear only when bar is true as
// well.
void TrainingImagesetSelection::setActionsVisible(bool bar, bool split, bool message)
{
    m_actionBar->setVisible(bar);
    m_splitButton->setVisible(split);
    m_messageLabel->setVisible(message);
}

void TrainingImagesetSelection::keyPressEvent(QKeyEvent* event)
{
    // The base class ignores the key event, which lets it travel on to the parent widget. When the
    // base is not called, the event stops at this page.
    if (oxel_gui::wizardKeyPassesOn(event, "TrainingImagesetSelection"))
        QWidget::keyPressEvent(event);
}

void TrainingImagesetSelection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Rebuilding on each show picks up imagesets that were changed elsewhere, and it drops the
    // earlier selection and search text.
    reload();
}

void TrainingImagesetSelection::reload()
{
    // The wizard is disabled for the whole load because building the rows processes events, so
    // user input could otherwise act on a half-filled list.
    emit signalDisableWizard(true);
    emit signalDisplayNotification(QStringLiteral("Loading Imagesets"), true, 3000, QString());
    setActionsVisible(false, false, false);
    m_list->clear();
    // Cleared after the list: a changed text triggers filter, which then has no old rows to go
    // through.
    m_searchBox->clear();

    std::vector<std::unique_ptr<ImagesetRecord>> imagesets;
    try {
        const std::string sessionKey = activeSessionKey();
        // Without an open session the vector stays empty, and the page shows the empty label
        // instead of the list.
        if (!sessionKey.empty())
            imagesets = owned(selectImagesetsOfSessionByKey(sessionKey, "id"));
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
    }
    // The sort is stable, so names that differ only in case keep the order in which they were
    // selected.
    std::stable_sort(imagesets.begin(), imagesets.end(),
                     [](const auto& a, const auto& b) { return foldedLess(a->name, b->name); });

    int withImages = 0;
    bool firstCounted = false;
    TrainingImagesetSelectionItem* remembered = nullptr;
    for (const auto& imageset : imagesets) {
        // Imagesets of usage_type 1 or 2 get no row here.
        if (imageset->usage_type == 1 || imageset->usage_type == 2)
            continue;
        auto* item = new TrainingImagesetSelectionItem(*imageset, m_list);
        m_list->addItem(item);
        if (item->imageCount() == 0)
            continue;
        ++withImages;
        // Only the first row with images is queried for a training set. That suffices because
        // remembered is used only when withImages is 1, and then the first such row is the only
        // one.
        if (!firstCounted) {
            firstCounted = true;
            if (countImagesInSet(imageset->id, 1) > 0)
                remembered = item;
        }
    }

    const bool any = !m_list->items().isEmpty();
    m_emptyLabel->setVisible(!any);
    m_scroll->setVisible(any);
    m_searchBox->setVisible(any);

    // One imageset to choose from, already split: choose it.
    if (withImages == 1 && remembered)
        m_list->selectItem(remembered);

    emit signalDisableWizard(false);
    emit signalHideNotification();
    // With no row selected Next must be off; otherwise its state is left to evaluateSelection.
    if (!m_list->hasSelection())
        emit setNextButtonEnabled(false);
}

// Runs when the list reports a selection and again after a split. It applies the verdict to the
// widgets first, and reads the database only if the imageset is to be published.
void TrainingImagesetSelection::evaluateSelection()
{
    emit signalHideNotification();
    auto* item = qobject_cast<TrainingImagesetSelectionItem*>(m_list->selectedItem());
    const ImagesetVerdict verdict = evaluateImagesetForTraining(trainingTypeName, item != nullptr,
                                                                item && !item->isNotSplit(), item && item->testSetUsable());
    emit setNextButtonEnabled(verdict.nextEnabled);
    setActionsVisible(verdict.showActionBar, verdict.showSplitButton, verdict.showMessage);
    if (!verdict.publish) {
        activeImageset.reset();
        if (!verdict.notice.isEmpty())
            emit signalDisplayNotification(verdict.notice, false, verdict.noticeDuration, QString());
        return;
    }

    std::vector<QSize> sizes;
    try {
        // item cannot be null here, because a verdict has publish set only when a row was
        // selected.
        auto imageset = owned(selectImagesetByKey(item->key()));
        if (!imageset)
            return;
        activeImageset = copyImagesetRecord(*imageset);
        trainingImageset = activeImageset;
        trainingImagesetKey = imageset->key;
        // Only these two types have a warning that depends on the images, so the others skip
        // reading them.
        if (trainingTypeName != "anomaly" && trainingTypeName != "detection")
            return;
        for (const auto& image : owned(findImagesOfImagesetByKey(imageset->key)))
            sizes.emplace_back(image->width, image->height);
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return;
    }
    if (trainingTypeName == "anomaly") {
        // Width and height are maximised separately: images of 640x480 and 500x800 give 640x800, a
        // size that no single image needs to have. With no images both stay -1.
        imagesetMaxWidth = -1;
        imagesetMaxHeight = -1;
        for (const QSize& s : sizes) {
            imagesetMaxWidth = std::max(imagesetMaxWidth, s.width());
            imagesetMaxHeight = std::max(imagesetMaxHeight, s.height());
        }
    }
    const ImagesetWarning warning = imagesetWarningFor(trainingTypeName, sizes);
    if (!warning.text.isEmpty())
        emit signalDisplayNotification(warning.text, false, warning.duration, QString());
}

void TrainingImagesetSelection::filter(const QString& text)
{
    // The selected row might be hidden by the new text, so the selection and the actions that
    // belong to it go first.
    m_list->clearSelection();
    setActionsVisible(false, false, false);
    for (wxWidgetListItem* item : m_list->items())
        if (auto* r = qobject_cast<TrainingImagesetSelectionItem*>(item))
            r->setVisible(oxel_gui::wxSearchBox::matches(QString::fromStdString(r->name()), text));
}

// Works in two passes: all images are put into the training set, which also undoes an earlier
// split, then testSetSize of them are moved to the test set at random. An empty list writes
// nothing and counts as success.
bool TrainingImagesetSelection::writeSplit(const std::vector<int>& imageIds, bool withProgress)
{
    const int n = static_cast<int>(imageIds.size());
    const int t = testSetSize(n);
    // Both passes share one progress scale. For 101 images there are 101 + 11 = 112 steps, so the
    // first pass ends at about 0.9 and the second at 1.
    const float steps = static_cast<float>(n + t);
    try {
        // One transaction: a split is written whole or not at all.
        LocalTransaction transaction;
        SQLite::Statement assign(localDatabase(), "UPDATE images SET assign_type = ? WHERE id = ?");
        auto write = [&assign](int assignType, int id) {
            assign.bind(1, assignType);
            assign.bind(2, id);
            assign.exec();
            // SQLite refuses new bindings on a statement that has been stepped but not reset, so
            // each write ends with a reset.
            assign.reset();
        };
        for (int i = 0; i < n; ++i) {
            write(1, imageIds[i]);
            if (withProgress)
                emit signalDisplayNotificationWithPercentage(QStringLiteral("Spliting the imageset"), QString(),
                                                             static_cast<float>(i + 1) / steps, 2);
            QCoreApplication::processEvents();
        }
        // For a single image testSetSize gives 1, which would empty the training set. The image
        // stays in training instead, and the row still counts as not split.
        if (n > 1 && t > 0) {
            // Distinct draws, so the test set is one tenth of the images.
            std::vector<int> order(imageIds.size());
            std::iota(order.begin(), order.end(), 0);
            for (int d = 0; d < t; ++d) {
                // One step of a partial shuffle: the swap moves each drawn index to the front, out
                // of reach of later draws. With n = 25 and t = 3 the picks come from 0 to 24, 1 to
                // 24 and 2 to 24. t never exceeds n, so the bound stays at least 1.
                const int pick = d + static_cast<int>(QRandomGenerator64::global()->bounded(n - d));
                std::swap(order[d], order[pick]);
                write(2, imageIds[order[d]]);
                if (withProgress)
                    emit signalDisplayNotificationWithPercentage(QStringLiteral("Spliting the imageset"), QString(),
                                                                 static_cast<float>(n + d + 1) / steps, 2);
                QCoreApplication::processEvents();
            }
        }
        transaction.commit();
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return false;
    }
    return true;
}

void TrainingImagesetSelection::splitSelected()
{
    auto* item = qobject_cast<TrainingImagesetSelectionItem*>(m_list->selectedItem());
    // m_splitting blocks a second split, which a click could otherwise start while the first one
    // is processing events.
    if (!item || m_splitting)
        return;
    std::vector<int> ids;
    try {
        auto imageset = owned(selectImagesetByKey(item->key()));
        if (!imageset)
            return;
        for (const auto& image : owned(selectImagesOfImageset(imageset->id)))
            ids.push_back(image->id);
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        return;
    }
    m_splitting = true;
    // Only splits of more than 100 images lock the screen and report progress.
    const bool large = ids.size() > 100;
    if (large) {
        emit signalRequestLockScreen(true);
        emit signalDisableWizard(true);
    }
    const bool written = writeSplit(ids, large);

    emit signalDisplayNotificationWithPercentage(QStringLiteral("Please wait"), QString(), 0.0f, 2);
    QCoreApplication::processEvents();
    // The recount must come before the row is selected again, because evaluateSelection judges by
    // the row's stored counts.
    item->refreshSetCounts();
    m_list->selectItem(item);
    emit signalDisableWizard(false);
    emit signalHideNotification();
    if (large)
        emit signalRequestLockScreen(false);
    // Sent after the hide signal above, which would otherwise take the failure message away at
    // once.
    if (!written)
        emit signalDisplayNotification(QStringLiteral("Splitting the imageset failed"), false, 3000, QString());
    QCoreApplication::processEvents();
    // Cleared only after the last processEvents, so a click still waiting in the queue finds the
    // guard set.
    m_splitting = false;
}

} // namespace oxel_gui
