#include "presentation/widgets/awaited_dialog.h"

#include <QCoreApplication>

#include <coroutine>
#include <utility>

namespace ravlo::detail {

namespace {

// Resumes its waiter once the dialog has answered (its deletion is then only pending) or, without
// an answer, once it is destroyed; always through a call queued on the application: never from
// inside the dialog's signals or destructor, never dropped with the dialog's own events, and never
// held back until deferred deletes run.
class UntilGone
{
public:
    UntilGone(QDialog *dialog, std::function<void(int)> answered) : m_state(std::make_shared<State>())
    {
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog, state = m_state, answered = std::move(answered), done = false](int result) mutable {
                             if (std::exchange(done, true))
                                 return;
                             answered(result);
                             dialog->deleteLater();
                             resumeLater(state);
                         });
        QObject::connect(dialog, &QObject::destroyed, QCoreApplication::instance(),
                         [state = m_state] { resumeLater(state); });
    }
    ~UntilGone() { m_state->waiter = {}; } // a waiter destroyed first is not resumed
    UntilGone(const UntilGone &) = delete;
    UntilGone &operator=(const UntilGone &) = delete;

private:
    struct State
    {
        std::coroutine_handle<> waiter;
        bool gone = false;
        bool resuming = false;
    };

    static void resumeLater(const std::shared_ptr<State> &state)
    {
        if (std::exchange(state->resuming, true))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state] {
                state->gone = true;
                if (state->waiter)
                    std::exchange(state->waiter, {}).resume();
            },
            Qt::QueuedConnection);
    }

public:
    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->gone; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Awaiter done() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};

} // namespace

QCoro::Task<> openUntilGone(QDialog *dialog, std::function<void(int result)> answered)
{
    UntilGone gone(dialog, std::move(answered));
    dialog->open();
    co_await gone.done();
}

} // namespace ravlo::detail

namespace ravlo {

QCoro::Task<int> awaitDialog(QDialog *dialog)
{
    auto result = std::make_shared<int>(QDialog::Rejected);
    auto waiting = detail::openUntilGone(dialog, [result](int code) { *result = code; });
    co_await waiting;
    co_return int(*result);
}

} // namespace ravlo
