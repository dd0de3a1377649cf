/*
 * Shows a learning screen with two pages: a card page with tutorials and use cases, and a module
 * page with a list of modules beside an image viewer. The constructor builds the widgets, reads
 * the JSON file once and makes the cards from it. Pressing a tutorial card fills the module list;
 * selecting a module there loads its pages into the viewer, and the viewer's signals drive the
 * caption, the counter and the step to the neighbouring module. Tutorials and modules are looked
 * up by name, so m_currentTutorial and m_currentPages must be set before the list or the viewer is
 * made to signal.
 */
#include "shell/TutorialScreen.h"

#include "core/Fonts.h"
#include "shell/wxTutorialFolder.h"
#include "shell/wxTutorialImageViewer.h"
#include "widgets/wxButtons.h"
#include "widgets/wxInformationDialog.h"
#include "widgets/wxListWidget.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace oxel_train_gui {

using namespace oxel_gui;

namespace {

constexpr int kCardsPerRow = 5;
const char* kContactVariable = "OXEL_LEARNING_CENTER_CONTACT";
const char* kDefaultContact = "learning-center@oxelvision.example";

// Returned by reference so that setLinkOpenerForTests can replace the one opener that the whole
// process uses.
std::function<void(const QUrl&)>& linkOpener()
{
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return opener;
}

// A missing key or a value of another type gives an empty string, so a number such as 5 is not
// converted to text.
QString text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// As with text(), a missing or mistyped value reads as empty, so the loops over it simply do not
// run.
QJsonArray array(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isArray() ? v.toArray() : QJsonArray();
}

QWidget* headerPane(QWidget* parent)
{
    auto* header = new QWidget(parent);
    // Makes a plain QWidget paint the background given by its style sheet.
    header->setAttribute(Qt::WA_StyledBackground, true);
    header->setStyleSheet(QStringLiteral("background-color: #1a1d21;"));
    header->setMinimumHeight(48);
    return header;
}

QLabel* headerLabel(const QString& textValue, QWidget* parent)
{
    auto* label = new QLabel(textValue, parent);
    label->setStyleSheet(QStringLiteral("text-align: center;"));
    label->setProperty("color", QStringLiteral("gray"));
    return label;
}

} // namespace

// Based on the program's own folder, so the result does not depend on the working directory.
QString TutorialScreen::defaultTutorialsFile()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tutorials/tutorials.json");
}

// The environment variable wins over the built-in address; one holding only blanks counts as not
// set. The constructor puts the result into the dialog once, so a later change of the variable
// does not show there.
QString TutorialScreen::contactAddress()
{
    const QString configured = qEnvironmentVariable(kContactVariable).trimmed();
    return configured.isEmpty() ? QString::fromLatin1(kDefaultContact) : configured;
}

// Accepts web links only. A file: or mailto: link is refused, and so is a relative one such as
// "page.html", whose scheme is empty.
bool TutorialScreen::isOpenableLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The replacement holds for every TutorialScreen and stays until the next call. It must be
// callable, because openCaptionLink calls it without a check.
void TutorialScreen::setLinkOpenerForTests(std::function<void(const QUrl&)> opener)
{
    linkOpener() = std::move(opener);
}

