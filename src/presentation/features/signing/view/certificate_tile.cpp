/*
 * Shows one certificate from a token as a selectable card with a title, a line of details and
 * status chips. certificateChips() decides the chips from the certificate, the time and the
 * issuer's registration number, without touching a widget. The tile is a radio button that paints
 * its own frame and mark, while a layout of labels holds the text. Since that text wraps, the tile
 * takes its size from the layout and adjusts its minimum height whenever its width changes.
 */
#include "presentation/features/signing/view/certificate_tile.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/widgets/field_shell.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kNoKey{u"No private key", u"بدون مفتاح خاص"};
constexpr Tx kExpired{u"Expired", u"منتهية"};
constexpr Tx kNotYetValid{u"Not yet valid", u"لم تبدأ صلاحيتها بعد"};
constexpr Tx kMatches{u"Matches the issuer profile", u"مطابقة لملف المُصدر"};
constexpr Tx kOtherTesting{u"Another RIN: accepted in the testing environment", u"رقم تسجيل مختلف: مقبول في بيئة الاختبار"};
constexpr Tx kOtherRin{u"Issued to another RIN than the issuer profile", u"صادرة لرقم تسجيل مختلف عن ملف المُصدر"};
constexpr Tx kTileRin{u"RIN ", u"رقم التسجيل "};
constexpr Tx kIssuedBy{u"Issued by ", u"صادرة من "};
constexpr Tx kTileValidUntil{u"Valid until ", u"صالحة حتى "};

} // namespace

// Chips come in a fixed order: missing key, validity, then either CA or the comparison of
// registration numbers. At most one validity chip is added, and none within the period.
QList<CertificateChip> certificateChips(const AppLocalizations &l10n, const TokenCertificate &token,
                                        const DateTime &nowUtc, const std::optional<QString> &issuerRin, bool testing)
{
    const X509Certificate &c = token.certificate;
    QList<CertificateChip> chips;
    if (!token.hasPrivateKey)
        chips << CertificateChip{kNoKey.text(l10n), BadgeTone::error};
    // Both limits count as valid: at exactly notAfter() or notBefore() no chip is added, one
    // moment outside them there is one.
    const bool expired = nowUtc > c.notAfter();
    if (expired)
        chips << CertificateChip{kExpired.text(l10n), BadgeTone::error};
    else if (nowUtc < c.notBefore())
        chips << CertificateChip{kNotYetValid.text(l10n), BadgeTone::warning};
    // A CA certificate ends here, so its registration number is not compared with the issuer's.
    if (c.isCa()) {
        chips << CertificateChip{QStringLiteral("CA"), BadgeTone::neutral};
        return chips;
    }
    const auto subjectRin = c.subject().taxRegistrationNumber();
    // With either number missing there is nothing to compare, so the list makes no statement about
    // a match.
    if (!subjectRin || !issuerRin)
        return chips;
    // Equal numbers give the success chip in either environment. Different ones are neutral when
    // testing and a warning otherwise.
    if (*subjectRin == *issuerRin)
        chips << CertificateChip{kMatches.text(l10n), BadgeTone::success};
    else if (testing)
        chips << CertificateChip{kOtherTesting.text(l10n), BadgeTone::neutral};
    else
        chips << CertificateChip{kOtherRin.text(l10n), BadgeTone::warning};
    return chips;
}

