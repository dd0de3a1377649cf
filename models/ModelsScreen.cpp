/*
 * Builds the models screen and drives its list page and its details page. A list request clears
 * the table, and the reply lands in m_allModels, from which applyFilterAndOrder() fills the table
 * with the rows that fit the search text, type and order. Opening a row stores it in
 * m_currentModel and asks for its iterations; their arrival loads the curves and statistics and
 * then switches pages. Both requests put up a progress notification and a screen lock, which the
 * reply handler takes away again. buildLayout() must run first, since the other methods use its
 * widgets unchecked.
 */
#include "models/ModelsScreen.h"

#include "core/Fonts.h"
#include "widgets/RowKeys.h"
#include "core/LoginState.h"
#include "datasets/formats/ActiveSession.h"
#include "models/ModelArchiveTransfer.h"
#include "models/ModelDetailsPage.h"
#include "models/ModelsModel.h"
#include "models/ModelsTableView.h"
#include "models/PredictionContext.h"
#include "server/HttpClient.h"
#include "storage/ImageRows.h"
#include "storage/ImagesetRows.h"
#include "storage/RowAccess.h"
#include "storage/SessionRows.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxComboBox.h"
#include "widgets/wxFirstActionWidget.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxToolTip.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using rowaccess::owned;

namespace oxel_train_gui {

namespace {

const QString kIconButtonStyle = QStringLiteral(
    "QPushButton{color: #101317; border:2px solid #56585B;} QPushButton:hover{background-color: rgba(67, 189, 67, 255);}");

// The "type" property lets a style sheet select these labels, as in QLabel[type="filter_label"].
// It is set before the label is first shown, because Qt does not restyle a widget by itself when a
// dynamic property changes later.
QLabel* filterLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(loadInterFonts()->interFontFamily(57, 9));
    label->setProperty("type", QStringLiteral("filter_label"));
    label->setMinimumSize(70, 48);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// The popup list gets a "type" of its own because it is a separate widget that a selector for the
// box does not match. The first item is selected here, before the caller connects to the box, so
// building the box starts no filter run.
oxel_gui::wxComboBox* filterBox(const QStringList& items, QWidget* parent)
{
    auto* box = new oxel_gui::wxComboBox(parent, QSize(39, 20), QSize(40, 40));
    box->popupView()->setProperty("type", QStringLiteral("training_combo_box"));
    box->setMinimumSize(180, 48);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    box->setProperty("type", QStringLiteral("filter_combo"));
    box->setComboFont(loadInterFonts()->interFontFamily(57, 9));
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

oxel_gui::wxTextButton* headerButton(const QString& text, QWidget* parent)
{
    auto* button = new oxel_gui::wxTextButton(parent, text, Qt::AlignLeft, QStringLiteral("rgb(255,255,255)"));
    button->setFont(loadInterFonts()->interFontFamily(57, 18));
    button->setFixedHeight(80);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    return button;
}

} // namespace

ModelsScreen::ModelsScreen(QWidget* parent) : ModelsScreenBase(parent)
{
    // The widgets come first: the lines below and the handlers connected further down use them
    // without null checks.
    buildLayout();
    resizeToParent();
    m_emptyState->setVisible(true);
    setListPageVisible(true);

    m_client = new Http::HttpConnectionManager();
    // The parent makes Qt delete the client together with the screen, so the destructor has
    // nothing to do for it.
    m_client->setParent(this);
    m_client->SetMainServerUrl();
    connect(m_client, &Http::HttpConnectionManager::SignalGetModelsWithParamsCompleted, this,
            &ModelsScreen::slotGetModelsCompleted);
    connect(m_client, &Http::HttpConnectionManager::SignalGetIterationsCompleted, this, &ModelsScreen::onIterations);
    connect(m_client, &Http::HttpConnectionManager::SignalExportModelCompleted, this, &ModelsScreen::onExportReply);
    // A finished import changes the server's list, so the table is loaded afresh.
    connect(m_client, &Http::HttpConnectionManager::SignalImportModelCompleted, this, [this] { requestModels(); });
    connect(m_client, &Http::HttpConnectionManager::SignalErrorOccured, this, &ModelsScreen::onHttpError);

    m_deleteClient = new Http::HttpConnectionManager();
    m_deleteClient->setParent(this);
    connect(m_deleteClient, &Http::HttpConnectionManager::SignalDeleteModelByKey, this,
            &ModelsScreen::onDeleteAnswered);
    // A failed deletion counts as an answer too. Without the call to onDeleteAnswered() the
    // counter of pending deletions would stay above zero and the list would not be reloaded after
    // the batch.
    connect(m_deleteClient, &Http::HttpConnectionManager::SignalErrorOccured, this, [this](const std::string& msg) {
        qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(msg);
        notify(QString::fromStdString(msg), false, 2000);
        onDeleteAnswered();
    });

    m_transfer = new ModelArchiveTransfer(this);
    // The signals are connected before the first reconnect(), so that a noConnection raised during
    // that call already finds its handler.
    connectTransfer();
    m_transfer->reconnect();
}

ModelsScreen::~ModelsScreen() = default;

void ModelsScreen::notify(const QString& text, bool progress, int duration)
{
    emit signalDisplayNotification(text, progress, duration, QString());
}

// Stacks the header, the filter row, the table, the count and the details page in one column. The
// table and the details page share that column and setListPageVisible() shows one of them at a
// time, so a new widget that belongs to a single page must be added there as well.
void ModelsScreen::buildLayout()
{
    InterFontProvider* fonts = loadInterFonts();
    IconRegistry* icons = IconRegistry::instance();
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(32, 16, 32, 16);
    column->setSpacing(0);
    outer->addLayout(column);

    auto* header = new QHBoxLayout();
    header->setSpacing(0);
    m_titleButton = headerButton(QStringLiteral("Models"), this);
    // The title doubles as the way back from the details page; going back only swaps the widgets
    // and sends no request.
    connect(m_titleButton, &QPushButton::released, this, [this] { setListPageVisible(true); });
    m_headerLabel = new QLabel(QString(), this);
    m_headerLabel->setStyleSheet(QStringLiteral("color: rgb(122,122,122);"));
    m_headerLabel->setFont(fonts->interFontFamily(QFont::Normal, 16));
    m_headerLabel->setFixedHeight(80);
    m_headerLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_modelNameButton = headerButton(QString(), this);

    m_importButton = new oxel_gui::wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Shared/Import.svg"), 1,
                                                QSize(20, 20));
    m_saveButton = new oxel_gui::wxIconButton(this, *icons->saveIcon(), 1, QSize(28, 28));
    // One table gives both icon buttons the same style, size and tooltip handling, so the two
    // cannot drift apart.
    const struct
    {
        oxel_gui::wxIconButton* button;
        const char* title;
        const char* text;
    } tips[] = {{m_importButton, "Import Model", "Import models into OxelTrain"},
                {m_saveButton, "Save Graphs", "Save the training graphs as image"}};
    for (const auto& t : tips) {
        t.button->setStyleSheet(kIconButtonStyle);
        t.button->setFixedSize(44, 34);
        auto* tip = new oxel_gui::wxToolTip(QString::fromLatin1(t.title), QString::fromLatin1(t.text), this, true);
        tip->hide();
        t.button->setToolTipWidget(tip);
    }
    connect(m_importButton, &QPushButton::clicked, this, &ModelsScreen::slotUploadModelClicked);
    connect(m_saveButton, &QPushButton::clicked, this, &ModelsScreen::slotSaveGraphs);

