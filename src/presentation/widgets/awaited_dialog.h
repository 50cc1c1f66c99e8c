#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace ravlo {

namespace detail {
// Opens the dialog and waits until it has answered or is gone; `answered` runs the moment it
// finishes, before it is deleted.
QCoro::Task<> openUntilGone(QDialog *dialog, std::function<void(int result)> answered);
} // namespace detail

// The one way to await a dialog. Opens it window-modal (never exec()'d) and waits for its answer:
// `read` takes it from the dialog the moment it finishes, given its result code (Accepted, or
// Rejected for Cancel, Esc or its window closed). The dialog is then deleted later, whatever its
// attributes say, and the wait resumes through the event loop; a dialog that goes without an
// answer (its parent closed) resumes it with an empty answer.
// Awaiting QDialog::finished through qCoro() instead never resumes for a dialog deleted on close:
// the resume is queued on the dialog, and its deferred delete runs first.
// The same for a dialog whose buttons keep their answer elsewhere: resumes with its result code
// (Rejected when it went without one).
QCoro::Task<int> awaitDialog(QDialog *dialog);

template<std::derived_from<QDialog> D, std::invocable<D &, int> Read>
QCoro::Task<std::invoke_result_t<Read, D &, int>> awaitDialog(D *dialog, Read read)
{
    using Answer = std::invoke_result_t<Read, D &, int>;
    auto answer = std::make_shared<std::optional<Answer>>();
    auto waiting = detail::openUntilGone(dialog, [dialog, answer, read = std::move(read)](int result) {
        answer->emplace(read(*dialog, result));
    });
    co_await waiting;
    co_return answer->value_or(Answer{});
}

} // namespace ravlo
