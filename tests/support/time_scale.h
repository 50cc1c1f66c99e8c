#pragma once

#include <QtCore/qtestsupport_core.h>

#include <chrono>
#include <utility>

namespace ravlo::test {

// How many times its quiet-machine limits a test's waits allow: RAVLO_TEST_TIME_SCALE, which
// scripts/test sets from the machine's cores and load, so that a loaded machine gets more time
// and a quiet one keeps its limits. 1 when unset; never less.
double timeScale();

// A quiet machine's time limit, scaled for this one.
int scaled(int ms);
std::chrono::milliseconds scaled(std::chrono::milliseconds limit);

// QTest::qWaitFor with its limit scaled: waits for the predicate, processing events, for at
// most `ms` (scaled).
template<typename Predicate>
[[nodiscard]] bool waitUntil(Predicate &&predicate, int ms = 5000)
{
    return QTest::qWaitFor(std::forward<Predicate>(predicate), scaled(ms));
}

// Waits `ms`, processing events, for a step that must come before a delay of the program runs
// out (an autosave's, a search's debounce): false when a loaded machine overslept to `limitMs`,
// and what the step checks then proves nothing (the test skips it).
[[nodiscard]] bool pausedWithin(int ms, int limitMs);

} // namespace ravlo::test
