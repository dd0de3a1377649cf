// The main of the benchmarks that need a Qt event loop and no widgets; a
// benchmark links it (bench/CMakeLists.txt) instead of writing its own.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
