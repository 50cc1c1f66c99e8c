#pragma once

#include "core/errors/failure.h"

#include <exception>

namespace ravlo {

// A copy of the failure as the exception it is (its own kind, not the base), for a stream's
// error handed over as a reference.
std::exception_ptr failurePointer(const Failure &failure);

} // namespace ravlo
