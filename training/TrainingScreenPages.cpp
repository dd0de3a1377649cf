/*
 * Builds the training screen's title bar, tab bar and stacked pages, and runs its server URL and
 * SFTP credentials dialogs. The create methods append to the shared m_layout, so their call order
 * is the order from top to bottom, and createPages finally installs that layout on the screen. The
 * status page links two legend check boxes to the curves of both plots. The dialog slots ask for a
 * screen lock, let the user edit, write the settings, and release the lock at their end.
 */
#include "training/TrainingScreen.h"

#include "core/Fonts.h"
#include "core/Settings.h"
#include "models/ModelDialogs.h"
#include "server/HttpClient.h"
#include "server/Mbroker.h"
#include "server/SftpClient.h"
#include "training/EvaluationPage.h"
#include "training/TrainingHyperparameterSelection.h"
#include "training/TrainingPopupDialog.h"
#include "training/plot/TrainingCurvePlot.h"
#include "training/prediction/PredictionPage.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxImageDialogs.h"
#include "widgets/wxNotification.h"
#include "widgets/wxSFTPCredentialsDialog.h"
#include "widgets/wxToolTip.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace oxel_train_gui {

namespace {

// The main server is always reached over https.
constexpr int kDefaultHttpsPort = 443;

} // namespace

// Appends the title row to m_layout, which must already exist. The widgets are children of the
// screen from the start, so the row itself only positions them.
void TrainingScreen::createTitleBar()
{
    InterFontProvider* fonts = loadInterFonts();
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_title = new oxel_gui::wxTextButton(this, QStringLiteral("Training"), Qt::AlignLeft,
                                         QStringLiteral("rgb(255,255,255)"));
    m_title->setFont(fonts->interFontFamily(QFont::Medium, 18));
    m_title->setFixedHeight(80);
    m_title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);

    m_reconnect = new oxel_gui::wxIconButton(this, QStringLiteral(":/Icons/Assets/Icons/Dialogs/ic_reconnect.svg"), 1,
                                             QSize(28, 28));
    m_reconnect->setStyleSheet(QStringLiteral("QPushButton{color: #101317; border:2px solid #56585B;} "
                                              "QPushButton:hover{background-color: rgba(67, 189, 67, 255);}"));
    m_reconnect->setFixedSize(44, 34);
    m_reconnectTip = new oxel_gui::wxToolTip(QStringLiteral("Reconnect to Training"),
                                             QStringLiteral("Reconnect to an active training in case OxelUI is "
                                                            "restarted."),
                                             this, true);
    m_reconnect->setToolTipWidget(m_reconnectTip);

    // The file transfers' login and target path are entered here: without
    // it they could only be set by editing settings.json.
    m_sftpCredentials = new QPushButton(QIcon(QStringLiteral(":/Icons/Assets/Icons/Dialogs/ftp.svg")),
                                        QStringLiteral("SFTP Credentials"), this);
    m_sftpCredentials->setObjectName(QStringLiteral("sftpCredentialsButton"));
    m_sftpCredentials->setFont(fonts->interFontFamily(QFont::Medium, 10));
    m_sftpCredentials->setIconSize(QSize(20, 20));
    m_sftpCredentials->setFixedHeight(34);
    m_sftpCredentials->setCursor(Qt::PointingHandCursor);
    m_sftpCredentials->setStyleSheet(
        QStringLiteral("QPushButton{color: #E0E0E0; background: transparent; border:2px solid #56585B; "
                       "border-radius: 4px; padding: 0px 12px;} "
                       "QPushButton:hover{background-color: rgba(67, 189, 67, 255); color: #101317;}"));
    m_sftpCredentials->setToolTip(QStringLiteral("SFTP user name, password and target path for the file transfers"));
    connect(m_sftpCredentials, &QPushButton::clicked, this, &TrainingScreen::slotShowSftpCredentialsDialog);

    // Both buttons go into the row and neither is hidden here, so showing just one of them takes a
    // separate hide().
    m_buttonStart = new oxel_gui::wxButtonGreen(QStringLiteral("Start Prediction"), this);
    m_buttonStart->setFixedSize(180, 40);
    m_buttonStop = new oxel_gui::wxButtonRed(QStringLiteral("Stop Prediction"), this);
    m_buttonStop->setFixedSize(180, 40);

    row->addSpacing(18);
    row->addWidget(m_title);
    // The stretch takes up all spare width, which keeps the title at the left edge and the buttons
    // at the right.
    row->addStretch();
    row->addWidget(m_sftpCredentials);
    row->addSpacing(10);
    row->addWidget(m_reconnect);
    row->addSpacing(10);
    row->addSpacing(18);
    row->addWidget(m_buttonStart);
    row->addWidget(m_buttonStop);
    row->addSpacing(18);
    m_layout->addLayout(row);
}

