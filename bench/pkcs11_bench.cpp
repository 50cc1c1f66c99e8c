// One hundred documents signed on a SoftHSM2 token made for this run: through the whole token
// provider with its CAdES-BES signer, through the provider's sign alone, straight through
// Cryptoki on one session, the same Cryptoki loop with the token on a thread of its own, and by
// pkcs11-tool. pkcs11-tool signs one input per process, so it pays a library load, a session and
// a login per signature; the Cryptoki loop is the fair single-session floor. The goal: the
// provider with its CAdES signer within 1.2x of that floor (wall clock: the token works on its
// own thread), with one session and one login for the whole run, taken with the sides taking
// turns (see HundredDocuments_TakingTurns). The loop on a thread of its own is the least that
// handing each signature to another thread and back costs on this machine (two thread wake-ups).
#include "core/errors/failure.h"
#include "data/signing/pkcs11/pkcs11_module.h"
#include "data/signing/pkcs11/pkcs11_worker.h"
#include "data/signing/pkcs11_signing_key_provider.h"
#include "domain/services/cades_document_signer.h"
#include "support/run_task.h"
#include "support/scripted_pin.h"
#include "support/softhsm_token.h"

#include "ratio_reporter.h"
#include "smoke_scale.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::runTask;
using ravlo::test::SoftHsmToken;

namespace {

// Taking turns signs blocks of five: a smoke pass keeps two.
const int documentCount = bench::smokeSize(100, 10);

// Canonical texts of the size of an invoice with a few lines, each with its own internal id.
const QStringList &canonicalTexts()
{
    static const QStringList texts = [] {
        QStringList list;
        for (int i = 0; i < documentCount; ++i) {
            QString text = u"\"ISSUER\"\"ADDRESS\"\"BRANCHID\"\"0\"\"COUNTRY\"\"EG\"\"GOVERNATE\"\"Cairo\""
                           u"\"TYPE\"\"B\"\"ID\"\"100200300\"\"NAME\"\"شركة أ\"\"DOCUMENTTYPE\"\"I\""
                           u"\"DOCUMENTTYPEVERSION\"\"1.0\"\"DATETIMEISSUED\"\"2025-03-01T10:00:00Z\""
                           u"\"TAXPAYERACTIVITYCODE\"\"4620\"\"INTERNALID\"\"INV-"_s +
                           QString::number(1000 + i) + u"\"\"INVOICELINES\""_s;
            for (int line = 0; line < 8; ++line) {
                text += u"\"INVOICELINES\"\"DESCRIPTION\"\"صنف "_s + QString::number(line) +
                        u"\"\"ITEMTYPE\"\"EGS\"\"ITEMCODE\"\"EG-100200300-"_s + QString::number(line) +
                        u"\"\"UNITTYPE\"\"EA\"\"QUANTITY\"\"3\"\"UNITVALUE\"\"CURRENCYSOLD\"\"EGP\""
                        u"\"AMOUNTEGP\"\"150.5\"\"SALESTOTAL\"\"451.5\"\"TOTAL\"\"514.71\""
                        u"\"TAXABLEITEMS\"\"TAXABLEITEMS\"\"TAXTYPE\"\"T1\"\"AMOUNT\"\"63.21\""
                        u"\"SUBTYPE\"\"V009\"\"RATE\"\"14\""_s;
            }
            text += u"\"TOTALAMOUNT\"\"4117.68\""_s;
            list.append(text);
        }
        return list;
    }();
    return texts;
}

// The token for the whole run, made once; null when SoftHSM2 or its tools are missing.
SoftHsmToken *token(QString *whyNot)
{
    static QString reason;
    static const std::unique_ptr<SoftHsmToken> made = SoftHsmToken::create(&reason);
    *whyNot = reason;
    return made.get();
}

QString library()
{
    return QString::fromUtf8(SoftHsmToken::libraryPath);
}

// The provider and its signer as the application builds them, logged in once by the first
// signature, which is made before any timing.
struct Signing
{
    std::shared_ptr<Pkcs11Client> client = std::make_shared<Pkcs11Client>();
    ravlo::test::ScriptedPinPrompt prompt;
    std::shared_ptr<Pkcs11SigningKeyProvider> provider;
    std::unique_ptr<CadesBesDocumentSigner> signer;
    std::optional<SigningIdentity> identity;

