// The look of every wizard page and dialog of the composed program at
// 1366 x 768, judged from a grab: readable text, lists that show their rows,
// list areas on the dark style and every button on the screen.

#include "annotation/screen/AnnotationPanels.h"
#include "app/MainWindowFactory.h"
#include "core/Keys.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "datasets/formats/ActiveSession.h"
#include "genai/DefectFolder.h"
#include "models/ModelDetailsPage.h"
#include "models/ModelsScreen.h"
#include "session_exchange/SessionImportPages.h"
#include "session_exchange/SessionScreen.h"
#include "session_exchange/SessionTable.h"
#include "models/ModelsModel.h"
#include "models/ModelsTableView.h"
#include "session_exchange/SynchData.h"
#include "shell/MainWindow.h"
#include "shell/wxSideBar.h"
#include "shell/wxTutorialFolder.h"
#include "storage/Database.h"
#include "storage/ImagesetRows.h"
#include "storage/Schema.h"
#include "storage/SessionFolders.h"
#include "storage/SessionRows.h"
#include "tests/support/Contrast.h"
#include "tests/support/TestDir.h"
#include "tests/support/ToolTipLook.h"
#include "widgets/FileDialogs.h"
#include "widgets/wxButtons.h"
#include "widgets/wxIconButton.h"
#include "widgets/wxProgress.h"
#include "widgets/wxToolTip.h"
#include "widgets/wxSearchBox.h"
#include "widgets/wxVirtualWizard.h"
#include "widgets/wxWidgetList.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

using oxel_train_gui::MainWindow;

namespace {

const QSize kScreen(1366, 768);
// Behind a translucent corner of a frameless dialog lies the main window.
const QColor kMainWindowColor(16, 19, 23);

using contrast_support::contrast;
using contrast_support::luminance;

QRgb over(QRgb top, QRgb below)
{
    const int a = qAlpha(top);
    auto mix = [a](int t, int b) { return (t * a + b * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(top), qRed(below)), mix(qGreen(top), qGreen(below)), mix(qBlue(top), qBlue(below)));
}

bool isViewport(const QWidget* w)
{
    auto* area = w->parentWidget() ? qobject_cast<QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// The part of the widget that its ancestors up to top leave visible, in
// top's coordinates. With throughScrollAreas, a viewport does not clip: what
// it hides is reachable by scrolling, and the scroll area itself is clipped.
QRect visibleRect(const QWidget* w, const QWidget* top, bool throughScrollAreas = false)
{
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!(throughScrollAreas && isViewport(p)))
            r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
        if (p == top)
            break;
    }
    return r;
}

bool shownWithin(const QWidget* w, const QWidget* top)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (p->isHidden())
            return false;
        if (p == top)
            return true;
    }
    return false;
}

QString describe(const QWidget* w)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(w))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(w))
        text = button->text();
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(w->metaObject()->className()), text.left(40));
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

class Grab
{
public:
    explicit Grab(QWidget* top) : m_image(top->grab().toImage().convertToFormat(QImage::Format_ARGB32)) {}

    QRgb at(int x, int y) const { return over(m_image.pixel(x, y), kMainWindowColor.rgb()); }

    // The most frequent colour of the rectangle.
    QRgb background(const QRect& r) const
    {
        QHash<QRgb, int> counts;
        QRgb best = 0;
        int most = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb c = at(x, y);
                const int n = ++counts[c];
                if (n > most) {
                    most = n;
                    best = c;
                }
            }
        return best;
    }

    // Contrast of the rectangle's text: its background against the pixel
    // that stands out most from it (the core of a glyph's stroke).
    double textContrast(const QRect& r) const
    {
        const QRgb bg = background(r);
        double best = 1.0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                best = std::max(best, contrast(at(x, y), bg));
        return best;
    }

    QRect rect() const { return m_image.rect(); }

private:
    QImage m_image;
};

