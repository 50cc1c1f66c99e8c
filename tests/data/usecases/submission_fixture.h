/*
 * Gives tests of submitting and tracking a ready set of parts over one database: repositories, a
 * signer, scripted claims and a use case that joins them. SetUp routes submissions to submitAnswer
 * and builds the repositories, and useCase() assembles the use case on first need. A test then
 * passes it drafts from draft() and a context from context(). The database, client, fake authority
 * and clock come from the base classes and are shared by these parts. Afterwards the outcome is
 * read back through draftStatus(), lastError() and submitted().
 */
#pragma once

#include "data/repositories/authority_repository_fixture.h"
#include "data/repositories/document_type_repository_impl.h"
#include "data/repositories/draft_repository_impl.h"
#include "data/repositories/notification_repository_impl.h"
#include "data/repositories/submission_repository_impl.h"
#include "domain/services/cades_document_signer.h"
#include "domain/services/invoice_validator.h"
#include "domain/services/invoice_test_tables.h"
#include "domain/usecases/submit_draft.h"

#include "support/fake_invoicing_api.h"
#include "support/software_signing_key_provider.h"
#include "support/submission_stand_ins.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace ravlo::test {

// The seal that signs in these tests, made once.
struct SealKey
{
    // The key must stand before the certificate: members are initialised in the order they are
    // declared, and the certificate is made from the key.
    SoftwareRsaKey key = SoftwareRsaKey::generate();
    X509Certificate certificate = makeTestCertificate(key, TestCertificateFields{});

    static const SealKey &get()
    {
        // Built at the first call and kept until the program ends, so each fixture object signs
        // with the same key and certificate.
        static const SealKey seal;
        return seal;
    }
};

// A real database file with the real draft, submission, notification and document-type
// repositories, the fake authority answering submissions, and a use case over them.
class SubmissionTest : public AuthorityRepositoryTest
{
public:
    // Table rows arrange their case through these.
    using DatabaseTest::db;
    using FakeAuthorityClient::clock;

    using Json = nlohmann::ordered_json;

    static inline const QString env = QStringLiteral("testing");
    // SetUp spells the same path as a regular expression, with its dot escaped. The two must
    // change together, or submitted() would look for a path that the route no longer answers.
    static constexpr const char *submitPath = "/api/v1.0/documentsubmissions";

    // The route calls submitAnswer anew for each request, so a test can replace that function
    // after SetUp without touching the route.
    void SetUp() override
    {
        // Accepts every document it is sent under its internal id, unless a test answers otherwise.
        authority.route(QStringLiteral("POST"), QStringLiteral("/api/v1\\.0/documentsubmissions"),
                        [this](const RecordedRequest &request) { return submitAnswer(request); });
        submitAnswer = [](const RecordedRequest &request) { return acceptAll(request); };
        // Built here and not in connectRepositories(): it takes no client, so a new client leaves
        // it as it is.
        drafts = std::make_shared<DraftRepositoryImpl>(db(), clock);
        connectRepositories();
    }

    // Repositories over the current client (after `connectTo` or a new time-out).
    void connectRepositories()
    {
        authoritySubmissions = std::make_shared<SubmissionRepositoryImpl>(db(), client, clock);
        // The same object under its interface type. useCase() is given this pointer, so a test
        // that wants another implementation must put it here before the first useCase() call.
        submissions = authoritySubmissions;
        notifications = std::make_shared<NotificationRepositoryImpl>(db(), client, env, clock);
        documentTypes = std::make_shared<DocumentTypeRepositoryImpl>(db(), client, env, clock);
    }

    static FakeReply acceptAll(const RecordedRequest &request)
    {
        return FakeInvoicingApi::submissionVerdict(request, true);
    }

    SubmitDraftUseCase &useCase()
    {
        // Built at the first call from the members as they stand then. A test that swaps the
        // signer, the claims or a repository has to do so earlier, because later calls return the
        // same object.
        if (!m_useCase)
            m_useCase = std::make_unique<SubmitDraftUseCase>(InvoiceCalculator(invoiceCodeTables()),
                                                             InvoiceValidator(), EtaDocumentBuilder(), signer,
                                                             submissions, drafts, documentTypes, notifications,
                                                             claims, clock);
        return *m_useCase;
    }