    m_trainButton = new oxel_gui::wxButtonGreen(QStringLiteral("Train New Model"), this);
    m_trainButton->setFixedHeight(40);
    m_trainButton->setFixedWidth(180);
    connect(m_trainButton, &QPushButton::released, this, &ModelsScreen::slotTrainNewModel);

    header->addWidget(m_titleButton);
    header->addWidget(m_headerLabel);
    header->addWidget(m_modelNameButton);
    header->addStretch();
    header->addWidget(m_importButton);
    header->addWidget(m_saveButton);
    header->addSpacing(18);
    header->addWidget(m_trainButton);
    column->addLayout(header);
    column->addSpacing(30);

    auto* filters = new QHBoxLayout();
    filters->setSpacing(0);
    m_searchBox = new oxel_gui::wxSearchBox(this, QSize(20, 20));
    m_searchBox->setFont(fonts->interFontFamily(QFont::Normal, 12));
    m_searchBox->setMinimumSize(472, 48);
    m_searchBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Every keystroke runs the filter once, 600 ms later.
    connect(m_searchBox, &QLineEdit::textChanged, this,
            [this] { QTimer::singleShot(600, this, &ModelsScreen::applyFilterAndOrder); });
    m_typeLabel = filterLabel(QStringLiteral("Type:"), this);
    m_typeBox = filterBox({QStringLiteral("All Types"), QStringLiteral("Classification"), QStringLiteral("Detection"),
                           QStringLiteral("Semseg"), QStringLiteral("Anomaly")},
                          this);
    // Connected only after filterBox() has chosen index 0. A change signalled any earlier would
    // run applyFilterAndOrder() while m_model is still null, as the table is made further down.
    connect(m_typeBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &ModelsScreen::comboTypeChanged);
    m_orderLabel = filterLabel(QStringLiteral("Order by:"), this);
    m_orderBox = filterBox({QStringLiteral("Creation Date"), QStringLiteral("Name")}, this);
    connect(m_orderBox, &QComboBox::currentTextChanged, this, &ModelsScreen::comboOrderByChanged);
    filters->addWidget(m_searchBox);
    filters->addStretch();
    filters->addWidget(m_typeLabel);
    filters->addSpacing(-5);
    filters->addWidget(m_typeBox);
    filters->addWidget(m_orderLabel);
    filters->addSpacing(-5);
    filters->addWidget(m_orderBox);
    column->addLayout(filters);
    column->addSpacing(10);

