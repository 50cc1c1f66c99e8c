#pragma once

#include "core/utils/date_time.h"
#include "data/signing/token_service.h"
#include "presentation/widgets/status_badge.h"

#include <QRadioButton>

#include <optional>

class QLabel;
class QHBoxLayout;

namespace ravlo {

struct CertificateChip
{
    QString text;
    BadgeTone tone;
    friend bool operator==(const CertificateChip &, const CertificateChip &) = default;
};

// The status chips of a token's certificate, in their order: no private key, expired or not yet
// valid, CA, and how its RIN compares with the issuer's.
QList<CertificateChip> certificateChips(const AppLocalizations &l10n, const TokenCertificate &certificate,
                                        const DateTime &nowUtc, const std::optional<QString> &issuerRin, bool testing);

// One certificate of the token: a radio mark, its subject, RIN, issuer and validity, and its
// chips. Without a private key it is disabled and cannot be chosen.
class CertificateTile final : public QRadioButton
{
    Q_OBJECT
public:
    CertificateTile(const TokenCertificate &certificate, bool selected, const std::optional<QString> &issuerRin,
                    bool testing, QWidget *parent = nullptr);

    const TokenCertificate &certificate() const { return m_certificate; }
    QStringList chipTexts() const;
    QString titleText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void refreshTheme();

    TokenCertificate m_certificate;
    QLabel *m_title;
    QLabel *m_subtitle;
    QList<StatusBadge *> m_chips;
};

} // namespace ravlo