TutorialScreen::TutorialScreen(QWidget* parent, const QString& tutorialsFile) : ShellScreen(parent)
{
    InterFontProvider* fonts = loadInterFonts();
    QFont titleFont = fonts->interFontFamily(57, 18);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* inner = new QVBoxLayout;
    inner->setContentsMargins(32, 16, 32, 16);
    inner->setSpacing(0);
    outer->addLayout(inner);

    auto makeTitle = [&](const QString& t) {
        auto* b = new wxTextButton(this, t, Qt::AlignLeft, QStringLiteral("rgb(255,255,255)"));
        b->setFont(titleFont);
        b->setFixedHeight(80);
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A heading that does nothing when pressed is no Tab stop.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    titleRow->addSpacing(16);
    m_tutorialsButton = makeTitle(QStringLiteral("Tutorials"));
    m_separator = new QLabel(this);
    m_separator->setFixedHeight(80);
    m_separator->setStyleSheet(QStringLiteral("color: rgb(122,122,122);"));
    m_separator->setFont(fonts->interFontFamily(QFont::Normal, 16));
    // The name and the separator stay empty on the card page; showCardPage(false) fills them and
    // backToCards empties them.
    m_nameButton = makeTitle(QString());
    titleRow->addWidget(m_tutorialsButton);
    titleRow->addWidget(m_separator);
    titleRow->addWidget(m_nameButton);
    titleRow->addStretch();
    connect(m_tutorialsButton, &wxTextButton::released, this, &TutorialScreen::backToCards);

    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it. Its layout has to be in place before that call. The height of 350 is one row of
    // cards.
    m_tutorialContainer = new QWidget;
    m_tutorialContainer->setFixedHeight(350);
    m_tutorialGrid = new QGridLayout(m_tutorialContainer);
    m_tutorialGrid->setContentsMargins(0, 0, 20, 0);
    m_tutorialGrid->setHorizontalSpacing(20);
    m_tutorialGrid->setVerticalSpacing(12);
    m_tutorialArea = new QScrollArea(this);
    m_tutorialArea->setWidgetResizable(true);
    m_tutorialArea->setFixedHeight(350);
    m_tutorialArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tutorialArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tutorialArea->setWidget(m_tutorialContainer);

    m_useCaseContainer = new QWidget;
    m_useCaseGrid = new QGridLayout(m_useCaseContainer);
    m_useCaseGrid->setContentsMargins(0, 0, 0, 0);
    m_useCaseGrid->setSpacing(0);
    m_useCaseArea = new QScrollArea(this);
    m_useCaseArea->setWidgetResizable(true);
    m_useCaseArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_useCaseArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_useCaseArea->setWidget(m_useCaseContainer);
    // The cards sit on the screen's own colour, not on the scroll areas' default panel.
    for (QScrollArea* area : {m_tutorialArea, m_useCaseArea}) {
        area->setFrameShape(QFrame::NoFrame);
        area->setStyleSheet(QStringLiteral("QScrollArea{background: transparent;}"));
        // The cards' buttons are the stops, not the area round them.
        area->setFocusPolicy(Qt::NoFocus);
        area->viewport()->setAutoFillBackground(false);
        // Has to come after setWidget, which switches this property on for the widget it is given.
        area->widget()->setAutoFillBackground(false);
        area->widget()->setAttribute(Qt::WA_TranslucentBackground);
    }

    // The module page: modules on the left, the pages on the right.
    m_modulePage = new QWidget(this);
    auto* moduleRow = new QHBoxLayout(m_modulePage);
    moduleRow->setContentsMargins(0, 0, 0, 0);
    moduleRow->setSpacing(20);

    m_leftPane = new QWidget(m_modulePage);
    m_leftPane->setAttribute(Qt::WA_StyledBackground, true);
    m_leftPane->setFixedWidth(315);
    m_leftPane->setStyleSheet(QStringLiteral("background-color: #222529;"));
    auto* left = new QVBoxLayout(m_leftPane);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    QWidget* leftHeader = headerPane(m_leftPane);
    auto* leftHeaderRow = new QHBoxLayout(leftHeader);
    QLabel* modules = headerLabel(QStringLiteral("MODULES"), leftHeader);
    modules->setFont(fonts->interFontFamily(57, 10));
    leftHeaderRow->addWidget(modules);
    leftHeaderRow->addStretch();
    leftHeaderRow->addWidget(headerLabel(QString(), leftHeader));
    left->addWidget(leftHeader);
    left->addSpacing(4);
    m_moduleList = new wxListWidget(m_leftPane);
    m_moduleList->setFrameShape(QFrame::NoFrame);
    m_moduleList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_moduleList->setStyleSheet(QStringLiteral(
        "QListWidget{background-color: #1a1d21; color: white;}"
        "QListWidget::item{height: 50px; padding-left: 15px; padding-right: 15px; color: white;}"
        "QListWidget::item:selected{color: rgb(87, 199, 87); background-color: rgba(5, 118, 185, 0.15);}"
        "QListWidget::item:hover{color: white; background-color: rgba(5, 118, 185, 0.15);}"));
    left->addWidget(m_moduleList);

    auto* rightPane = new QWidget(m_modulePage);
    rightPane->setAttribute(Qt::WA_StyledBackground, true);
    rightPane->setStyleSheet(QStringLiteral("background-color: #222529;"));
    auto* right = new QVBoxLayout(rightPane);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    QWidget* rightHeader = headerPane(rightPane);
    auto* rightHeaderRow = new QHBoxLayout(rightHeader);
    rightHeaderRow->setContentsMargins(10, 0, 10, 0);
    m_caption = headerLabel(QStringLiteral("DETAIL TEXT"), rightHeader);
    m_caption->setWordWrap(true);
    m_caption->setTextFormat(Qt::RichText);
    // Links go through our own check, never straight to the browser.
    m_caption->setOpenExternalLinks(false);
    m_caption->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_caption->setFont(fonts->interFontFamily(QFont::Light, 10));
    connect(m_caption, &QLabel::linkActivated, this, &TutorialScreen::openCaptionLink);
    m_pageCounter = headerLabel(QString(), rightHeader);
    m_pageCounter->setFont(fonts->interFontFamily(57, 10));
    rightHeaderRow->addWidget(m_caption);
    rightHeaderRow->addStretch();
    rightHeaderRow->addWidget(m_pageCounter);
    right->addWidget(rightHeader);
    right->addSpacing(4);
    m_viewer = new wxTutorialImageViewer(rightPane);
    right->addWidget(m_viewer);

    moduleRow->addWidget(m_leftPane);
    moduleRow->addWidget(rightPane);
    m_modulePage->hide();

    m_useCaseRow_ = new QWidget(this);
    auto* useCaseTitleRow = new QHBoxLayout(m_useCaseRow_);
    useCaseTitleRow->setContentsMargins(20, 0, 0, 0);
    wxTextButton* useCasesTitle = makeTitle(QStringLiteral("Use Cases"));
    useCaseTitleRow->addWidget(useCasesTitle);
    useCaseTitleRow->addStretch();

    inner->addLayout(titleRow);
    inner->addSpacing(20);
    inner->addWidget(m_tutorialArea);
    inner->addWidget(m_modulePage);
    inner->addWidget(m_useCaseRow_);
    inner->addWidget(m_useCaseArea);
    inner->addStretch();

    connect(m_viewer, &wxTutorialImageViewer::signalImageLoaded, this, &TutorialScreen::updatePageLabels);
    connect(m_viewer, &wxTutorialImageViewer::signalNextImageClicked, this, &TutorialScreen::onNextImage);
    connect(m_viewer, &wxTutorialImageViewer::signalPreviousImageClicked, this, &TutorialScreen::onPreviousImage);
    connect(this, &TutorialScreen::goToPage, m_viewer, &wxTutorialImageViewer::goToPage);
    // The list also reports a null current item, for instance when it loses its last one;
    // showScenario returns early on that.
    connect(m_moduleList, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { showScenario(current); });

    // An empty path selects the default file. The data must be loaded before the loops below,
    // which make one card per entry.
    loadTutorials(tutorialsFile.isEmpty() ? defaultTutorialsFile() : tutorialsFile);

    // Cards fill their grid row by row; the container grows a row at a time.
    struct GridCursor {
        int row = 0;
        int column = 0;
    };
    const auto placeCard = [](QGridLayout* grid, QWidget* container, int rowHeight, GridCursor& at, QWidget* card) {
        grid->addWidget(card, at.row, at.column, Qt::AlignLeft | Qt::AlignTop);
        // The height grows only when a row is full. With seven tutorials the fifth card moves the
        // cursor to row 1, column 0 and sets the height to 2 * 350 = 700; the seventh card lands
        // in row 1, column 1.
        if (++at.column == kCardsPerRow) {
            at.column = 0;
            ++at.row;
            container->setFixedHeight((at.row + 1) * rowHeight);
        }
    };
    GridCursor tutorialAt;
    for (const TutorialEntry& t : m_tutorials) {
        auto* card = new wxTutorialFolder(m_tutorialContainer, resolvedImage(t.thumbnail), t.name, t.detail);
        connect(card, &wxTutorialFolder::signalLoadTutorial, this, &TutorialScreen::onLoadTutorial);
        if (t.name.contains(QLatin1String("Full Cycle of OxelVision")))
            card->setButtonText(QStringLiteral("See How It Works"));
        placeCard(m_tutorialGrid, m_tutorialContainer, 350, tutorialAt, card);
    }
    GridCursor useCaseAt;
    for (const UseCaseEntry& u : m_useCases) {
        auto* card = new wxUseCaseFolder(m_useCaseContainer, resolvedImage(u.thumbnail), u.name, u.datasetLink,
                                         u.instructionLink);
        connect(card, &wxUseCaseFolder::signalOpenLink, this, &TutorialScreen::openDataAccess);
        placeCard(m_useCaseGrid, m_useCaseContainer, 300, useCaseAt, card);
    }
    // The expanding spacer takes the cell after the last card and soaks up the free space, so the
    // cards stay together at the top left. With three tutorials it sits in row 0, column 3.
    m_tutorialGrid->addItem(new QSpacerItem(230, 170, QSizePolicy::Expanding, QSizePolicy::Expanding),
                            tutorialAt.row, tutorialAt.column);

    showCardPage(true);
    m_currentTutorial.clear();

    m_dataAccess = new dialogInfo(this);
    m_dataAccess->titleLabel->setText(QStringLiteral("Data Access"));
    // The message contains markup, so the address is escaped; a "<" in the configured value would
    // otherwise be read as a tag.
    m_dataAccess->setText(QStringLiteral("Contact <b>") + escapeServerText(contactAddress()) +
                          QStringLiteral(" </b> for access to OxelVision Learning Center."));

    // Comes last because it sets scroll bar policies and the caption width, so those widgets must
    // exist by now.
    resizeToParent();
}

// Fills m_tutorials and m_useCases by appending, without emptying them first, so a second call
// would add the entries again. Failures are only stored in m_errorText: nobody can have connected
// to the screen's signals while the constructor runs, so showEvent reports them.
void TutorialScreen::loadTutorials(const QString& file)
{
    m_errorText.clear();
    // Set before the file is opened, since resolvedImage bases relative image paths on this
    // folder.
    m_tutorialsFolder = QFileInfo(file).absolutePath();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        m_errorText = QStringLiteral("No tutorials available!");
        return;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Only text that is not valid JSON ends here. A valid file whose root is an array yields an
    // empty root object, and so no cards and no error.
    if (doc.isNull()) {
        m_errorText = QStringLiteral("Error parsing tutorials.json file! Wrong Format.");
        return;
    }
    const QJsonObject root = doc.object();
    for (const QJsonValue& tv : array(root, "tutorials")) {
        // An entry that is not an object becomes an empty one and is still added, with empty
        // texts.
        const QJsonObject to = tv.toObject();
        TutorialEntry t{text(to, "name"), text(to, "thumbnail"), text(to, "detail"), {}};
        for (const QJsonValue& sv : array(to, "scenarios")) {
            const QJsonObject so = sv.toObject();
            TutorialScenario s{text(so, "name"), {}};
            for (const QJsonValue& pv : array(so, "content")) {
                const QJsonObject po = pv.toObject();
                s.pages.push_back({text(po, "image"), text(po, "text")});
            }
            t.scenarios.push_back(std::move(s));
        }
        m_tutorials.push_back(std::move(t));
    }
    // Keys are case sensitive, so the file must spell this one with a capital U, unlike
    // "tutorials".
    for (const QJsonValue& uv : array(root, "Usecases")) {
        const QJsonObject uo = uv.toObject();
        m_useCases.push_back(
            {text(uo, "name"), text(uo, "thumbnail"), text(uo, "datasetLink"), text(uo, "instructionLink")});
    }
}

// With the file in /opt/app/tutorials, "img/a.png" becomes "/opt/app/tutorials/img/a.png", while
// ":/img/a.png" is returned unchanged. An empty path stays empty instead of turning into the
// folder itself.
QString TutorialScreen::resolvedImage(const QString& path) const
{
    // Relative paths belong to the tutorials folder, not to whatever folder
    // the program was started in; absolute and resource paths stay.
    if (path.isEmpty() || path.startsWith(QLatin1Char(':')) || QDir::isAbsolutePath(path))
        return path;
    return QDir(m_tutorialsFolder).filePath(path);
}

// Leaves 76 px free at the left and top of the parent and 72 px at the bottom: a 1920 x 1080
// parent gives a size of 1844 x 932. Without a parent, the geometry and the scroll bar policies
// from the constructor stay.
void TutorialScreen::resizeToParent()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    move(76, 76);
    resize(parent->width() - 76, parent->height() - 148);
    const Qt::ScrollBarPolicy policy = parent->width() >= 1920 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    m_tutorialArea->setHorizontalScrollBarPolicy(policy);
    m_useCaseArea->setHorizontalScrollBarPolicy(policy);
    // The caption wraps its words, so it gets a fixed width to wrap at: 1320 for a parent 1920
    // wide, and 700 for any parent up to 1300.
    m_caption->setFixedWidth(qMax(700, parent->width() - 600));
}

