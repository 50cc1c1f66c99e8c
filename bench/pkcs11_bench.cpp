// One hundred documents signed on a SoftHSM2 token made for this run: through the whole token
// provider with its CAdES-BES signer, through the provider's sign alone, straight through
// Cryptoki on one session, and by pkcs11-tool. pkcs11-tool signs one input per process, so it
// pays a library load, a session and a login per signature; the Cryptoki loop is the fair
// single-session floor. The goal: the provider with its CAdES signer within 1.2x of that floor
// (wall clock: the token works on its own thread), with one session and one login for the whole run.
#include "core/errors/failure.h"
#include "data/signing/pkcs11/pkcs11_module.h"
#include "data/signing/pkcs11/pkcs11_worker.h"
#include "data/signing/pkcs11_signing_key_provider.h"
#include "domain/services/cades_document_signer.h"
#include "support/run_task.h"
#include "support/scripted_pin.h"
#include "support/softhsm_token.h"

#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace ravlo;
using ravlo::test::runTask;
using ravlo::test::SoftHsmToken;

namespace {

constexpr int documents = 100;

// Canonical texts of the size of an invoice with a few lines, each with its own internal id.
const QStringList &canonicalTexts()
{
    static const QStringList texts = [] {
        QStringList list;
        for (int i = 0; i < documents; ++i) {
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

void HundredDocuments_CryptokiOneSession(benchmark::State &state)
{
    if (!haveToken(state))
        return;
    QList<QByteArray> inputs;
    for (const QString &text : canonicalTexts())
        inputs.append(text.toUtf8());
    std::unique_ptr<Pkcs11Module> module = Pkcs11Module::load(library());
    module->initialize();
    std::optional<CK_SLOT_ID> slot;
    for (const CK_SLOT_ID id : module->slotIds(true)) {
        if (module->tokenInfo(id).label == QString::fromUtf8(SoftHsmToken::label))
            slot = id;
    }
    if (!slot) {
        state.SkipWithError("the token is not in any slot");
        return;
    }
    const CK_SESSION_HANDLE session = module->openSession(*slot);
    module->login(session, QString::fromUtf8(SoftHsmToken::pin));
    const QList<CK_OBJECT_HANDLE> keys = module->findObjects(
        session, {{CKA_CLASS, Pkcs11Module::ulongValue(CKO_PRIVATE_KEY)}, {CKA_ID, QByteArray("\x01", 1)}});
    if (keys.size() != 1) {
        state.SkipWithError("seal A's key is not on the token");
        return;
    }
    for (auto _ : state) {
        for (const QByteArray &input : inputs)
            benchmark::DoNotOptimize(module->sign(session, keys.first(), CKM_SHA256_RSA_PKCS, input));
    }
    module->logout(session);
    module->closeSession(session);
    module->close();
    state.SetItemsProcessed(state.iterations() * documents);
}
BENCHMARK(HundredDocuments_CryptokiOneSession)->Unit(benchmark::kMillisecond)->UseRealTime();

void HundredDocuments_ProviderAndCadesSigner(benchmark::State &state)
{
    if (!haveToken(state))
        return;
    Signing &s = signing();
    const QString rin = QString::fromUtf8(SoftHsmToken::rinA);
    QList<QByteArray> inputs;
    for (const QString &text : canonicalTexts())
        inputs.append(text.toUtf8());
    for (auto _ : state) {
        for (const QByteArray &input : inputs)
            benchmark::DoNotOptimize(runTask(s.signer->sign(input, rin)));
    }
    if (s.prompt.requests().size() != 1)
        state.SkipWithError("the PIN was asked more than once");
    state.SetItemsProcessed(state.iterations() * documents);
}
BENCHMARK(HundredDocuments_ProviderAndCadesSigner)->Unit(benchmark::kMillisecond)->UseRealTime();

void HundredDocuments_ProviderSignAlone(benchmark::State &state)
{
    if (!haveToken(state))
        return;
    Signing &s = signing();
    QList<QByteArray> inputs;
    for (const QString &text : canonicalTexts())
        inputs.append(text.toUtf8());
    for (auto _ : state) {
        for (const QByteArray &input : inputs)
            benchmark::DoNotOptimize(runTask(s.provider->sign(s.identity->certificate, input)));
    }
    if (s.prompt.requests().size() != 1)
        state.SkipWithError("the PIN was asked more than once");
    state.SetItemsProcessed(state.iterations() * documents);
}
BENCHMARK(HundredDocuments_ProviderSignAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    for (int i = 0; i < documents; ++i) {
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
    state.SetItemsProcessed(state.iterations() * documents);
}
BENCHMARK(HundredDocuments_Pkcs11ToolPerSignature)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    RatioReporter reporter("ProviderAndCadesSigner", "CryptokiOneSession",
                           "Provider and CAdES signer / Cryptoki loop on one session, wall clock (goal: at most 1.2)",
                           RatioReporter::Clock::wall);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_signing.reset();
    return 0;
}
