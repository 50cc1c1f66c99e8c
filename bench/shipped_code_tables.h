#pragma once

#include "data/local/asset_code_table_repository.h"
#include "domain/entities/code_tables.h"

#include <QDir>
#include <QFileInfo>

namespace ravlo::bench {

// The code tables shipped in assets/eta_codes, read from the source tree once.
inline const CodeTables &shippedCodeTables()
{
    static const CodeTables tables = [] {
        const QDir sourceRoot = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral(".."));
        const CodeTableFiles f =
            AssetCodeTableRepository::readFiles(sourceRoot.filePath(QStringLiteral("assets/eta_codes")));
        return CodeTables::fromJson(f.taxTypes, f.unitTypes, f.activityCodes, f.countryCodes, f.currencyCodes,
                                    f.weightUnitTypes, f.arabicNames);
    }();
    return tables;
}

} // namespace ravlo::bench
