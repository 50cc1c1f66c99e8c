#pragma once

#include "presentation/app/router/editor_args.h"
#include "presentation/app/router/location.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace ravlo {

enum class Screen { setup, dashboard, invoices, invoiceEditor, receipts, receiptEditor, documents, notifications, settings };

// The six sections' home paths, in the order of the frame (Ctrl+1 to Ctrl+6).
const QStringList &sectionPaths();

// One page of a navigation stack. Its arguments are the location's query parameters (an absent
// one is none); the editors also carry their parsed arguments.
struct Page
{
    Screen screen = Screen::dashboard;
    Location location;
    // The page's identity in its stack: its path, and for the editors their arguments too, so
    // that other arguments open a fresh editor.
    QString key;
    std::optional<EditorArgs> editorArgs;
    std::optional<ReceiptEditorArgs> receiptArgs;

    std::optional<QString> argument(const QString &name) const { return location.value(name); }
    friend bool operator==(const Page &, const Page &) = default;
};

struct RouteMatch
{
    std::optional<int> section; // none outside the frame ("/setup")
    QList<Page> stack;          // the section's home first, the page shown last
};

// The route of a location, or none when no route has its path.
std::optional<RouteMatch> matchRoute(const Location &location);

// A page that makes a new draft copied from another. Each navigation to it is a new copy:
// openAnew gives the page the number of that opening, and with it a key and an editor of its own.
bool opensCopy(const Page &page);
void openAnew(Page &page, int opening);

// The editors' arguments from their route's query, in the order of precedence of the parameters.
EditorArgs editorArgsFrom(const Location &location);
ReceiptEditorArgs receiptEditorArgsFrom(const Location &location);

} // namespace ravlo