// Switches the two pages by visibility alone. Opening the module page also writes the heading from
// m_currentTutorial, which the caller must have set; going back leaves the heading to backToCards.
void TutorialScreen::showCardPage(bool cards)
{
    if (!cards) {
        m_nameButton->setText(m_currentTutorial);
        m_separator->setText(QStringLiteral(" > "));
    }
    m_modulePage->setVisible(!cards);
    m_tutorialArea->setVisible(cards);
    m_useCaseArea->setVisible(cards);
    m_useCaseRow_->setVisible(cards);
}

// Opens the module page for the named tutorial. If two tutorials share the name, the modules of
// both are listed.
void TutorialScreen::onLoadTutorial(QString tutorialName)
{
    // This tutorial is shown without the module list, but the list is still filled and its
    // selection still decides which pages the viewer gets.
    m_leftPane->setVisible(!tutorialName.contains(QLatin1String("Full Cycle of OxelVision")));
    // Set before the list is filled, because selecting a row runs showScenario, which looks the
    // tutorial up by this name.
    m_currentTutorial = tutorialName;
    m_moduleList->clearItems();
    showCardPage(false);
    for (const TutorialEntry& t : m_tutorials) {
        if (t.name != tutorialName)
            continue;
        for (const TutorialScenario& s : t.scenarios)
            m_moduleList->addItem(new QListWidgetItem(s.name));
    }
    // Selecting the first row emits currentItemChanged, and through it showScenario loads the
    // first module's pages.
    if (m_moduleList->count() > 0)
        m_moduleList->setCurrentRow(0);
}

