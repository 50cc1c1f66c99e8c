#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/code_tables.h"
#include "domain/entities/document_details.h"
#include "domain/entities/document_type.h"
#include "domain/entities/invoice_draft.h"
#include "domain/entities/settings.h"

#include <QSet>
#include <QString>

#include <functional>

namespace ravlo {

// The one place where new invoice drafts and lines are made: blank drafts from the issuer profile
// and the settings, copies of drafts and of fetched documents, and notes that refer to a fetched
// document. Stores nothing; the callers save what it makes. Times come from the caller's `now`,
// identifiers from the id generator (random UUIDs unless a test gives its own).
class DraftFactory
{
public:
    using IdGenerator = std::function<QString()>;

    // The tables tell fixed-amount taxes from rate taxes when fetched lines become draft lines.
    explicit DraftFactory(CodeTables codeTables, IdGenerator newId = &DraftFactory::newId);

    // A new random (version 4) UUID in its usual text form without braces.
    static QString newId();

    // A draft of `type` for the profile's default branch, with one blank line. The settings'
    // default version is kept when the type offers it, else the type's last version is taken.
    InvoiceDraft blank(const DateTime &now, const IssuerProfile &profile, const AppSettings &settings,
                       DocumentTypeCode type, const QString &internalId = {}) const;
    // One quantity of the settings' default unit with the default tax at its rate.
    LineDraft blankLine(const AppSettings &settings) const;
    // The draft with new ids, no internal id and issued now; its type and version are kept as they
    // are, even a version its type no longer offers.
    InvoiceDraft copyOf(const InvoiceDraft &draft, const DateTime &now) const;
    // A new draft of `type` holding a fetched document's parties, lines and order fields; the
    // references are kept only for note types.
    InvoiceDraft copyOfDocument(const DocumentContent &content, const DateTime &now, DocumentTypeCode type,
                                const QString &version) const;
    // A note of `type` against the fetched document `referenceUuid`, with its parties and lines.
    InvoiceDraft noteFrom(DocumentTypeCode type, const DateTime &now, const DocumentContent &content,
                          const QString &referenceUuid, const QString &version) const;

    // prefix + the local date of `now` (yyyyMMdd) + "-" + the first counter from 001 up to 9999
    // that gives an id not in `used`; when all are taken, the first 8 characters of a new id.
    static QString suggestInternalId(const DateTime &now, const QString &prefix, const QSet<QString> &used,
                                     const IdGenerator &newId = &DraftFactory::newId);

    // `requested` when the type offers it, else the type's last version.
    static QString versionFor(DocumentTypeCode type, const QString &requested);

private:
    // A new draft of `type` with the document's parties and lines, issued now.
    InvoiceDraft fromDocument(const DocumentContent &content, const DateTime &now, DocumentTypeCode type,
                              const QString &version) const;
    PartyDraft party(const PartySnapshot &snapshot, bool isIssuer) const;
    LineDraft lineFrom(const LineSnapshot &snapshot) const;
    QList<LineDraft> linesFrom(const DocumentContent &content) const;

    CodeTables m_codeTables;
    IdGenerator m_newId;
};

} // namespace ravlo
