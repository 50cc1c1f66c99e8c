/*
 * Carries failures across the boundary between plain references and exception pointers: one
 * function copies a Failure into an exception_ptr, the other looks inside an exception_ptr for a
 * Failure.
 */
#include "presentation/app/container/failure_pointer.h"

namespace ravlo {

// make_exception_ptr copies by static type, so each cast must reach the concrete class first; a
// catch for that class then still matches after a rethrow.
std::exception_ptr failurePointer(const Failure &failure)
{
    // Every kind is a final class (an invalid-input one may be a draft-invalid one).
    if (auto *f = dynamic_cast<const NetworkFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const NotConfiguredFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const AuthFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const ForbiddenFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const NotFoundFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const RequestRejectedFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const ThrottledFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const DuplicateSubmissionFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const NotReadyFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const ServerFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const StorageFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const SigningFailure *>(&failure)) return std::make_exception_ptr(*f);
    // Must stay ahead of the InvalidInputFailure test, which would also match a draft-invalid
    // failure and copy only its base part.
    if (auto *f = dynamic_cast<const DraftInvalidFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const InvalidInputFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const DraftBusyFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const CloudSigningFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const BackupFailure *>(&failure)) return std::make_exception_ptr(*f);
    if (auto *f = dynamic_cast<const UnexpectedFailure *>(&failure)) return std::make_exception_ptr(*f);
    // A kind without a line above ends here and keeps only its toString() text, so a new kind
    // needs its own cast.
    return std::make_exception_ptr(UnexpectedFailure(failure.toString()));
}

// The returned pointer refers to the failure but shares ownership of a heap-held copy of the
// exception_ptr, not of a new Failure.
std::shared_ptr<const Failure> sharedFailure(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const Failure &failure) {
        // The exception object lives as long as the pointer that holds it.
        return std::shared_ptr<const Failure>(std::make_shared<std::exception_ptr>(error), &failure);
    } catch (...) {
    }
    // Reached when something other than a Failure was thrown, such as a std::runtime_error; the
    // catch-all keeps it from escaping.
    return nullptr;
}

} // namespace ravlo