void TrainingScreen::createTabBar()
{
    InterFontProvider* fonts = loadInterFonts();
    auto* bar = new QWidget(this);
    bar->setStyleSheet(QStringLiteral("background-color: rgb(26, 29, 33);"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 4, 4);
    row->setSpacing(2);
    // The order matches the pages added in createPages, so m_tabs[i] and page i of the stack
    // belong together: 0 status, 1 evaluation, 2 prediction. A change to one order needs the same
    // change to the other.
    const QString texts[3] = {QStringLiteral("STATUS"), QStringLiteral("EVALUATION"), QStringLiteral("PREDICTION")};
    for (int i = 0; i < 3; ++i) {
        auto* tab = new oxel_gui::wxTextButton(bar, texts[i], Qt::AlignCenter, QStringLiteral("rgb(255,255,255)"));
        tab->setIconSize(QSize(24, 24));
        tab->setFont(fonts->interFontFamily(QFont::Normal, 12));
        tab->setFixedSize(200, 80);
        tab->setBackgroundColor(QStringLiteral("rgb(26, 29, 33)"));
        tab->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(tab);
        m_tabs[i] = tab;
    }
    // Keeps the fixed-size tabs packed to the left: three of 200 pixels with two gaps of 2 take
    // 604 pixels, and the stretch gets the rest.
    row->addStretch();
    m_layout->addWidget(bar);
    m_layout->addSpacing(4);
}

// The stack is created first because the status page takes it as parent. The wizard comes last,
// when the pages and the hyperparameter form exist.
void TrainingScreen::createPages(const PredictionSyncPageFactory& syncPage)
{
    m_pages = new QStackedWidget(this);
    m_pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    createStatusPage();
    createEvaluationPage();
    m_predictionPage = new PredictionPage(nullptr, m_pages, syncPage);
    m_hyperparameters = new oxel_gui::TrainingHyperparameterSelection(nullptr);
    // Qt::Widget makes the form an embedded child instead of a window of its own. It belongs to no
    // layout, and without the explicit hide() it would appear on top of the screen as soon as the
    // screen is shown.
    m_hyperparameters->setParent(this, Qt::Widget);
    m_hyperparameters->hide();
    m_pages->addWidget(m_statusPage);
    m_pages->addWidget(m_evaluationPage);
    m_pages->addWidget(m_predictionPage);
    m_pages->setCurrentIndex(0);
    m_layout->addWidget(m_pages);
    setLayout(m_layout);
    createTrainingWizard();
}

// Stacks the legend above the two plots. Both check boxes act across the plots: one switches the
// training curves of loss and metric, the other the validation curves.
void TrainingScreen::createStatusPage()
{
    InterFontProvider* fonts = loadInterFonts();
    m_statusPage = new QWidget(m_pages);
    m_statusPage->setStyleSheet(QStringLiteral("background-color: #1a1d21;"));
    auto* page = new QVBoxLayout(m_statusPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* legend = new QWidget(m_statusPage);
    auto* legendLayout = new QVBoxLayout(legend);
    legendLayout->setContentsMargins(0, 30, 0, 30);
    legendLayout->setSpacing(10);
    auto* legendRow = new QHBoxLayout();
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(3);
    m_trainingBox = new oxel_gui::wxCheckBox(legend);
    m_trainingBox->blue = true;
    // Checked before the toggled handlers are connected at the end of the method, so these calls
    // cannot reach curves that have not been created yet.
    m_trainingBox->setChecked(true);
    m_validationBox = new oxel_gui::wxCheckBox(legend);
    m_validationBox->setChecked(true);
    auto makeLabel = [legend, fonts](const QString& text, const char* sheet) {
        auto* label = new QLabel(text, legend);
        label->setStyleSheet(QString::fromLatin1(sheet));
        label->setFont(fonts->interFontFamily(QFont::Medium, 11));
        label->setProperty("color", QStringLiteral("white"));
        return label;
    };
    // A stretch on the left only pushes the legend to the right side, where the last spacing keeps
    // it 40 pixels from the edge.
    legendRow->addStretch();
    legendRow->addWidget(m_trainingBox);
    legendRow->addWidget(makeLabel(QStringLiteral("Training"), "QLabel { color : #2D9CDB; }"));
    legendRow->addSpacing(40);
    legendRow->addWidget(m_validationBox);
    legendRow->addWidget(makeLabel(QStringLiteral("Validation"), "QLabel { color : #43BD43; }"));
    legendRow->addSpacing(40);
    legendLayout->addLayout(legendRow);

    auto* plots = new QHBoxLayout();
    plots->setContentsMargins(0, 20, 0, 10);
    plots->setSpacing(2);
    const TrainingCurvePlot loss = makeTrainingCurvePlot(
        m_statusPage, {"Plot Loss", QStringLiteral("color: #828282; margin-left: 10px; margin-top: 5px;"),
                       QStringLiteral("Loss"), QStringLiteral("Model Loss"), QStringLiteral("loss")});
    const TrainingCurvePlot metric = makeTrainingCurvePlot(
        m_statusPage,
        {"Plot IoU", QStringLiteral("color: #828282;; margin-left: 10px; margin-top: 5px;"), QStringLiteral("Accuracy"),
         QStringLiteral("Intersection Over Union (IoU)"), QStringLiteral("accuracy")});
    // The returned struct is local; the members keep its pointers so that the plots and curves can
    // be reached after this method returns.
    m_lossPlot = loss.plot;
    m_trainLossCurve = loss.training;
    m_valLossCurve = loss.validation;
    m_metricPlot = metric.plot;
    m_trainMetricCurve = metric.training;
    m_metricCurve = metric.validation;
    // A fixed scale switches off Qwt's autoscaling for that axis. IoU is a ratio and fits 0 to 1,
    // while a loss of 2.5 would lie above the visible range until the scale is set anew.
    m_lossPlot->setAxisScale(QwtPlot::yLeft, 0, 2);
    m_metricPlot->setAxisScale(QwtPlot::yLeft, 0, 1);
    for (QwtPlot* plot : {m_lossPlot, m_metricPlot}) {
        // Both plots start with the same horizontal range, so equal positions mean equal epochs in
        // the two.
        plot->setAxisScale(QwtPlot::xBottom, 0, m_plotStep);
        // The screen's notices (a refused connection) go below the curves,
        // never over their epoch axis.
        plot->setProperty(oxel_gui::wxNotification::kKeepClearProperty, true);
    }
    m_trainLossPoints.clear();
    m_valLossPoints.clear();
    m_trainMetricPoints.clear();
    m_metricPoints.clear();
    plots->addWidget(m_lossPlot);
    plots->addSpacing(50);
    plots->addWidget(m_metricPlot);

    page->addWidget(legend);
    page->addLayout(plots);
    page->addSpacing(20);

    // Hiding a curve keeps its data, so ticking the box again brings it back complete. The
    // explicit replot() makes the change visible even when a plot has auto replot switched off.
    connect(m_trainingBox, &QPushButton::toggled, this, [this](bool on) {
        m_trainLossCurve->setVisible(on);
        m_trainMetricCurve->setVisible(on);
        m_lossPlot->replot();
        m_metricPlot->replot();
    });
    connect(m_validationBox, &QPushButton::toggled, this, [this](bool on) {
        m_valLossCurve->setVisible(on);
        m_metricCurve->setVisible(on);
        m_lossPlot->replot();
        m_metricPlot->replot();
    });
}

// These two dialogs are built once as children of the screen and reused, whereas the SFTP form is
// created afresh each time it is opened.
void TrainingScreen::createDialogs()
{
    m_urlDialog = new oxel_gui::wxDialogImageInput(this, QPixmap(QStringLiteral(":/Icons/Assets/Icons/Dialogs/https.svg")),
                                                   88, 88);
    m_urlDialog->setFixedSize(432, 520);
    m_urlDialog->setConfirmButtonText(QStringLiteral("Save"));
    m_errorPopup = new oxel_gui::TrainingPopupDialog(this);
}

// Lets the user edit the main server's address and switches to it only after it has been saved.
// Every path runs down to the closing signal that releases the lock, so an early return added here
// would leave the screen locked.
void TrainingScreen::slotBtnShowIpDialog()
{
    emit signalRequestLockScreen(true);
    // Serves both as the text offered for editing and as the comparison below, so confirming an
    // unchanged address writes nothing and leaves the broker connection alone.
    const QString current = m_client->GetBaseUrl();
    if (m_urlDialog->run(QStringLiteral("Please enter server URL"), current) == QDialog::Accepted) {
        const QString text = m_urlDialog->text();
        static const QRegularExpression urlPattern(QStringLiteral("(http(s)?)://\\S+"));
        if (text.isEmpty() || !urlPattern.match(text).hasMatch()) {
            notify(text.isEmpty() ? QStringLiteral("Server URL can't be empty!") : QStringLiteral("Server URL is invalid!"),
                   2000);
            // Reopening through the event loop lets this call finish and release its lock first. A
            // direct call would nest one dialog run inside another for each wrong entry. With the
            // screen as context object, the timer does nothing if the screen is gone by then.
            QTimer::singleShot(300, this, &TrainingScreen::slotBtnShowIpDialog);
        } else if (text != current) {
            const QUrl url(text);
            // The edit is made on a copy, and g_settings is replaced only once the file is
            // written. If writing fails, the running program and the file both keep the former
            // server.
            AppSettings settings = g_settings;
            // Only host and port are kept, not the scheme or a path. The argument to port() is its
            // fallback: an address ending in port 8443 stores 8443, one without a port stores 443.
            settings.base_url = url.host(QUrl::FullyDecoded).toStdString();
            settings.base_port = url.port(kDefaultHttpsPort);
            if (writeSettings(settings)) {
                g_settings = settings;
                // The call passes no address, so g_settings has to hold the new one before it.
                m_client->SetMainServerUrl();
                // The broker connection belongs to the former server, so it is closed as soon as
                // the address changes.
                m_broker->Close();
                notify(QStringLiteral("Server URL is updated"), 2000);
            } else {
                notify(QStringLiteral("Server URL could not be saved!"), 2000);
            }
        }
    }
    emit signalRequestLockScreen(false);
}

// Runs a new credentials form filled from the settings. Its check and save handlers are connected
// before the form runs, because they have to work while it is open.
void TrainingScreen::slotShowSftpCredentialsDialog()
{
    emit signalRequestLockScreen(true);
    auto* dialog = new oxel_gui::wxSFTPCredentialsDialog(this);
    oxel_gui::fillSftpCredentialsFromSettings(dialog);
    // The check opens a connection of its own with the saved values (the
    // form enables Check only when nothing is unsaved, so they are the
    // settings) and answers once the server has answered a stat of its home.
    oxel_gui::connectSftpConnectionCheck(dialog, [this](const QString&, const QString&, const QString&,
                                                        std::function<void(bool)> done) {
        auto* probe = new SftpClient();
        // Parented to the screen, so a probe still waiting for its answer is destroyed together
        // with the screen.
        probe->setParent(this);
        probe->setPort(sftpPort());
        // The finish lambda is copied into two connections, and the copies must see one flag,
        // hence the shared pointer. If an SSH error arrives and the stat then reports failure too,
        // the second call returns at once and done runs a single time.
        auto answered = std::make_shared<bool>(false);
        auto finish = [probe, answered, done](bool ok) {
            if (*answered)
                return;
            *answered = true;
            done(ok);
            probe->deleteLater();
        };
        // Both signals are connected before connectToHost(), so even an immediate failure is
        // reported. As finish runs inside a signal of the probe, it uses deleteLater() instead of
        // deleting the sender in the middle of its own emit.
        connect(probe, &SftpClient::statFileCompleted, this, finish);
        connect(probe, &SftpClient::signalSSHErrorOccured, this, [finish](const QString&) { finish(false); });
        probe->connectToHost();
        probe->statFile(QStringLiteral("."));
    });
    // The signal's own argument is ignored; whether the settings could be saved decides which
    // notice appears.
    connect(dialog, &oxel_gui::wxSFTPCredentialsDialog::saveClicked, this, [this, dialog](bool) {
        if (oxel_gui::saveSftpCredentialsToSettings(dialog))
            notify(QStringLiteral("Server credentials are updated!"), 2000);
        else
            notify(QStringLiteral("Error updating server credentials!"), 2000);
    });
    modelDialogs().runDialog(dialog);
    emit signalRequestLockScreen(false);
}

} // namespace oxel_train_gui
