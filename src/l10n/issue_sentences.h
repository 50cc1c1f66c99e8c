#pragma once

#include "core/errors/validation_issue.h"
#include "domain/entities/domain_enums.h"

#include <QString>

#include <optional>

namespace ravlo {

class AppLocalizations;

// The sentence of a validation issue; a missing parameter takes its default.
QString describeIssue(const AppLocalizations &l10n, const ValidationIssue &issue);

// The name of the field a dotted path points to, or nothing when it names no labelled field.
// `partyType` is the receiver's (or buyer's) type; it names the field "id".
std::optional<QString> fieldLabel(const AppLocalizations &l10n, const QString &path, PartyType partyType);

// The name of one of the authority's validation steps ("Step 2 - Core Fields Validator"); a name
// it does not know comes back as received.
QString validationStepName(const AppLocalizations &l10n, const QString &name);

} // namespace ravlo