    m_view = new oxel_gui::ModelsTableView(this);
    // setModel() does not take ownership of a model; the view is passed as the parent so that the
    // two are deleted together.
    m_model = new oxel_gui::ModelsModel(m_view);
    m_view->setModel(m_model);
    connect(m_view, &oxel_gui::ModelsTableView::signalShowModelDetail, this, &ModelsScreen::slotShowGraphs);
    connect(m_view, &QAbstractItemView::doubleClicked, this, &ModelsScreen::slotShowGraphs);
    oxel_gui::openRowsByKeys(m_view);
    connect(m_view, &oxel_gui::ModelsTableView::signalApplyMenuSelected, this,
            &ModelsScreen::slotApplyAuditMenuOperation);
    connect(m_view, &oxel_gui::ModelsTableView::signalDeleteMultipleModels, this,
            &ModelsScreen::slotDeleteMultipleModels);
    // The placeholder is put into no layout, so paintEvent() has to centre it over the table.
    m_emptyState = new oxel_gui::wxFirstActionWidget(QStringLiteral("There are no models"), QString(), QString(),
                                                     QPixmap(QStringLiteral(":/Main/Resources/Main/models.svg")),
                                                     false, m_view);
    column->addWidget(m_view);
    column->addSpacing(10);

    auto* count = new QHBoxLayout();
    m_countLabel = new QLabel(QStringLiteral("Number of models: 0"), this);
    m_countLabel->setMinimumSize(80, 24);
    m_countLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_countLabel->setFont(fonts->interFontFamily(57, 10));
    m_countLabel->setStyleSheet(QStringLiteral("color: rgba(255,255,255,64);"));
    count->addStretch();
    count->addWidget(m_countLabel);
    count->addStretch();
    column->addLayout(count);

    m_details = new ModelDetailsPage(this);
    column->addWidget(m_details);

    // The window context makes Ctrl+F work wherever the focus is in the window, not just when this
    // screen itself has it.
    auto* find = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] { m_searchBox->setFocus(Qt::OtherFocusReason); });
}

void ModelsScreen::showEvent(QShowEvent* event)
{
    // The window system's own show events change nothing here.
    if (event->spontaneous())
        return;
    // A show made by the application reloads the list, so it is fresh when the user comes back to
    // the screen.
    requestModels();
    QWidget::showEvent(event);
}

void ModelsScreen::paintEvent(QPaintEvent*)
{
    // Centred again at each paint while the table is empty, so that the placeholder follows a
    // resized view.
    if (m_model->rowCount() == 0)
        m_emptyState->centerIn(m_view->rect());
    QPainter painter(this);
    painter.fillRect(rect(), QColor(34, 37, 42));
}

bool ModelsScreen::requestModels()
{
    // isHidden() reports an explicit hide, which is what setListPageVisible(false) does to the
    // table. isVisible() would not serve here: it is also false while the screen as a whole is not
    // shown, and a reload asked for then would be dropped.
    if (m_view->isHidden())
        return true;
    m_model->clear();
    notify(QStringLiteral("Getting the models..."), true, -1);
    emit signalRequestLockScreen(true);
    // Lets the notification and the lock be drawn before the request goes out. Other slots can run
    // inside this call.
    QCoreApplication::processEvents();
    m_client->SetMainServerUrl();
    m_client->SendRequest(Http::RequestType::GetModelsWithParams, QByteArray(),
                          QByteArray::fromStdString(LoginState.token));
    // False means that a request is under way, not that one has failed.
    return false;
}

