/*
 * Draws the stages of a form in two ways: as a vertical list of tiles, and as a narrow strip with
 * one coloured segment per stage. Both are given the stages and the current index through
 * setStages() and keep no selection of their own. A click on a tile travels out as
 * StepList::selected with the tile's position, and the highlight moves when the owner calls
 * setStages() again. showAllSteps() puts the same list into a bottom sheet and hands the chosen
 * position to a callback. Tiles and segments follow similar rules: current comes before problem,
 * and an all-optional stage is not marked done.
 */
#include "presentation/widgets/staged_form_steps.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/letter_spacing.h"
#include "presentation/widgets/form_modal.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>

namespace ravlo {

namespace {

constexpr Tx stepsHeading{u"STEPS", u"الخطوات"};
constexpr Tx needsAttention{u"Needs attention", u"تحتاج إلى مراجعة"};
constexpr Tx complete{u"Complete", u"مكتملة"};
constexpr Tx nextStep{u"next step", u"الخطوة التالية"};
constexpr Tx previousStep{u"previous step", u"الخطوة السابقة"};
constexpr Tx allSteps{u"All steps", u"كل الخطوات"};
constexpr Tx showAllStepsText{u"Show all steps", u"عرض كل الخطوات"};

// Fixed colours, the same in each theme, unlike those read from J8Tokens. The green is shared by
// the tile's marker and the strip's segment.
const QColor doneGreen = argb(0xFF2BD4A4);
const QColor doneInk = argb(0xFF0B1330);
const QColor problemRed = argb(0xFFE5534B);

// A stage still to do has no status text, so its tooltip and accessible name simply leave that
// part out.
std::optional<QString> statusText(const AppLocalizations &l10n, StageStatus status)
{
    switch (status) {
    case StageStatus::problem: return needsAttention.text(l10n);
    case StageStatus::done: return complete.text(l10n);
    case StageStatus::todo: break;
    }
    return std::nullopt;
}

// Lets mouse events through to the tile, which would otherwise miss clicks and hovering on its
// texts.
QLabel *passive(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// The arguments are filled in lowest marker first, so n goes to %1 and m to %2: 2 and 5 give "Step
// 2 of 5".
QString stepOfText(const AppLocalizations &l10n, int n, int m)
{
    return l10n.isEnglish() ? QStringLiteral("Step %1 of %2").arg(n).arg(m) : QStringLiteral("الخطوة %1 من %2").arg(n).arg(m);
}

StepTile::StepTile(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setCheckable(true); // selected when current, for screen readers
    auto *row = new QHBoxLayout(this);
    setEdgeMargins(row, 12, 8, 10, 8);
    row->setSpacing(10);
    // Together with the leading margin of 12 this reserves the 26 px circle that paintEvent()
    // places by the same numbers; change them in both places.
    row->addSpacing(26); // the marker, painted
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = passive(this);
    m_subtitle = passive(this);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
}

// Takes a zero-based index and shows it counted from 1. The fields are set before restyle(), which
// picks fonts and colours from the status, the current flag and the warning flag.
void StepTile::setStage(const FormStage &stage, int index, int count, bool current)
{
    const AppLocalizations &l10n = activeL10n();
    m_current = current;
    m_number = index + 1;
    m_status = stage.status;
    // The order decides: a current stage with a problem keeps the current marker, and the problem
    // then shows in the subtitle, tooltip and accessible name. An all-optional stage gets the
    // dashed marker even when its status is done, since there was nothing it had to complete. So
    // done with some optional fields gives done, and done with all optional gives pendingOptional.
    if (current)
        m_marker = Marker::current;
    else if (stage.status == StageStatus::problem)
        m_marker = Marker::problem;
    else if (stage.status != StageStatus::done || stage.optional == StageOptional::all)
        m_marker = stage.optional == StageOptional::all ? Marker::pendingOptional : Marker::pending;
    else
        m_marker = Marker::done;
    // A click flips the check mark of a checkable button by itself; this puts it back in line with
    // the stage really shown. Painting goes by m_current, not by the check mark.
    setChecked(current);

    QString subtitle;
    m_subtitleWarns = false;
    // A problem without a count has no number to show, so it falls back to the plain summary in
    // the normal colour. With a count, a summary is joined with the short wording, and without one
    // the longer wording stands alone.
    if (stage.status == StageStatus::problem && stage.problemCount > 0) {
        subtitle = stage.summary ? Formats::join({*stage.summary, l10n.stageFieldsShort(stage.problemCount)})
                                 : l10n.stageFieldsToFix(stage.problemCount);
        m_subtitleWarns = true;
    } else {
        subtitle = stage.summary.value_or(QString());
    }
    m_title->setText(stage.title);
    m_subtitle->setText(subtitle);
    // A hidden label takes no room, so a tile without a subtitle has its title centred vertically.
    m_subtitle->setVisible(!subtitle.isEmpty());

    const std::optional<QString> status = statusText(l10n, stage.status);
    setToolTip(status ? stage.title + QStringLiteral(" · ") + *status : stage.title);
    // Gathers what a sighted user gets from the marker and the texts. The second of five stages,
    // titled "Details", done and with the summary "3 items", reads "Step 2 of 5: Details,
    // Complete, 3 items".
    QString name = stepOfText(l10n, m_number, count) + QStringLiteral(": ") + stage.title;
    if (status)
        name += QStringLiteral(", ") + *status;
    if (!subtitle.isEmpty())
        name += QStringLiteral(", ") + subtitle;
    setAccessibleName(name);
    restyle();
    update();
}

QString StepTile::title() const { return m_title->text(); }
QString StepTile::subtitle() const { return m_subtitle->text(); }

// Raises the height to at least 44 and leaves the width as the layout wants it.
QSize StepTile::sizeHint() const { return layout()->sizeHint().expandedTo({0, 44}); }

void StepTile::restyle()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    const bool softTitle = m_status == StageStatus::todo && !m_current;
    styleLabel(m_title, AppFonts::make(theme.families(TextRole::labelLarge), 14, m_current ? 600 : 500),
               softTitle ? t.inkSoft : t.ink);
    styleLabel(m_subtitle, AppFonts::make(theme.families(TextRole::bodySmall), 12, m_subtitleWarns ? 500 : 400),
               m_subtitleWarns ? t.dangerInk : t.inkMuted);
    // Limits the title to one line and the subtitle to two, however long the texts are. The
    // heights come from the labels' font metrics, so this has to follow the styling above. A line
    // spacing of 15 allows 32 px for the subtitle.
    m_title->setMaximumHeight(m_title->fontMetrics().height());
    m_subtitle->setMaximumHeight(m_subtitle->fontMetrics().lineSpacing() * 2 + 2);
}

bool StepTile::event(QEvent *event)
{
    if (event->type() == themeChangedEvent() || event->type() == QEvent::Polish)
        restyle();
    return QAbstractButton::event(event);
}

void StepTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = J8Tokens::of(this);
    // Layouts mirror themselves for right-to-left, but painted coordinates do not, so the bar and
    // the marker are placed by hand.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_current || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_current ? t.surfaceAlt : lerpColor(t.surface, t.surfaceAlt, 0.5));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // No pen is set here because the block above has run whenever m_current is true and left
    // Qt::NoPen in place.
    if (m_current) {
        p.setBrush(t.primary);
        p.drawRoundedRect(QRectF(rtl ? width() - 3 : 0, 8, 3, height() - 16), 1.5, 1.5);
    }
    // Centred vertically, 12 px from the leading edge. In a tile 300 wide and 44 high, x is 12, or
    // 262 in right-to-left, and y is 9.
    const QRectF marker(rtl ? width() - 12 - 26 : 12, (height() - 26) / 2.0, 26, 26);
    // These are the values of a pending stage: no fill and its number. The cases below override
    // only what differs, so the current stage keeps the number too.
    QColor fill = Qt::transparent, ink = t.inkMuted;
    QString glyph = QString::number(m_number);
    QFont font = AppFonts::make({AppFonts::sansArabic()}, 12, 600);
    switch (m_marker) {
    case Marker::current: fill = t.primary; ink = t.onPrimary; break;
    case Marker::problem: fill = t.dangerSoft; ink = t.dangerInk; glyph = QStringLiteral("!"); break;
    case Marker::done:
        fill = doneGreen;
        ink = doneInk;
        glyph = QString(iconGlyph(IconSubject::check));
        font = iconFont(16);
        break;
    case Marker::pending:
    case Marker::pendingOptional: break;
    }
    // A transparent fill stands for "outline only". The outline is inset by half its pen so that
    // it ends at the same edge as the filled circles.
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(marker);
    } else {
        p.setPen(QPen(t.lineStrong, 1.5, m_marker == Marker::pendingOptional ? Qt::DashLine : Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(marker.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    p.setPen(ink);
    p.setFont(font);
    p.drawText(marker, Qt::AlignCenter, glyph);
}

// The footnote and its two hints exist only when key hints are wanted; otherwise the pointers stay
// null, which refreshTheme() and retranslate() check through m_footnote.
StepList::StepList(bool showKeyHints, QWidget *parent) : ThemedWidget(parent), m_showKeyHints(showKeyHints)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(m_heading);
    m_tileLayout = new QVBoxLayout;
    m_tileLayout->setSpacing(4);
    layout->addLayout(m_tileLayout);
    if (showKeyHints) {
        m_footnote = new QWidget(this);
        auto *notes = new QVBoxLayout(m_footnote);
        notes->setContentsMargins(12, 12, 12, 0);
        m_nextHint = new QLabel(m_footnote);
        m_previousHint = new QLabel(m_footnote);
        for (QLabel *hint : {m_nextHint, m_previousHint}) {
            hint->setTextFormat(Qt::RichText); // our own fixed texts: the key in monospace
            notes->addWidget(hint);
        }
        m_footnote->setAccessibleName(QString()); // hidden from screen readers
        layout->addWidget(m_footnote);
    }
    // Takes up the spare height, so the tiles stay together at the top.
    layout->addStretch(1);
    // Both style or fill the labels created above, so they come last.
    refreshTheme();
    retranslate();
}

// Keeps the tiles that are already there and only adds or removes at the end, then refills each
// one. An index outside the list leaves no tile marked as current.
void StepList::setStages(const QList<FormStage> &stages, int index)
{
    // Removing from the end keeps the position each remaining tile captured equal to its place in
    // the list: going from five stages to three removes 4 and then 3.
    while (m_tiles.size() > stages.size())
        delete m_tiles.takeLast();
    while (m_tiles.size() < stages.size()) {
        auto *tile = new StepTile(this);
        // Read before the tile is appended, so it is the new tile's own index: 3 when three tiles
        // exist.
        const int position = int(m_tiles.size());
        connect(tile, &QAbstractButton::clicked, this, [this, position] { Q_EMIT selected(position); });
        m_tileLayout->addWidget(tile);
        m_tiles.append(tile);
    }
    for (int i = 0; i < stages.size(); ++i)
        m_tiles[i]->setStage(stages[i], i, int(stages.size()), i == index);
}

void StepList::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_heading,
               AppFonts::make(theme.families(TextRole::labelSmall), 11.5, 700, latinSpacing(theme.arabic, 0.6)),
               theme.tokens.inkMuted);
    if (m_footnote) {
        // Small text on the column's tint: the muted ink would read below 4.5:1.
        for (QLabel *hint : {m_nextHint, m_previousHint})
            styleLabel(hint, theme.font(TextRole::bodySmall), theme.tokens.inkSoft);
    }
}

void StepList::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_heading->setText(stepsHeading.text(l10n));
    if (m_footnote) {
        // The hints are rich text, so the translated words are escaped. The key names go in as
        // they are and must stay free of markup characters.
        const auto line = [](const QString &keys, const QString &what) -> QString {
            return QStringLiteral("<span style=\"font-family:'IBM Plex Mono','IBMPlexMono',monospace\">") + keys +
                   QStringLiteral("</span>&nbsp;&nbsp;") + what.toHtmlEscaped();
        };
        m_nextHint->setText(line(QStringLiteral("Ctrl PgDn"), nextStep.text(l10n)));
        m_previousHint->setText(line(QStringLiteral("Ctrl PgUp"), previousStep.text(l10n)));
    }
}

