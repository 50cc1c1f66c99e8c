#pragma once

#include "core/errors/failure.h"

#include <exception>
#include <memory>

namespace ravlo {

// A copy of the failure as the exception it is (its own kind, not the base), for a stream's
// error handed over as a reference.
std::exception_ptr failurePointer(const Failure &failure);

// The failure inside `error`, kept alive with it; none when `error` holds no Failure.
std::shared_ptr<const Failure> sharedFailure(const std::exception_ptr &error);

} // namespace ravlo
