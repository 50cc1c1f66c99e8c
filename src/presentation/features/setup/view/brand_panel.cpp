/*
 * Draws the brand side of the setup screens: a mark of icon and words, a dark panel with headline,
 * points and footer, and a compact line with the mark and a language button. The mark is painted
 * by hand and measured with the same fonts it is drawn with, so size hints, cut detection and
 * painting must be changed together. The panel paints its own background and puts its labels in a
 * transparent scroll area above it. Texts are set in retranslate() and colours in refreshTheme(),
 * both of which the panel's constructor calls once its labels exist.
 */
#include "presentation/features/setup/view/brand_panel.h"

#include "l10n/tx.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/letter_spacing.h"
#include "presentation/widgets/small_actions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kTagline{u"E-INVOICING PLATFORM", u"منصة الفوترة الإلكترونية"};
constexpr Tx kHeadline{u"E-invoices and e-receipts for the Egyptian Tax Authority.",
                       u"الفواتير والإيصالات الإلكترونية لمصلحة الضرائب المصرية."};
constexpr Tx kPointOne{u"Invoices, credit notes and receipts from one app.",
                       u"الفواتير وإشعارات الخصم والإيصالات من تطبيق واحد."};
constexpr Tx kPointTwo{u"Drafts and customers follow you between desktop and phone.",
                       u"المسودات والعملاء معك بين الكمبيوتر والهاتف."};
// Width of the strip over which cut words fade out. It is also the least room the mark asks for
// beside its icon.
constexpr int kFade = 24;

// The gap between the two words is the space that begins kProduct, so measuring and drawing both
// include it without a separate constant.
const QString kBrand = QStringLiteral("J8");
const QString kProduct = QStringLiteral(" Invoice");

// The panel is dark in both themes: its colours come from the dark set.
const J8Tokens &onPanel() { return J8Tokens::dark(); }

} // namespace

