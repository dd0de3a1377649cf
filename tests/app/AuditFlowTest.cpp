#include "tests/app/ProgramFlow.h"

#include "tests/testserver/AuditRuntime.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>

// AUDIT, "Create" (the list is empty), a name typed, "Folder Monitor", the pipeline
// "measure" picked, a data source typed, "Create": the runtime gets the new
// audit (add_audit) with what was entered, and lists it.
TEST_F(ProgramFlow, NewAuditIsSentToTheRuntime)
{
    testserver::AuditRuntime audits(&runtime);
    audits.pipelineStates.insert("measure", QJsonObject{{"Size", QJsonArray{"Big", "Small"}}});
    startLoggedInWithSession();
    ASSERT_FALSE(HasFatalFailure());
    clickSideBar("Audit");
    ASSERT_TRUE(waitForRequest("/get_audits"));
    ASSERT_TRUE(waitUntil([&] { return !window()->isLocked(); }));

    stepClick("Create"); // the empty list's action
    stepTypeInDialog("audit name", "Line7");
    stepPick("Folder Monitor");
    stepClick("Next");
    stepPick("measure");
    stepClick("Next");
    step("type the data source", [this]() -> QWidget* {
        for (auto* box : visible<QComboBox>())
            if (box->window() == activeModal() && box->isEditable())
                return box->lineEdit();
        return nullptr;
    }, [](QWidget* w) { typeInto(w, "watched"); });
    stepClick("Next");
    stepClick("Create");
    ASSERT_TRUE(runSteps());

    ASSERT_TRUE(waitForRequest("/add_audit", 15000)) << "no add_audit";
    const QJsonObject body = bodyOf(requestsTo("/add_audit").first());
    EXPECT_EQ(body.value("name").toString(), "Line7");
    EXPECT_EQ(body.value("acquisition_type").toString(), "file_monitor");
    const QJsonArray points = body.value("inspection_points").toArray();
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0].toObject().value("name").toString(), "watched");
    EXPECT_EQ(points[0].toObject().value("pipelines").toArray()[0].toObject().value("name").toString(), "measure");
    EXPECT_TRUE(audits.audits().contains("Line7"));
    // The list is asked again.
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/get_audits").size() >= 2 && !window()->isLocked(); }, 10000));
    for (const auto& r : runtime.requests())
        EXPECT_FALSE(r.hasHeader("Authorization")) << "the login token went to the runtime: " << r.target.constData();
}
