#pragma once

#include <QString>

namespace ravlo::test {

// A path inside the checkout, such as "tests/fixtures/csv/x.csv" or "assets/eta_codes": fixtures
// and shipped files are read from the source tree, whatever folder a test runs in. Only this
// file's object knows the checkout's path, so that every other one is cached across checkouts.
QString sourcePath(const QString &relative);

} // namespace ravlo::test
