#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ravlo {

// A signer station of the company's remote signer.
struct CloudSigner
{
    QString id;
    QString name;
    bool online = false;
    std::optional<QString> state;

    bool isReady() const { return online && (!state || *state == u"ready"); }

    friend bool operator==(const CloudSigner &, const CloudSigner &) = default;
};

// The company's signer stations.
struct CloudSigningStatus
{
    QList<CloudSigner> signers;

    // The first ready station, else the first one; none without stations.
    std::optional<CloudSigner> primary() const
    {
        for (const auto &signer : signers) {
            if (signer.isReady())
                return signer;
        }
        return signers.isEmpty() ? std::nullopt : std::optional(signers.first());
    }

    friend bool operator==(const CloudSigningStatus &, const CloudSigningStatus &) = default;
};

} // namespace ravlo