CertificateTile::CertificateTile(const TokenCertificate &certificate, bool selected,
                                 const std::optional<QString> &issuerRin, bool testing, QWidget *parent)
    : QRadioButton(parent), m_certificate(certificate)
{
    const AppLocalizations &l10n = activeL10n();
    const X509Certificate &c = certificate.certificate;
    // Radio buttons with the same parent normally uncheck each other. With this off, checking one
    // tile leaves its siblings as they are.
    setAutoExclusive(false);
    setChecked(selected);
    // A certificate without a private key cannot be chosen; its first chip tells the reason.
    setEnabled(certificate.hasPrivateKey);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *outer = new QVBoxLayout(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 40 px side makes room for the mark that paintEvent() draws: 12 px of space, 16 of mark
    // and 12 before the text.
    outer->setContentsMargins(rtl ? 12 : 40, 10, rtl ? 40 : 12, 10);
    outer->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    const auto commonName = c.subject().commonName();
    // Without a common name, the title is the subject's full display text.
    m_title->setText(commonName.value_or(c.subject().display()));
    // A name follows the direction of its own script, not that of the interface. If none can be
    // told, the label keeps the inherited one.
    if (const auto direction = contentDirection(commonName.value_or(QString())))
        m_title->setLayoutDirection(*direction);
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setWordWrap(true);
    QStringList parts;
    // The number is left out when the subject has none; the issuer and the end date are always
    // shown.
    if (const auto rin = c.subject().taxRegistrationNumber())
        parts << kTileRin.text(l10n) + Formats::ltr(*rin);
    parts << kIssuedBy.text(l10n) + Formats::isolate(c.issuer().commonName().value_or(c.issuer().display()));
    parts << kTileValidUntil.text(l10n) + Formats::date(c.notAfter());
    m_subtitle->setText(parts.join(QStringLiteral(" · ")));
    outer->addWidget(m_title);
    outer->addWidget(m_subtitle);
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    // The chips are worked out once, against the system clock at the time the tile is built.
    for (const CertificateChip &chip : certificateChips(l10n, certificate, Clock::system().nowUtc(), issuerRin, testing)) {
        auto *badge = new StatusBadge(chip.text, chip.tone, false, this);
        m_chips << badge;
        chipRow->addWidget(badge);
    }
    chipRow->addStretch();
    outer->addLayout(chipRow);
    refreshTheme();
    // Lets mouse events on the text pass to the tile, so a click there counts as a click on the
    // button.
    for (QLabel *label : {m_title, m_subtitle})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The button's own text is empty, so a screen reader needs the title as its name.
    setAccessibleName(m_title->text());
}

bool CertificateTile::event(QEvent *event)
{
    // The theme is looked up from the widget, so it is read again when the tile gets another
    // parent or is shown.
    if (event->type() == themeChangedEvent() || event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        refreshTheme();
    return QRadioButton::event(event);
}

void CertificateTile::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_title, theme.font(TextRole::titleSmall), isEnabled() ? theme.tokens.ink : theme.tokens.inkMuted);
    styleLabel(m_subtitle, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
}

QStringList CertificateTile::chipTexts() const
{
    QStringList out;
    for (StatusBadge *chip : m_chips)
        out << chip->label();
    return out;
}

QString CertificateTile::titleText() const { return m_title->text(); }
// The size comes from the layout because QRadioButton would compute it from its own text, which is
// empty here.
QSize CertificateTile::sizeHint() const { return layout()->sizeHint(); }
QSize CertificateTile::minimumSizeHint() const { return layout()->minimumSize(); }
int CertificateTile::heightForWidth(int width) const { return layout()->heightForWidth(width); }

void CertificateTile::resizeEvent(QResizeEvent *event)
{
    QRadioButton::resizeEvent(event);
    // Wrapped lines need the height of this width. Raising the minimum inside this event resizes
    // the tile again without a new layout pass, so the layout is given the final box here.
    const int needed = layout()->heightForWidth(width());
    // The comparison ends the recursion: the nested resize has the same width, needs the same
    // height and changes nothing more. A layout without height-for-width returns -1, which the
    // first test skips.
    if (needed > 0 && minimumHeight() != needed)
        setMinimumHeight(needed);
    if (layout()->geometry() != rect())
        layout()->setGeometry(rect());
}

// Draws everything itself and does not call the base class, so the style's own radio indicator
// does not appear.
void CertificateTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = J8Tokens::of(this);
    // The half-pixel inset centres a 1 px line on the pixels, which keeps the straight edges
    // sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(isChecked() ? t.primary : (hasFocus() ? t.focusRing : t.line), isChecked() ? 1.5 : 1));
    p.setBrush(isEnabled() ? t.surface : t.surfaceSunken);
    p.drawRoundedRect(box, 10, 10);
    // The mark stays 12 px from the leading edge. In a 300 px tile it spans 12.5 to 28.5 from left
    // to right, and 271.5 to 287.5 from right to left.
    const qreal x = layoutDirection() == Qt::RightToLeft ? box.right() - 28 : box.left() + 12;
    // Centred on the title's height, not the tile's, so it stays beside the title when the details
    // wrap.
    const QRectF mark(x, m_title->geometry().center().y() - 8, 16, 16);
    const QColor colour = isEnabled() ? (isChecked() ? t.primary : t.lineStrong) : t.line;
    p.setPen(QPen(colour, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // Taking 4 px off each side of the 16 px ring leaves a dot of 8 px.
        p.drawEllipse(mark.adjusted(4, 4, -4, -4));
    }
}

} // namespace ravlo
