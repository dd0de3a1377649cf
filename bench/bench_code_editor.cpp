// The Python colouring of a 10,000-line file against the same rules run as
// plain regular-expression matches over its lines, and one keystroke in the
// editor holding that file (the edit, its colouring and the repaint).
#include "pipeline/exchange/PythonCodeEditor.h"
#include "pipeline/exchange/PythonHighlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <climits>
#include <functional>

#include <benchmark/benchmark.h>

namespace {

QString pythonFile(int lines)
{
    const QStringList chunk = {
        "@staticmethod",
        "def filter_boxes(self, boxes, threshold=0.5):",
        "    \"\"\"Keep the boxes whose score is above the threshold.",
        "    The score is read from 'score' of each box.",
        "    \"\"\"",
        "    result = []  # the kept ones",
        "    for box in boxes:",
        "        if box['score'] > threshold and len(box) >= 0x1F:",
        "            result.append(f\"{box['label']}: {box['score']:.2f}\")",
        "    return sorted(result, key=lambda b: (b, 1.5e-3, 0b101))",
    };
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i)
        out << chunk[i % chunk.size()];
    return out.join('\n');
}

const QString& file()
{
    static const QString text = pythonFile(10000);
    return text;
}

// What the rules cost by themselves: every match of every rule on every line.
long long plainMatches(const QVector<PythonHighlighter::HighlightRule>& rules, const QStringList& lines)
{
    long long sink = 0;
    for (const QString& line : lines)
        for (const PythonHighlighter::HighlightRule& rule : rules) {
            QRegularExpressionMatchIterator it = rule.pattern.globalMatch(line);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                sink += m.capturedStart() + m.capturedLength();
            }
        }
    return sink;
}

void BM_HighlightTenThousandLines(benchmark::State& state)
{
    QTextDocument doc;
    doc.setPlainText(file());
    auto* highlighter = new PythonHighlighter(&doc);
    for (auto _ : state)
        highlighter->rehighlight();
    state.counters["lines"] = doc.blockCount();
}
BENCHMARK(BM_HighlightTenThousandLines)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainRuleMatchesTenThousandLines(benchmark::State& state)
{
    QTextDocument doc;
    const PythonHighlighter highlighter(&doc);
    const QStringList lines = file().split('\n');
    for (auto _ : state)
        benchmark::DoNotOptimize(plainMatches(highlighter.rules(), lines));
}
BENCHMARK(BM_PlainRuleMatchesTenThousandLines)->Unit(benchmark::kMillisecond)->Iterations(5);

// Both, best of five each, and their ratio.
void BM_HighlightOverPlainRatio(benchmark::State& state)
{
    QTextDocument doc;
    doc.setPlainText(file());
    auto* highlighter = new PythonHighlighter(&doc);
    const QStringList lines = file().split('\n');
    double ratio = 0;
    for (auto _ : state) {
        qint64 best[2] = {LLONG_MAX, LLONG_MAX};
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            highlighter->rehighlight();
            best[0] = qMin(best[0], t.nsecsElapsed());
            t.restart();
            benchmark::DoNotOptimize(plainMatches(highlighter->rules(), lines));
            best[1] = qMin(best[1], t.nsecsElapsed());
        }
        ratio = double(best[0]) / double(best[1]);
        state.counters["highlight_ms"] = best[0] / 1e6;
        state.counters["plain_ms"] = best[1] / 1e6;
    }
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_HighlightOverPlainRatio)->Unit(benchmark::kMillisecond)->Iterations(1);

// Presses the key once per iteration in the editor holding the file, at
// the cursor the setup gives, with the repaint that follows.
void timeKey(benchmark::State& state, Qt::Key key, const std::function<QTextCursor(QTextDocument*)>& at)
{
    PythonCodeEditor editor;
    editor.resize(900, 700);
    editor.setPlainText(file());
    editor.show();
    QCoreApplication::processEvents();
    editor.setTextCursor(at(editor.document()));
    QCoreApplication::processEvents();
    qint64 worst = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(&editor, key);
        editor.viewport()->repaint();
        QCoreApplication::processEvents();
        worst = qMax(worst, t.nsecsElapsed());
    }
    state.counters["worst_ms"] = worst / 1e6;
}

// One typed character in the middle of the file.
void BM_KeystrokeInTenThousandLines(benchmark::State& state)
{
    timeKey(state, Qt::Key_A, [](QTextDocument* doc) {
        QTextCursor c(doc);
        c.setPosition(doc->characterCount() / 2);
        return c;
    });
}
BENCHMARK(BM_KeystrokeInTenThousandLines)->Unit(benchmark::kMillisecond)->Iterations(200);

// Return at the end of a line, which colours a new line and moves every line below.
void BM_ReturnInTenThousandLines(benchmark::State& state)
{
    timeKey(state, Qt::Key_Return, [](QTextDocument* doc) {
        QTextCursor c(doc->findBlockByNumber(5001));
        c.movePosition(QTextCursor::EndOfBlock);
        return c;
    });
}
BENCHMARK(BM_ReturnInTenThousandLines)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
