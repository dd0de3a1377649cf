/*
 * Builds the top of the training screen and keeps its buttons in step with the selected tab. The
 * constructor creates the title row, then the tab bar, and connects the tabs only once both exist.
 * A tab click reaches slotBtnTabClicked, which turns the tab's caption into an index for showTab;
 * that switches the page in the shared parts and restyles the tabs. Whether the stop button is
 * hidden serves as the record of a running task: showIdleTaskButtons hides it, and showTab reads
 * it to decide if start may appear.
 */
#include "training/TrainingHeader.h"

#include "core/Fonts.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxToolTip.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace oxel_train_gui {

namespace {

// Both tab styles use the same 2px border, so selecting a tab does not shift its content. The
// border colours run top, right, bottom, left: #1a1d21 equals the bar's rgb(26, 29, 33) and so
// stays invisible, while the active style's green third value draws a line under the tab.
const QString kTabStyle = QStringLiteral(
    "color: #d4d4d4; border-width: 2px; border-style: solid; border-color: #1a1d21 #1a1d21 #1a1d21 #1a1d21;");
const QString kActiveTabStyle = QStringLiteral(
    "color: #43bd43; border-width: 2px; border-style: solid; border-color: #1a1d21 #1a1d21 #43bd43 #1a1d21;");
// Indexed by tab number, in the same order as the captions in createTabBar and the pages in the
// stack. The active icons below must keep this order too.
const char* const kTabIcons[3] = {":/Icons/Assets/Icons/Training_Training.svg",
                                  ":/Icons/Assets/Icons/Training_Evaluation.svg",
                                  ":/Icons/Assets/Icons/Training_Prediction.svg"};
const char* const kActiveTabIcons[3] = {":/Icons/Assets/Icons/Training_Training_Hover.svg",
                                        ":/Icons/Assets/Icons/Training_Evaluation_Hover.svg",
                                        ":/Icons/Assets/Icons/Training_Prediction_Hover.svg"};

} // namespace

// The host becomes the QObject parent and so deletes the header. The parts are held by reference
// and must outlive it. No tab is highlighted and no tab icon is set until showTab is first called.
TrainingHeader::TrainingHeader(TrainingParts& parts, QVBoxLayout* layout) : QObject(parts.host), m_parts(parts)
{
    createTitleBar(layout);
    createTabBar(layout);
    for (oxel_gui::wxTextButton* tab : m_tabs)
        connect(tab, &QPushButton::clicked, this, &TrainingHeader::slotBtnTabClicked);
}

