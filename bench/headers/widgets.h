// Precompiled for the screen benchmarks (see bench/CMakeLists.txt).
#pragma once

#include "presentation/app/services/app_services.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWidget>

#include "support/run_task.h"

#include <benchmark/benchmark.h>
