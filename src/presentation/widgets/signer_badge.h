#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/cloud_signing.h"
#include "presentation/widgets/status_badge.h"

namespace ravlo {

// The badge of a remote signer station: offline or last seen, online, paused, token unplugged,
// PIN needed, certificate problem, or not ready.
StatusBadge *signerBadge(const CloudSigner &signer, const DateTime &now, QWidget *parent = nullptr);

} // namespace ravlo