Wordmark::Wordmark(int size, bool onDark, QWidget *parent) : ThemedWidget(parent), m_size(size), m_onDark(onDark)
{
    m_icon = QPixmap(AppFonts::assetsFolder() + QStringLiteral("/branding/app_icon.png"));
    setAccessibleName(QStringLiteral("J8 E-Invoicing"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    retranslate();
}

QString Wordmark::words() { return kBrand + kProduct; }

// The letters scale with the icon: a mark of size 56 gets 25.76, one of size 40 gets 18.4.
QFont Wordmark::wordFont(bool bold) const
{
    return AppFonts::make({AppFonts::poppins()}, 0.46 * m_size, bold ? 700 : 400, -0.3);
}

QFont Wordmark::taglineFont() const
{
    return AppFonts::make({AppFonts::poppins(), AppFonts::sansArabic()}, 10.5, 500,
                          latinSpacing(themeFor(this).arabic, 3.2));
}

QString Wordmark::tagline() const { return kTagline.text(activeL10n()); }

// The two words differ in weight, so each is measured with its own font; one pixel is added as
// reserve.
int Wordmark::wordsWidth() const
{
    return QFontMetrics(wordFont(true)).horizontalAdvance(kBrand) + QFontMetrics(wordFont(false)).horizontalAdvance(kProduct) + 1;
}

// Size 40 on a light surface: the gap is 10 and the text height 20 (19.32 rounded up), so the icon
// decides the height of 40. Size 56 on dark: the text line is 28, to which 4 and the tagline's
// height are added, and the wider of words and tagline sets the width.
QSize Wordmark::sizeHint() const
{
    const int gap = qRound(0.25 * m_size);
    int width = wordsWidth();
    int textHeight = qCeil(0.46 * m_size * 1.05);
    if (m_onDark) {
        width = std::max(width, QFontMetrics(taglineFont()).horizontalAdvance(tagline()));
        textHeight += 4 + QFontMetrics(taglineFont()).height();
    }
    return {m_size + gap + width, std::max(m_size, textHeight)};
}

// Lets a layout squeeze the mark down to icon, gap and fade strip. For size 56 that is 56 + 14 +
// 24 = 94 pixels.
QSize Wordmark::minimumSizeHint() const { return {m_size + qRound(0.25 * m_size) + kFade, sizeHint().height()}; }

QRect Wordmark::iconRect() const
{
    const QRect logical(0, (height() - m_size) / 2, m_size, m_size);
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

// The width is capped at what the hint asks for, so in a wide widget the words stay next to the
// icon, also when mirrored. It is never negative: with size 40 the words start at 50, and a widget
// 45 wide gives 0 instead of -5.
QRect Wordmark::wordsRect() const
{
    const int x = m_size + qRound(0.25 * m_size);
    const int width = std::max(0, std::min(sizeHint().width() - x, this->width() - x));
    const QRect logical(x, 0, width, height());
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

bool Wordmark::wordsCut() const { return wordsRect().width() < wordsWidth(); }

void Wordmark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect icon = iconRect();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(icon), 0.23 * m_size, 0.23 * m_size);
    // The rounded clip is meant for the icon alone. Without the restore it would still be in force
    // below and cut the words away.
    p.save();
    p.setClipPath(rounded);
    p.drawPixmap(icon, m_icon);
    p.restore();

    // The words and tagline are drawn left to right into an image of their own, so that a cut
    // end fades out whatever stands behind the mark.
    const QRect area = wordsRect();
    // An image of zero width would be a null image that cannot be painted on.
    if (area.width() <= 0)
        return;
    // The image is allocated in device pixels and told its ratio, which keeps the text sharp while
    // the coordinates below stay logical. At ratio 2, an area of 100 by 56 gets 200 by 112 pixels.
    const qreal ratio = devicePixelRatioF();
    QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The inner block ends this painter before the image is drawn onto the widget.
        QPainter w(&image);
        w.setRenderHint(QPainter::TextAntialiasing);
        w.setLayoutDirection(Qt::LeftToRight);
        const QColor ink = m_onDark ? QColor(Qt::white) : tokens().ink;
        const QFont bold = wordFont(true);
        const QFont regular = wordFont(false);
        const int lineHeight = qCeil(0.46 * m_size * 1.05);
        int textHeight = lineHeight;
        if (m_onDark)
            textHeight += 4 + QFontMetrics(taglineFont()).height();
        const int top = (area.height() - textHeight) / 2;
        const QFontMetrics bm(bold);
        // Centres the font's box from ascent to descent in the line. With top 0, line height 28,
        // ascent 27 and descent 9 the baseline is at 23: the box runs from -4 to 32, and its
        // middle is 14, that of the line.
        const int baseline = top + (lineHeight + bm.ascent() - bm.descent()) / 2;
        w.setPen(ink);
        w.setFont(bold);
        w.drawText(QPointF(0, baseline), kBrand);
        w.setFont(regular);
        w.drawText(QPointF(bm.horizontalAdvance(kBrand), baseline), kProduct);
        if (m_onDark) {
            const QFont small = taglineFont();
            w.setFont(small);
            w.setPen(onPanel().sidebarInk);
            // The distance of 4 below the words is the same one that sizeHint() and textHeight
            // count; a change has to be made in all three places.
            w.drawText(QPointF(0, top + lineHeight + 4 + QFontMetrics(small).ascent()), tagline());
        }
        if (wordsCut()) {
            // Only the gradient's alpha matters, because DestinationIn multiplies what is already
            // in the image by it. In an area 100 wide the text is full up to 76, half visible at
            // 88 and gone at 100. The fill is limited to the strip, so the text before it is
            // untouched.
            QLinearGradient fade(area.width() - kFade, 0, area.width(), 0);
            fade.setColorAt(0, Qt::black);
            fade.setColorAt(1, Qt::transparent);
            w.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            w.fillRect(QRect(area.width() - kFade, 0, kFade, area.height()), fade);
        }
    }
    p.drawImage(area.topLeft(), image);
}

void Wordmark::retranslate()
{
    // The tagline's width differs between languages and enters the size hint, so the layout has to
    // ask again besides the repaint.
    updateGeometry();
    update();
}

NavyLanguageButton::NavyLanguageButton(AppServices &services, QWidget *parent) : ThemedWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toggle = new LanguageToggleButton(services, this);
    layout->addWidget(m_toggle);
    m_toggle->button()->setStyleSheet(
        QStringLiteral("QPushButton { color: #ffffff; background: transparent; border: 1px solid rgba(255,255,255,0.22);"
                       " border-radius: 9px; min-height: 34px; max-height: 34px; padding: 0 12px; }"
                       " QPushButton:hover { background: rgba(255,255,255,0.08); }"));
    refreshTheme();
}

void NavyLanguageButton::refreshTheme()
{
    // After the toggle's own theme pass, which paints its icon for a light surface.
    QTimer::singleShot(0, this, [this] { m_toggle->button()->setIcon(themedIcon(IconSubject::translate, Qt::white)); });
}