void ModelsScreen::slotGetModelsCompleted(std::vector<Http::DtoModelWithParams> models)
{
    // The reply replaces the whole list, so models that are gone from the server disappear here
    // too. The table is refilled before the lock is released.
    m_allModels = std::move(models);
    applyFilterAndOrder();
    emit signalHideNotification();
    emit signalRequestLockScreen(false);
    QCoreApplication::processEvents();
}

// Works only on m_allModels and the present state of the search and combo boxes, so it can be
// repeated without a request. It sorts the full list in place and then copies the fitting models
// to the table. A table row therefore differs from the position in m_allModels as soon as a filter
// drops an earlier model.
void ModelsScreen::applyFilterAndOrder()
{
    m_model->clear();
    const bool searching = !m_searchBox->text().trimmed().isEmpty();
    const QString needle = m_searchBox->text().toLower();
    // Index 0 is "All Types", so only the entries after it narrow the list.
    const bool typeFilter = m_typeBox->currentIndex() > 0;
    const QString typeText = m_typeBox->currentText();

    if (m_orderBox->currentIndex() == 0) {
        // The larger date goes first. std::sort does not keep the order of equal elements, so
        // models with the same date may change places between runs.
        std::sort(m_allModels.begin(), m_allModels.end(),
                  [](const Http::DtoModelWithParams& a, const Http::DtoModelWithParams& b) { return a.date > b.date; });
    } else {
        const QLocale locale;
        // Names are lowered before they are compared, so "apple" stands before "Banana". Compared
        // as they are, "Banana" would come first, because capital letters have smaller codes than
        // small ones.
        std::sort(m_allModels.begin(), m_allModels.end(),
                  [&locale](const Http::DtoModelWithParams& a, const Http::DtoModelWithParams& b) {
                      return locale.toLower(QString::fromStdString(a.name)) <
                             locale.toLower(QString::fromStdString(b.name));
                  });
    }

    std::vector<Http::DtoModelWithParams> shown;
    for (const Http::DtoModelWithParams& model : m_allModels) {
        // A substring match without regard to case: "CAT" is lowered to "cat" and finds
        // "Wildcat_2".
        if (searching && !QString::fromStdString(model.name).toLower().contains(needle))
            continue;
        if (typeFilter) {
            // "Anomaly" is looked for inside the type, since a type such as "anomaly_detection" is
            // longer than the entry's text. The other entries must equal the whole type: with
            // "Detection" chosen, "detection" fits and "anomaly_detection" does not, though a
            // contains() test would let it in.
            const QString type = QString::fromStdString(model.model_type);
            const bool fits = typeText == QLatin1String("Anomaly")
                                  ? type.contains(QStringLiteral("Anomaly"), Qt::CaseInsensitive)
                                  : type.compare(typeText, Qt::CaseInsensitive) == 0;
            if (!fits)
                continue;
        }
        shown.push_back(model);
    }
    m_model->setModels(std::move(shown));

    // Counts the rows shown, not the models held: 12 models of which 3 pass the filters give
    // "Number of models: 3". With no rows the label is hidden and the placeholder shown instead.
    m_countLabel->setText(QStringLiteral("Number of models: %1").arg(m_model->rowCount()));
    const bool any = m_model->rowCount() > 0;
    m_emptyState->setVisible(!any);
    m_countLabel->setVisible(any);
    update();
}

// The index is ignored because applyFilterAndOrder() reads the box itself; the same goes for the
// text in comboOrderByChanged().
void ModelsScreen::comboTypeChanged(int)
{
    applyFilterAndOrder();
}

void ModelsScreen::comboOrderByChanged(QString)
{
    applyFilterAndOrder();
}

// Switches between the table with its filters (true) and the details page (false). For the details
// page m_currentModel must already be set, because the header takes the model's name from it. The
// title and the train button belong to both pages and are left alone.
void ModelsScreen::setListPageVisible(bool list)
{
    // The element type is spelled out because the pointers are of different classes, from which
    // the compiler cannot deduce a list type.
    for (QWidget* w : std::initializer_list<QWidget*>{m_view, m_searchBox, m_typeLabel, m_orderLabel, m_typeBox,
                                                      m_orderBox, m_countLabel, m_importButton})
        w->setVisible(list);
    m_details->setVisible(!list);
    m_saveButton->setVisible(!list);
    if (list) {
        m_headerLabel->setText(QString());
        m_modelNameButton->setText(QString());
    } else {
        m_headerLabel->setText(QStringLiteral(" > "));
        m_modelNameButton->setText(QString::fromStdString(m_currentModel.name));
        m_details->checkBoth();
    }
}

