#pragma once

#include "core/errors/validation_issue.h"
#include "core/utils/clock.h"
#include "core/utils/date_time.h"
#include "core/utils/decimal.h"
#include "domain/entities/calculated_invoice.h"
#include "domain/entities/code_tables.h"
#include "domain/entities/invoice_draft.h"
#include "domain/services/schema_hints.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ravlo {

// The inputs of one validation run besides the draft.
struct ValidationContext
{
    std::reference_wrapper<const CodeTables> codeTables;
    DateTime now;
    // The document total from which an individual receiver must give a national ID.
    Decimal receiverIdThreshold = Decimal(25000);
    // The text limits of the draft's document type and version; the built-in ones without a schema.
    SchemaHints schemaHints = SchemaHints::defaults();
    bool signerAvailable = false;

    // The context of a run at the clock's current time, with every other input at its default.
    static ValidationContext at(const CodeTables &codeTables, const Clock &clock)
    {
        return ValidationContext{.codeTables = codeTables, .now = clock.now()};
    }
};

// Checks an invoice draft and its calculated amounts against the authority's rules as far as they
// can be checked locally. Never throws and never stops at the first problem: every finding is an
// issue; errors block sending, warnings are only shown.
class InvoiceValidator
{
public:
    // Every issue of the draft, in the order the checks are made.
    static QList<ValidationIssue> validate(const InvoiceDraft &draft, const CalculatedInvoice &calculation,
                                           const ValidationContext &context);

    // Whether an invoice issued at `issued` is too far ahead of `now` (the error dateInFuture): the
    // one check of validate that depends on the time.
    static bool issuedInFuture(const DateTime &issued, const DateTime &now);

    // The issues of a receiver on its own, as part of an otherwise empty invoice from `issuerRin`;
    // here the receiver's name is always required.
    static QList<ValidationIssue> validateReceiver(const PartyDraft &receiver, const ValidationContext &context,
                                                   const QString &issuerRin);
};

} // namespace ravlo
