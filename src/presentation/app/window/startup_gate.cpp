#include "presentation/app/window/startup_gate.h"

#include "l10n/failure_sentences.h"
#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/app/window/gate_message.h"

#include <QStackedLayout>

namespace ravlo {

StartupGate::StartupGate(AppServices &services, QWidget *content, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_content(content)
{
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(content);
    using State = AsyncValue<std::optional<ConnectionConfig>>;
    m_subscription = services.container().listen(
        services.data.connectionProvider,
        std::function<void(const State &)>([this](const State &s) { update(s.hasValue(), s.error, s.isLoading()); }), true);
}

bool StartupGate::gateShown() const { return m_gate && m_stack->currentWidget() == m_gate; }

void StartupGate::update(bool hasValue, std::exception_ptr error, bool loading)
{
    m_loading = loading;
    // Loading, a value, or an error over a previous value: the content, unchanged. A retry that
    // is loading after an error keeps the gate up (its button disabled) until it ends.
    if (hasValue)
        m_error = nullptr;
    else if (error || !loading)
        m_error = error;
    retranslate();
}

void StartupGate::retranslate()
{
    // The gate is replaced from inside its own Retry click: it goes once the click has returned.
    if (m_gate) {
        m_stack->removeWidget(m_gate);
        m_gate->hide();
        m_gate->deleteLater();
        m_gate = nullptr;
    }
    if (!m_error) {
        m_stack->setCurrentWidget(m_content);
        return;
    }
    static constexpr Tx title{u"Couldn't open your saved connection", u"تعذّر فتح بيانات الاتصال المحفوظة"};
    static constexpr Tx retry{u"Retry", u"إعادة المحاولة"};
    const AppLocalizations &l10n = activeL10n();
    m_gate = new GateMessage(IconSubject::lock, title.text(l10n), describeFailure(l10n, m_error), true, false,
                             {{retry.text(l10n), IconSubject::refresh,
                               [this] { m_services.container().invalidate(m_services.data.connectionProvider); }, !m_loading}},
                             this);
    m_stack->addWidget(m_gate);
    m_stack->setCurrentWidget(m_gate);
}

} // namespace ravlo
