#pragma once

#include "core/config/eta_environment.h"

#include <QUrl>

namespace ravlo::test {

// An environment on a closed port of this machine, for tests whose services start with a saved
// connection but talk to no authority: they find none at once, and no test ever sends its made-up
// credentials to the real one.
inline EtaEnvironment offlineEnvironment()
{
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));
    return EtaEnvironment::testing(nowhere, nowhere);
}

} // namespace ravlo::test