QString visibleText(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return !label->pixmap(Qt::ReturnByValue).isNull() ? QString() : label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    return QString();
}

// Every finding on one dialog (or wizard page) as it is shown now; with a
// part, only on that part of it.
QStringList lookFaults(QWidget* top, QWidget* part = nullptr)
{
    auto judged = [part](const QWidget* w) { return !part || w == part || part->isAncestorOf(w); };
    QStringList faults;
    settle();
    if (top->width() > kScreen.width() || top->height() > kScreen.height())
        faults << QStringLiteral("%1 x %2 does not fit the screen").arg(top->width()).arg(top->height());
    const QRect screen(QPoint(0, 0), top->size().boundedTo(kScreen));
    const Grab grab(top);

    // Text against its background, 4.5 : 1 at least (disabled controls aside).
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!judged(w) || !shownWithin(w, top) || !w->isEnabled() || visibleText(w).trimmed().isEmpty())
            continue;
        const QRect r = visibleRect(w, top) & grab.rect();
        if (r.width() < 4 || r.height() < 4)
            continue;
        const double c = grab.textContrast(r);
        if (c < 4.5)
            faults << QStringLiteral("%1: contrast %2 : 1").arg(describe(w)).arg(c, 0, 'f', 2);
    }

    // A list of three or more rows shows at least three of them whole.
    for (auto* list : top->findChildren<oxel_gui::wxWidgetList*>()) {
        if (!judged(list) || !shownWithin(list, top) || list->items().size() < 3)
            continue;
        int whole = 0;
        for (oxel_gui::wxWidgetListItem* row : list->items()) {
            const QRect full(row->mapTo(top, QPoint(0, 0)), row->size());
            if (!row->isHidden() && row->height() > 0 && visibleRect(row, top) == full)
                ++whole;
        }
        if (whole < 3)
            faults << QStringLiteral("a list of %1 rows shows %2 whole").arg(list->items().size()).arg(whole);
    }

    // A list area (scroll area) lies on the dark style, not Qt's light grey.
    for (auto* area : top->findChildren<QScrollArea*>()) {
        if (!judged(area) || !shownWithin(area, top))
            continue;
        const QRect r = visibleRect(area->viewport(), top) & grab.rect();
        if (r.isEmpty())
            continue;
        const QRgb bg = grab.background(r);
        if (luminance(bg) > 0.25)
            faults << QStringLiteral("%1 in %2 on light %3")
                          .arg(QLatin1String(area->metaObject()->className()),
                               QLatin1String(area->parentWidget()->metaObject()->className()),
                               QColor(bg).name());
    }

    // Every button lies whole on the dialog and the screen (scrolling aside).
    for (auto* button : top->findChildren<QAbstractButton*>()) {
        if (!judged(button) || !shownWithin(button, top))
            continue;
        QRect full(button->mapTo(top, QPoint(0, 0)), button->size());
        QRect seen = visibleRect(button, top, true);
        // What a scroll area hides is judged by the scroll area.
        for (QWidget* p = button->parentWidget(); p && p != top; p = p->parentWidget())
            if (isViewport(p)) {
                const QRect area(p->mapTo(top, QPoint(0, 0)), p->size());
                full &= area;
                seen &= area;
            }
        if (!full.isEmpty() && (seen != full || !screen.contains(full)))
            faults << QStringLiteral("%1 is cut or off the screen").arg(describe(button));
    }
    return faults;
}

// Rows as tall as the wizards' own, for lists the test server leaves empty.
void fillList(oxel_gui::wxWidgetList* list, int rows)
{
    while (list->items().size() < rows) {
        auto* row = new oxel_gui::wxWidgetListItem(list);
        row->setFixedHeight(95);
        auto* layout = new QHBoxLayout(row);
        auto* name = new QLabel(QStringLiteral("Row %1").arg(list->items().size() + 1), row);
        name->setProperty("color", QStringLiteral("white"));
        layout->addWidget(name);
        list->addItem(row);
    }
}