// Finds the module by the text of its list item within the current tutorial. The search does not
// stop at a match, so among modules of the same name the last one ends up shown.
void TutorialScreen::showScenario(QListWidgetItem* item)
{
    if (!item || m_moduleList->count() == 0)
        return;
    for (const TutorialEntry& t : m_tutorials) {
        if (t.name != m_currentTutorial)
            continue;
        for (const TutorialScenario& s : t.scenarios) {
            if (s.name != item->text())
                continue;
            m_currentModule = s.name;
            // Replaced before the viewer is touched: signalImageLoaded leads to updatePageLabels,
            // which reads these pages.
            m_currentPages = s.pages;
            m_pageCounter->setText(QStringLiteral("1/") + QString::number(m_currentPages.size()));
            if (!m_currentPages.empty())
                m_caption->setText(QStringLiteral("1. ") + m_currentPages.front().text);
            // The old images go first, so that the viewer's indexes match those of m_currentPages.
            m_viewer->clearImages();
            for (const TutorialPage& p : m_currentPages)
                m_viewer->addImage(resolvedImage(p.image));
            m_viewer->showFirstImage();
        }
    }
}

// Turns the viewer's zero-based index into labels counted from one: index 2 of 5 pages gives a
// caption starting with "3. " and the counter "3/5".
void TutorialScreen::updatePageLabels(int index)
{
    // The size is taken as a signed int so that a negative index compares as negative; the caption
    // is left alone for an index out of range.
    const int n = int(m_currentPages.size());
    if (index >= 0 && index < n)
        m_caption->setText(QString::number(index + 1) + QStringLiteral(". ") + m_currentPages[size_t(index)].text);
    m_pageCounter->setText(QString::number(index + 1) + QStringLiteral("/") + QString::number(n));
}

