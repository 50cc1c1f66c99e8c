/*
 * Builds the settings list and paints its rows. setSections() stores the visible sections and the
 * chosen one, then either rebuilds the widgets or just refreshes their state. rebuild() creates
 * headings and rows from the groups and ends in refreshItems(), which hands each row its chosen
 * flag, the width class and a trailing value. The rows paint themselves from that state and report
 * clicks through the callback given to the constructor. Language and settings changes arrive
 * through container listeners and also end in refreshItems().
 */
#include "presentation/features/settings/view/settings_nav.h"

#include "l10n/tx.h"
#include "presentation/app/services/app_services.h"
#include "presentation/layout/edge_margins.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/fonts.h"
#include "presentation/theme/icons.h"
#include "presentation/theme/letter_spacing.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kSettings{u"Settings", u"الإعدادات"};
constexpr Tx kSystem{u"System", u"حسب النظام"};
constexpr Tx kLight{u"Light", u"فاتح"};
constexpr Tx kDark{u"Dark", u"داكن"};
constexpr int kPadding = 12;

} // namespace

IconSubject sectionIcon(SettingsSection section)
{
    switch (section) {
    case SettingsSection::language: return IconSubject::translate;
    case SettingsSection::connection: return IconSubject::globe;
    case SettingsSection::issuer: return IconSubject::business;
    case SettingsSection::signing: return IconSubject::key;
    case SettingsSection::pos: return IconSubject::pointOfSale;
    case SettingsSection::products: return IconSubject::storefront;
    case SettingsSection::codes: return IconSubject::list;
    case SettingsSection::receivers: return IconSubject::person;
    case SettingsSection::defaults: return IconSubject::article;
    case SettingsSection::transfer: return IconSubject::importExport;
    case SettingsSection::appearance: return IconSubject::brightnessAuto;
    case SettingsSection::backup: return IconSubject::backupRestore;
    case SettingsSection::diagnostics: return IconSubject::bugReport;
    }
    // The switch has no default, so a compiler can warn when a new section lacks a case; this
    // return serves values outside the enumeration.
    return IconSubject::settings;
}