// What a page does when its rows arrive: the list's area is shown and the
// label that stood for the empty list is hidden.
void showAsWithRows(oxel_gui::wxWidgetList* list, QWidget* page)
{
    for (QWidget* w = list; w && w != page; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->parentWidget()) {
            for (auto* label : area->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
                if (label->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)
                    label->hide();
        }
        if (w->isHidden())
            w->show();
    }
}

void clickNext(oxel_gui::wxVirtualWizard* wizard)
{
    wizard->setNextButtonEnabled(true);
    for (QObject* child : wizard->children())
        if (auto* footer = dynamic_cast<oxel_gui::wxVirtualWizard::BottomWidget*>(child)) {
            footer->m_next->click();
            return;
        }
}

// Modal boxes that a page raises while it is walked close by themselves.
void closeModals()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        if (!qobject_cast<oxel_gui::wxVirtualWizard*>(modal))
            modal->close();
}

// One program for all cases: building it and every screen is the slow part.
class ProgramLook : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new ScopedWorkDir;
        g_versionText = kProgramVersion;
        g_settings = defaultAppSettings();
        // Lists the server would fill stay empty: a closed port.
        g_settings.base_url = "127.0.0.1";
        g_settings.base_port = 1;
        g_settings.audit_url = "127.0.0.1";
        g_settings.audit_port = 1;
        initializeLocalDatabase();
        ensureSessionsFolder();
        // A session with more imagesets than a list shows at once.
        SessionRecord session(0, newKey(), "Look", "Local", "Editor");
        session.id = insertSession(&session);
        QDir().mkpath(QString::fromStdString(sessionFolderPath(session.id)));
        setActiveSession(session.key, session.name);
        for (const char* name : {"Bolts", "Gears", "Nuts", "Rings", "Shafts"})
            std::unique_ptr<ImagesetRecord>(insertImageset(name, session.key));

        widget = createMainWindow();
        window = qobject_cast<MainWindow*>(widget);
        if (!window)
            return;
        window->showNormal();
        window->resize(kScreen);
        window->slotSetLoginScreenVisible(false);
        // Each screen builds its dialogs when it is first shown.
        for (wxSideBarButton* button : window->buttonList()) {
            button->click();
            QApplication::processEvents();
        }
        modalCloser = new QTimer;
        modalCloser->setInterval(50);
        QObject::connect(modalCloser, &QTimer::timeout, &closeModals);
        modalCloser->start();
    }
    static void TearDownTestSuite()
    {
        delete modalCloser;
        delete widget;
        window = nullptr;
        clearActiveSession();
        closeLocalDatabase();
        delete dir;
    }
    void SetUp() override { ASSERT_NE(window, nullptr); }

    static inline ScopedWorkDir* dir = nullptr;
    static inline QWidget* widget = nullptr;
    static inline MainWindow* window = nullptr;
    static inline QTimer* modalCloser = nullptr;
};

} // namespace

