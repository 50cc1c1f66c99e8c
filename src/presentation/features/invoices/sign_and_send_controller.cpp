/*
 * Runs one batch of drafts through signing and sending and keeps its state as a SendRun value that
 * views read. start() publishes the run, then awaits the use case, whose callbacks write the
 * counts and times through update(); progressChanged() adds the remote signer's stages from
 * outside. Changes to the run end in set(), which emits changed(). The controller may be gone
 * after a wait, so the coroutines check a QPointer, and the run id keeps late callbacks off a
 * newer run.
 */
#include "presentation/features/invoices/sign_and_send_controller.h"

#include "core/logging/logger.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

Logger &signAndSendControllerLog()
{
    return Logger::get(u"SignAndSend");
}

} // namespace

SignAndSendController::SignAndSendController(AppServices &services) : m_services(services) {}

SignAndSendController::~SignAndSendController() = default;

void SignAndSendController::set(std::optional<SendRun> run)
{
    m_run = std::move(run);
    Q_EMIT changed();
}

// The change gets a copy of the run and returns the new one, so listeners see its edits together
// in one signal. Without a run nothing is called or emitted.
void SignAndSendController::update(const std::function<SendRun(SendRun)> &change)
{
    if (m_run)
        set(change(*m_run));
}

ValidationContext SignAndSendController::rules(const CodeTables &tables)
{
    Container &c = m_services.container();
    ValidationContext context{.codeTables = tables, .now = c.read(m_services.root.clockProvider)->now()};
    const auto settings = c.read(m_services.settings.appSettingsProvider);
    // While the settings have no value, the context keeps its own default threshold.
    if (settings.value)
        context.receiverIdThreshold = settings.value->effectiveReceiverIdThreshold();
    context.signerAvailable = c.read(m_services.signing.documentSignerProvider)->isAvailable();
    return context;
}

QCoro::Task<> SignAndSendController::start(QList<DraftRecord> records)
{
    if (busy() || records.isEmpty())
        co_return;
    Container &c = m_services.container();
    const Clock *clock = c.read(m_services.root.clockProvider);

    SendRun run;
    run.cloud = c.read(m_services.signing.remoteSigningActive);
    for (const DraftRecord &r : records)
        run.drafts.append(r.draft);
    run.total = SendRun::totalOf(records);
    // The signer's name is filled in for remote signing alone, and stays unset when no status or
    // no primary station is known.
    if (run.cloud) {
        if (const auto known = c.read(m_services.signing.knownSignerStatus)) {
            if (const auto primary = known->primary())
                run.signer = primary->name;
        }
    }
    // Raised before the run is published, so callbacks still holding an earlier id fail the `ours`
    // check from here on.
    const quint64 id = ++m_runId;
    // Copied out first, because the run is moved into the controller next.
    const QList<InvoiceDraft> drafts = run.drafts;
    const bool cloud = run.cloud;
    set(std::move(run));

    QPointer<SignAndSendController> self(this);
    // Only this run's callbacks change it, and only while the controller lives.
    const auto ours = [self, id] { return self && self->m_runId == id && self->m_run; };
    std::exception_ptr error;
    std::optional<BatchSubmitReport> report;
    // Reading the providers is inside the try as well: an exception there must also reach the
    // finishing update, or the run would stay busy and block later starts.
    try {
        auto useCase = c.read(m_services.signing.submitDraftProvider);
        const QString env = c.read(m_services.data.environmentKeyProvider);
        // The context refers to the tables: they stay held while the use case runs.
        const auto tables = c.read(m_services.root.codeTablesProvider);
        const ValidationContext context = rules(*tables);
        auto onPrepared = [self, ours, clock](int done, int count) {
            if (!ours())
                return;
            // The time is set with the last draft: 3 of 5 leaves it empty, 5 of 5 stamps it.
            const std::optional<DateTime> at = done == count ? std::optional(clock->now()) : std::nullopt;
            self->update([done, at](SendRun r) {
                r.checked = done;
                r.checkedAt = at;
                return r;
            });
        };
        auto onSending = [self, ours, clock, cloud](int number, int count) {
            if (!ours())
                return;
            // A local run is sending as soon as its submission is announced. A remote one has to
            // be signed first, so its time is left to progressChanged().
            const std::optional<DateTime> at = cloud ? std::nullopt : std::optional(clock->now());
            self->update([number, count, at](SendRun r) {
                r.submission = number;
                r.submissions = count;
                // Progress and pick-up time belong to one submission; left in place, the previous
                // one's would show for the next and block its own stamps.
                r.progress.reset();
                r.pickedUpAt.reset();
                r.sendingAt = at;
                return r;
            });
        };
        auto sending = useCase->submitMany(drafts, context, env, onPrepared, onSending);
        report = co_await sending;
        // Tracking is started here only while the controller lives, and for submissions that got
        // an id.
        if (self) {
            auto tracker = c.read(m_services.signing.submissionTrackerProvider);
            for (const LocalSubmission &s : report->submissions) {
                if (s.submissionId)
                    watchTracking(tracker->track(s), signAndSendControllerLog());
            }
        }
    } catch (const std::exception &e) {
        signAndSendControllerLog().warning(u"Sign & send stopped"_s, e);
        error = std::current_exception();
    } catch (...) {
        signAndSendControllerLog().warning(u"Sign & send stopped"_s, LogError(u"unknown error"_s));
        error = std::current_exception();
    }
    if (!ours())
        co_return;
    const DateTime finished = clock->now();
    // Report, error and end time go in together, so no listener sees a finished run without its
    // result. The captures by reference hold because update() calls the change before it returns.
    update([&](SendRun r) {
        r.report = std::move(report);
        r.error = error;
        r.finishedAt = finished;
        return r;
    });
    // Done for a report that carries a failure too, but not after an exception; the signers are
    // then read afresh.
    if (cloud && !error)
        c.invalidate(m_services.signing.cloudSignersProvider);
}

