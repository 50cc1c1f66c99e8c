/*
 * Maps a location to the stack of pages to show. matchRoute finds the route by path, works out its
 * section and builds the pages, with a section's home below its editor. For an editor page the
 * query is parsed into arguments, and a key is made from those arguments rather than from the raw
 * query, so locations that differ only in ignored parameters share one page. openAnew later
 * rewrites the key of a copy page.
 */
#include "presentation/app/router/route_table.h"

#include "presentation/app/router/app_routes.h"

namespace ravlo {

// A path's position is the section number that matchRoute stores and the router uses as an index
// into its stacks, so the order matters beyond display.
const QStringList &sectionPaths()
{
    static const QStringList paths{AppRoutes::dashboard, AppRoutes::invoices,      AppRoutes::receipts,
                                   AppRoutes::documents, AppRoutes::notifications, AppRoutes::settings};
    return paths;
}

// The first parameter found decides and the rest are ignored: "?draft=3&copy=4" opens draft 3.
EditorArgs editorArgsFrom(const Location &location)
{
    if (auto id = location.value(QStringLiteral("draft")))
        return EditorArgs::existing(*id);
    if (auto id = location.value(QStringLiteral("copy")))
        return EditorArgs::copyOfDraft(*id);
    if (auto uuid = location.value(QStringLiteral("copyDocument")))
        return EditorArgs::copyOfDocument(*uuid);
    const auto code = location.value(QStringLiteral("new"));
    // A missing or unknown type code falls back to an invoice.
    const auto type = code ? tryParseDocumentTypeCode(*code) : std::nullopt;
    return EditorArgs::create(type.value_or(DocumentTypeCode::invoice), location.value(QStringLiteral("ref")),
                              location.value(QStringLiteral("receiver")));
}

ReceiptEditorArgs receiptEditorArgsFrom(const Location &location)
{
    if (auto id = location.value(QStringLiteral("return")))
        return {ReceiptEditorMode::returnOf, id};
    if (auto id = location.value(QStringLiteral("correct")))
        return {ReceiptEditorMode::correction, id};
    // Only the presence of this parameter counts; its value is ignored.
    if (location.has(QStringLiteral("rwr")))
        return {ReceiptEditorMode::returnWithoutReference, std::nullopt};
    if (auto id = location.value(QStringLiteral("copy")))
        return {ReceiptEditorMode::copy, id};
    if (auto id = location.value(QStringLiteral("draft")))
        return {ReceiptEditorMode::saved, id};
    return {ReceiptEditorMode::sale, std::nullopt};
}

namespace {

QString editorKey(const EditorArgs &args)
{
    // Zero means unnumbered and adds nothing. Opening 2 of a copy of draft 5 gives
    // "/invoices/edit?copy=5#2". The suffix is added after encoding, and a "#" inside an id is
    // encoded, so the two cannot be confused.
    const QString opening = args.opening ? u'#' + QString::number(args.opening) : QString();
    if (args.draftId)
        return AppRoutes::draft(*args.draftId);
    if (args.copyDraftId)
        return AppRoutes::copyDraft(*args.copyDraftId) + opening;
    if (args.copyDocumentUuid)
        return AppRoutes::copyDocument(*args.copyDocumentUuid) + opening;
    return AppRoutes::newDocument(args.type, args.referenceUuid, args.receiverId);
}

QString receiptEditorKey(const ReceiptEditorArgs &args)
{
    // Indexed by the value of ReceiptEditorMode, so both must keep the same order. A mode without
    // an id gets an empty value: a new sale has the key "/receipts/new?sale=", so going to a new
    // sale again finds the same page.
    static const char *const names[] = {"sale", "return", "rwr", "correct", "copy", "draft"};
    Location key{AppRoutes::receiptEditor, {}};
    key.with(QLatin1String(names[static_cast<int>(args.mode)]), args.id.value_or(QString()));
    return key.toString();
}

Page page(Screen screen, const Location &location)
{
    // The path is the key unless the page is an editor, so a section's home stays the same page
    // when its tab or filter changes.
    Page p{screen, location, location.path, std::nullopt, std::nullopt};
    if (screen == Screen::invoiceEditor) {
        p.editorArgs = editorArgsFrom(location);
        p.key = editorKey(*p.editorArgs);
    } else if (screen == Screen::receiptEditor) {
        p.receiptArgs = receiptEditorArgsFrom(location);
        p.key = receiptEditorKey(*p.receiptArgs);
    }
    return p;
}

} // namespace

bool opensCopy(const Page &page)
{
    return page.editorArgs && (page.editorArgs->copyDraftId || page.editorArgs->copyDocumentUuid);
}

// The key is made from the arguments, so it must be rebuilt once the number is set. Other pages
// are left as they are.
void openAnew(Page &page, int opening)
{
    if (!opensCopy(page))
        return;
    page.editorArgs->opening = opening;
    page.key = editorKey(*page.editorArgs);
}

std::optional<RouteMatch> matchRoute(const Location &location)
{
    struct Route
    {
        QString path;
        Screen screen;
        std::optional<Screen> parent; // the section's home below it in the stack
    };
    static const QList<Route> routes{
        {AppRoutes::setup, Screen::setup, std::nullopt},
        {AppRoutes::dashboard, Screen::dashboard, std::nullopt},
        {AppRoutes::invoices, Screen::invoices, std::nullopt},
        {AppRoutes::invoiceEditor, Screen::invoiceEditor, Screen::invoices},
        {AppRoutes::receipts, Screen::receipts, std::nullopt},
        {AppRoutes::receiptEditor, Screen::receiptEditor, Screen::receipts},
        {AppRoutes::documents, Screen::documents, std::nullopt},
        {AppRoutes::notifications, Screen::notifications, std::nullopt},
        {AppRoutes::settings, Screen::settings, std::nullopt},
    };
    for (const auto &route : routes) {
        // Paths must match exactly, so "/invoices" does not catch "/invoices/edit" and the order
        // of the routes has no effect.
        if (route.path != location.path)
            continue;
        RouteMatch match;
        if (route.screen != Screen::setup) {
            // The text before the first slash is an empty field, so fields 0 to 1 of
            // "/invoices/edit" are "/invoices", which is section 1. The setup page skips this and
            // keeps no section.
            const auto sectionPath = route.parent ? route.path.section(QLatin1Char('/'), 0, 1) : route.path;
            match.section = static_cast<int>(sectionPaths().indexOf(sectionPath));
        }
        // A page above a section's home sees the same query, as the home is its parent route.
        if (route.parent)
            match.stack.append(page(*route.parent, location));
        match.stack.append(page(route.screen, location));
        return match;
    }
    return std::nullopt;
}

} // namespace ravlo
