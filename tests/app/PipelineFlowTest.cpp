#include "tests/app/ProgramFlow.h"

#include "pipeline/editor/BurgerMenu.h"
#include "pipeline/editor/Custom_Graphics_View.h"
#include "pipeline/exchange/PipelineFolder.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMimeData>
#include <QTest>

namespace {

// The window system's part of a drag: offscreen has none, so the drag of a
// palette entry ends over the editor's view, where the pointer is.
struct DropOnView
{
    explicit DropOnView(std::function<QWidget*()> target) : target(std::move(target))
    {
        BurgerButton::setDragRunner([this](QDrag& drag) {
            QWidget* view = this->target();
            if (!view)
                return;
            const QPoint at = view->rect().center() + QPoint(120 * drops++, 0);
            QDragEnterEvent enter(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &enter);
            QDragMoveEvent move(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &move);
            QDropEvent drop(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view, &drop);
        });
    }
    ~DropOnView() { BurgerButton::setDragRunner(nullptr); }
    std::function<QWidget*()> target;
    int drops = 0;
};

} // namespace

// "Create New Pipeline", a name and a purpose typed, "Create"; the card
// opened by a double click, "Flip" and "Rotate" dragged from the palette,
// back to the cards: the graph is stored in local.db, and opening the card
// again shows both nodes.
TEST_F(ProgramFlow, PipelineIsBuiltSavedAndReopened)
{
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    clickSideBar("Pipeline");

    stepClick("Create New Pipeline");
    stepTypeInDialog("name", "LineCheck");
    stepTypeInDialog("purpose", "flip and turn", 1);
    stepClick("Create");
    ASSERT_TRUE(runSteps());
    ASSERT_TRUE(waitUntil([&] { return count("SELECT count(*) FROM pipelines WHERE name = 'LineCheck'") == 1; }))
        << "no pipeline row";

    ASSERT_TRUE(waitUntil([&] { return pipelineCard("LineCheck") != nullptr; }));
    stepOpenPipelineCard("LineCheck");
    ASSERT_TRUE(runSteps());
    auto view = [this]() -> Custom_Graphics_View* {
        auto views = visible<Custom_Graphics_View>();
        return views.empty() ? nullptr : views.front();
    };
    ASSERT_TRUE(waitUntil([&] { return view() != nullptr; })) << "the editor did not open";

    DropOnView dnd([&]() -> QWidget* { return view() ? view()->viewport() : nullptr; });
    for (const char* entry : {"Flip", "Rotate"}) {
        BurgerButton* button = nullptr;
        for (auto* b : visible<BurgerButton>())
            if (b->labelId() == entry)
                button = b;
        ASSERT_NE(button, nullptr) << entry << " is not in the palette";
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    ASSERT_EQ(dnd.drops, 2);

    click(visibleNamed("editorTitle"));
    ASSERT_TRUE(waitUntil([&] { return pipelineCard("LineCheck") != nullptr; })) << "back to the cards";
    const auto stored = [this](const char* type) {
        return count(std::string("SELECT count(*) FROM pipelines WHERE name = 'LineCheck' AND pipeline_data LIKE '%")
                     + type + "%'");
    };
    EXPECT_EQ(stored("FlipModel"), 1);
    EXPECT_EQ(stored("RotateModel"), 1);

    // Opened again: both nodes are on the scene.
    QWidget* card = pipelineCard("LineCheck");
    doubleClick(card, card->rect().center());
    ASSERT_TRUE(waitUntil([&] { return view() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] {
        QGraphicsView* v = view();
        return v->QGraphicsView::scene() && v->QGraphicsView::scene()->items().size() >= 2;
    }));
    click(visibleNamed("editorTitle"));
}
