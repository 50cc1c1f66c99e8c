#pragma once

#include "domain/entities/item_codes.h"
#include "presentation/app/container/kinds.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ravlo {

struct CloudEntries;

// What the new-code dialog starts from: the internal part of the code, the code it copies, and
// the names.
struct RequestCodeArgs
{
    QString code;
    std::optional<QString> copyOf;
    QString name;
    QString nameAr;
};

// Opens the new-code dialog over the context; the submitted request, or none when cancelled.
using RequestCodeDialog = std::function<QCoro::Task<std::optional<NewEgsCodeRequest>>(QWidget *, RequestCodeArgs)>;
// A CSV action of the products page, run over the page.
using CatalogueAction = std::function<QCoro::Task<>(QWidget *)>;

// The CSV actions of the products page; one left empty is offered disabled.
struct CatalogueCsvActions
{
    CatalogueAction importProducts;
    CatalogueAction exportProducts;
    CatalogueAction saveTemplate;
    CatalogueAction requestCodes;
};

// What the catalogue's settings screens use beside the catalogue itself: whether the catalogue is
// kept in the cloud, and the dialogs and actions other screens provide.
struct CatalogueEntries
{
    explicit CatalogueEntries(CloudEntries &cloud);

    // The cloud sync's `enabled` flag, published again on each change of its state.
    Entry<bool> catalogueSyncedProvider;
    // Gives none until the settings screens provide the dialog.
    Entry<RequestCodeDialog> requestCodeDialogProvider;
    // Empty until the CSV screens provide them.
    Entry<CatalogueCsvActions> catalogueCsvActionsProvider;
};

} // namespace ravlo
