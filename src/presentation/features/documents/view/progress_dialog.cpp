/*
 * Keeps a modal dialog open while a coroutine task runs and shows how far it has come. The task
 * reports through a ProgressCount, whose changed signal makes the dialog fetch a new message and
 * redraw its ring. withProgress() opens the dialog, awaits the task, closes the dialog and only
 * then passes on a failure. Until it sets m_finishing, the dialog refuses to close.
 */
#include "presentation/features/documents/view/progress_dialog.h"

#include "l10n/tx.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/j8_tokens.h"
#include "presentation/widgets/themed_widget.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kStop{u"Stop", u"إيقاف"};

// The QPointer turns null by itself when the dialog is deleted, so current() never returns a
// dangling pointer. It holds the dialog opened last.
QPointer<ProgressDialog> &shown()
{
    static QPointer<ProgressDialog> dialog;
    return dialog;
}

// A ring: the share done, or a turning arc while the share is unknown.
class ProgressRing final : public QWidget
{
public:
    ProgressRing(QWidget *parent, bool determinate) : QWidget(parent), m_determinate(determinate)
    {
        setFixedSize(36, 36);
        // Only the turning arc needs a timer; a determinate ring repaints when its share is set.
        if (!determinate)
            m_timer = startTimer(50);
    }
    void setShare(qreal share)
    {
        m_share = share;
        update();
    }

protected:
    void timerEvent(QTimerEvent *) override
    {
        // 24 degrees every 50 ms makes a full turn in 15 ticks, about 750 ms.
        m_angle = (m_angle + 24) % 360;
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        const J8Tokens &t = J8Tokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 4-pixel pen is centred on the outline and reaches 2 pixels beyond it, so the inset
        // of 4 keeps the stroke inside the widget.
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(QPen(t.line, 4));
        p.drawEllipse(r);
        p.setPen(QPen(t.primary, 4, Qt::SolidLine, Qt::RoundCap));
        if (m_determinate)
            p.drawArc(r, 90 * 16, -int(360 * 16 * std::clamp(m_share, 0.0, 1.0)));
        else
            p.drawArc(r, -m_angle * 16, 100 * 16);
    }

private:
    bool m_determinate;
    int m_timer = 0;
    int m_angle = 0;
    qreal m_share = 0;
};

} // namespace

int ProgressCount::value() const
{
    return m_value;
}

void ProgressCount::add(int n)
{
    m_value += n;
    Q_EMIT changed(m_value);
}

ProgressDialog::ProgressDialog(QWidget *parent, ProgressCount &progress, std::function<QString(int)> message,
                               std::function<void()> onStop, int total)
    : QDialog(parent), m_message(std::move(message)), m_total(total), m_done(progress.value())
{
    setObjectName(u"progressDialog"_s);
    setModal(true);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto *row = new QHBoxLayout;
    row->setSpacing(20);
    m_ring = new ProgressRing(this, determinate());
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    m_text = new QLabel(this);
    m_text->setObjectName(u"progressText"_s);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(260);
    row->addWidget(m_text, 1);
    column->addLayout(row);
    if (onStop) {
        m_stop = new QPushButton(this);
        m_stop->setObjectName(u"progressStop"_s);
        m_stop->setProperty("variant", u"text"_s);
        // Keeps Enter elsewhere in the dialog from pressing Stop as an auto-default button.
        m_stop->setAutoDefault(false);
        connect(m_stop, &QPushButton::clicked, this, [this, onStop] {
            // Disabled first, so onStop runs at most once. The dialog stays open until the task
            // itself ends.
            m_stop->setEnabled(false);
            onStop();
        });
        column->addWidget(m_stop, 0, Qt::AlignTrailing);
    }
    connect(&progress, &ProgressCount::changed, this, [this](int value) {
        m_done = value;
        redraw();
    });
    redraw();
}

ProgressDialog *ProgressDialog::current()
{
    return shown().data();
}

QString ProgressDialog::text() const
{
    return m_text->text();
}

// Asks for the message anew each time, so a language change rewrites the text as well as a new
// count does.
void ProgressDialog::redraw()
{
    const AppLocalizations &l10n = activeL10n();
    m_text->setText(m_message(m_done));
    styleLabel(m_text, AppFonts::make(themeFor(this).families(TextRole::bodyMedium), 14), J8Tokens::of(this).ink);
    if (m_stop)
        m_stop->setText(kStop.text(l10n));
    if (determinate())
        static_cast<ProgressRing *>(m_ring)->setShare(qreal(m_done) / m_total);
}

void ProgressDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        redraw();
}

void ProgressDialog::closeEvent(QCloseEvent *event)
{
    if (!m_finishing)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

QCoro::Task<> withProgress(QWidget *context, ProgressCount &progress, std::function<QString(int done)> message,
                           std::function<void()> onStop, std::function<QCoro::Task<>()> task, int total)
{
    // The parent window may delete the dialog while the task runs, hence the QPointer and the
    // check after the wait.
    QPointer<ProgressDialog> dialog =
        new ProgressDialog(context ? context->window() : nullptr, progress, std::move(message), std::move(onStop), total);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    shown() = dialog;
    dialog->open();
    std::exception_ptr failure;
    try {
        // The callable is a by-value parameter and lives in this coroutine's frame, so what it
        // captured stays valid until the task ends.
        auto running = task();
        co_await running;
    } catch (...) {
        // Held back so that the dialog is closed on failure too, before the exception goes on.
        failure = std::current_exception();
    }
    if (dialog) {
        // Must be set before done(), since closeEvent() ignores a close request while it is false.
        dialog->m_finishing = true;
        dialog->done(QDialog::Accepted);
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace ravlo