SettingsNavItem::SettingsNavItem(SettingsSection section, QWidget *parent) : QAbstractButton(parent), m_section(section)
{
    setObjectName(QStringLiteral("nav-") + SettingsSections::name(section));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets layouts ask heightForWidth(), as the wrapped subtitle makes a compact row's height
    // depend on its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SettingsNavItem::setState(bool chosen, bool compact, std::optional<QString> trailing)
{
    m_chosen = chosen;
    m_compact = compact;
    m_trailing = std::move(trailing);
    // Set again on every call, so a refresh after a language change also updates the name that
    // screen readers announce.
    setAccessibleName(SettingsSections::title(m_section, activeL10n()));
    // A switch between compact and wide changes the row's height, so the layout must ask for it
    // again; a repaint alone would keep the old size.
    updateGeometry();
    update();
}

// Used both for measuring and for painting, so the heavier weight of a chosen row is counted in
// its height and its elision.
QFont SettingsNavItem::titleFont() const
{
    const AppTheme theme = themeFor(this);
    QFont font = theme.font(TextRole::bodyMedium);
    font.setWeight(m_chosen ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont SettingsNavItem::smallFont() const { return AppFonts::make(themeFor(this).families(TextRole::bodySmall), 12); }

QSize SettingsNavItem::sizeHint() const { return {220, heightForWidth(220)}; }

QSize SettingsNavItem::minimumSizeHint() const { return {120, m_compact ? 56 : 38}; }

int SettingsNavItem::heightForWidth(int width) const
{
    if (!m_compact)
        return 38;
    // Title, then the subtitle on at most two lines.
    const QFontMetrics title(titleFont());
    const QFontMetrics small(smallFont());
    const int textWidth = std::max(40, width - 2 * kPadding - 18 - 12 - 20 - 8);
    const QRect sub = small.boundingRect(QRect(0, 0, textWidth, 2 * small.lineSpacing()), Qt::TextWordWrap,
                                         SettingsSections::subtitle(m_section, activeL10n()));
    // The 16 is 8 px above the title and 8 px below the subtitle, and the 2 is the gap that
    // paintEvent() leaves between them. With a title 20 px high and lines of 16 px, one subtitle
    // line gives 54, raised to 56, and two lines give 70.
    return std::max(56, 16 + title.height() + 2 + std::min(sub.height(), 2 * small.lineSpacing()));
}

void SettingsNavItem::paintEvent(QPaintEvent *)
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    const AppLocalizations &l10n = activeL10n();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect().adjusted(6, 1, -6, -1);
    if (m_chosen || underMouse() || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_chosen ? t.accentSoft : lerpColor(t.surface, t.ink, 0.05));
        p.drawRoundedRect(area, 8, 8);
    }
    const Qt::LayoutDirection dir = layoutDirection();
    // Positions below are worked out as if left to right and mirrored only when drawn. In a row
    // 220 px wide the icon's pixels 18 to 35 become 184 to 201 in a right-to-left layout.
    const auto visual = [&](const QRect &logical) { return QStyle::visualRect(dir, rect(), logical); };
    // start is the first free pixel and end is one past the last; both move inwards as parts are
    // placed. A width of 220 begins with start 18 and end 202.
    int start = area.left() + kPadding - 6 + 6;
    int end = area.right() - kPadding + 1;
    // Icon, 18 px.
    const QRect icon(start, 0, 18, height());
    p.setFont(iconFont(18));
    p.setPen(m_chosen ? t.ink : t.inkMuted);
    p.drawText(visual(icon), Qt::AlignCenter, QString(iconGlyph(sectionIcon(m_section))));
    start += 18 + 12;
    if (m_compact) {
        const QRect chevron(end - 20, 0, 20, height());
        p.setFont(iconFont(20));
        p.setPen(t.inkMuted);
        // Mirroring moves the rectangle but does not flip the glyph, so the direction is chosen
        // here.
        const IconSubject glyph = dir == Qt::RightToLeft ? IconSubject::chevronStart : IconSubject::chevronEnd;
        p.drawText(visual(chevron), Qt::AlignCenter, QString(iconGlyph(glyph)));
        end -= 28;
    }
    if (m_trailing) {
        const QFontMetrics small(smallFont());
        // The trailing value gets at most half of the space left, so the title keeps room. In a
        // wide row of 220 px, start is 48 and end is 202, which caps it at 77 px; longer text is
        // elided.
        const int w = std::min(small.horizontalAdvance(*m_trailing) + 2, std::max(0, (end - start) / 2));
        const QRect trailing(end - w, 0, w, height());
        p.setFont(smallFont());
        p.setPen(t.inkMuted);
        p.drawText(visual(trailing), Qt::AlignVCenter | Qt::AlignRight,
                   small.elidedText(*m_trailing, Qt::ElideRight, w));
        end -= w + 8;
    }
    const QFont titleFont = this->titleFont();
    const QFontMetrics title(titleFont);
    // A very narrow row can push end before start; the width then stays at zero instead of turning
    // negative.
    const int width = std::max(0, end - start);
    const QString titleText = title.elidedText(SettingsSections::title(m_section, l10n), Qt::ElideRight, width);
    p.setFont(titleFont);
    p.setPen(m_chosen ? t.ink : t.inkSoft);
    if (!m_compact) {
        p.drawText(visual(QRect(start, 0, width, height())), Qt::AlignVCenter | Qt::AlignLeading, titleText);
        return;
    }
    const QFontMetrics small(smallFont());
    const int top = 8;
    p.drawText(visual(QRect(start, top, width, title.height())), Qt::AlignVCenter | Qt::AlignLeading, titleText);
    p.setFont(smallFont());
    p.setPen(t.inkMuted);
    // Two lines high, the same limit that heightForWidth() puts on the subtitle.
    const QRect sub(start, top + title.height() + 2, width, 2 * small.lineSpacing());
    p.drawText(visual(sub), Qt::AlignTop | Qt::AlignLeading | Qt::TextWordWrap,
               SettingsSections::subtitle(m_section, l10n));
}

SettingsNav::SettingsNav(AppServices &services, std::function<void(SettingsSection)> choose, QWidget *parent)
    : ThemedWidget(parent), m_services(services), m_choose(std::move(choose))
{
    setObjectName(QStringLiteral("settingsNav"));
    // The list scrolls when the window is too low for it.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    // The scroll area takes ownership of the content widget, which is why it was created without a
    // parent.
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    m_content = content;
    auto *column = new QVBoxLayout(content);
    setEdgeMargins(column, 8, 16, 8, 16);
    column->setSpacing(0);
    m_title = new QLabel(content);
    m_title->setTextFormat(Qt::PlainText);
    auto *titleRow = new QHBoxLayout;
    setEdgeMargins(titleRow, 12, 0, 12, 12);
    titleRow->addWidget(m_title);
    column->addLayout(titleRow);
    m_list = new QVBoxLayout;
    m_list->setSpacing(2);
    column->addLayout(m_list);
    column->addStretch(1);
    Container &c = services.container();
    m_subscriptions.push_back(c.listen<AppLanguage>(services.data.appLanguageProvider, [this](const auto &) { refreshItems(); }));
    m_subscriptions.push_back(
        c.listen<AsyncValue<AppSettings>>(services.settings.appSettingsProvider, [this](const auto &) { refreshItems(); }));
    // Needs m_title and m_list in place. It runs rebuild() with no visible sections yet, so the
    // list stays empty until setSections() is called.
    retranslate();
    refreshTheme();
}

std::optional<QString> SettingsNav::trailingOf(SettingsSection section) const
{
    Container &c = m_services.container();
    const AppLocalizations &l10n = activeL10n();
    // Each language is named in its own script whatever the interface language is, so these two
    // texts are not translated.
    if (section == SettingsSection::language)
        return c.read(m_services.data.appLanguageProvider) == AppLanguage::en ? QStringLiteral("English")
                                                                             : QStringLiteral("العربية");
    if (section == SettingsSection::appearance) {
        const AsyncValue<AppSettings> settings = c.read(m_services.settings.appSettingsProvider);
        // While the settings hold no value, the default theme mode is shown.
        switch (settings.value.value_or(AppSettings::defaults()).themeMode) {
        case AppThemeMode::system: return kSystem.text(l10n);
        case AppThemeMode::light: return kLight.text(l10n);
        case AppThemeMode::dark: return kDark.text(l10n);
        }
    }
    return std::nullopt;
}

void SettingsNav::setSections(const QList<SettingsSection> &visible, std::optional<SettingsSection> chosen)
{
    // Compared before m_visible is overwritten. When just the choice changes, the existing row
    // widgets are kept, and with them their keyboard focus.
    const bool changed = visible != m_visible;
    m_visible = visible;
    m_chosen = chosen;
    if (changed)
        rebuild();
    else
        refreshItems();
}

// Returns null for a section without a row. The pointer should not be kept across a rebuild(),
// which replaces the rows.
SettingsNavItem *SettingsNav::item(SettingsSection section) const
{
    for (SettingsNavItem *i : m_items) {
        if (i->section() == section)
            return i;
    }
    return nullptr;
}

QStringList SettingsNav::headings() const
{
    QStringList texts;
    for (QLabel *h : m_headings)
        texts << h->text();
    return texts;
}

void SettingsNav::rebuild()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop because a row's own click may have led here
            // through m_choose. Hiding it at once keeps the old row from showing over the new ones
            // until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting that does not delete its widget.
        delete item;
    }
    m_headings.clear();
    m_items.clear();
    const AppTheme theme = themeFor(this);
    const AppLocalizations &l10n = activeL10n();
    bool first = true;
    for (const SettingsSections::Group &group : SettingsSections::groups(l10n)) {
        QList<SettingsSection> shown;
        // The group decides the order, not m_visible: a group of A, B, C with C and A visible
        // shows A, then C. A visible section that belongs to no group gets no row.
        for (SettingsSection s : group.sections) {
            if (m_visible.contains(s))
                shown.append(s);
        }
        if (shown.isEmpty())
            continue;
        auto *heading = new QLabel(group.heading.toUpper(), m_content);
        heading->setTextFormat(Qt::PlainText);
        // The first heading shown sits closer to the title. Groups skipped as empty leave the flag
        // set, so the smaller gap goes to the first one that really appears.
        heading->setContentsMargins(12, first ? 4 : 16, 12, 6);
        QFont font = AppFonts::make(theme.families(TextRole::labelSmall), 11.5, 600, latinSpacing(theme.arabic, 0.5));
        styleLabel(heading, font, theme.tokens.inkMuted);
        m_list->addWidget(heading);
        m_headings.append(heading);
        first = false;
        for (SettingsSection s : shown) {
            auto *item = new SettingsNavItem(s, m_content);
            // The section is captured by value, as the loop variable is gone by the time of the
            // click. m_choose must hold a function by then.
            connect(item, &QAbstractButton::clicked, this, [this, s] { m_choose(s); });
            m_list->addWidget(item);
            m_items.append(item);
        }
    }
    // New rows start unchosen, wide and without a trailing value, so they need their state right
    // away.
    refreshItems();
}

