// The headers most widget tests parse, compiled once for the program (see CMakeLists.txt here).
#pragma once

#include "presentation/widgets/precompiled.h"
#include "support/run_task.h"

#include <QSignalSpy>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
