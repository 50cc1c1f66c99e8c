/*
 * Turns location strings into page stacks and moves a live router between them. Two parameterised
 * suites run tables through Location::parse: one goes on to matchRoute and compares the section,
 * screens and top page arguments, the other checks that what a route builder wrote splits back
 * into the values put in. The router tests then drive go, goSection and refresh, and read the
 * outcome from location, stack and activePage. No router is shared between tests, but within a
 * test each call builds on the stacks left by the one before, so the order of the steps matters.
 */
#include "presentation/app/router/app_routes.h"
#include "presentation/app/router/router.h"

#include <QSignalSpy>

#include <memory>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// Mixes the characters that mean something in a URL (& and = split parameters, # starts a
// fragment, % starts an escape, + can be read as a space) with Arabic text that needs UTF-8
// escapes. Written unescaped after draft=, it would split at the first & into draft=a and b=c.
const QString kAwkward = QStringLiteral("a&b=c#d%e f+g فاتورة");

// A location and what matchRoute must make of it. The stack lists screens from bottom to top, and
// editor and receipt describe the top page alone.
struct MatchCase
{
    // Ends up in the test's name through the lambda that closes the table, so it must be unique
    // there and fit gtest's rules for names: no spaces or punctuation.
    const char *name;
    QString location;
    // Empty for a page that lies outside the numbered sections, as /setup does.
    std::optional<int> section;
    QList<Screen> stack;
    std::optional<EditorArgs> editor;
    std::optional<ReceiptEditorArgs> receipt;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of MatchCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const MatchCase &c, std::ostream *os) { *os << c.name; }

// The table's cases run as Routes/RouteTableTest, while the plain TEST that reuses this name runs
// as RouteTableTest. A filter meant for both needs a wildcard in front.
class RouteTableTest : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(RouteTableTest, MapsALocationToItsSectionStackAndArguments)
{
    const auto &c = GetParam();
    const auto match = matchRoute(Location::parse(c.location));
    // Stops here on a missing match, because the lines below dereference it.
    ASSERT_TRUE(match);
    EXPECT_EQ(match->section, c.section);
    // Reduces the pages to their screens, so a wrong key or location on a page does not show up in
    // this comparison.
    QList<Screen> screens;
    for (const auto &page : match->stack)
        screens << page.screen;
    EXPECT_EQ(screens, c.stack);
    EXPECT_EQ(match->stack.constLast().editorArgs, c.editor);
    EXPECT_EQ(match->stack.constLast().receiptArgs, c.receipt);
}

using E = EditorArgs;
using R = ReceiptEditorArgs;
using M = ReceiptEditorMode;
const auto S = [](const char *s) { return QString::fromUtf8(s); };

