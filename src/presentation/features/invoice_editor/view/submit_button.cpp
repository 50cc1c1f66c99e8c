/*
 * Draws the submit button and the hint line that goes with it. Callers push state in through
 * setState() and setShortLabel(); refresh() then derives text, icon and height from the members,
 * so every change ends there. While submitting, a timer advances the spinner angle and calls
 * refresh() for each frame. The hint works the same way on a smaller scale, with setProblems()
 * leading to retranslate().
 */
#include "presentation/features/invoice_editor/view/submit_button.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/icons.h"
#include "presentation/widgets/themed_widget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

constexpr Tx kSubmitShort{u"Submit", u"إرسال"};
constexpr Tx kSubmit{u"Submit to ETA", u"إرسال إلى المصلحة"};
constexpr Tx kSubmitting{u"Submitting…", u"جارٍ الإرسال…"};
constexpr Tx kCloudSigner{u"The cloud signer", u"جهاز التوقيع السحابي"};

// Draws a three-quarter ring. The pixmap has 32 device pixels at ratio 2, so painting happens in a
// 16 by 16 space and the 12 wide arc leaves 2 on each side for the pen. Qt counts arc angles in
// sixteenths of a degree, counterclockwise, so the negated start makes a growing angle turn
// clockwise.
QIcon spinnerIcon(const QColor &color, int angle)
{
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRectF(2, 2, 12, 12), -angle * 16, 270 * 16);
    return QIcon(pixmap);
}

} // namespace

SubmitButton::SubmitButton(Size size, bool shortLabel, QWidget *parent)
    : QPushButton(parent), m_size(size), m_short(shortLabel)
{
    setObjectName(u"submit"_s);
    setProperty("variant", u"filled"_s);
    // Neither default nor auto default, so that Enter pressed elsewhere in a dialog does not
    // trigger a submission.
    setDefault(false);
    setAutoDefault(false);
    if (size == Size::big)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spin.setInterval(80);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // A step of 30 degrees every 80 ms gives 12 frames, or a full turn in 960 ms; the
        // remainder wraps 330 back to 0.
        m_angle = (m_angle + 30) % 360;
        refresh();
    });
    refresh();
}

QString SubmitButton::progressText(const std::optional<CloudSigningProgress> &progress)
{
    const AppLocalizations &l10n = activeL10n();
    if (!progress)
        return kSubmitting.text(l10n);
    // The signer's name may run in the other direction than the sentence around it, so it is
    // isolated before being joined in. Without a name the generic text for the cloud signer takes
    // its place.
    const QString signer = Formats::isolate(progress->signer.value_or(kCloudSigner.text(l10n)));
    const bool en = l10n.isEnglish();
    switch (progress->stage) {
    case CloudSigningStage::waiting:
        return en ? QString(u"Waiting for "_s + signer + u"…"_s) : QString(u"بانتظار "_s + signer + u"…"_s);
    case CloudSigningStage::signing:
        return en ? QString(signer + u" is signing…"_s) : QString(u"يوقّع "_s + signer + u"…"_s);
    case CloudSigningStage::sending:
    case CloudSigningStage::answered:
        return en ? QString(signer + u" is sending it to ETA…"_s) : QString(u"يرسلها "_s + signer + u" إلى المصلحة…"_s);
    }
    // Reached only by a stage value outside the cases above.
    return kSubmitting.text(l10n);
}

// Enabling is applied before the comparison, because it can change while the progress stays the
// same; the EnabledChange event then refreshes the icon colour. Returning early on equal progress
// also keeps repeated calls from restarting the running timer.
void SubmitButton::setState(bool enabled, bool submitting, const std::optional<CloudSigningProgress> &progress)
{
    setEnabled(enabled);
    if (submitting == m_submitting && progress == m_progress)
        return;
    m_submitting = submitting;
    m_progress = progress;
    if (submitting)
        m_spin.start();
    else
        m_spin.stop();
    refresh();
}

void SubmitButton::setShortLabel(bool shortLabel)
{
    m_short = shortLabel;
    refresh();
}

bool SubmitButton::event(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == themeChangedEvent()
        || event->type() == QEvent::EnabledChange)
        refresh();
    return QPushButton::event(event);
}

// Runs for each spinner frame too, so the costly step, setting the style sheet, is guarded below.
void SubmitButton::refresh()
{
    const AppLocalizations &l10n = activeL10n();
    // The filled button's label colour comes from the style sheet, not the palette.
    const J8Tokens &t = J8Tokens::of(this);
    const QColor ink = isEnabled() ? t.onPrimary : t.inkMuted;
    if (m_submitting) {
        setText(progressText(m_progress));
        setIcon(spinnerIcon(ink, m_angle));
    } else {
        setText((m_short ? kSubmitShort : kSubmit).text(l10n));
        setIcon(themedIcon(IconSubject::send, ink));
    }
    // The style sheet fixes a button's height; the big and the compact ones are taller (the inner
    // height leaves room for the border).
    const bool compact = WindowSize::of(this) == WindowSize::compact;
    // The big size is 48 px tall everywhere. The normal one is 52 in a compact window and
    // otherwise 0, meaning no sheet of its own. The sheet gets 2 px less for the border: 48
    // becomes 46 and 52 becomes 50.
    const int height = m_size == Size::big ? 48 : (compact ? 52 : 0);
    const QString sheet = height > 0 ? u"QPushButton { min-height: %1px; max-height: %1px; }"_s.arg(height - 2) : QString();
    // Setting a style sheet makes Qt polish the widget again, so it is done only when the text
    // differs.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

SubmitHint::SubmitHint(QWidget *parent) : ThemedWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_text = new QLabel(this);
    m_keys = new QLabel(u"Ctrl Enter"_s, this);
    for (QLabel *label : {m_text, m_keys})
        label->setTextFormat(Qt::PlainText);
    // Keeps the shortcut reading from left to right in the Arabic layout as well.
    m_keys->setLayoutDirection(Qt::LeftToRight);
    row->addStretch();
    row->addWidget(m_text);
    row->addWidget(m_keys);
    row->addStretch();
    // The first style and text are applied here directly; the class is final, so these calls reach
    // its own overrides even during construction.
    refreshTheme();
    retranslate();
}

void SubmitHint::setProblems(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    retranslate();
}

QString SubmitHint::text() const { return m_text->text() + m_keys->text(); }

void SubmitHint::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_text, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
    styleLabel(m_keys, AppTheme::mono(11.5), theme.tokens.inkMuted);
}

void SubmitHint::retranslate()
{
    // With no problems the label is emptied as well as hidden, because text() joins both labels
    // without looking at visibility and would otherwise return an old count.
    m_text->setText(m_count > 0 ? activeL10n().fixToSubmit(m_count) + u" · "_s : QString());
    m_text->setVisible(m_count > 0);
}

} // namespace ravlo
