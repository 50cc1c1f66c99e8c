#pragma once

#include "data/local/asset_code_table_repository.h"
#include "domain/entities/code_tables.h"
#include "support/source_tree.h"

#include <QString>

namespace ravlo::bench {

// The folder of the code tables shipped in the source tree.
inline QString shippedCodeTablesDir()
{
    return test::sourcePath(QStringLiteral("assets/eta_codes"));
}

// The shipped code tables, read once.
inline const CodeTables &shippedCodeTables()
{
    static const CodeTables tables = [] {
        const CodeTableFiles f = AssetCodeTableRepository::readFiles(shippedCodeTablesDir());
        return CodeTables::fromJson(f.taxTypes, f.unitTypes, f.activityCodes, f.countryCodes, f.currencyCodes,
                                    f.weightUnitTypes, f.arabicNames);
    }();
    return tables;
}

} // namespace ravlo::bench
