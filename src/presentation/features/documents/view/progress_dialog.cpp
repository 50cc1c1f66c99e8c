#include "presentation/features/documents/view/progress_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {

int ProgressCount::value() const
{
    return m_value;
}

void ProgressCount::add(int n)
{
    m_value += n;
    Q_EMIT changed(m_value);
}

QCoro::Task<> withProgress(QWidget *context, ProgressCount &progress, std::function<QString(int done)> message,
                           std::function<void()> onStop, std::function<QCoro::Task<>()> task, int)
{
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    auto *text = new QLabel(message(progress.value()), dialog);
    layout->addWidget(text);
    QObject::connect(&progress, &ProgressCount::changed, text, [text, message](int done) { text->setText(message(done)); });
    if (onStop) {
        auto *stop = new QPushButton(QStringLiteral("Stop"), dialog);
        QObject::connect(stop, &QPushButton::clicked, stop, [stop, onStop] {
            stop->setEnabled(false);
            onStop();
        });
        layout->addWidget(stop);
    }
    dialog->open();
    std::exception_ptr error;
    try {
        auto running = task();
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (dialog)
        dialog->deleteLater();
    if (error)
        std::rethrow_exception(error);
}

} // namespace ravlo
