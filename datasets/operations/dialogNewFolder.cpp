/*
 * Shows eight import cards in one scrolling list, split over two tabs, and sends the index of the
 * chosen card as the option number. showTab hides one group, shows the other and moves the check
 * to the first card shown, so the checked card belongs to the current tab. The order of the card
 * table, the split at kTrainingOptions and the numbers in signalSelectionDone depend on each
 * other. Import sends the option and accepts the dialog, while a double click on a card sends the
 * option directly.
 */
#include "datasets/operations/dialogNewFolder.h"

#include "core/Fonts.h"
#include "widgets/DialogPlacement.h"
#include "widgets/IconRegistry.h"
#include "widgets/wxButtons.h"
#include "widgets/wxImage.h"
#include "widgets/wxImageButton.h"
#include "widgets/wxSelectablePushButton.h"

#include <QVariant>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace oxel_train_gui {

namespace {

// Options 0 to 4 belong to the training tab and 5 to 7 to the GenAI tab. A card added to the first
// group shifts the numbers of the second.
constexpr int kTrainingOptions = 5;
constexpr int kOptions = 8;
constexpr int kCardWidth = 533;

const char* const kTabStyle =
    "QPushButton { font-family: 'Inter'; font-weight: 500; border: none; padding: 10px;"
    " background: rgba(34, 37, 41, 1); color: rgba(150, 152, 155, 1); }"
    "QPushButton:checked { background: rgba(49, 52, 55, 1); color: rgba(67, 189, 67, 1); }";

} // namespace