// Wizard by wizard, page by page: the page as the program shows it, then with
// the rows a server would send arriving after the page is up.
TEST_F(ProgramLook, EveryWizardPageIsReadableAndShowsItsRows)
{
    // Wizards the program must have built by now, by one of their step titles.
    const QStringList expected = {
        "Select Imageset",     "Select Annotation Set", "Verify State Distribution", "Select Model",
        "Select Pipeline",     "Data Source",           "Select Format",             "Export",
        "New Pipeline",        "Import Session",        "Roi Group Selection",       "Set server URL",
        "Select Audit",        "Synchronization",
    };
    QStringList seenTitles;
    QStringList faults;
    const auto wizards = window->findChildren<oxel_gui::wxVirtualWizard*>();
    for (oxel_gui::wxVirtualWizard* found : wizards) {
        QPointer<oxel_gui::wxVirtualWizard> wizard(found);
        QStackedWidget* stack = wizard->stack();
        if (stack->count() == 0)
            continue;
        wizard->setStepSkippingDisabled(true);
        wizard->show();
        wizard->restart();
        for (int i = 0; wizard && i < stack->count(); ++i) {
            settle();
            if (!wizard || !wizard->isVisible() || wizard->currentIndex() != i)
                break;
            QWidget* page = stack->currentWidget();
            const QString where = QStringLiteral("%1 (%2 of %3)").arg(page->objectName()).arg(i + 1).arg(stack->count());
            seenTitles << page->objectName();
            for (const QString& f : lookFaults(wizard))
                faults << where + ": " + f;

            // Rows that come after the page is up, as a server reply does.
            bool filled = false;
            for (auto* list : page->findChildren<oxel_gui::wxWidgetList*>())
                if (list->window() == wizard && list->items().size() < 4) {
                    showAsWithRows(list, page);
                    fillList(list, 4);
                    filled = true;
                }
            if (filled) {
                settle();
                for (const QString& f : lookFaults(wizard))
                    faults << where + " with rows: " + f;
            }
            // Never past the last page: finishing would start the job.
            if (i + 1 < stack->count())
                clickNext(wizard);
        }
        if (wizard)
            wizard->hide();
    }
    for (const QString& title : expected)
        EXPECT_TRUE(seenTitles.contains(title)) << "no wizard page \"" << title.toStdString() << "\"";
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// Every other dialog the program has built.
TEST_F(ProgramLook, EveryDialogIsReadableAndFitsTheScreen)
{
    QStringList faults;
    int checked = 0;
    for (QDialog* found : window->findChildren<QDialog*>()) {
        if (qobject_cast<oxel_gui::wxVirtualWizard*>(found))
            continue;
        // Pages of a wizard are judged with their wizard.
        bool inWizard = false;
        for (QWidget* p = found->parentWidget(); p; p = p->parentWidget())
            inWizard = inWizard || qobject_cast<oxel_gui::wxVirtualWizard*>(p);
        if (inWizard)
            continue;
        QPointer<QDialog> dialog(found);
        dialog->show();
        settle();
        if (!dialog || !dialog->isVisible())
            continue;
        ++checked;
        for (const QString& f : lookFaults(dialog))
            faults << QLatin1String(dialog->metaObject()->className()) + ": " + f;
        // Below the title bar, inside the window.
        const QRect room = window->geometry().adjusted(0, 76, 0, 0);
        if (dialog && dialog->isWindow() && dialog->parentWidget() && dialog->parentWidget()->window() == window
            && !room.contains(dialog->frameGeometry()))
            faults << QStringLiteral("%1: at y %2, %3 px high, not below the title bar within the window")
                          .arg(QLatin1String(dialog->metaObject()->className()))
                          .arg(dialog->frameGeometry().top() - window->y())
                          .arg(dialog->frameGeometry().height());
        if (dialog)
            dialog->hide();
    }
    EXPECT_GT(checked, 5);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// The node palette of the pipeline editor: white headings and grey entries on
// the palette's dark panel.
TEST_F(ProgramLook, PipelinePaletteIsReadable)
{
    QWidget* screen = window->screenList().at(4);
    window->buttonList().at(4)->click();
    QApplication::processEvents();
    auto* pages = screen->findChild<QStackedWidget*>(QStringLiteral("widgetMain"));
    ASSERT_NE(pages, nullptr);
    QWidget* editor = pages->findChild<QWidget*>(QStringLiteral("MainNodeEditor"));
    ASSERT_NE(editor, nullptr);
    pages->setCurrentWidget(editor);
    settle();
    QWidget* palette = editor->findChild<QWidget*>(QStringLiteral("BurgerMenu"));
    ASSERT_NE(palette, nullptr);
    ASSERT_TRUE(palette->isVisible());
    EXPECT_FALSE(palette->findChildren<QLabel*>().isEmpty()) << "the palette has its section headings";
    const QStringList faults = lookFaults(screen, palette);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// The annotation screen's tool tips: the program's dark cards, readable.
TEST_F(ProgramLook, AnnotationToolTipsAreReadableDarkCards)
{
    window->buttonList().at(MainWindow::Annotation)->click();
    settle();
    QWidget* screen = window->screenList().at(MainWindow::Annotation);
    QWidget* toolbar = screen->findChild<QWidget*>(QStringLiteral("annotationToolbar"));
    ASSERT_NE(toolbar, nullptr);
    QList<oxel_gui::wxIconButton*> buttons = toolbar->findChildren<oxel_gui::wxIconButton*>();
    auto* panels = screen->findChild<oxel_train_gui::AnnotationPanels*>();
    ASSERT_NE(panels, nullptr);
    buttons << panels->deleteAnnotationSetTool();
    int tips = 0;
    for (oxel_gui::wxIconButton* button : buttons) {
        oxel_gui::wxToolTip* tip = button->toolTipWidget();
        if (!tip)
            continue;
        ++tips;
        SCOPED_TRACE(tip->topLabel()->text().toStdString());
        EXPECT_TRUE(tooltip_look::isDarkCard(tip));
        EXPECT_GE(tooltip_look::worstTextContrast(tip), 4.5);
    }
    EXPECT_GE(tips, 9);
}

// A card shown on its screen reads 4.5 : 1 and more; the card goes after.
static void expectReadableCard(QWidget* screen, QWidget* card)
{
    card->move(40, 200);
    card->show();
    card->raise();
    const QStringList faults = lookFaults(screen, card);
    delete card;
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// A card of the GenAI defect library reads 4.5 : 1 and more on its own
// background, its grey lines included.
TEST_F(ProgramLook, GenAICardTextIsReadable)
{
    window->buttonList().at(MainWindow::GenAI)->click();
    settle();
    QWidget* screen = window->screenList().at(MainWindow::GenAI);
    Http::DtoDefectGenAI record;
    record.defect_key = "d1";
    record.defect_name = "Scratch on the rim";
    record.defect_description = "Thin scratches across the outer rim of the part";
    record.date = "2026-03-04T10:20:30";
    auto* card = new oxel_gui::DefectFolder(screen, record);
    expectReadableCard(screen, card);
}

// The model details cards: their title, value and subtitle lie on the page's
// own background, not on bars of another shade; so do the curves' legend.
TEST_F(ProgramLook, ModelDetailsLabelsLieOnThePage)
{
    window->buttonList().at(MainWindow::Models)->click();
    settle();
    auto* models = qobject_cast<oxel_train_gui::ModelsScreen*>(window->screenList().at(MainWindow::Models));
    ASSERT_NE(models, nullptr);
    Http::DtoModelWithParams model;
    model.name = "Bolts";
    model.model_type = "semseg";
    model.state_names = {"ok", "scratch"};
    model.res_x = 512;
    model.res_y = 512;
    models->detailsPage()->loadStats(model);
    models->setListPageVisible(false);
    settle();
    oxel_train_gui::ModelDetailsPage* page = models->detailsPage();
    ASSERT_TRUE(page->isVisible());
    const Grab grab(models);
    // The page's own colour: the strip of its top margin, above every card.
    const QRect margin(page->mapTo(models, QPoint(0, 0)), QSize(page->width(), 3));
    const QRgb pageColor = grab.background(margin);
    QStringList faults;
    QList<QWidget*> rows;
    for (auto* card : page->findChildren<oxel_gui::wxPieProgressStats*>())
        rows << card;
    rows << page;
    for (QWidget* row : rows) {
        if (!shownWithin(row, models))
            continue;
        const auto which = row == page ? Qt::FindDirectChildrenOnly : Qt::FindChildrenRecursively;
        for (QLabel* label : row->findChildren<QLabel*>(QString(), which)) {
            const QRect r = visibleRect(label, models) & grab.rect();
            if (label->isHidden() || r.width() < 4 || r.height() < 4)
                continue;
            const QRgb under = grab.background(r);
            if (under != pageColor)
                faults << QStringLiteral("%1 on %2, the page %3")
                              .arg(describe(label), QColor(under).name(), QColor(pageColor).name());
        }
    }
    models->setListPageVisible(true);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// The session page's file dialogs belong to the program's window: they take
// its dark style sheet instead of Qt's light look.
TEST_F(ProgramLook, SessionFileDialogsAreDark)
{
    window->slotSetSessionsScreenVisible(true);
    settle();
    auto* sessions = window->findChild<oxel_train_gui::SessionScreen*>();
    ASSERT_NE(sessions, nullptr);
    QStringList faults;
    int asked = 0;
    // Each request opens the dialog a user would see, judges it and cancels.
    oxel_gui::setFileDialogAnswerForTests([&](const oxel_gui::FileDialogRequest& request) {
        ++asked;
        QFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        settle();
        const Grab grab(&dialog);
        const QRgb bg = grab.background(grab.rect());
        if (luminance(bg) > 0.05)
            faults << QStringLiteral("\"%1\" on light %2").arg(request.caption, QColor(bg).name());
        for (const QString& f : lookFaults(&dialog))
            faults << QStringLiteral("\"%1\": %2").arg(request.caption, f);
        dialog.reject();
        return QStringList();
    });
    emit sessions->table()->signalApplyMenuSelected(0, oxel_gui::SessionsTableView::Export);
    auto* local = window->findChild<oxel_gui::SessionImportLocalStep*>();
    if (local)
        local->browseArchive();
    oxel_gui::setFileDialogAnswerForTests({});
    window->slotSetSessionsScreenVisible(false);
    ASSERT_NE(local, nullptr) << "no import page for a local archive";
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

// The models table at 1366: its columns share the table's width, so names
// and every other cell read whole, and "Details" and the row menu lie in
// view without a horizontal scroll bar.
TEST_F(ProgramLook, ModelsTableFitsItsCellsAndButtons)
{
    window->buttonList().at(3)->click();
    settle();
    QWidget* screen = window->screenList().at(3);
    auto* view = screen->findChild<oxel_gui::ModelsTableView*>();
    ASSERT_NE(view, nullptr);
    auto* model = qobject_cast<oxel_gui::ModelsModel*>(view->model());
    ASSERT_NE(model, nullptr);
    std::vector<Http::DtoModelWithParams> rows;
    for (const char* name : {"Bolt thread inspection", "Gear tooth segmentation", "Nut presence"}) {
        Http::DtoModelWithParams m;
        m.key = name;
        m.name = name;
        m.model_type = "segmentation";
        m.model_arch = "unet_resnet34";
        m.imageset_name = "Line 4 bolts and nuts";
        m.date = "2026-12-17T10:42:31";
        m.state_names = {"ok", "scratch", "dent"};
        rows.push_back(m);
    }
    model->setModels(rows);
    // As the screen shows it once the server's list is in.
    view->show();
    QTest::qWait(100); // the header is set up 50 ms after the view is made
    settle();
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "the columns are wider than the table";
    const int right = view->columnViewportPosition(10) + view->columnWidth(10);
    EXPECT_LE(right, view->viewport()->width()) << "the row menu lies outside the table";
    QStringList faults;
    const QFontMetrics metrics(view->font());
    // Names wrap in their cell: NAME needs a readable width, not every name.
    if (view->columnWidth(2) < 150)
        faults << QStringLiteral("NAME is %1 px wide").arg(view->columnWidth(2));
    for (int row = 0; row < model->rowCount(); ++row)
        for (int column = 3; column <= 7; ++column) {
            const QString text = model->data(model->index(row, column), Qt::DisplayRole).toString();
            // Cells draw their text with a few pixels of margin at each side.
            if (metrics.horizontalAdvance(text) + 12 > view->columnWidth(column))
                faults << QStringLiteral("column %1 (%2 px) cuts \"%3\"").arg(column).arg(view->columnWidth(column)).arg(text);
        }
    // Each heading lies within its column with room to spare, so "CLASSES"
    // and "SOURCE IMAGESET" read as two.
    const QHeaderView* header = view->horizontalHeader();
    const QFontMetrics headingMetrics(header->font());
    for (int column = 3; column <= 7; ++column) {
        const QString heading = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        if (headingMetrics.horizontalAdvance(heading) + 12 > header->sectionSize(column))
            faults << QStringLiteral("heading \"%1\" (%2 px) runs into the next").arg(heading).arg(header->sectionSize(column));
    }
    EXPECT_TRUE(faults.isEmpty()) << "table " << view->width() << " px wide\n" << faults.join("\n").toStdString();
    model->clear();
}

// A tutorial card reads 4.5 : 1 and more on its own background, its grey
// detail line included.
TEST_F(ProgramLook, TutorialCardTextIsReadable)
{
    window->buttonList().at(MainWindow::Tutorials)->click();
    settle();
    QWidget* screen = window->screenList().at(MainWindow::Tutorials);
    auto* card = new oxel_gui::wxTutorialFolder(screen, QString(), QStringLiteral("Annotating Your First Imageset"),
                                                QStringLiteral("Draw regions of interest, give them states and keep every edit undoable."));
    expectReadableCard(screen, card);
}

// The synchronisation page lies on the wizard's own grey body, never on
// black: in every wizard that shows it.
TEST_F(ProgramLook, SynchronisationPagesLieOnTheWizardBody)
{
    int checked = 0;
    for (oxel_gui::wxVirtualWizard* wizard : window->findChildren<oxel_gui::wxVirtualWizard*>()) {
        for (int i = 0; i < wizard->stack()->count(); ++i) {
            auto* page = qobject_cast<oxel_train_gui::SynchData*>(wizard->stack()->widget(i));
            if (!page)
                continue;
            wizard->setStepSkippingDisabled(true);
            wizard->show();
            wizard->restart();
            for (int n = 0; wizard->isVisible() && wizard->currentIndex() < i && n < 20; ++n) {
                clickNext(wizard);
                settle();
            }
            if (!wizard->isVisible() || wizard->currentIndex() != i)
                continue;
            ++checked;
            const Grab grab(wizard);
            const QRect body = visibleRect(page, wizard) & grab.rect();
            const QColor seen(grab.background(body));
            EXPECT_EQ(seen, QColor(26, 29, 33)) << page->objectName().toStdString() << " on " << seen.name().toStdString();
            wizard->hide();
        }
    }
    EXPECT_GE(checked, 2);
}

// A wizard the user opens again starts with empty searches, whatever was
// typed into them the last time.
TEST_F(ProgramLook, WizardSearchesStartEmptyEachRun)
{
    int checked = 0;
    QStringList faults;
    for (oxel_gui::wxVirtualWizard* found : window->findChildren<oxel_gui::wxVirtualWizard*>()) {
        QPointer<oxel_gui::wxVirtualWizard> wizard(found);
        const auto searches = wizard->stack()->findChildren<oxel_gui::wxSearchBox*>();
        if (searches.isEmpty())
            continue;
        ++checked;
        for (oxel_gui::wxSearchBox* search : searches)
            search->setText(QStringLiteral("bolt"));
        QStringList seen;
        QTimer::singleShot(0, wizard, [&] {
            for (oxel_gui::wxSearchBox* search : searches)
                seen << search->text();
            wizard->close();
        });
        wizard->run();
        settle();
        for (const QString& text : seen)
            if (!text.isEmpty())
                faults << QStringLiteral("%1: a search opens with \"%2\"")
                              .arg(wizard->stack()->widget(0) ? wizard->stack()->widget(0)->objectName() : QString(), text);
    }
    window->slotLockScreen(false);
    EXPECT_GT(checked, 2);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}
