#pragma once

#include "domain/entities/document_type.h"

#include <QString>

#include <optional>

namespace ravlo {

// The locations that views hand to the router; every value is encoded as a query component.
namespace AppRoutes {

inline const QString setup = QStringLiteral("/setup");
inline const QString dashboard = QStringLiteral("/dashboard");
inline const QString invoices = QStringLiteral("/invoices");
inline const QString invoiceEditor = QStringLiteral("/invoices/edit");
inline const QString receipts = QStringLiteral("/receipts");
inline const QString receiptEditor = QStringLiteral("/receipts/new");
inline const QString documents = QStringLiteral("/documents");
inline const QString notifications = QStringLiteral("/notifications");
inline const QString settings = QStringLiteral("/settings");

QString newDocument(DocumentTypeCode type = DocumentTypeCode::invoice,
                    const std::optional<QString> &referenceUuid = std::nullopt,
                    const std::optional<QString> &receiverId = std::nullopt);
QString draft(const QString &id);
QString copyDraft(const QString &id);
QString copyDocument(const QString &uuid);
QString document(const QString &uuid);
QString submission(const QString &id);
QString receipt(const QString &id);
QString receiptDraft(const QString &id);
QString copyReceipt(const QString &id);
QString returnReceipt(const QString &id);
QString correctReceipt(const QString &id);
QString etaReceipt(const QString &uuid);
QString receiptsTab(const QString &tab);
// The receipts of this device with one chip picked: "all", "unsent", "rejected" or "valid".
QString receiptsFiltered(const QString &filter);
QString settingsSection(const QString &section);

// Whether the location is the home of one of the six sections: its path is a section's and it
// names no record or settings page.
bool isSectionHome(const QString &location);

} // namespace AppRoutes

} // namespace ravlo