// The rows with two parameters fix which one wins, whatever their order in the text. For invoices
// draft beats copy, copy beats copyDocument, and copyDocument beats new: edit?copy=2&draft=1 opens
// draft 1. Receipts differ: copy beats draft there, so new?draft=3&copy=4 copies 4. Also for
// receipts, rwr beats copy, return beats correct, and correct beats draft. An unknown type code
// such as zz falls back to an invoice and keeps its ref.
INSTANTIATE_TEST_SUITE_P(
    Routes, RouteTableTest,
    ::testing::Values(
        MatchCase{"setup", S("/setup"), std::nullopt, {Screen::setup}, {}, {}},
        MatchCase{"dashboard", S("/dashboard"), 0, {Screen::dashboard}, {}, {}},
        MatchCase{"invoices", S("/invoices?tab=submissions"), 1, {Screen::invoices}, {}, {}},
        MatchCase{"draftBeforeCopy", S("/invoices/edit?copy=2&draft=1"), 1, {Screen::invoices, Screen::invoiceEditor},
                  E::existing(S("1")), {}},
        MatchCase{"copyBeforeCopyDocument", S("/invoices/edit?copyDocument=U&copy=2"), 1,
                  {Screen::invoices, Screen::invoiceEditor}, E::copyOfDraft(S("2")), {}},
        MatchCase{"copyDocument", S("/invoices/edit?copyDocument=U&new=c"), 1, {Screen::invoices, Screen::invoiceEditor},
                  E::copyOfDocument(S("U")), {}},
        MatchCase{"unknownTypeIsInvoice", S("/invoices/edit?new=zz&ref=R"), 1, {Screen::invoices, Screen::invoiceEditor},
                  E::create(DocumentTypeCode::invoice, S("R")), {}},
        MatchCase{"newCreditNote", S("/invoices/edit?new=c&ref=R&receiver=X"), 1,
                  {Screen::invoices, Screen::invoiceEditor}, E::create(DocumentTypeCode::creditNote, S("R"), S("X")), {}},
        MatchCase{"noParameters", S("/invoices/edit"), 1, {Screen::invoices, Screen::invoiceEditor}, E::create(), {}},
        MatchCase{"rwrBeforeCopy", S("/receipts/new?copy=1&rwr=x"), 2, {Screen::receipts, Screen::receiptEditor}, {},
                  R{M::returnWithoutReference, std::nullopt}},
        MatchCase{"returnBeforeCorrect", S("/receipts/new?correct=2&return=1"), 2,
                  {Screen::receipts, Screen::receiptEditor}, {}, R{M::returnOf, S("1")}},
        MatchCase{"correct", S("/receipts/new?correct=2&draft=3"), 2, {Screen::receipts, Screen::receiptEditor}, {},
                  R{M::correction, S("2")}},
        MatchCase{"copyBeforeDraft", S("/receipts/new?draft=3&copy=4"), 2, {Screen::receipts, Screen::receiptEditor},
                  {}, R{M::copy, S("4")}},
        MatchCase{"savedDraft", S("/receipts/new?draft=3"), 2, {Screen::receipts, Screen::receiptEditor}, {},
                  R{M::saved, S("3")}},
        MatchCase{"sale", S("/receipts/new"), 2, {Screen::receipts, Screen::receiptEditor}, {}, R{M::sale, std::nullopt}},
        MatchCase{"documents", S("/documents?doc=U&status=Valid"), 3, {Screen::documents}, {}, {}},
        MatchCase{"notifications", S("/notifications"), 4, {Screen::notifications}, {}, {}},
        MatchCase{"settings", S("/settings?section=issuer"), 5, {Screen::settings}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RouteTableTest, HasNoRouteForAnUnknownPath)
{
    // The result is empty rather than a default page, which leaves the caller to decide what an
    // unknown path means.
    EXPECT_FALSE(matchRoute(Location::parse(QStringLiteral("/nowhere"))));
}

TEST(EditorArgsTest, ComparesAndHashesAllSixFields)
{
    // Both hold the same "1", so equality has to take in which kind of source the value names, not
    // just its text.
    EXPECT_NE(E::existing(S("1")), E::copyOfDraft(S("1")));
    EXPECT_EQ(E::create(DocumentTypeCode::debitNote, S("R"), S("X")), E::create(DocumentTypeCode::debitNote, S("R"), S("X")));
    EXPECT_EQ(qHash(E::create(DocumentTypeCode::debitNote, S("R"))), qHash(E::create(DocumentTypeCode::debitNote, S("R"))));
    // Hashes of unequal values may collide in general; this expects that these two do not, so the
    // kind of source has to enter the hash as well.
    EXPECT_NE(qHash(E::existing(S("1"))), qHash(E::copyOfDraft(S("1"))));
    // The repeated existing("1") collapses into one element, which leaves it and create(): size 2.
    QSet<EditorArgs> set{E::existing(S("1")), E::existing(S("1")), E::create()};
    EXPECT_EQ(set.size(), 2);
}

// Pairs the text a builder returned with the decoded path and parameters expected from it. The
// query is a list, so the order of the parameters is checked too.
struct BuilderCase
{
    const char *name;
    QString location;
    QString path;
    QList<QPair<QString, QString>> query;
};

void PrintTo(const BuilderCase &c, std::ostream *os) { *os << c.name; }

class AppRoutesTest : public ::testing::TestWithParam<BuilderCase>
{
};

TEST_P(AppRoutesTest, EveryBuilderParsesBackWithAwkwardValues)
{
    const auto &c = GetParam();
    const auto parsed = Location::parse(c.location);
    EXPECT_EQ(parsed.path, c.path);
    EXPECT_EQ(parsed.query, c.query);
    // Looks at the raw text, since an unescaped # would make the rest of the location a fragment.
    EXPECT_FALSE(c.location.contains(QLatin1Char('#')));
}

using Q = QPair<QString, QString>;
// Optional values that are not given leave no parameter behind: newDocument() yields new=i alone,
// while the full call adds ref and receiver after new=ec. The submission and etaReceipt builders
// put a tab parameter in front of the item's own.
INSTANTIATE_TEST_SUITE_P(
    Builders, AppRoutesTest,
    ::testing::Values(
        BuilderCase{"newDocument", AppRoutes::newDocument(DocumentTypeCode::exportCreditNote, kAwkward, kAwkward),
                    S("/invoices/edit"), {Q(S("new"), S("ec")), Q(S("ref"), kAwkward), Q(S("receiver"), kAwkward)}},
        BuilderCase{"newInvoice", AppRoutes::newDocument(), S("/invoices/edit"), {Q(S("new"), S("i"))}},
        BuilderCase{"draft", AppRoutes::draft(kAwkward), S("/invoices/edit"), {Q(S("draft"), kAwkward)}},
        BuilderCase{"copyDraft", AppRoutes::copyDraft(kAwkward), S("/invoices/edit"), {Q(S("copy"), kAwkward)}},
        BuilderCase{"copyDocument", AppRoutes::copyDocument(kAwkward), S("/invoices/edit"),
                    {Q(S("copyDocument"), kAwkward)}},
        BuilderCase{"document", AppRoutes::document(kAwkward), S("/documents"), {Q(S("doc"), kAwkward)}},
        BuilderCase{"submission", AppRoutes::submission(kAwkward), S("/invoices"),
                    {Q(S("tab"), S("submissions")), Q(S("submission"), kAwkward)}},
        BuilderCase{"receipt", AppRoutes::receipt(kAwkward), S("/receipts"), {Q(S("receipt"), kAwkward)}},
        BuilderCase{"receiptDraft", AppRoutes::receiptDraft(kAwkward), S("/receipts/new"), {Q(S("draft"), kAwkward)}},
        BuilderCase{"copyReceipt", AppRoutes::copyReceipt(kAwkward), S("/receipts/new"), {Q(S("copy"), kAwkward)}},
        BuilderCase{"returnReceipt", AppRoutes::returnReceipt(kAwkward), S("/receipts/new"), {Q(S("return"), kAwkward)}},
        BuilderCase{"correctReceipt", AppRoutes::correctReceipt(kAwkward), S("/receipts/new"),
                    {Q(S("correct"), kAwkward)}},
        BuilderCase{"etaReceipt", AppRoutes::etaReceipt(kAwkward), S("/receipts"),
                    {Q(S("tab"), S("eta")), Q(S("eta"), kAwkward)}},
        BuilderCase{"receiptsTab", AppRoutes::receiptsTab(kAwkward), S("/receipts"), {Q(S("tab"), kAwkward)}},
        BuilderCase{"settingsSection", AppRoutes::settingsSection(kAwkward), S("/settings"),
                    {Q(S("section"), kAwkward)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AppRoutesTest, PlainValuesReadAsThePartWritesThem)
{
    // The round trips above would also pass if plain characters were escaped without need, so
    // these lines fix the exact text.
    EXPECT_EQ(AppRoutes::newDocument(), S("/invoices/edit?new=i"));
    EXPECT_EQ(AppRoutes::submission(S("42")), S("/invoices?tab=submissions&submission=42"));
    EXPECT_EQ(AppRoutes::etaReceipt(S("U1")), S("/receipts?tab=eta&eta=U1"));
}

TEST(AppRoutesTest, TellsSectionHomes)
{
    // Filters and tabs leave a location a section's home, while a parameter that picks one item or
    // one settings section does not. An item outweighs a tab: etaReceipt carries tab=eta and still
    // gives false. The /setup page has no section, so it is no section's home either.
    const QList<QPair<QString, bool>> cases{
        {S("/documents?status=Valid&direction=Sent&internalId=7"), true},
        {S("/documents?doc=U"), false},
        {S("/settings"), true},
        {S("/settings?section=issuer"), false},
        {S("/invoices/edit"), false},
        {S("/invoices?tab=drafts"), true},
        {AppRoutes::submission(S("1")), false},
        {AppRoutes::receipt(S("1")), false},
        {AppRoutes::etaReceipt(S("1")), false},
        {S("/setup"), false},
    };
    for (const auto &[location, home] : cases)
        EXPECT_EQ(AppRoutes::isSectionHome(location), home) << location.toStdString();
}

TEST(RouterTest, KeepsEachSectionsStackAndGoesHomeWhenTheSectionIsCurrent)
{
    // A null guard means nothing is redirected, and the router starts on the dashboard.
    Router router(nullptr);
    EXPECT_EQ(router.location(), S("/dashboard"));
    router.go(AppRoutes::draft(S("7")));
    router.go(AppRoutes::receipt(S("R")));
    EXPECT_EQ(router.currentSection(), 2);
    router.goSection(1); // back to the editor as left
    EXPECT_EQ(router.location(), AppRoutes::draft(S("7")));
    // The list lies under the editor, so the section holds two pages although only one go was made
    // to it.
    EXPECT_EQ(router.stack(1).size(), 2);
    EXPECT_EQ(router.activePage().editorArgs, E::existing(S("7")));
    router.goSection(2);
    EXPECT_EQ(router.location(), AppRoutes::receipt(S("R")));
    router.goSection(2); // already current: its home
    EXPECT_EQ(router.location(), S("/receipts"));
    // Going home in section 2 cleared that stack alone; section 1 still has its editor on top.
    EXPECT_EQ(router.stack(1).constLast().key, AppRoutes::draft(S("7")));
}

TEST(RouterTest, AnotherEditorArgumentOpensAnotherPage)
{
    Router router(nullptr);
    // Attached after construction, so the count covers only the moves made below.
    QSignalSpy active(&router, &Router::activePageChanged);
    router.go(AppRoutes::draft(S("1")));
    router.go(S("/invoices/edit?draft=1&new=c")); // the same editor
    router.go(AppRoutes::draft(S("2")));
    router.go(S("/invoices?tab=drafts"));
    router.go(S("/invoices?tab=submissions")); // the same list page with another tab
    // Five calls, three changes of page: draft 1, draft 2 and the list. The second call gives the
    // same editor arguments as the first, and the fifth changes only the tab.
    EXPECT_EQ(active.count(), 3);
    // The page takes the new argument although the signal did not fire for it, so code that
    // depends on the tab can't rely on activePageChanged alone.
    EXPECT_EQ(router.activePage().argument(S("tab")), S("submissions"));
}

// "Make a copy" from another section while the last copy is still open in the invoices section
// opens a new copy; returning to the section, or a refresh, shows the copy as it was left.
TEST(RouterTest, EveryCopyOpensItsOwnEditorAndASectionReturnKeepsIt)
{
    for (const QString &copy : {AppRoutes::copyDocument(S("U")), AppRoutes::copyDraft(S("7"))}) {
        Router router(nullptr);
        router.go(S("/documents"));
        router.go(copy);
        // Held by value, so it can still be compared once the router has moved on and changed its
        // stacks.
        const Page first = router.activePage();
        router.goSection(3);
        router.goSection(1);
        EXPECT_EQ(router.activePage(), first) << copy.toStdString();
        router.refresh();
        EXPECT_EQ(router.activePage(), first);

        router.goSection(3);
        // The same location as before, yet by go instead of goSection, and that is what asks for a
        // new copy.
        router.go(copy);
        const Page second = router.activePage();
        // Two copies share their location and differ in key and arguments, so a location is not
        // enough to tell pages apart.
        EXPECT_EQ(second.location, first.location);
        EXPECT_NE(second.key, first.key) << copy.toStdString();
        ASSERT_TRUE(second.editorArgs && first.editorArgs);
        EXPECT_NE(*second.editorArgs, *first.editorArgs);
        // The hash must differ along with equality, so that whatever sets the two openings apart
        // counts in both.
        EXPECT_NE(qHash(*second.editorArgs), qHash(*first.editorArgs));
        // The same editor is one page: another go to a stored draft keeps its key.
        router.go(AppRoutes::draft(S("7")));
        EXPECT_EQ(router.activePage().key, AppRoutes::draft(S("7")));
    }
}

// A page asked before it is dropped holds the navigation back; switching sections keeps it, so
// nothing is asked; the check goes with its page.
TEST(RouterTest, APageThatWouldBeDroppedIsAskedFirst)
{
    Router router(nullptr);
    router.go(AppRoutes::receiptEditor);
    const QString key = router.activePage().key;
    // On the heap so that the test can end its life midway; the check is registered for as long as
    // this object lives.
    auto owner = std::make_unique<QObject>();
    bool hold = true;
    QStringList asked;
    // Returning true holds the navigation back. The target is the location being asked for, and it
    // is recorded even when the answer is to let it pass.
    router.setLeaveCheck(key, owner.get(), [&](const QString &target) {
        asked << target;
        return hold;
    });
    // Going to the list would leave the editor out of the stack, so the check runs, go returns
    // false and the location stays.
    EXPECT_FALSE(router.go(S("/receipts")));
    EXPECT_EQ(router.location(), AppRoutes::receiptEditor);
    EXPECT_EQ(router.goSection(0), true); // the editor stays in its stack
    EXPECT_EQ(router.stack(2).constLast().key, key);
    EXPECT_FALSE(router.go(S("/receipts?tab=drafts"))) << "a link from another section drops it too";
    EXPECT_EQ(router.location(), S("/dashboard"));
    // Two entries for three moves: goSection(0) asked nothing, because it drops no page.
    EXPECT_EQ(asked, (QStringList{S("/receipts"), S("/receipts?tab=drafts")}));

    hold = false;
    EXPECT_TRUE(router.go(S("/receipts?tab=drafts")));
    // Only the list remains, so the editor was dropped although the move started from the
    // dashboard.
    EXPECT_EQ(router.stack(2).size(), 1);

    router.go(AppRoutes::receiptEditor);
    owner.reset();
    asked.clear();
    // Set back to true so that a check still registered would block the next go and be noticed.
    hold = true;
    EXPECT_TRUE(router.go(S("/receipts")));
    EXPECT_TRUE(asked.isEmpty()) << "a page gone asks nothing";
}

TEST(RouterTest, GuardFollowsTheConnection)
{
    // Three states matter: empty while unknown, false without a connection, true with one. The
    // guard reads this variable by reference, but a change takes effect only when refresh or go
    // has the guard asked again.
    std::optional<bool> connected; // still loading
    Router router(connectionGuard([&] { return connected; }));
    EXPECT_EQ(router.location(), S("/dashboard")); // nothing redirected while unknown
    connected = false;
    router.refresh();
    EXPECT_EQ(router.location(), S("/setup"));
    EXPECT_EQ(router.currentSection(), std::nullopt);
    router.go(AppRoutes::draft(S("1")));
    // Without a connection the draft is not opened; the request ends on /setup.
    EXPECT_EQ(router.location(), S("/setup"));
    connected = true;
    router.refresh();
    EXPECT_EQ(router.location(), S("/dashboard"));
    // With a connection the redirect runs the other way, and /setup leads to the dashboard.
    router.go(S("/setup"));
    EXPECT_EQ(router.location(), S("/dashboard"));
    router.go(S("/notifications"));
    EXPECT_EQ(router.location(), S("/notifications"));
    // Only the two explicit refresh calls count; the go calls add nothing.
    EXPECT_EQ(router.refreshCount(), 2);
}

TEST(RouterTest, ARedirectLoopStopsAfterFive)
{
    int calls = 0;
    // The return type is written out because the branches return a QString and nullopt, from which
    // none could be deduced.
    Router router([&](const Location &l) -> std::optional<QString> {
        ++calls;
        if (l.path == S("/invoices"))
            return S("/receipts");
        if (l.path == S("/receipts"))
            return S("/invoices");
        return std::nullopt;
    });
    // Leaves out calls made while the router was being constructed, so the count below belongs to
    // one go.
    calls = 0;
    EXPECT_FALSE(router.go(S("/invoices")));
    // The guard is asked once for the requested location and once after each redirect followed.
    // With a limit of five, calls 1 to 6 see /invoices and /receipts in turn, and the redirect
    // from the sixth is not followed.
    EXPECT_EQ(calls, Router::maxRedirects + 1);
    // A navigation that fails leaves the router where it was, rather than at some point inside the
    // loop.
    EXPECT_EQ(router.location(), S("/dashboard"));
    EXPECT_FALSE(router.go(S("/nowhere")));
}

} // namespace
} // namespace ravlo
