#pragma once

#include <QCoro/QCoroTask>

class QWidget;

#include <functional>

namespace ravlo {

class AppServices;

// The invoice transfer actions the invoices screen's CSV menu runs, each given the screen. The
// CSV feature sets them; an action not set says that it is not available yet.
struct InvoiceCsvActions
{
    using Action = std::function<QCoro::Task<>(QWidget *, AppServices &)>;
    Action importInvoices;
    Action exportInvoices;
    Action submitReadyDrafts;
    // The invoices CSV template.
    Action saveTemplate;

    // Shows "Not available yet" (the widget side's stand-in for an action not set).
    static QCoro::Task<> notAvailable(QWidget *view, AppServices &services);
};

} // namespace ravlo
