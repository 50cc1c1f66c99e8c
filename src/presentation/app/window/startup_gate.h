#pragma once

#include "presentation/app/container/node.h"
#include "presentation/widgets/themed_widget.h"

#include <QPointer>

class QStackedLayout;

namespace ravlo {

class AppServices;
class GateMessage;

// Covers the routed content while the saved connection cannot be read (an error without a
// value), with Retry; shows the content in every other case.
class StartupGate final : public ThemedWidget
{
    Q_OBJECT
public:
    StartupGate(AppServices &services, QWidget *content, QWidget *parent = nullptr);
    bool gateShown() const;
    GateMessage *gate() const { return m_gate; }

protected:
    void retranslate() override;

private:
    void update(bool hasValue, std::exception_ptr error, bool loading);

    AppServices &m_services;
    QWidget *m_content;
    QStackedLayout *m_stack;
    QPointer<GateMessage> m_gate;
    std::exception_ptr m_error;
    bool m_loading = false;
    Subscription m_subscription;
};

} // namespace ravlo
