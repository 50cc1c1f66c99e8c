#pragma once

#include "domain/entities/code_tables.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>

namespace ravlo {

// The decoded content of the shipped code-table files.
struct CodeTableFiles
{
    nlohmann::ordered_json taxTypes;
    nlohmann::ordered_json unitTypes;
    nlohmann::ordered_json activityCodes;
    nlohmann::ordered_json countryCodes;
    nlohmann::ordered_json currencyCodes;
    nlohmann::ordered_json weightUnitTypes;
    nlohmann::ordered_json arabicNames;
};

// Reads the authority's code tables from the data files shipped beside the program and builds the
// one immutable CodeTables of the process. Holds no cache: every load reads the files again.
class AssetCodeTableRepository
{
public:
    // `directory` holds tax_types.json, unit_types.json, activity_codes.json, country_codes.json,
    // currency_codes.json, weight_unit_types.json and arabic_names.json.
    explicit AssetCodeTableRepository(QString directory) : m_directory(std::move(directory)) {}

    // "assets/eta_codes" beside the executable.
    static QString shippedDirectory();

    // Throws JsonFormatError naming the file when one is missing, is not JSON or does not hold
    // the kind of value its table needs, and naming the row when CodeTables refuses one. Start-up
    // cannot go on without the tables, so nothing is caught here.
    QCoro::Task<std::shared_ptr<const CodeTables>> load() const;

    // The decoding half of load(), without building the tables.
    static CodeTableFiles readFiles(const QString &directory);

    const QString &directory() const { return m_directory; }

private:
    QString m_directory;
};

} // namespace ravlo
