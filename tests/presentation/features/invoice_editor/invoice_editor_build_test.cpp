/*
 * Checks the state an editor starts with for each way of opening it: a stored draft, a copy of a
 * draft or document, a note on a document, or a blank document. The expected ids, receiver,
 * references and failures come from rows stored beforehand and from replies set on the fake API. A
 * second group follows the field hints, which are looked up again when the document type changes
 * and may arrive after the editor is already open. That group connects test by test, because
 * having no connection is one of its cases.
 */
#include "editor_fixture.h"

#include "presentation/app/container/failure_pointer.h"
#include "support/time_scale.h"

#include <QDate>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// The local date in the form used inside generated ids: 30 January 2024 gives 20240130, and so a
// first invoice id of INV-20240130-001.
QString today()
{
    return QDate::currentDate().toString(u"yyyyMMdd"_s);
}

InvoiceDraft storedDraft(const QString &id, const QString &internalId)
{
    InvoiceDraft d;
    d.id = id;
    d.internalId = internalId;
    d.dateTimeIssued = Clock::system().nowUtc();
    return d;
}

class EditorBuildTest : public EditorTest
{
protected:
    // The profile saved here supplies the issuer and the activity code 4620 that the blank
    // document tests expect to find on the draft.
    void SetUp() override
    {
        connect();
        saveProfile();
    }

    // A details answer whose document is a credit note, or without any document.
    FakeReply details(bool withDocument)
    {
        Json answer{{"uuid", "U1"}, {"submissionUUID", "SUB-1"}, {"internalId", "CN-OLD"}, {"typeName", "c"},
                    {"status", "Valid"}};
        // Without the document the answer is still a 200 with its summary fields, so a failure to
        // open must come from the absent content and not from the HTTP status.
        if (withDocument) {
            Json document{{"internalID", "CN-OLD"},
                          {"documentType", "c"},
                          {"invoiceLines", Json::array({Json{{"description", "Pen"}, {"itemCode", "EG-100200300-1"}}})}};
            // The document travels as JSON text inside the answer, not as a nested object, hence
            // the dump.
            answer["document"] = document.dump();
        }
        return FakeReply::json(200, answer);
    }
};

