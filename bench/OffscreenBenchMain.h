#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

// The main of every bench that paints: widgets, fonts and pixmaps need an application, and the
// offscreen platform needs no display.
inline int runOffscreenBenchmarks(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
