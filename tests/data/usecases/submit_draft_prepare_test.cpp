/*
 * Checks what happens to a draft before it is sent: which signatures the document gets, which
 * drafts are refused, and that the bytes posted are those of the prepared document. Most tests
 * call prepare() and look at the document it returns, while those about refusing and sending go
 * through call(). The version, the signer and the schema cached for the type and version together
 * decide the result. Loops over several cases therefore clear the cached schemas and reset the use
 * case each time.
 */
#include "submission_fixture.h"

#include "core/json/eta_json_writer.h"
#include "domain/services/canonical_serializer.h"

#include "support/openssl_cli.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

using Json = nlohmann::ordered_json;

// Goes through the real writer and parses its text, so the tests look at the JSON as it is written
// rather than at the object in memory.
Json jsonOf(const JsonObject &document)
{
    return Json::parse(EtaJsonWriter::encode(document).toStdString());
}

// A schema that accepts the test drafts, with `required` as its root's own list; a nested object
// also lists "signatures", which must not count.
QString schemaRequiring(const char *required)
{
    // The argument is pasted in as it is, so it must be a complete JSON array such as ["issuer",
    // "signatures"].
    return uR"({"type":"object","required":)"_s + QString::fromLatin1(required)
           + uR"(,"properties":{"issuer":{"type":"object","required":["signatures"]}},
              "definitions":{"x":{"required":["signatures"]}}})"_s;
}

class SubmitDraftPrepareTest : public SubmissionTest
{
};

TEST_F(SubmitDraftPrepareTest, AddsTheSignaturesTheVersionAndItsSchemaAskFor)
{
    struct Case
    {
        const char *name;
        QString version;
        std::optional<QString> schema;
        std::shared_ptr<DocumentSigner> signer; // none: the token signer
        std::optional<Json> signatures;         // none: no "signatures" key
    };
    const Json placeholder = Json::array({Json{{"signatureType", "I"}, {"value", "ANY"}}});
    // Version 0.9 gets the placeholder unless a cached schema's root leaves signatures out of its
    // required list. In the third case the nested list comes before the root's own, so a plain
    // search of the text for the word would give the wrong answer.
    const QList<Case> cases = {
        {"0.9 without a cached schema", u"0.9"_s, std::nullopt, nullptr, placeholder},
        {"0.9 whose root requires signatures", u"0.9"_s, schemaRequiring(R"(["issuer", "signatures"])"), nullptr,
         placeholder},
        {"0.9 whose root does not (a nested list does)", u"0.9"_s,
         uR"({"type":"object","properties":{"issuer":{"type":"object","required":["signatures"]}},
              "required":["issuer"]})"_s,
         nullptr, std::nullopt},
        {"1.0 through the remote signer", u"1.0"_s, std::nullopt, std::make_shared<RemoteSignerStandIn>(),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A schema cached by the previous case would otherwise decide this one as well.
        runTask(db().execute(u"DELETE FROM cached_schemas"_s));
        if (c.schema)
            cacheSchema(u"i"_s, c.version, *c.schema);
        // A signer set by a case stays for those after it, so the case that brings its own comes
        // last.
        signer = c.signer ? c.signer : signer;
        // Makes the next useCase() call build a new one with the current signer, instead of
        // reusing the one from the previous case.
        m_useCase.reset();

        const auto [document, calculation] =
            runTask(useCase().prepare(draft(u"d1"_s, u"INV-1"_s, c.version), context()));

        const Json json = jsonOf(document);
        if (c.signatures)
            EXPECT_EQ(json["signatures"], *c.signatures);
        else
            EXPECT_FALSE(json.contains("signatures")) << json.dump();
        EXPECT_EQ(calculation.totalAmount.toString(), u"114"_s);
    }
    // Preparing must not save anything, in none of the cases above.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 0);
}

TEST_F(SubmitDraftPrepareTest, SignsVersionOneWithTheTokenSigner)
{
    const auto [document, calculation] = runTask(useCase().prepare(draft(u"d1"_s, u"INV-1"_s, u"1.0"_s), context()));
    const Json signatures = jsonOf(document)["signatures"];
    ASSERT_EQ(signatures.size(), 1u);
    EXPECT_EQ(signatures[0]["signatureType"], "I");
    EXPECT_FALSE(signatures[0]["value"].get<std::string>().empty());
}