StepProgress::StepProgress(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The animation only supplies a factor from 0 to 1 and asks for repaints; paintEvent() does
    // the mixing of colours.
    m_fade.setDuration(200);
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Reads m_stages and m_index, so setStages() stores both before asking. As with the tiles, current
// wins over problem, and an all-optional stage stays neutral even when done.
QColor StepProgress::targetColor(int i) const
{
    const J8Tokens &t = J8Tokens::of(this);
    const FormStage &stage = m_stages.at(i);
    if (i == m_index)
        return t.primary;
    if (stage.status == StageStatus::problem)
        return problemRed;
    if (stage.status == StageStatus::done && stage.optional != StageOptional::all)
        return doneGreen;
    return t.surfaceSunken;
}

// The index must not be negative; one past the end is accepted and gives an empty title. If no
// segment changes colour, a running fade is left alone and only the texts are renewed.
void StepProgress::setStages(const QList<FormStage> &stages, int index)
{
    const AppLocalizations &l10n = activeL10n();
    m_stages = stages;
    m_index = index;
    QList<QColor> next;
    for (int i = 0; i < stages.size(); ++i)
        next.append(targetColor(i));
    if (next != m_to) {
        // Each segment fades from the colour it shows now.
        QList<QColor> from;
        // Outside a fade the old target colours are fully shown, which is a factor of 1.
        const double t = m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toDouble() : 1.0;
        // If a change comes halfway through a fade from grey to green, the new fade starts at that
        // mix, so nothing jumps. Segments beyond the old count start at their target and do not
        // fade; on the first call that is each segment.
        for (int i = 0; i < next.size(); ++i)
            from.append(i < m_to.size() ? lerpColor(i < m_from.size() ? m_from[i] : m_to[i], m_to[i], t) : next[i]);
        m_from = from;
        m_to = next;
        // start() does nothing on a running animation, so it is stopped first to begin again at 0.
        m_fade.stop();
        m_fade.start();
    }
    const QString title = index < stages.size() ? stages.at(index).title : QString();
    setAccessibleName(l10n.isEnglish()
                          ? stepOfText(l10n, index + 1, int(stages.size())) + QStringLiteral(", ") + title + QStringLiteral(". ") +
                                showAllStepsText.text(l10n)
                          : stepOfText(l10n, index + 1, int(stages.size())) + QStringLiteral("، ") + title + QStringLiteral(". ") +
                                showAllStepsText.text(l10n));
    update();
}

// The same words the strip paints, but with the title uncut.
QString StepProgress::lineText() const
{
    const QString title = m_index < m_stages.size() ? m_stages.at(m_index).title : QString();
    return stepOfText(activeL10n(), m_index + 1, int(m_stages.size())) + QStringLiteral(" · ") + title;
}

QList<QColor> StepProgress::segmentColors() const { return m_to; }

QSize StepProgress::sizeHint() const { return {320, 62}; }

// The strip has no child widgets: texts, icon and segments are all painted here, and each
// rectangle is mirrored by hand for right-to-left.
void StepProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    const AppLocalizations &l10n = activeL10n();
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, height() - 1, width(), 1), t.line);
    const QRect line(16, 10, width() - 32, 22);
    // "All steps" and the expand icon at the end.
    const QFont endFont = AppFonts::make(theme.families(TextRole::labelMedium), 13, 600);
    const QString endText = allSteps.text(l10n);
    // The extra 24 leaves room for the icon, which is drawn at the trailing end of the same
    // rectangle.
    const int endWidth = QFontMetrics(endFont).horizontalAdvance(endText) + 24;
    const QRect endRect = QStyle::visualRect(layoutDirection(), rect(), QRect(line.right() - endWidth, line.top(), endWidth, line.height()));
    // What is left for the step text after the end block and a gap of 8. At a width of 320 the
    // line is 288 wide, so an end block of 84 leaves 196.
    const QRect textRect = QStyle::visualRect(layoutDirection(), rect(), QRect(line.left(), line.top(), line.width() - endWidth - 8, line.height()));
    p.setPen(t.accentInk);
    p.setFont(endFont);
    p.drawText(endRect, Qt::AlignVCenter | Qt::AlignLeading, endText);
    p.setFont(iconFont(20));
    p.drawText(endRect, Qt::AlignVCenter | Qt::AlignTrailing, QString(iconGlyph(IconSubject::expandMore)));
    // "Step n of m · title", cut with an ellipsis.
    const QFont muted = AppFonts::make(theme.families(TextRole::bodySmall), 13);
    const QFont strong = AppFonts::make(theme.families(TextRole::labelLarge), 14, 600);
    const QString head = stepOfText(l10n, m_index + 1, int(m_stages.size())) + QStringLiteral(" · ");
    // Capped at the space available, so the width left for the title cannot become negative in a
    // very narrow strip.
    const int headWidth = std::min(textRect.width(), QFontMetrics(muted).horizontalAdvance(head));
    // textRect is already in its mirrored place, so its two parts are mirrored within it and not
    // within the whole widget.
    const QRect headRect = QStyle::visualRect(layoutDirection(), textRect, QRect(textRect.left(), textRect.top(), headWidth, textRect.height()));
    const QRect titleRect = QStyle::visualRect(layoutDirection(), textRect,
                                               QRect(textRect.left() + headWidth, textRect.top(), textRect.width() - headWidth, textRect.height()));
    p.setPen(t.inkMuted);
    p.setFont(muted);
    p.drawText(headRect, Qt::AlignVCenter | Qt::AlignLeading, head);
    p.setPen(t.ink);
    p.setFont(strong);
    const QString title = m_index < m_stages.size() ? m_stages.at(m_index).title : QString();
    // Only the title is shortened; the step count in front of it is drawn as it is.
    p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeading, QFontMetrics(strong).elidedText(title, Qt::ElideRight, titleRect.width()));
    // The segments.
    const int n = int(m_to.size());
    // Without stages there is nothing to draw, and the width below would divide by zero.
    if (n == 0)
        return;
    // The line's bottom is 31, so the segments run from 43 to 48, inside the 62 px of sizeHint().
    const qreal gap = 4, y = line.bottom() + 12;
    // The gaps lie only between segments: at a line width of 288, four of them get (288 - 12) / 4
    // = 69 each, and the last ends exactly at the line's end.
    const qreal w = (line.width() - gap * (n - 1)) / n;
    const double fade = m_fade.state() == QAbstractAnimation::Running ? m_fade.currentValue().toDouble() : 1.0;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        // In right-to-left the first stage takes the rightmost slot: with four segments, 0 goes to
        // slot 3.
        const int slot = layoutDirection() == Qt::RightToLeft ? n - 1 - i : i;
        p.setBrush(lerpColor(i < m_from.size() ? m_from[i] : m_to[i], m_to[i], fade));
        p.drawRoundedRect(QRectF(line.left() + slot * (w + gap), y, w, 5), 2.5, 2.5);
    }
}

// The context only serves to find the window the sheet belongs to, and may be null. onSelect may
// be empty; a tap then just closes the sheet.
void showAllSteps(QWidget *context, const QList<FormStage> &stages, int index, std::function<void(int)> onSelect)
{
    auto *list = new StepList(false);
    list->setStages(stages, index);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    // Grows with the number of stages up to a limit, beyond which the list scrolls: three stages
    // ask for 216, and seven would need 440 but get 420.
    scroll->setMinimumHeight(std::min(int(stages.size()) * 56 + 48, 420));
    auto *sheet = new BottomSheet(context ? context->window() : nullptr, scroll, true);
    // With the sheet as the receiver, the connection ends when the sheet is destroyed. The sheet
    // is told to close before the callback runs, so whatever the callback opens or changes comes
    // after that request.
    QObject::connect(list, &StepList::selected, sheet, [sheet, onSelect = std::move(onSelect)](int i) {
        sheet->dismiss();
        if (onSelect)
            onSelect(i);
    });
    sheet->open();
}

} // namespace ravlo