TEST_F(EditorBuildTest, AStoredDraftIsReadOnlyOnlyWhileSubmittingOrSubmitted)
{
    struct Case
    {
        DraftStatus status;
        bool readOnly;
    };
    const Case cases[] = {{DraftStatus::draft, false},
                          {DraftStatus::submitting, true},
                          {DraftStatus::submitted, true},
                          {DraftStatus::rejected, false},
                          {DraftStatus::unknown, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(valueName(k.status).toStdString());
        // An id of its own for each status gives every round a separate entry and stored row.
        const QString id = u"D-"_s + valueName(k.status);
        // Two spaces instead of an empty string show that whitespace alone counts as blank, and
        // that a read-only draft keeps its text exactly.
        store(storedDraft(id, u"  "_s), k.status);
        const auto args = EditorArgs::existing(id);
        auto editor = open(args);
        const EditorState &s = state(editor);
        EXPECT_EQ(s.readOnly, k.readOnly);
        // Filling in a blank id while opening does not count as an edit, so even the editable
        // drafts start clean.
        EXPECT_EQ(s.saveState, SaveState::clean);
        EXPECT_FALSE(s.copiedFrom);
        if (k.readOnly) {
            EXPECT_EQ(s.draft.internalId, u"  "_s);
        } else {
            // A blank id is filled at once; it reaches storage with the next save.
            EXPECT_EQ(s.draft.internalId, u"INV-"_s + today() + u"-001"_s);
            EXPECT_EQ(stored(id)->draft.internalId, u"  "_s);
            runTask(editor->save());
            EXPECT_EQ(stored(id)->draft.internalId, u"INV-"_s + today() + u"-001"_s);
        }
        close(args);
        // Every editable round expects number 001, which holds while no stored draft bears it.
        // Read-only drafts keep their blank id and can stay in the database.
        if (!k.readOnly) // the next one must not take the id just stored
            runTask(c().read(services->repositories.draftRepositoryProvider)->remove(id));
    }
}

TEST_F(EditorBuildTest, MissingSourcesFailWithTheirSentences)
{
    // Neither the details nor the raw document carry the document: it has no content at all.
    api.setReply(FakeInvoicingApi::Endpoint::documentDetails, details(false));
    // The raw document is the other source of content, so it has to fail too before the document
    // counts as unavailable.
    api.setReply(FakeInvoicingApi::Endpoint::documentRaw, FakeReply::json(404, Json::object()));
    struct Case
    {
        const char *name;
        EditorArgs args;
        Failure::Kind kind;
        QString message;
    };
    const Case cases[] = {
        {"stored draft", EditorArgs::existing(u"nope"_s), Failure::Kind::notFound, u"Draft not found"_s},
        {"copy of a draft", EditorArgs::copyOfDraft(u"nope"_s), Failure::Kind::notFound, u"Draft not found"_s},
        {"copy of a document", EditorArgs::copyOfDocument(u"U1"_s), Failure::Kind::unexpected,
         u"The original document is unavailable"_s},
        {"note on a document", EditorArgs::create(DocumentTypeCode::creditNote, u"U1"_s), Failure::Kind::unexpected,
         u"The original document is unavailable"_s},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        open(k.args);
        // The controller returned by open() is of no use after a failed build; the failure is read
        // from the entry itself.
        const auto failure = sharedFailure(c().read(entry(k.args)).error);
        // An assertion that stops the test, because the pointer is dereferenced right below.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), k.kind);
        EXPECT_EQ(failure->message(), k.message);
    }
    // A failed opening must not leave a draft behind under the id that was asked for.
    EXPECT_FALSE(stored(u"nope"_s));

    // A failure of the repository itself passes through as it is.
    api.setReply(FakeInvoicingApi::Endpoint::documentDetails, FakeReply::json(404, Json::object()));
    // A document not opened so far is needed here: the entry for U1 is still watched and already
    // holds its earlier failure.
    const auto args = EditorArgs::copyOfDocument(u"U2"_s);
    open(args);
    const auto failure = sharedFailure(c().read(entry(args)).error);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Failure::Kind::notFound);
    EXPECT_NE(failure->message(), u"The original document is unavailable"_s);
}

TEST_F(EditorBuildTest, ACopyOfADraftGetsNewIdsAndNamesItsSource)
{
    // The second source has no internal id. Its copy must still name a source, so copiedFrom is
    // then present but empty, which differs from the absent value of a draft that is no copy.
    const QList<std::pair<QString, QString>> cases{{u"INV-7"_s, u"INV-7"_s}, {QString(), QString()}};
    for (const auto &[sourceId, copiedFrom] : cases) {
        InvoiceDraft source = storedDraft(u"SRC"_s + sourceId, sourceId);
        LineDraft line;
        // A known line id makes it visible that the copy's lines are given new ids as well, not
        // just the draft.
        line.id = u"L1"_s;
        source.lines = {line};
        store(source);
        auto editor = open(EditorArgs::copyOfDraft(source.id));
        const EditorState &s = state(editor);
        EXPECT_EQ(s.copiedFrom, std::optional<QString>(copiedFrom));
        EXPECT_NE(s.draft.id, source.id);
        EXPECT_NE(s.draft.lines.first().id, u"L1"_s);
        EXPECT_TRUE(s.draft.internalId.startsWith(u"INV-"_s + today() + u"-"_s)) << s.draft.internalId.toStdString();
        EXPECT_FALSE(s.readOnly);
    }
}

TEST_F(EditorBuildTest, NotesAndCopiesOfNotesTakeTheirOwnPrefix)
{
    api.setReply(FakeInvoicingApi::Endpoint::documentDetails, details(true));

    // The source is a credit note, and the copy keeps that type, so its new id starts with CN and
    // not with INV.
    auto copy = open(EditorArgs::copyOfDocument(u"U1"_s));
    EXPECT_EQ(state(copy).draft.documentType, DocumentTypeCode::creditNote);
    EXPECT_EQ(state(copy).draft.internalId, u"CN-"_s + today() + u"-001"_s);
    EXPECT_EQ(state(copy).copiedFrom, u"CN-OLD"_s);
    EXPECT_EQ(state(copy).draft.lines.first().description, u"Pen"_s);

    // Here the requested type wins over that of the document: a debit note on a credit note gets
    // the DN prefix. The document becomes a reference of the note, and copiedFrom stays absent
    // because a note is not a copy.
    auto note = open(EditorArgs::create(DocumentTypeCode::debitNote, u"U1"_s));
    EXPECT_EQ(state(note).draft.documentType, DocumentTypeCode::debitNote);
    EXPECT_EQ(state(note).draft.internalId, u"DN-"_s + today() + u"-001"_s);
    EXPECT_EQ(state(note).draft.references, QStringList{u"U1"_s});
    EXPECT_FALSE(state(note).copiedFrom);
}