dialogNewFolder::dialogNewFolder(QWidget* parent) : QDialog(parent)
{
    loadInterFonts();
    IconRegistry* icons = IconRegistry::instance();
    // Below the window's title bar on a low screen; its lists give way.
    oxel_gui::fitDialogToRoom(this, QSize(590, 740));
    setProperty("type", QStringLiteral("import_export_dialog"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 10, 0, 10);
    layout->setSpacing(3);

    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Import Data"), this);
    title->setMinimumHeight(85);
    title->setStyleSheet(QStringLiteral("color: white; font: 12pt 'Inter'; font-weight: 600;"));
    auto* close = new oxel_gui::wxImageButton(QSize(24, 24), QStringLiteral(":/Main/Assets/Icons/Main/close.svg"),
                                              QStringLiteral(":/Main/Assets/Icons/Main/close_hover.svg"), QString(),
                                              QSize(24, 24));
    // Closing this way rejects the dialog and sends no option.
    connect(close, &QAbstractButton::clicked, this, &QDialog::close);
    titleRow->addWidget(title);
    titleRow->addStretch();
    titleRow->addWidget(close);
    titleRow->addSpacing(30);
    layout->addLayout(titleRow);
    layout->addSpacing(10);

    auto* tabRow = new QHBoxLayout();
    m_trainingTab = new QPushButton(QStringLiteral("For Training"), this);
    m_genAITab = new QPushButton(QStringLiteral("For GenAI"), this);
    auto* tabs = new QButtonGroup(this);
    // Keeps one tab checked: a click on the checked tab cannot uncheck it.
    tabs->setExclusive(true);
    for (QPushButton* tab : {m_trainingTab, m_genAITab}) {
        tab->setCheckable(true);
        tab->setStyleSheet(QString::fromLatin1(kTabStyle));
        // Integer division gives 533 / 2 - 5 = 261 pixels for each tab.
        tab->setFixedWidth(kCardWidth / 2 - 5);
        tabs->addButton(tab);
    }
    m_trainingTab->setChecked(true);
    tabRow->addSpacing(5);
    tabRow->addWidget(m_trainingTab);
    tabRow->addWidget(m_genAITab);
    tabRow->addStretch();
    layout->addLayout(tabRow);
    layout->addSpacing(10);

    struct Card
    {
        const char* title;
        const char* description;
        QPixmap pixmap;
    };
    // A card's place in this table is the option number sent out, so moving an entry changes what
    // the receiver is told.
    const Card cards[kOptions] = {
        {"Import Images", "Image files into a new imageset", *icons->importImageFilePixmap()},
        {"Import Image Folders", "Folders with unannotated images", *icons->importImageFolderPixmap()},
        {"Import Annotated Dataset", "Annotated YOLO, COCO or LabelMe files", *icons->importAnnotatedDatasetPixmap()},
        {"Import From OxelAudit", "Import audit images from OxelAudit", *icons->importOxelAuditPixmap()},
        {"Create Empty Imageset", "An empty Imageset", *icons->importEmptyFolderPixmap()},
        {"Import Base Images for GenAI", "Import base images for synthetic data generation",
         QPixmap(QStringLiteral(":/Icons/Assets/Icons/Gallery/importGenAIBase.svg"))},
        {"Import Sample Defects for GenAI Embedding", "Import sample defect images for synthetic data generation",
         QPixmap(QStringLiteral(":/Icons/Assets/Icons/Gallery/importGenAIDefect.svg"))},
        {"Import Annotated GenAI Dataset", "Annotated LabelMe files for GenAI",
         *icons->importAnnotatedDatasetPixmap()},
    };
    // Has no parent yet; setWidget below hands it to the scroll area, and the cards go with it as
    // its children.
    auto* content = new QWidget();
    auto* cardsLayout = new QVBoxLayout(content);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    cardsLayout->setSpacing(0);
    for (int option = 0; option < kOptions; ++option) {
        auto* card = new oxel_gui::wxSelectablePushButton(cards[option].pixmap, QString::fromLatin1(cards[option].title),
                                                          QString::fromLatin1(cards[option].description), content,
                                                          true);
        // The info image can be null, hence the test.
        if (card->infoImage())
            card->infoImage()->hide();
        card->setCheckable(true);
        // Works among buttons with the same parent, hidden ones included. With all eight cards in
        // content, checking a GenAI card unchecks the training card on the other tab.
        card->setAutoExclusive(true);
        card->setVisible(option < kTrainingOptions);
        // Return on a card goes on to Import, the dialog's default.
        card->setAutoDefault(false);
        cardsLayout->addWidget(card);
        m_cards.append(card);
        // The option is captured by value, because the loop variable is gone by the time a card is
        // double-clicked.
        connect(card, &oxel_gui::wxSelectablePushButton::doubleClicked, this,
                [this, option] { emit signalSelectionDone(option); });
    }
    m_cards.first()->setChecked(true);
    cardsLayout->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The cards are the stops; their frame is none of its own.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    layout->addWidget(scroll);

    auto* bottom = new QHBoxLayout();
    m_import = new oxel_gui::wxButtonGreen(QStringLiteral("Import"), this);
    m_import->setDefault(true);
    bottom->addStretch();
    bottom->addSpacing(5);
    bottom->addWidget(m_import);
    bottom->addSpacing(30);
    layout->addLayout(bottom);
    layout->addSpacing(20);

    // Connected to clicked, so the setChecked call on the training tab above does not run showTab
    // or send a notification. A click on the tab already open does run it, and puts the choice
    // back on its first card.
    connect(m_trainingTab, &QPushButton::clicked, this, [this] { showTab(false); });
    connect(m_genAITab, &QPushButton::clicked, this, [this] { showTab(true); });
    connect(m_import, &QPushButton::clicked, this, &dialogNewFolder::slotAccepted);
}

void dialogNewFolder::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // isVisibleTo asks whether the card is hidden relative to the dialog, so it follows the tab
    // and not the scroll position.
    for (oxel_gui::wxSelectablePushButton* card : m_cards)
        if (card->isChecked() && card->isVisibleTo(this)) {
            card->setFocus(Qt::ActiveWindowFocusReason);
            break;
        }
}

void dialogNewFolder::showTab(bool genAI)
{
    // With genAI true, option 6 gives true == true and is shown, and option 2 gives false == true
    // and is hidden; with genAI false it is the other way round.
    for (int option = 0; option < m_cards.size(); ++option)
        m_cards.at(option)->setVisible((option >= kTrainingOptions) == genAI);
    // The check has to move with the tab, to card 5 or card 0; otherwise a hidden card would stay
    // checked and slotAccepted would send it.
    m_cards.at(genAI ? kTrainingOptions : 0)->setChecked(true);
    if (genAI)
        emit signalDisplayNotification(QStringLiteral("GenAI Datasets cannot be used for training or prediction"),
                                       false, 2000, QString());
    else
        emit signalHideNotification();
}

void dialogNewFolder::slotAccepted()
{
    // The cards exclude each other, so the first checked one is the choice.
    for (int option = 0; option < m_cards.size(); ++option) {
        if (m_cards.at(option)->isChecked()) {
            emit signalSelectionDone(option);
            break;
        }
    }
    accept();
}

} // namespace oxel_train_gui
