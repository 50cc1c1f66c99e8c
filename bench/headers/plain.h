// Precompiled for the benchmarks of the engines and the stores (see bench/CMakeLists.txt).
#pragma once

#include "data/local/database/app_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include "support/run_task.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>