TEST_F(EditorBuildTest, ABlankDocumentTakesASavedReceiverAndIgnoresAnUnknownOne)
{
    auto receivers = c().read(services->repositories.receiverRepositoryProvider);
    const PartyDraft buyer{PartyType::person, u"29001011234567"_s, u"Mona"_s, cairo()};
    runTask(receivers->save(SavedReceiver{u"R1"_s, buyer, u"0100"_s, std::nullopt}));

    auto withSaved = open(EditorArgs::create(DocumentTypeCode::invoice, std::nullopt, u"R1"_s));
    EXPECT_EQ(state(withSaved).draft.receiver, buyer);
    EXPECT_EQ(state(withSaved).draft.issuer.id, u"100200300"_s);
    EXPECT_EQ(state(withSaved).draft.activityCode, u"4620"_s);
    // The use of the receiver is recorded apart from opening the editor, so the repository is
    // polled until a time of last use appears.
    EXPECT_TRUE(test::waitUntil([&] { return runTask(receivers->find(u"R1"_s))->lastUsedAt.has_value(); }, 5000));

    // An unknown receiver is no failure: the editor opens with an empty one, while the issuer and
    // the single starting line are filled in as usual.
    auto unknown = open(EditorArgs::create(DocumentTypeCode::invoice, std::nullopt, u"R9"_s));
    EXPECT_EQ(state(unknown).draft.receiver, PartyDraft());
    EXPECT_EQ(state(unknown).draft.issuer.name, u"Seller Co"_s);
    EXPECT_EQ(state(unknown).draft.lines.size(), 1);
}

TEST_F(EditorBuildTest, EqualArgumentsShareOneController)
{
    auto first = open(EditorArgs::create());
    auto second = open(EditorArgs::create());
    EXPECT_EQ(first, second);
    // Both calls build their own arguments, so the same address shows that entries are found by
    // the value of the arguments and not by the object passed.
    EXPECT_EQ(&entry(EditorArgs::create()), &entry(EditorArgs::create()));
    EXPECT_NE(open(EditorArgs::create(DocumentTypeCode::debitNote)), first);
}

// Hints come from the cached schema of the type and version, else the built-in ones.
class EditorHintsTest : public EditorTest
{
protected:
    static QString schemaWithInternalId(int max)
    {
        // The schema spells the property internalID, while the editor's hints are asked for
        // internalId; the limit has to survive that change of name.
        return uR"({"properties": {"internalID": {"maxLength": %1}}})"_s.arg(max);
    }
};

TEST_F(EditorHintsTest, WithoutCredentialsNothingIsFetchedAndTheBuiltInHintsApply)
{
    saveProfile();
    auto editor = open(EditorArgs::create());
    // Leaves time for a fetch in the background to start; checked at once, an empty list of
    // requests would prove little.
    QTest::qWait(100);
    EXPECT_EQ(state(editor).schemaLabel, std::nullopt);
    EXPECT_EQ(state(editor).hints, SchemaHints::defaults());
    EXPECT_TRUE(authority.requestsUnder(u"/api/"_s).isEmpty());
}