QCoro::Task<> SignAndSendController::retry()
{
    if (!m_run || busy())
        co_return;
    QPointer<SignAndSendController> self(this);
    // Copied before the first wait, since the run may be replaced or dropped while the records are
    // looked up.
    const QList<InvoiceDraft> drafts = m_run->drafts;
    auto repository = m_services.container().read(m_services.repositories.draftRepositoryProvider);
    QList<DraftRecord> kept;
    for (const InvoiceDraft &d : drafts) {
        auto finding = repository->find(d.id);
        std::optional<DraftRecord> record = co_await finding;
        // Drafts deleted since, or no longer in the draft status, are left out.
        if (record && record->status == DraftStatus::draft)
            kept.append(std::move(*record));
    }
    if (!self)
        co_return;
    // start() tests busy() again, which covers a run begun during the lookups.
    auto starting = start(std::move(kept));
    co_await starting;
}

void SignAndSendController::show()
{
    // Acts on a real change only, so a repeated call emits nothing.
    if (m_run && !m_run->visible)
        update([](SendRun r) {
            r.visible = true;
            return r;
        });
}

void SignAndSendController::hide()
{
    if (m_run && m_run->visible)
        update([](SendRun r) {
            r.visible = false;
            return r;
        });
}

void SignAndSendController::dismiss()
{
    if (m_run && m_run->finished())
        set(std::nullopt);
}

void SignAndSendController::progressChanged(const std::optional<CloudSigningProgress> &progress)
{
    if (!busy() || !progress)
        return;
    const DateTime now = m_services.container().read(m_services.root.clockProvider)->now();
    // Any stage past waiting counts as picked up. If the first report seen is already `sending`,
    // both times are stamped with the same moment.
    const bool pickedUp = progress->stage != CloudSigningStage::waiting;
    const bool sending = progress->stage == CloudSigningStage::sending || progress->stage == CloudSigningStage::answered;
    update([&](SendRun r) {
        r.progress = progress;
        // The first time is kept; later reports of the same submission do not move it.
        if (!r.pickedUpAt && pickedUp)
            r.pickedUpAt = now;
        if (!r.sendingAt && sending)
            r.sendingAt = now;
        return r;
    });
}

} // namespace ravlo