    ValidationContext context() const
    {
        // Uses the same code tables and clock as the use case, so validation and submission agree
        // on codes and on the present time.
        ValidationContext c = ValidationContext::at(invoiceCodeTables(), clock);
        c.signerAvailable = true;
        return c;
    }

    // A valid one-line draft dated on the clock's day.
    InvoiceDraft draft(const QString &id, const QString &internalId,
                       const QString &version = QStringLiteral("0.9")) const
    {
        AddressDraft address;
        address.branchId = QStringLiteral("0");
        address.country = QStringLiteral("EG");
        address.governate = QStringLiteral("Cairo");
        address.regionCity = QStringLiteral("Nasr City");
        address.street = QStringLiteral("Abbas El Akkad");
        address.buildingNumber = QStringLiteral("12");
        InvoiceDraft d;
        d.id = id;
        d.internalId = internalId;
        d.documentVersion = version;
        // One hour before the clock's present time, so the draft is never dated in the future for
        // a context made from the same clock.
        d.dateTimeIssued = clock.now().toUtc().add(-std::chrono::hours(1));
        d.activityCode = QStringLiteral("4620");
        d.issuer = PartyDraft{PartyType::business, QStringLiteral("100200300"), QStringLiteral("Seller Co"), address};
        d.receiver = PartyDraft{PartyType::business, QStringLiteral("200300400"), QStringLiteral("Buyer Co"), address};
        LineDraft line;
        line.id = QStringLiteral("L1");
        line.description = QStringLiteral("Widget");
        line.itemType = ItemType::egs;
        line.itemCode = QStringLiteral("EG-100200300-1");
        line.unitType = QStringLiteral("EA");
        line.quantity = Decimal(1);
        line.unitPrice = Decimal(100);
        line.taxes = {TaxDraft{QStringLiteral("T1"), QStringLiteral("V009"), Decimal(14), std::nullopt}};
        d.lines = {line};
        return d;
    }

    // Stores a schema as a refresh of the document types would have.
    void cacheSchema(const QString &type, const QString &version, const QString &schemaJson)
    {
        runTask(db().execute(QStringLiteral("INSERT OR REPLACE INTO cached_schemas (env, type_name, version_name, "
                                            "schema_json, fetched_at) VALUES (?, ?, ?, ?, ?)"),
                             {env, type, version, schemaJson, clock.nowUtc()}));
    }

    // Tests compare the text that columnOf gives: a missing row reads as "<no row>" and an SQL
    // null as "<null>", so a draft never saved can be told from one saved without an error.
    QString draftStatus(const QString &id) { return columnOf(QStringLiteral("drafts"), id, QStringLiteral("status")); }
    QString lastError(const QString &id)
    {
        return columnOf(QStringLiteral("drafts"), id, QStringLiteral("last_error"));
    }

    QList<RecordedRequest> submitted() const { return authority.requests(QString::fromLatin1(submitPath)); }

    // This initialiser runs before SetUp. It can already use the clock because base class members
    // are constructed first.
    std::shared_ptr<DocumentSigner> signer = std::make_shared<CadesBesDocumentSigner>(
        std::make_shared<SoftwareSigningKeyProvider>(SealKey::get().key,
                                                     SigningIdentity{SealKey::get().certificate, {}}),
        SigningCertificateStyle::etaSdk, false, false, clock);
    std::shared_ptr<ScriptedDraftClaims> claims = std::make_shared<ScriptedDraftClaims>();
    std::shared_ptr<DraftRepositoryImpl> drafts;
    std::shared_ptr<SubmissionRepositoryImpl> authoritySubmissions;
    std::shared_ptr<SubmissionRepository> submissions;
    std::shared_ptr<NotificationRepositoryImpl> notifications;
    std::shared_ptr<DocumentTypeRepositoryImpl> documentTypes;
    std::function<FakeReply(const RecordedRequest &)> submitAnswer;
    // Null until useCase() is called. Declared last, it is destroyed before the repositories above
    // it.
    std::unique_ptr<SubmitDraftUseCase> m_useCase;
};

} // namespace ravlo::test