// Each case has to fail with a given type and message before the draft is saved, claimed or
// posted, which is why it uses call() and not prepare().
TEST_F(SubmitDraftPrepareTest, RefusesDraftsItCannotSendBeforeSavingAnything)
{
    struct Case
    {
        const char *name;
        std::function<void(SubmissionTest &, InvoiceDraft &)> arrange;
        QString failureType;
        QString message;
        // An empty list means that the issues are not compared, not that there are none: the
        // schema case reports one in its message.
        QStringList issues; // debug texts
    };
    const QList<Case> cases = {
        {"version 1.0 without a signer",
         [](SubmissionTest &t, InvoiceDraft &d) {
             d.documentVersion = u"1.0"_s;
             t.signer = std::make_shared<UnavailableDocumentSigner>();
         },
         u"SigningFailure"_s, u"Version 1.0 documents must be signed and no signer is configured."_s,
         {}},
        {"validation errors",
         [](SubmissionTest &, InvoiceDraft &d) {
             // The missing name is an error and the older date only a warning. The message must
             // count 1 and the list hold just the error, so the warning is left out of both.
             d.issuer.name.clear();
             d.dateTimeIssued = d.dateTimeIssued->add(-std::chrono::hours(24)); // a warning, left out
         },
         u"DraftInvalidFailure"_s, u"The document has 1 validation error(s)"_s,
         {u"error:issuer.name:required"_s}},
        {"schema issues",
         [](SubmissionTest &t, InvoiceDraft &) {
             // The test draft has no purchaseOrderReference, so the schema alone causes the one
             // error.
             t.cacheSchema(u"i"_s, u"0.9"_s,
                           uR"({"type":"object","required":["issuer","purchaseOrderReference"]})"_s);
         },
         u"DraftInvalidFailure"_s, u"The document has 1 validation error(s)"_s,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        runTask(db().execute(u"DELETE FROM cached_schemas"_s));
        InvoiceDraft d = draft(u"d1"_s, u"INV-1"_s);
        // The signer removed by the first case stays removed, which does no harm because the later
        // cases use version 0.9.
        c.arrange(*this, d);
        m_useCase.reset();
        try {
            runTask(useCase().call(d, context(), env));
            ADD_FAILURE() << "sent";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.typeName(), c.failureType);
            EXPECT_EQ(failure.message(), c.message);
            const auto *invalid = dynamic_cast<const DraftInvalidFailure *>(&failure);
            if (invalid && !c.issues.isEmpty()) {
                QStringList texts;
                for (const ValidationIssue &issue : invalid->issues())
                    texts << issue.debugText();
                EXPECT_EQ(texts, c.issues);
            }
        }
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM drafts"_s), 0);
        EXPECT_TRUE(submitted().isEmpty());
        EXPECT_TRUE(claims->calls.isEmpty());
    }
}

TEST_F(SubmitDraftPrepareTest, WarningsAloneDoNotStopADraft)
{
    InvoiceDraft d = draft(u"d1"_s, u"INV-1"_s);
    // The same shift by 24 hours that gives a warning in the test above; on its own it must not
    // throw.
    d.dateTimeIssued = d.dateTimeIssued->add(-std::chrono::hours(24));
    EXPECT_NO_THROW(runTask(useCase().prepare(d, context())));
}

TEST_F(SubmitDraftPrepareTest, SendsTheBuiltDocumentsBytesWithASignatureOverTheirCanonicalText)
{
    InvoiceDraft d = draft(u"d1"_s, u"INV-1"_s, u"1.0"_s);
    // A name outside ASCII makes the check cover the UTF-8 encoding of both the body and the
    // canonical text.
    d.receiver.name = u"شركة المشتري"_s;
    const auto [document, calculation] = runTask(useCase().prepare(d, context()));

    runTask(useCase().call(d, context(), env));

    ASSERT_EQ(submitted().size(), 1);
    const QByteArray body = submitted()[0].body;
    // The document was prepared separately from the call, so the bytes match only if building and
    // signing give the same result both times.
    EXPECT_EQ(body, EtaDocumentBuilder::encodeSubmission({document}));

    const Json sent = Json::parse(body.toStdString()).at("documents").at(0);
    const QByteArray signature =
        QByteArray::fromBase64(QByteArray::fromStdString(sent.at("signatures").at(0).at("value").get<std::string>()));
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its content is on disk before openssl reads
    // it. A failed assertion here leaves only the lambda, not the test.
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(u"document.p7s"_s, signature);
    write(u"document.txt"_s, CanonicalSerializer::serializeDocumentUtf8(document));
    // The signature is detached, so the signed text is passed with -content, and -binary keeps its
    // line ends untouched. -noverify skips only the check of the signer's certificate; a signature
    // over other bytes still gives a non-zero exit code.
    const OpensslRun run = runOpenssl({u"cms"_s, u"-verify"_s, u"-noverify"_s, u"-binary"_s, u"-inform"_s, u"DER"_s,
                                       u"-in"_s, u"document.p7s"_s, u"-content"_s, u"document.txt"_s, u"-out"_s,
                                       u"verified.txt"_s},
                                      dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

TEST_F(SubmitDraftPrepareTest, CompilesACachedSchemaOncePerTypeVersionAndText)
{
    cacheSchema(u"i"_s, u"0.9"_s, uR"({"type":"object","required":["issuer"]})"_s);
    // Passes, and gives the use case a chance to keep the compiled schema. It is not reset
    // afterwards, so the second call meets whatever it kept.
    runTask(useCase().prepare(draft(u"d1"_s, u"INV-1"_s), context()));
    // The same text compiled again would not notice; a changed one must be read.
    cacheSchema(u"i"_s, u"0.9"_s, uR"({"type":"object","required":["issuer","purchaseOrderReference"]})"_s);
    // Type and version are unchanged and only the text differs. The draft lacks the newly required
    // field, so an old schema still in use would show up as a missing exception.
    EXPECT_THROW(runTask(useCase().prepare(draft(u"d1"_s, u"INV-1"_s), context())), DraftInvalidFailure);
}

} // namespace
} // namespace ravlo::test
