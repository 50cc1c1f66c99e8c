#pragma once

#include "core/errors/validation_issue.h"
#include "domain/entities/code_tables.h"
#include "domain/services/invoice_validator.h"
#include "presentation/app/container/node.h"
#include "presentation/features/invoices/send_run.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

class AppServices;

// Holds the one sign-and-send run of the application. Lives as long as the container: a run goes
// on when its panel is hidden and when the screen that started it is gone.
class SignAndSendController final : public QObject
{
    Q_OBJECT
public:
    explicit SignAndSendController(AppServices &services);
    ~SignAndSendController() override;

    const std::optional<SendRun> &run() const { return m_run; }
    bool busy() const { return m_run && !m_run->finished(); }

    // Sends the records' drafts; returns when the run has ended. Ignored while a run goes on or for
    // no records. The run exists before the first wait, so a caller sees `busy` at once.
    QCoro::Task<> start(QList<DraftRecord> records);
    // A new run of the finished run's drafts that are still plain drafts, as stored now. With
    // none left the finished run stays.
    QCoro::Task<> retry();
    void show();
    void hide();
    // Drops a finished run.
    void dismiss();

    // Test seam: the run in a given state, as the views' tests show it.
    void setRun(std::optional<SendRun> run) { set(std::move(run)); }

    // The remote signing job's progress (the container's listener).
    void progressChanged(const std::optional<CloudSigningProgress> &progress);

Q_SIGNALS:
    void changed();

private:
    void update(const std::function<SendRun(SendRun)> &change);
    void set(std::optional<SendRun> run);
    ValidationContext rules(const CodeTables &tables);

    AppServices &m_services;
    std::optional<SendRun> m_run;
    // Tells the callbacks of one run from those of the next.
    quint64 m_runId = 0;
};

} // namespace ravlo
