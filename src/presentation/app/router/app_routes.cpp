/*
 * Builds the location strings for the editors, records and filtered lists, and tells whether a
 * location is a section's home. The builders put a path and named parameters into a Location,
 * whose toString does the encoding. The parameter names are a contract with the functions that
 * parse editor arguments, so a name changed here must change there too.
 */
#include "presentation/app/router/app_routes.h"

#include "presentation/app/router/location.h"
#include "presentation/app/router/route_table.h"

namespace ravlo::AppRoutes {

namespace {

// Builds a location with a single parameter; the temporary Location lives until toString has
// returned its own string.
QString one(const QString &path, QString key, const QString &value)
{
    return Location{path, {}}.with(std::move(key), value).toString();
}

} // namespace

// The type is written first, and an absent reference or receiver adds no parameter, so it is read
// back as none rather than as an empty string.
QString newDocument(DocumentTypeCode type, const std::optional<QString> &referenceUuid,
                    const std::optional<QString> &receiverId)
{
    Location location{invoiceEditor, {}};
    location.with(QStringLiteral("new"), code(type));
    if (referenceUuid)
        location.with(QStringLiteral("ref"), *referenceUuid);
    if (receiverId)
        location.with(QStringLiteral("receiver"), *receiverId);
    return location.toString();
}

QString draft(const QString &id) { return one(invoiceEditor, QStringLiteral("draft"), id); }
QString copyDraft(const QString &id) { return one(invoiceEditor, QStringLiteral("copy"), id); }
QString copyDocument(const QString &uuid) { return one(invoiceEditor, QStringLiteral("copyDocument"), uuid); }
QString document(const QString &uuid) { return one(documents, QStringLiteral("doc"), uuid); }
// Names the tab as well as the record: the id "a&b" gives
// "/invoices?tab=submissions&submission=a%26b".
QString submission(const QString &id)
{
    return Location{invoices, {}}
        .with(QStringLiteral("tab"), QStringLiteral("submissions"))
        .with(QStringLiteral("submission"), id)
        .toString();
}
QString receipt(const QString &id) { return one(receipts, QStringLiteral("receipt"), id); }
QString receiptDraft(const QString &id) { return one(receiptEditor, QStringLiteral("draft"), id); }
QString copyReceipt(const QString &id) { return one(receiptEditor, QStringLiteral("copy"), id); }
QString returnReceipt(const QString &id) { return one(receiptEditor, QStringLiteral("return"), id); }
QString correctReceipt(const QString &id) { return one(receiptEditor, QStringLiteral("correct"), id); }
QString etaReceipt(const QString &uuid)
{
    return Location{receipts, {}}.with(QStringLiteral("tab"), QStringLiteral("eta")).with(QStringLiteral("eta"), uuid).toString();
}
QString receiptsTab(const QString &tab) { return one(receipts, QStringLiteral("tab"), tab); }
QString receiptsFiltered(const QString &filter) { return one(receipts, QStringLiteral("filter"), filter); }
QString settingsSection(const QString &section) { return one(settings, QStringLiteral("section"), section); }

// "/receipts?tab=eta" is a home, as a tab or filter does not count, while
// "/receipts?tab=eta&eta=5" names a record and is not. "/invoices/edit" fails at the path check
// already. A key with an empty value still counts as present.
bool isSectionHome(const QString &text)
{
    const auto location = Location::parse(text);
    if (!sectionPaths().contains(location.path))
        return false;
    for (const auto *key : {"doc", "receipt", "eta", "submission", "section"}) {
        if (location.has(QLatin1String(key)))
            return false;
    }
    return true;
}

} // namespace ravlo::AppRoutes