void ModelsScreen::slotShowGraphs(QModelIndex index)
{
    if (!index.isValid() || index.row() < 0)
        return;
    // Kept as a copy because the reply brings only the iterations, while onIterations() needs the
    // model's type and name as well. The copy also outlives a later clearing or refill of the
    // table.
    m_currentModel = m_model->modelAt(index.row());
    notify(QStringLiteral("Getting the model details..."), true, -1);
    emit signalRequestLockScreen(true);
    QCoreApplication::processEvents();
    m_client->SetMainServerUrl();
    // This request carries the key of the row's task, not the model's own key, which export and
    // deletion use.
    m_client->SendRequest(Http::RequestType::GetIterations, QByteArray::fromStdString(m_model->taskKeyAt(index.row())),
                          QByteArray::fromStdString(LoginState.token));
}

void ModelsScreen::onIterations(std::vector<Http::DtoIteration> iterations)
{
    // Anomaly models have no curves.
    if (m_currentModel.model_type == "anomaly_detection")
        iterations.clear();
    // Curves and statistics go in before the page is shown, so it does not appear with the data of
    // the model opened before, and checkBoth() runs on the new data.
    slotLoadGraphs(std::move(iterations));
    slotLoadStats();
    setListPageVisible(false);
    emit signalHideNotification();
    emit signalRequestLockScreen(false);
    QCoreApplication::processEvents();
}

void ModelsScreen::slotLoadGraphs(std::vector<Http::DtoIteration> iterations)
{
    m_details->loadGraphs(m_currentModel, iterations);
}

void ModelsScreen::slotLoadStats()
{
    m_details->loadStats(m_currentModel);
}

void ModelsScreen::slotTrainNewModel()
{
    // A running task ends the attempt before the lock is taken, so nothing has to be released on
    // this path.
    if (activeTaskRunning) {
        notify(QStringLiteral("There is an active task. \nTo start training wait until the current task is finished."),
               false, 2000);
        return;
    }
    emit signalRequestLockScreen(true);
    // The switch follows one second later. The screen is the timer's context object, so the call
    // is dropped if the screen is destroyed in the meantime.
    notify(QStringLiteral("Switching to the training screen"), true, 1500);
    // The training screen's start action takes the lock over.
    QTimer::singleShot(1000, this, [this] { emit signalGoToTrainingScreenStartTrainWizard(); });
}

// Follows the row's imageset key to the local imageset, its images and its session, and opens the
// first image if that session is the open one. Each step needs the result of an earlier one, so a
// gap ends the slot. An imageset that is not local, has no images or belongs to another session
// gets a message; a missing key, no open session or an unknown session ends it silently.
void ModelsScreen::slotViewSourceData(int row)
{
    const std::string imagesetKey = m_model->trainImagesetKeyAt(row);
    if (imagesetKey.empty())
        return;
    auto imageset = owned(selectImagesetByKey(imagesetKey));
    if (!imageset) {
        notify(QStringLiteral("Imageset is not in the local session. Download it from the gallery screen"), false,
               2000);
        return;
    }
    const auto images = owned(selectImagesOfImageset(imageset->id));
    if (images.empty()) {
        notify(QStringLiteral("No images found in the imageset."), false, 2000);
        return;
    }
    const ActiveSession open = activeSession();
    if (open.key.empty())
        return;
    // The imageset refers to its session by id, while the open session is compared by key, so the
    // record is fetched to get the key and the name for the message.
    auto session = owned(selectSessionById(imageset->session_id));
    if (!session)
        return;
    if (session->key != open.key) {
        notify(QStringLiteral("Source imageset is in another session (") + QString::fromStdString(session->name) +
                   QStringLiteral(")"),
               false, 2000);
        return;
    }
    // front() is valid here because an empty image list has returned above.
    emit signalGoToAnnotateTabImage(images.front()->id, false);
}

void ModelsScreen::slotOnLogOut()
{
    m_allModels.clear();
    m_currentModel = Http::DtoModelWithParams{};
    m_model->clear();
    // The order counts: setListPageVisible(true) shows the count label, and applyFilterAndOrder()
    // then hides it again because no model is left, and brings up the placeholder.
    setListPageVisible(true);
    applyFilterAndOrder();
}

void ModelsScreen::onHttpError(const std::string& message)
{
    qDebug() << "Error Occured in HTTP request:" << QString::fromStdString(message);
    notify(QString::fromStdString(message), false, 2000);
    // The reply handler that would release the lock does not run for a failed request, so the lock
    // is released here.
    emit signalRequestLockScreen(false);
}

} // namespace oxel_train_gui