    Signing()
    {
        // A second prompt finds no answer and fails the run: one login is the point.
        prompt.answer(PinEntry{QString::fromUtf8(SoftHsmToken::pin), false});
        SigningSettings settings;
        settings.libraryPath = library();
        provider = std::make_shared<Pkcs11SigningKeyProvider>(prompt.prompt(),
                                                              std::make_shared<ravlo::test::InMemoryPinStore>(),
                                                              settings, client);
        signer = std::make_unique<CadesBesDocumentSigner>(provider, settings.certificateAttribute,
                                                          settings.includeCaChain, true);
        runTask(signer->sign("warm-up"_ba, QString::fromUtf8(SoftHsmToken::rinA)));
        identity.emplace(runTask(provider->identity(QString::fromUtf8(SoftHsmToken::rinA))));
    }
    ~Signing() { runTask(client->dispose()); }
};

// Made by the first provider benchmark, so that the Cryptoki loop before it has the library
// to itself; shared by both provider benchmarks and let go while the application still runs.
std::unique_ptr<Signing> g_signing;

Signing &signing()
{
    if (!g_signing)
        g_signing = std::make_unique<Signing>();
    return *g_signing;
}

bool haveToken(benchmark::State &state)
{
    QString whyNot;
    if (token(&whyNot))
        return true;
    state.SkipWithError(whyNot.toStdString().c_str());
    return false;
}

// The library on a session of its own, logged in, with seal A's key; none when the token is not
// as made.
struct OneSession
{
    std::unique_ptr<Pkcs11Module> module;
    CK_SESSION_HANDLE session = 0;
    CK_OBJECT_HANDLE key = 0;

    static std::optional<OneSession> open(benchmark::State &state)
    {
        OneSession s;
        s.module = Pkcs11Module::load(library());
        s.module->initialize();
        std::optional<CK_SLOT_ID> slot;
        for (const CK_SLOT_ID id : s.module->slotIds(true)) {
            if (s.module->tokenInfo(id).label == QString::fromUtf8(SoftHsmToken::label))
                slot = id;
        }
        if (!slot) {
            s.module->close();
            state.SkipWithError("the token is not in any slot");
            return std::nullopt;
        }
        s.session = s.module->openSession(*slot);
        s.module->login(s.session, QString::fromUtf8(SoftHsmToken::pin));
        const QList<CK_OBJECT_HANDLE> keys = s.module->findObjects(
            s.session, {{CKA_CLASS, Pkcs11Module::ulongValue(CKO_PRIVATE_KEY)}, {CKA_ID, QByteArray("\x01", 1)}});
        if (keys.size() != 1) {
            s.close();
            state.SkipWithError("seal A's key is not on the token");
            return std::nullopt;
        }
        s.key = keys.first();
        return s;
    }
    QByteArray sign(const QByteArray &input) const { return module->sign(session, key, CKM_SHA256_RSA_PKCS, input); }
    // Logging out logs out the whole application: not while the provider signs on the same token.
    void close(bool logOut = true)
    {
        if (logOut)
            module->logout(session);
        module->closeSession(session);
        module->close();
    }
};

QList<QByteArray> inputs()
{
    QList<QByteArray> list;
    for (const QString &text : canonicalTexts())
        list.append(text.toUtf8());
    return list;
}

void HundredDocuments_CryptokiOneSession(benchmark::State &state)
{
    if (!haveToken(state))
        return;
    const QList<QByteArray> documents = inputs();
    std::optional<OneSession> s = OneSession::open(state);
    if (!s)
        return;
    for (auto _ : state) {
        for (const QByteArray &input : documents)
            benchmark::DoNotOptimize(s->sign(input));
    }
    s->close();
    state.SetItemsProcessed(state.iterations() * documentCount);
}
BENCHMARK(HundredDocuments_CryptokiOneSession)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loop's session on a thread of its own that waits on a condition variable: each document is
// handed over and its signature awaited, one hop there and one back, with nothing else on either
// thread.
class TokenThread
{
public:
    explicit TokenThread(const OneSession &session) : m_session(session), m_thread([this] { run(); }) {}
    ~TokenThread()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    TokenThread(const TokenThread &) = delete;
    TokenThread &operator=(const TokenThread &) = delete;