void SettingsNav::refreshItems()
{
    m_compact = WindowSize::of(this) == WindowSize::compact;
    for (SettingsNavItem *item : m_items) {
        // With no section chosen, the empty optional equals no section and no row is highlighted.
        item->setState(m_chosen == item->section(), m_compact, trailingOf(item->section()));
        item->setMinimumHeight(m_compact ? 56 : 38);
    }
}

void SettingsNav::paintEvent(QPaintEvent *)
{
    if (m_compact)
        return;
    // Closed towards the detail by a border on the end side.
    QPainter p(this);
    const int x = isRightToLeft() ? 0 : width() - 1;
    p.setPen(tokens().line);
    p.drawLine(x, 0, x, height());
}

void SettingsNav::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    // Refreshes when the width class flips, not at each step of a resize.
    if ((WindowSize::of(this) == WindowSize::compact) != m_compact)
        refreshItems();
}

void SettingsNav::retranslate()
{
    m_title->setText(kSettings.text(activeL10n()));
    // Heading texts are set only when the labels are created, so a new language needs new ones.
    rebuild();
}

void SettingsNav::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_title, theme.font(TextRole::titleLarge), theme.tokens.ink);
    // The same font values as in rebuild(); change both together, or headings will look different
    // after a theme change.
    for (QLabel *h : m_headings)
        styleLabel(h, AppFonts::make(theme.families(TextRole::labelSmall), 11.5, 600, latinSpacing(theme.arabic, 0.5)),
                   theme.tokens.inkMuted);
    // The border's colour is read while painting, so a repaint is enough to update it.
    update();
}

} // namespace ravlo
