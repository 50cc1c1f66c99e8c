// Signing a document as the document signer does it (content digest, signed attributes, the raw
// signature, its check against the certificate's key, the CMS) beside a bare RSA-2048 signature
// made by OpenSSL. What the signer adds around the raw signature is split into the two parts it
// cannot do without (the check of the signature and the content digest) and the rest (attributes,
// DER, base64, coroutines); the goal: the rest under 2% of the bare signature.
// Reading a whole CMS back and checking it again, which signing does not do, is timed apart.
#include "core/crypto/rsa.h"
#include "core/crypto/sha256.h"
#include "core/crypto/x509.h"
#include "core/utils/clock.h"
#include "domain/services/cades_bes.h"
#include "domain/services/cades_document_signer.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include "support/run_task.h"
#include "support/source_tree.h"

#include "qt_bench_main.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readFixture(const QString &name)
{
    QFile f(ravlo::test::sourcePath(QStringLiteral("tests/fixtures/signing/") + name));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return f.readAll();
}

struct Fixture
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, &EVP_PKEY_free};
    std::optional<ravlo::X509Certificate> certificate;
    QByteArray content;

    Fixture()
    {
        const QByteArray pem = readFixture(u"seal.key"_s);
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())), &BIO_free);
        key.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
        certificate = ravlo::X509Certificate::parse(readFixture(u"seal.der"_s));
        // About the size of a typical invoice's canonical text.
        content = readFixture(u"document.txt"_s).repeated(40);
    }

    QByteArray sign(QByteArrayView data) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        size_t length = 512;
        QByteArray signature(512, '\0');
        EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get());
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(data.data()), size_t(data.size()));
        signature.truncate(qsizetype(length));
        return signature;
    }
};

const Fixture &fixture()
{
    static const Fixture f;
    return f;
}

const ravlo::DateTime kTime = ravlo::DateTime::utc(2024, 1, 31, 9, 5, 7);

// The fixture's key, answering at once: the bench times the signer, not a token's round trips.
// Remembering, it makes each signature once and answers it from memory from then on, which leaves
// only what the document signer adds around the raw signature.
class FixtureKeyProvider final : public ravlo::SigningKeyProvider
{
public:
    explicit FixtureKeyProvider(bool remembering = false) : m_remembering(remembering) {}

    QString description() const override { return u"Fixture key"_s; }
    bool isAvailable() const override { return true; }
    QCoro::Task<ravlo::SigningIdentity> identity(std::optional<QString>) override
    {
        co_return ravlo::SigningIdentity{*fixture().certificate, {}};
    }
    QCoro::Task<QByteArray> sign(ravlo::X509Certificate, QByteArray octets) override
    {
        if (!m_remembering)
            co_return fixture().sign(octets);
        auto known = m_made.constFind(octets);
        if (known == m_made.cend())
            known = m_made.insert(octets, fixture().sign(octets));
        const QByteArray signature = known.value();
        co_return signature;
    }

private:
    bool m_remembering;
    QHash<QByteArray, QByteArray> m_made;
};