// The content is created without a parent and handed to the scroll area, which then owns it.
BrandPanel::BrandPanel(AppServices &services, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("brandPanel"));
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    setEdgeMargins(column, 48, 48, 40, 32);
    column->setSpacing(0);
    m_mark = new Wordmark(56, true, content);
    column->addWidget(m_mark);
    // A widget and not plain layout spacing, so that resizeEvent() can change its height and
    // markGap() can read it.
    m_gap = new QWidget(content);
    m_gap->setFixedHeight(40);
    column->addWidget(m_gap);
    m_headline = new QLabel(content);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setWordWrap(true);
    column->addWidget(m_headline);
    column->addSpacing(28);
    // retranslate() fills m_points[0] and m_points[1] by index, so the number of rows here and the
    // texts there must agree.
    for (int i = 0; i < 2; ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *check = new QLabel(content);
        check->setFixedSize(24, 24);
        auto *text = new QLabel(content);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        row->addWidget(check, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        column->addLayout(row);
        column->addSpacing(14);
        m_checks.append(check);
        m_points.append(text);
    }
    // Takes up spare height and so keeps the footer at the bottom of a tall panel.
    column->addStretch(1);
    auto *foot = new QHBoxLayout;
    m_address = new QLabel(QString::fromUtf16(makerWebAddress), content);
    m_address->setObjectName(QStringLiteral("makerAddress"));
    m_address->setTextFormat(Qt::PlainText);
    // Keeps the address in left-to-right order when the rest of the panel is mirrored for Arabic.
    m_address->setLayoutDirection(Qt::LeftToRight);
    m_language = new NavyLanguageButton(services, content);
    foot->addWidget(m_address, 0, Qt::AlignVCenter);
    foot->addStretch(1);
    foot->addWidget(m_language, 0, Qt::AlignVCenter);
    column->addLayout(foot);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's size, which gives the stretch above its height and makes
    // the labels wrap to the panel's width. When the height is too small, the panel scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Together with the two auto-fill settings, this lets the background and squares from
    // paintEvent() show through behind the labels.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    retranslate();
    refreshTheme();
}

int BrandPanel::markGap() const { return m_gap->height(); }

// In a panel of 480 by 800 the centre is (440, 810), or (40, 810) from right to left. It lies
// below the bottom edge, so part of the squares is cut off.
QPointF BrandPanel::squaresCentre() const
{
    const qreal x = width() - 40.0;
    return {isRightToLeft() ? width() - x : x, height() + 10.0};
}

void BrandPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), tokens().sidebar);
    // Rotated outline squares partly outside the bottom corner of the end side; mirrored with the
    // layout direction.
    const QPointF centre = squaresCentre();
    // Reversing the angle gives the mirror image of a square turned about its own centre, matching
    // the mirrored position.
    const qreal turn = isRightToLeft() ? -1 : 1;
    const struct { qreal size, angle, alpha; } squares[] = {{180, 18, 0.10}, {270, 30, 0.07}, {360, 42, 0.05}};
    for (const auto &s : squares) {
        p.save();
        // Moving the origin first makes the rotation turn about the square's centre; each square
        // starts again from the saved state, so the angles do not add up.
        p.translate(centre);
        p.rotate(turn * s.angle);
        QColor line(Qt::white);
        line.setAlphaF(s.alpha);
        p.setPen(QPen(line, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(-s.size / 2, -s.size / 2, s.size, s.size), 24, 24);
        p.restore();
    }
}

void BrandPanel::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    m_gap->setFixedHeight(markGapFor(height()));
}

void BrandPanel::retranslate()
{
    // Covers just the panel's own labels; the mark looks up its tagline itself whenever it paints.
    const AppLocalizations &l10n = activeL10n();
    m_headline->setText(kHeadline.text(l10n));
    m_points[0]->setText(kPointOne.text(l10n));
    m_points[1]->setText(kPointTwo.text(l10n));
}

void BrandPanel::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &dark = onPanel();
    // The font families come from the current theme, while the text colours are white or from the
    // dark set, because the panel stays dark in a light theme.
    QFont headline = AppFonts::make(theme.families(TextRole::displaySmall), 34, 600);
    styleLabel(m_headline, headline, Qt::white);
    for (QLabel *point : m_points)
        styleLabel(point, AppFonts::make(theme.families(TextRole::bodyLarge), 15), dark.sidebarInk);
    styleLabel(m_address, AppFonts::make(theme.families(TextRole::bodySmall), 12), dark.sidebarInk);
    // A check mark in a small tinted circle.
    const qreal ratio = devicePixelRatioF();
    // At a pixel ratio of 2 this is 48 by 48 pixels, still drawn and shown as 24 by 24. A new
    // pixmap holds undefined content, so it is cleared before painting.
    QPixmap pixmap(QSize(24, 24) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The block ends the painter before the labels take the pixmap. One picture serves both
        // rows.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = dark.successInk;
        tint.setAlphaF(0.2);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(QRectF(0, 0, 24, 24));
        p.setPen(dark.successInk);
        p.setFont(iconFont(16));
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QString(iconGlyph(IconSubject::check)));
    }
    for (QLabel *check : m_checks)
        check->setPixmap(pixmap);
    // The labels repaint themselves, but the background and squares are painted by the panel and
    // need this request.
    update();
}

// The mark is made for a light surface here, so it has no tagline and uses the theme's ink. It
// takes the stretch: in a narrow row its words are cut and faded while the language button keeps
// its place.
BrandLine::BrandLine(AppServices &services, QWidget *parent) : ThemedWidget(parent)
{
    setObjectName(QStringLiteral("brandLine"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_mark = new Wordmark(40, false, this);
    row->addWidget(m_mark, 1);
    row->addWidget(new LanguageToggleButton(services, this), 0, Qt::AlignVCenter);
}

} // namespace ravlo