    QByteArray sign(const QByteArray &input)
    {
        std::unique_lock lock(m_mutex);
        m_next = &input;
        m_signature.reset();
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_signature.has_value(); });
        return *std::exchange(m_signature, std::nullopt);
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_next || m_stop; });
            if (m_stop)
                return;
            const QByteArray *input = std::exchange(m_next, nullptr);
            lock.unlock();
            QByteArray made = m_session.sign(*input);
            lock.lock();
            m_signature = std::move(made);
            m_wake.notify_all();
        }
    }

    const OneSession &m_session;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    const QByteArray *m_next = nullptr;
    std::optional<QByteArray> m_signature;
    bool m_stop = false;
    std::thread m_thread; // last: started once the rest is made
};

void HundredDocuments_CryptokiOnItsOwnThread(benchmark::State &state)
{
    if (!haveToken(state))
        return;
    const QList<QByteArray> documents = inputs();
    std::optional<OneSession> s = OneSession::open(state);
    if (!s)
        return;
    {
        TokenThread token(*s);
        for (auto _ : state) {
            for (const QByteArray &input : documents)
                benchmark::DoNotOptimize(token.sign(input));
        }
    }
    s->close();
    state.SetItemsProcessed(state.iterations() * documentCount);
}
BENCHMARK(HundredDocuments_CryptokiOnItsOwnThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void HundredDocuments_ProviderAndCadesSigner(benchmark::State &state)
{
    if (!haveToken(state))
        return;
    Signing &s = signing();
    const QString rin = QString::fromUtf8(SoftHsmToken::rinA);
    const QList<QByteArray> documents = inputs();
    for (auto _ : state) {
        for (const QByteArray &input : documents)
            benchmark::DoNotOptimize(runTask(s.signer->sign(input, rin)));
    }
    if (s.prompt.requests().size() != 1)
        state.SkipWithError("the PIN was asked more than once");
    state.SetItemsProcessed(state.iterations() * documentCount);
}
BENCHMARK(HundredDocuments_ProviderAndCadesSigner)->Unit(benchmark::kMillisecond)->UseRealTime();

void HundredDocuments_ProviderSignAlone(benchmark::State &state)
{
    if (!haveToken(state))
        return;
    Signing &s = signing();
    const QList<QByteArray> documents = inputs();
    for (auto _ : state) {
        for (const QByteArray &input : documents)
            benchmark::DoNotOptimize(runTask(s.provider->sign(s.identity->certificate, input)));
    }
    if (s.prompt.requests().size() != 1)
        state.SkipWithError("the PIN was asked more than once");
    state.SetItemsProcessed(state.iterations() * documentCount);
}
BENCHMARK(HundredDocuments_ProviderSignAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sides above run one after the other, a second or so each; on a machine shared with other
// work a signature takes 0.65 ms in one second and 1.3 ms in the next, and their ratio came out
// anywhere from 0.65x to 1.4x in runs minutes apart. Here the sides take turns, five documents at
// a time in a shuffled order, so that each sees the same machine; the goal's ratio is taken from
// these.
void HundredDocuments_TakingTurns(benchmark::State &state)
{
    if (!haveToken(state))
        return;
    const QList<QByteArray> documents = inputs();
    std::optional<OneSession> session = OneSession::open(state);
    if (!session)
        return;
    Signing &s = signing();
    const QString rin = QString::fromUtf8(SoftHsmToken::rinA);
    enum Side { loop, ownThread, provider, providerAndCades, sides };
    constexpr qsizetype block = 5;
    double micros[sides] = {};
    qint64 signedEach = 0;
    {
        TokenThread token(*session);
        std::mt19937 shuffle(37);
        for (auto _ : state) {
            for (qsizetype first = 0; first < documents.size(); first += block) {
                Side order[sides] = {loop, ownThread, provider, providerAndCades};
                std::shuffle(std::begin(order), std::end(order), shuffle);
                for (const Side side : order) {
                    const auto start = std::chrono::steady_clock::now();
                    for (qsizetype i = first; i < std::min(first + block, documents.size()); ++i) {
                        const QByteArray &input = documents.at(i);
                        switch (side) {
                        case loop:
                            benchmark::DoNotOptimize(session->sign(input));
                            break;
                        case ownThread:
                            benchmark::DoNotOptimize(token.sign(input));
                            break;
                        case provider:
                            benchmark::DoNotOptimize(runTask(s.provider->sign(s.identity->certificate, input)));
                            break;
                        case providerAndCades:
                            benchmark::DoNotOptimize(runTask(s.signer->sign(input, rin)));
                            break;
                        case sides:
                            break;
                        }
                    }
                    micros[side] +=
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
                }
            }
            signedEach += documents.size();
        }
    }
    session->close(false);
    if (s.prompt.requests().size() != 1)
        state.SkipWithError("the PIN was asked more than once");
    const char *names[sides] = {"loop_us", "own_thread_us", "provider_us", "cades_us"};
    for (int side = 0; side < sides; ++side)
        state.counters[names[side]] = signedEach ? micros[side] / double(signedEach) : 0.0;
    state.SetItemsProcessed(signedEach * sides);
}
// Enough turns for a steady figure whatever the command line's minimum time.
BENCHMARK(HundredDocuments_TakingTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(bench::smokeSeconds(4.0));

// One process, library load, session and login per signature: pkcs11-tool has no way to sign
// several inputs in one run.
void HundredDocuments_Pkcs11ToolPerSignature(benchmark::State &state)
{
    QString whyNot;
    SoftHsmToken *t = token(&whyNot);
    if (!t) {
        state.SkipWithError(whyNot.toStdString().c_str());
        return;
    }
    QStringList inputs;
    for (int i = 0; i < documentCount; ++i) {
        const QString path = t->path(u"document-"_s + QString::number(i) + u".txt"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(canonicalTexts().at(i).toUtf8()) < 0) {
            state.SkipWithError("cannot write the inputs");
            return;
        }
        inputs.append(path);
    }
    const QString output = t->path(u"signature.bin"_s);
    const auto signOne = [&](const QString &input) {
        return ravlo::test::runTool(u"pkcs11-tool"_s,
                                    {u"--module"_s, library(), u"--token-label"_s, QString::fromUtf8(SoftHsmToken::label),
                                     u"--login"_s, u"--pin"_s, QString::fromUtf8(SoftHsmToken::pin), u"--sign"_s,
                                     u"--mechanism"_s, u"SHA256-RSA-PKCS"_s, u"--id"_s, u"01"_s, u"--input-file"_s,
                                     input, u"--output-file"_s, output},
                                    t->dir()) == 0;
    };
    bool failed = false;
    for (auto _ : state) {
        for (const QString &input : inputs)
            failed = failed || !signOne(input);
    }
    if (failed)
        state.SkipWithError("pkcs11-tool failed");
    state.SetItemsProcessed(state.iterations() * documentCount);
}
BENCHMARK(HundredDocuments_Pkcs11ToolPerSignature)->Unit(benchmark::kMillisecond)->UseRealTime();

// The goal's ratio from the sides taking turns, beside the provider alone and the hops alone; then
// the ratio of the sides run one after the other.
class TurnsReporter : public RatioReporter
{
public:
    TurnsReporter()
        : RatioReporter("ProviderAndCadesSigner", "CryptokiOneSession",
                        "Provider and CAdES signer / Cryptoki loop on one session, each run on its own, wall clock",
                        RatioReporter::Clock::wall)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                run.run_name.function_name == "HundredDocuments_TakingTurns")
                m_turns = run.counters;
        }
    }

    void Finalize() override
    {
        const auto micros = [this](const char *name) {
            const auto it = m_turns.find(name);
            return it == m_turns.end() ? 0.0 : double(it->second.value);
        };
        const double loop = micros("loop_us");
        if (loop > 0) {
            std::printf("\nTaking turns, five documents at a time, wall clock per document: the loop %.0f us\n", loop);
            const std::pair<const char *, const char *> lines[] = {
                {"cades_us", "provider and CAdES signer / loop (goal: at most 1.2)"},
                {"provider_us", "provider's sign alone / loop"},
                {"own_thread_us", "loop on a thread of its own / loop: the two hops alone"},
            };
            for (const auto &[name, text] : lines)
                std::printf("  %6.2fx  %6.0f us  %s\n", micros(name) / loop, micros(name), text);
        }
        RatioReporter::Finalize();
    }

private:
    benchmark::UserCounters m_turns;
};

} // namespace

// Read by the leak checker of sanitized builds. The token's module draws random numbers on the
// token thread, and OpenSSL keeps that thread's generators in thread-local state that it frees
// when the thread ends, which can come after the check; not ours. Full stacks so that exactly
// those allocations are matched.
extern "C" const char *__lsan_default_suppressions() { return "leak:RAND_get0_\n"; }
extern "C" const char *__lsan_default_options() { return "fast_unwind_on_malloc=0"; }

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TurnsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_signing.reset();
    return 0;
}
