// The audit screen's detail view of one audit with 50 pipelines of 10
// branches each (500 rule tables of 3 rules), opened from the list reply.
#include "audit/AuditConfigurationScreen.h"
#include "audit/AuditDetailPage.h"
#include "audit/AuditRules.h"
#include "core/Settings.h"
#include "server/Dto.h"
#include "server/HttpClient.h"

#include <QApplication>
#include <QMetaObject>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Builds 5 points with 10 pipelines of 10 branches each, so 5 * 10 * 10 = 500 branches with 3
// rules apiece. BM_OpenDetailView checks for that 500, so a changed loop bound needs the check
// changed too.
Http::DtoAuditConfigs bigAudit()
{
    Http::DtoAuditConfigs a;
    a.name = "Big";
    a.acquisition_type = "file_monitor";
    a.user_name = "bench";
    for (int s = 0; s < 5; ++s) {
        AuditInspectionPoint point;
        point.name = "source_" + std::to_string(s);
        point.view = s;
        for (int p = 0; p < 10; ++p) {
            AuditPipelineConfig pipeline;
            // Numbers run on across the points, so no two pipelines share a name: point 3,
            // pipeline 4 becomes pipeline_34.
            pipeline.name = "pipeline_" + std::to_string(s * 10 + p);
            for (int b = 0; b < 10; ++b) {
                std::vector<AuditRule> rules;
                for (int r = 0; r < 3; ++r) {
                    AuditRule rule;
                    rule.state = "state_" + std::to_string(r);
                    rule.operator_ = r == 1 ? ">" : "=";
                    rule.value = r;
                    rule.combine_operator = "&";
                    rule.branch_combine_operator = "|";
                    rules.push_back(rule);
                }
                pipeline.branches.insert(QStringLiteral("branch_%1").arg(b), rules);
            }
            point.pipelines.push_back(pipeline);
        }
        a.inspection_points.push_back(point);
    }
    return a;
}

struct Screen
{
    Screen()
    {
        g_settings.audit_url = "127.0.0.1";
        g_settings.audit_port = 9; // nothing listens: no request is sent here
        host.resize(1920, 1080);
        screen = std::make_unique<oxel_train_gui::AuditConfigurationScreen>(&host);
        host.show();
        const std::vector<Http::DtoAuditConfigs> list{bigAudit()};
        // Emits the client's signal by its name, as if the list reply had arrived. Name and
        // argument type are matched at run time, so a renamed signal still compiles but no longer
        // reaches the screen.
        QMetaObject::invokeMethod(screen->parts().client, "SignalGetAuditConfigsCompleted",
                                  Q_ARG(std::vector<Http::DtoAuditConfigs>, list));
    }
    // Declared before the screen, hence destroyed after it: the screen was created with a pointer
    // to this widget.
    QWidget host;
    std::unique_ptr<oxel_train_gui::AuditConfigurationScreen> screen;
};

void BM_OpenDetailView(benchmark::State& state)
{
    Screen s;
    for (auto _ : state) {
        s.screen->parts().detail->loadAuditWithName("Big");
        // Runs the events that the loading posted, so their work counts in the measured time.
        QApplication::processEvents();
    }
    if (s.screen->parts().detail->ruleWidgets().size() != 500)
        state.SkipWithError("not every branch got its rule table");
}
BENCHMARK(BM_OpenDetailView)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Flips the switch on every iteration, starting with on. No events are processed here, so only the
// work done inside the call is measured.
void BM_ShowAllRules(benchmark::State& state)
{
    Screen s;
    s.screen->parts().detail->loadAuditWithName("Big");
    bool on = false;
    for (auto _ : state) {
        on = !on;
        s.screen->parts().detail->onShowAllRulesToggled(on);
    }
}
BENCHMARK(BM_ShowAllRules)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Has to come before the first Screen, whose constructor passes a DTO list through the
    // meta-object system.
    Http::registerDtoMetaTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
