/*
 * Loads the seven code-table files of a directory and turns them into one shared, immutable
 * CodeTables. load() calls readFiles, which passes each file through readJsonFile to be opened,
 * parsed and checked for its outermost JSON kind; CodeTables::fromJson then interprets the rows.
 * The first file that fails ends the load, so no partly filled set is returned.
 */
#include "data/local/asset_code_table_repository.h"

#include "core/json/strict_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

enum class JsonKind { array, object };

OrderedJson readJsonFile(const QDir &dir, const QString &fileName, JsonKind kind)
{
    // The full path goes into each error below, so the message shows which directory was searched.
    const QString path = dir.filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw JsonFormatError(path, u"cannot be read: "_s + file.errorString());
    const QByteArray bytes = file.readAll();
    OrderedJson value;
    try {
        // An empty file fails here as well, since empty text is not a JSON value.
        value = OrderedJson::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const nlohmann::json::parse_error &e) {
        throw JsonFormatError(path, u"is not JSON: "_s + QString::fromUtf8(e.what()));
    }
    // Only the outermost value is checked; the rows inside are left to CodeTables::fromJson.
    const bool fits = kind == JsonKind::array ? value.is_array() : value.is_object();
    if (!fits) {
        throw JsonFormatError(path, (kind == JsonKind::array ? u"expected an array, found "_s
                                                             : u"expected an object, found "_s)
                                        + QString::fromLatin1(value.type_name()));
    }
    return value;
}

} // namespace

QString AssetCodeTableRepository::shippedDirectory()
{
    // Needs the QCoreApplication object to exist already, as Qt takes the executable's directory
    // from it.
    return QDir(QCoreApplication::applicationDirPath()).filePath(u"assets/eta_codes"_s);
}

CodeTableFiles AssetCodeTableRepository::readFiles(const QString &directory)
{
    const QDir dir(directory);
    CodeTableFiles files;
    files.taxTypes = readJsonFile(dir, u"tax_types.json"_s, JsonKind::array);
    files.unitTypes = readJsonFile(dir, u"unit_types.json"_s, JsonKind::array);
    files.activityCodes = readJsonFile(dir, u"activity_codes.json"_s, JsonKind::array);
    files.countryCodes = readJsonFile(dir, u"country_codes.json"_s, JsonKind::array);
    files.currencyCodes = readJsonFile(dir, u"currency_codes.json"_s, JsonKind::array);
    files.weightUnitTypes = readJsonFile(dir, u"weight_unit_types.json"_s, JsonKind::array);
    // The one table that must be an object; the six above are arrays.
    files.arabicNames = readJsonFile(dir, u"arabic_names.json"_s, JsonKind::object);
    return files;
}

QCoro::Task<std::shared_ptr<const CodeTables>> AssetCodeTableRepository::load() const
{
    // A few small local files, read once before the window exists: no worker needed.
    const CodeTableFiles files = readFiles(m_directory);
    // Nothing is awaited here, so the reading and building block the calling thread. An exception
    // is kept in the task and thrown to whoever awaits it.
    co_return std::make_shared<const CodeTables>(
        CodeTables::fromJson(files.taxTypes, files.unitTypes, files.activityCodes, files.countryCodes,
                             files.currencyCodes, files.weightUnitTypes, files.arabicNames));
}

} // namespace ravlo