// Builds the title row from left to right and appends it to the screen's layout. The widgets are
// children of the host; the row only arranges them.
void TrainingHeader::createTitleBar(QVBoxLayout* layout)
{
    InterFontProvider* fonts = loadInterFonts();
    QWidget* host = m_parts.host;
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_title = new oxel_gui::wxTextButton(host, QStringLiteral("Training"), Qt::AlignLeft,
                                         QStringLiteral("rgb(255,255,255)"));
    m_title->setFont(fonts->interFontFamily(QFont::Medium, 18));
    m_title->setFixedHeight(80);
    m_title->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A heading that does nothing when pressed is no Tab stop.
    m_title->setFocusPolicy(Qt::NoFocus);

    m_reconnect = new oxel_gui::wxIconButton(host, QStringLiteral(":/Icons/Assets/Icons/Dialogs/ic_reconnect.svg"), 1,
                                             QSize(28, 28));
    m_reconnect->setStyleSheet(QStringLiteral("QPushButton{color: #101317; border:2px solid #56585B;} "
                                              "QPushButton:hover{background-color: rgba(67, 189, 67, 255);}"));
    // The same 34px height as the SFTP button keeps the two level in the row.
    m_reconnect->setFixedSize(44, 34);
    m_reconnectTip = new oxel_gui::wxToolTip(QStringLiteral("Reconnect to Training"),
                                             QStringLiteral("Reconnect to an active training in case OxelUI is "
                                                            "restarted."),
                                             host, false);
    m_reconnectTip->setDark();
    m_reconnect->setToolTipWidget(m_reconnectTip);

    // The file transfers' login and target path are entered here: without
    // it they could only be set by editing settings.json.
    m_sftpCredentials = new QPushButton(QIcon(QStringLiteral(":/Icons/Assets/Icons/Dialogs/ftp.svg")),
                                        QStringLiteral("SFTP Credentials"), host);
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

    // Tab follows the row from left to right.
    QWidget::setTabOrder(m_sftpCredentials, m_reconnect);

    // These captions last only until the first showTab call, which replaces both. Neither button
    // is hidden here, so showIdleTaskButtons has to run before the row shows start alone.
    m_buttonStart = new oxel_gui::wxButtonGreen(QStringLiteral("Start Prediction"), host);
    m_buttonStart->setFixedSize(180, 40);
    m_buttonStop = new oxel_gui::wxButtonRed(QStringLiteral("Stop Prediction"), host);
    m_buttonStop->setFixedSize(180, 40);

    row->addSpacing(18);
    row->addWidget(m_title);
    // The stretch takes up the spare width, which keeps the title at the left and the buttons at
    // the right.
    row->addStretch();
    row->addWidget(m_sftpCredentials);
    row->addSpacing(10);
    row->addWidget(m_reconnect);
    row->addSpacing(10);
    // Adds to the spacing before it: 10 + 18 = 28px between reconnect and the task buttons.
    // Spacings remain when a neighbouring button is hidden.
    row->addSpacing(18);
    row->addWidget(m_buttonStart);
    row->addWidget(m_buttonStop);
    row->addSpacing(18);
    layout->addLayout(row);
}
// Fills m_tabs, which the constructor's connect loop and showTab dereference without a null check,
// so it has to run before either.
void TrainingHeader::createTabBar(QVBoxLayout* layout)
{
    InterFontProvider* fonts = loadInterFonts();
    auto* bar = new QWidget(m_parts.host);
    bar->setStyleSheet(QStringLiteral("background-color: rgb(26, 29, 33);"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 4, 4, 4);
    row->setSpacing(2);
    // The captions double as keys: slotBtnTabClicked compares a button's text with these exact
    // strings, so a changed caption must be changed there as well.
    const QString texts[3] = {QStringLiteral("STATUS"), QStringLiteral("EVALUATION"), QStringLiteral("PREDICTION")};
    for (int i = 0; i < 3; ++i) {
        auto* tab = new oxel_gui::wxTextButton(bar, texts[i], Qt::AlignCenter, QStringLiteral("rgb(255,255,255)"));
        tab->setIconSize(QSize(24, 24));
        tab->setFont(fonts->interFontFamily(QFont::Normal, 12));
        tab->setFixedSize(200, 80);
        tab->setBackgroundColor(QStringLiteral("rgb(26, 29, 33)"));
        tab->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(tab);
        // The loop index becomes the tab number used for the page, both icon lists and
        // m_currentTab.
        m_tabs[i] = tab;
    }
    row->addStretch();
    layout->addWidget(bar);
    layout->addSpacing(4);
}
// On EVALUATION, tab 1, start keeps the hidden state showTab gave it. It comes back when
// showTab(0) or showTab(2) finds stop hidden.
void TrainingHeader::showIdleTaskButtons()
{
    m_buttonStop->hide();
    if (m_currentTab != 1)
        m_buttonStart->show();
    m_buttonStart->setEnabled(true);
    m_buttonStop->setEnabled(true);
}

// Resets all three tabs to the plain look before highlighting one, so the previous tab needs no
// special handling. An index outside 0 to 2 leaves no tab highlighted and the generic captions in
// place, while the page and m_currentTab stay as they were.
void TrainingHeader::showTab(int index)
{
    for (int i = 0; i < 3; ++i) {
        m_tabs[i]->setIcon(QIcon(QString::fromLatin1(kTabIcons[i])));
        m_tabs[i]->setStyleSheet(kTabStyle);
    }
    m_buttonStart->setText(QStringLiteral("Start New"));
    m_buttonStop->setText(QStringLiteral("Abort"));
    if (index < 0 || index > 2)
        return;
    // Set before the page changes, so code that runs on the page switch already reads the new
    // index from currentTab().
    m_currentTab = index;
    m_parts.pages->setCurrentIndex(index);
    m_tabs[index]->setIcon(QIcon(QString::fromLatin1(kActiveTabIcons[index])));
    m_tabs[index]->setStyleSheet(kActiveTabStyle);
    switch (index) {
    case 0:
        // isHidden() reports the button's own hidden flag. isVisible() would also be false
        // whenever the whole screen is not showing, and would bring up start beside a running
        // task's stop button.
        if (m_buttonStop->isHidden())
            m_buttonStart->show();
        m_buttonStart->setText(QStringLiteral("Start New Training"));
        m_reconnect->show();
        break;
    case 1:
        // Stop is left alone, so a running task can still be aborted from this tab.
        m_buttonStart->hide();
        m_reconnect->hide();
        break;
    case 2:
        if (m_buttonStop->isHidden())
            m_buttonStart->show();
        m_buttonStart->setText(QStringLiteral("Start New Prediction"));
        m_reconnect->hide();
        break;
    }
}
void TrainingHeader::slotBtnTabClicked()
{
    // sender() is null when the slot is called directly rather than by a signal, and the cast
    // gives null for other kinds of object; both cases end here.
    auto* button = qobject_cast<oxel_gui::wxTextButton*>(sender());
    if (!button)
        return;
    const QString text = button->text();
    if (text == QLatin1String("STATUS"))
        showTab(0);
    else if (text == QLatin1String("EVALUATION"))
        showTab(1);
    else if (text == QLatin1String("PREDICTION"))
        showTab(2);
}
void TrainingHeader::setCommandButtonsEnabled(bool enabled)
{
    m_buttonStart->setEnabled(enabled);
    m_buttonStop->setEnabled(enabled);
    // While the buttons are disabled the tip gives the reason; the empty string takes it away
    // again once they are enabled.
    const QString tip = enabled ? QString() : QStringLiteral("Unable to send commands to server now");
    m_buttonStart->setToolTip(tip);
    m_buttonStop->setToolTip(tip);
}

} // namespace oxel_train_gui
