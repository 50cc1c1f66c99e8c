#pragma once

#include "domain/entities/code_tables.h"
#include "domain/entities/item_codes.h"
#include "presentation/app/container/async_value.h"

#include <QList>

namespace ravlo {

// The item codes the authority approved for this taxpayer, as picker rows, in the list's order:
// approved requests not marked inactive. Empty while the list loads or after it failed.
QList<CodeEntry> itemCodeOptions(const AsyncValue<QList<EgsCodeRequest>> &myCodes);

} // namespace ravlo