void BM_Signature_BareRsa2048(benchmark::State &state)
{
    const auto &f = fixture();
    const QByteArray toBeSigned(180, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(f.sign(toBeSigned));
}
BENCHMARK(BM_Signature_BareRsa2048)->Unit(benchmark::kMicrosecond);

// Everything around the raw signature: digest, attributes, ContentInfo.
void CadesAssemble(benchmark::State &state)
{
    const auto &f = fixture();
    const QByteArray signature = f.sign("x");
    for (auto _ : state) {
        const auto attributes = ravlo::CadesBes::signedAttributes(ravlo::sha256(f.content), *f.certificate, kTime,
                                                                  ravlo::SigningCertificateStyle::etaSdk);
        benchmark::DoNotOptimize(ravlo::CadesBes::signedAttributesToSign(attributes));
        benchmark::DoNotOptimize(ravlo::CadesBes::assemble({}, signature, attributes, *f.certificate));
    }
}
BENCHMARK(CadesAssemble)->Unit(benchmark::kMicrosecond);

// Reading a signature back and checking digest, certificate hash and RSA signature.
void CadesVerify(benchmark::State &state)
{
    const auto &f = fixture();
    const auto attributes = ravlo::CadesBes::signedAttributes(ravlo::sha256(f.content), *f.certificate, kTime,
                                                              ravlo::SigningCertificateStyle::etaSdk);
    const QByteArray cms = ravlo::CadesBes::assemble(
        {}, f.sign(ravlo::CadesBes::signedAttributesToSign(attributes)), attributes, *f.certificate);
    for (auto _ : state) {
        const auto info = ravlo::CadesBesInfo::parse(cms);
        if (!info.verify(f.content))
            state.SkipWithError("signature does not verify");
    }
}
BENCHMARK(CadesVerify)->Unit(benchmark::kMicrosecond);

// The whole signing path of a document with the software key, through the document signer.
void BM_Signature_CadesSign(benchmark::State &state)
{
    const auto &f = fixture();
    // Within the certificate's validity, whenever the fixture was made.
    const ravlo::ManualClock clock(f.certificate->notBefore().addSecs(86'400));
    ravlo::CadesBesDocumentSigner signer(std::make_shared<FixtureKeyProvider>(), ravlo::SigningCertificateStyle::etaSdk,
                                         false, false, clock);
    for (auto _ : state) {
        const QList<ravlo::DocumentSignature> signatures = ravlo::test::runTask(signer.sign(f.content, QString()));
        benchmark::DoNotOptimize(signatures);
    }
    const auto signatures = ravlo::test::runTask(signer.sign(f.content, QString()));
    if (signatures.size() != 1
        || !ravlo::CadesBesInfo::parse(QByteArray::fromBase64(signatures.first().value.toLatin1())).verify(f.content))
        state.SkipWithError("signature does not verify");
}
BENCHMARK(BM_Signature_CadesSign)->Unit(benchmark::kMicrosecond);

// Everything the document signer adds around the raw signature (what the goal above bounds).
void CadesSignAroundTheSignature(benchmark::State &state)
{
    const auto &f = fixture();
    const ravlo::ManualClock clock(f.certificate->notBefore().addSecs(86'400));
    ravlo::CadesBesDocumentSigner signer(std::make_shared<FixtureKeyProvider>(true),
                                         ravlo::SigningCertificateStyle::etaSdk, false, false, clock);
    for (auto _ : state)
        benchmark::DoNotOptimize(ravlo::test::runTask(signer.sign(f.content, QString())));
}
BENCHMARK(CadesSignAroundTheSignature)->Unit(benchmark::kMicrosecond);

// The signing path without the signer, followed by reading the whole CMS back and checking it.
void CadesSignAndReadBack(benchmark::State &state)
{
    const auto &f = fixture();
    for (auto _ : state) {
        const auto attributes = ravlo::CadesBes::signedAttributes(ravlo::sha256(f.content), *f.certificate, kTime,
                                                                  ravlo::SigningCertificateStyle::etaSdk);
        const QByteArray signature = f.sign(ravlo::CadesBes::signedAttributesToSign(attributes));
        const QByteArray cms = ravlo::CadesBes::assemble({}, signature, attributes, *f.certificate);
        if (!ravlo::CadesBesInfo::parse(cms).verify(f.content))
            state.SkipWithError("signature does not verify");
    }
}
BENCHMARK(CadesSignAndReadBack)->Unit(benchmark::kMicrosecond);

// Where the check's time goes: reading the CMS (with its certificate), the certificate alone,
// the RSA check and the content digest.
void CadesVerifyParts(benchmark::State &state)
{
    const auto &f = fixture();
    const auto attributes = ravlo::CadesBes::signedAttributes(ravlo::sha256(f.content), *f.certificate, kTime,
                                                              ravlo::SigningCertificateStyle::etaSdk);
    const QByteArray toBeSigned = ravlo::CadesBes::signedAttributesToSign(attributes);
    const QByteArray signature = f.sign(toBeSigned);
    const QByteArray cms = ravlo::CadesBes::assemble({}, signature, attributes, *f.certificate);
    const QByteArray der = f.certificate->der();
    const char *labels[] = {"parse CMS", "parse certificate", "RSA check", "content digest"};
    state.SetLabel(labels[state.range(0)]);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(ravlo::CadesBesInfo::parse(cms));
            break;
        case 1:
            benchmark::DoNotOptimize(ravlo::X509Certificate::parse(der));
            break;
        case 2:
            benchmark::DoNotOptimize(ravlo::RsaPkcs1v15::verifySha256(toBeSigned, *f.certificate->modulus(),
                                                                      *f.certificate->publicExponent(), signature));
            break;
        default:
            benchmark::DoNotOptimize(ravlo::sha256(f.content));
            break;
        }
    }
}
BENCHMARK(CadesVerifyParts)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The ratio, then the signer's overhead split into the signature check, the content digest and
// the rest, each beside the bare signature (CPU times of one run).
class OverheadReporter final : public RatioReporter
{
public:
    using RatioReporter::RatioReporter;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        RatioReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_cpu[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override
    {
        RatioReporter::Finalize();
        const double bare = time("BM_Signature_BareRsa2048");
        const double around = time("CadesSignAroundTheSignature");
        const double check = time("CadesVerifyParts/2");
        const double digest = time("CadesVerifyParts/3");
        if (bare <= 0 || around <= 0 || check <= 0 || digest <= 0)
            return;
        const double rest = around - check - digest;
        std::printf("\nAround the signature, beside the bare signature (%.1f us)\n", bare);
        std::printf("  %-34s %8.2f us %6.2f%%\n", "all of it", around, 100 * around / bare);
        std::printf("  %-34s %8.2f us %6.2f%%\n", "signature check (required)", check, 100 * check / bare);
        std::printf("  %-34s %8.2f us %6.2f%%\n", "content digest (required)", digest, 100 * digest / bare);
        std::printf("  %-34s %8.2f us %6.2f%%  (goal: below 2%%)\n", "the rest (attributes, DER, base64...)",
                    rest, 100 * rest / bare);
    }

private:
    double time(const std::string &name) const
    {
        const auto it = m_cpu.find(name);
        return it == m_cpu.end() ? 0 : it->second;
    }

    std::map<std::string, double> m_cpu;
};

} // namespace

int main(int argc, char **argv)
{
    OverheadReporter reporter("CadesSign", "BareRsa2048",
                              "Signing a document (CAdES-BES, signature checked) / bare RSA-2048 signature");
    return ravlo::bench::runWithQt(argc, argv, &reporter);
}