TEST_F(EditorHintsTest, ACachedSchemaGivesHintsAndALabelAndAnUnreadableOneTheBuiltIns)
{
    connect();
    saveProfile();
    // Cached before the editor opens, so that its first state already carries the hints. A new
    // invoice starts at version 0.9, which is why the row is filed under that version.
    cacheSchema(u"i"_s, u"0.9"_s, schemaWithInternalId(60));
    auto editor = open(EditorArgs::create());
    EXPECT_EQ(state(editor).schemaLabel, u"i 0.9"_s);
    EXPECT_EQ(state(editor).hints.maxLength(u"internalId"), 60);

    cacheSchema(u"d"_s, u"0.9"_s, u"{not json"_s);
    editor->setDocumentType(DocumentTypeCode::debitNote);
    // The hints follow the type switch asynchronously. The label disappearing is the sign that the
    // unreadable schema has been tried and given up.
    EXPECT_TRUE(test::waitUntil([&] { return !state(editor).schemaLabel; }, 5000));
    EXPECT_EQ(state(editor).hints, SchemaHints::defaults());

    // Hints take part in validation at once.
    cacheSchema(u"i"_s, u"0.9"_s, schemaWithInternalId(3));
    // Switching back makes the editor read the replaced row. A generated id such as
    // INV-20240130-001 has 16 characters: it fitted the earlier limit of 60 but breaks the new
    // limit of 3.
    editor->setDocumentType(DocumentTypeCode::invoice);
    EXPECT_TRUE(test::waitUntil([&] { return state(editor).schemaLabel == u"i 0.9"_s; }, 5000));
    const auto internalId = state(editor).visibleIssue(u"internalId"_s);
    EXPECT_FALSE(internalId); // not touched
    editor->touch(u"internalId"_s);
    ASSERT_TRUE(state(editor).visibleIssue(u"internalId"_s));
    EXPECT_EQ(state(editor).visibleIssue(u"internalId"_s)->code, IssueCode::tooLong);
}

TEST_F(EditorHintsTest, AQuickTypeSwitchEndsWithTheHintsOfTheTypeItEndsOn)
{
    connect();
    saveProfile();
    // The invoice has versions 0.9 (id 10) and 1.0 (id 11), the export invoice just 1.0 (id 31).
    // These ids appear in the schema paths routed below.
    api.setReply(FakeInvoicingApi::Endpoint::documentTypes,
                 FakeReply::json(200, Json{{"result", Json::array({Json{{"id", 1},
                                                                        {"name", "I"},
                                                                        {"documentTypeVersions",
                                                                         Json::array({Json{{"id", 10}, {"name", "0.9"}},
                                                                                      Json{{"id", 11}, {"name", "1.0"}}})}},
                                                                   Json{{"id", 3},
                                                                        {"name", "EI"},
                                                                        {"documentTypeVersions",
                                                                         Json::array({Json{{"id", 31}, {"name", "1.0"}}})}}})}}));
    // The limit tells the schemas apart later: 40 for either invoice version, 20 for the export
    // invoice.
    const auto schemaReply = [](int max) {
        return FakeReply::json(200, Json{{"jsonSchema", schemaWithInternalId(max).toStdString()}});
    };
    authority.route(u"GET"_s, u"/api/v1\\.0/documenttypes/1/versions/1[01]"_s,
                    [schemaReply](const RecordedRequest &) { return schemaReply(40); });
    // The export schema arrives last, after the draft is an invoice again.
    authority.route(u"GET"_s, u"/api/v1\\.0/documenttypes/3/versions/31"_s,
                    [schemaReply](const RecordedRequest &) { return schemaReply(20).after(std::chrono::milliseconds(400)); });

    auto editor = open(EditorArgs::create());
    EXPECT_TRUE(test::waitUntil([&] { return state(editor).schemaLabel == u"i 0.9"_s; }, 5000));
    editor->setDocumentType(DocumentTypeCode::exportInvoice);
    editor->setDocumentType(DocumentTypeCode::invoice); // stays at 1.0
    EXPECT_TRUE(test::waitUntil([&] { return state(editor).schemaLabel == u"i 1.0"_s; }, 5000));
    // Confirms that the export schema was really requested; otherwise no late answer would exist
    // and the checks below would pass without testing anything.
    EXPECT_TRUE(test::waitUntil(
        [&] { return !authority.requests(u"/api/v1.0/documenttypes/3/versions/31"_s).isEmpty(); }, 5000));
    // Longer than the 400 ms by which the export answer is held back, so it has arrived by the
    // time the hints are compared.
    QTest::qWait(600);
    EXPECT_EQ(state(editor).schemaLabel, u"i 1.0"_s);
    EXPECT_EQ(state(editor).hints.maxLength(u"internalId"), 40);
    EXPECT_EQ(state(editor).draft.documentType, DocumentTypeCode::invoice);
}

} // namespace
} // namespace ravlo::test
