#pragma once

#include "core/config/eta_environment.h"
#include "domain/entities/document_type.h"
#include "domain/entities/domain_enums.h"
#include "domain/entities/submission.h"

#include <QString>

namespace ravlo {

class AppLocalizations;

// Short labels of statuses, document types, party types and environments in the language of
// the localisation. Pure functions of the value and the language.
QString label(SubmissionStatus status, const AppLocalizations &l10n);
QString label(LocalDocumentState state, const AppLocalizations &l10n);
QString label(DocumentTypeCode type, const AppLocalizations &l10n);
QString label(DocumentStatus status, const AppLocalizations &l10n);
QString label(PartyType type, const AppLocalizations &l10n);
QString label(EtaEnvironmentKind kind, const AppLocalizations &l10n);
// One sentence on what the environments of the kind are for.
QString description(EtaEnvironmentKind kind, const AppLocalizations &l10n);
// The label of a concrete environment: its kind's, except that a custom environment whose
// identity service runs on this machine is the local mock.
QString label(const EtaEnvironment &environment, const AppLocalizations &l10n);

} // namespace ravlo