// Index 0 after a step forward is read as having wrapped past the last page, so the next module is
// selected. On the last module nothing is selected and its pages simply start over.
void TutorialScreen::onNextImage(int index)
{
    const int row = m_moduleList->currentRow();
    if (index == 0 && row >= 0 && row + 1 < m_moduleList->count())
        m_moduleList->setCurrentRow(row + 1);
}

// The mirror of onNextImage: the last index after a step back means the first page was passed, so
// the module before it opens at its last page. The first module has none before it and stays.
void TutorialScreen::onPreviousImage(int index)
{
    const int row = m_moduleList->currentRow();
    if (index == int(m_currentPages.size()) - 1 && row > 0) {
        m_moduleList->setCurrentRow(row - 1);
        // Selecting the row has already run showScenario, so m_currentPages now belongs to the
        // earlier module. Stepping back from a module of 3 pages into one of 5 therefore emits
        // page 4, not 2.
        emit goToPage(int(m_currentPages.size()) - 1);
    }
}

// The module list and the viewer keep their contents while hidden; the next onLoadTutorial
// replaces the list.
void TutorialScreen::backToCards()
{
    m_tutorialsButton->setText(QStringLiteral("Tutorials"));
    m_nameButton->setText(QString());
    m_separator->setText(QString());
    showCardPage(true);
    m_currentTutorial.clear();
}

// The link that comes with the signal is not used: whichever one was pressed, the user gets the
// contact dialog.
void TutorialScreen::openDataAccess(const QString&)
{
    emit signalRequestLockScreen(true);
    // exec() returns only when the dialog has been closed, so the lock lasts as long as the dialog
    // is open.
    m_dataAccess->exec();
    emit signalRequestLockScreen(false);
}

// The caption text comes from the tutorials file and may hold a link of any kind; one that
// isOpenableLink refuses is dropped without a message.
void TutorialScreen::openCaptionLink(const QString& link)
{
    const QUrl url(link);
    if (isOpenableLink(url))
        linkOpener()(url);
}

void TutorialScreen::showEvent(QShowEvent* event)
{
    // The error text outlives the constructor, so a failed load is reported each time the screen
    // is shown, not just once.
    if (!m_errorText.isEmpty())
        emit signalDisplayNotification(m_errorText, false, 3000, QString());
    ShellScreen::showEvent(event);
}

void TutorialScreen::hideEvent(QHideEvent* event)
{
    ShellScreen::hideEvent(event);
}

// Paints the colour that shows through behind the cards, whose scroll areas are transparent.
void TutorialScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(34, 37, 42));
}

} // namespace oxel_train_gui
