#pragma once

#include <QString>

#include <exception>

namespace ravlo {

class AppLocalizations;
class CloudSigningFailure;
class Failure;

// The one sentence the user sees for an error, in the language of the localisation. An authority
// error code the sentences know comes before the failure's kind; anything that is not a Failure
// is "Something went wrong.". Pure: no logging, no state.
QString describeFailure(const AppLocalizations &l10n, const std::exception_ptr &error);
QString describeFailure(const AppLocalizations &l10n, const std::exception &error);
QString describeFailure(const AppLocalizations &l10n, const Failure &failure);

// The sentences of the remote signer's failures, built around the signer station's name.
QString describeCloudSigningFailure(const AppLocalizations &l10n, const CloudSigningFailure &failure);

} // namespace ravlo
