/*
 * Paints the app's navigation column by hand, as a narrow rail or a full-width sidebar, and turns
 * account, sync and signer state into the short texts shown there. The form is chosen in the
 * AppSidebar constructor, which builds the child widgets to match. Data comes in through the set
 * methods, which hand it to a child and ask for a repaint, and clicks go out through stored
 * callbacks. The sync state and the clock are kept between calls, because a timer rebuilds the
 * relative time from them.
 */
#include "presentation/app/window/app_sidebar.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/environment_views.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace ravlo {

namespace {

const QColor mint = argb(0xFF2BD4A4);
// The ink for what lies on mint: the create button's icon and texts, and the count badges.
const QColor navy = argb(0xFF0B1330);

QString appIconPath() { return AppFonts::assetsFolder() + QStringLiteral("/branding/app_icon.png"); }

void paintAppIcon(QPainter &p, const QRect &r)
{
    // Loaded at the first paint and kept for later ones. A QPixmap needs a running
    // QGuiApplication, so it can't be a namespace constant like the colours above.
    static const QPixmap icon(appIconPath());
    QPainterPath clip;
    clip.addRoundedRect(QRectF(r), 9, 9);
    // The save and restore pair confines the rounded clip to the pixmap. Without it the clip would
    // also cut the outline below and whatever the caller paints next.
    p.save();
    p.setClipPath(clip);
    p.drawPixmap(r, icon);
    p.restore();
    p.setPen(QPen(argb(0x24FFFFFF), 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards, so the 1-pixel pen, which is centred on its path, falls wholly inside
    // r.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
}

// Leaves its own pen, brush and font on the painter, so a caller that draws on afterwards has to
// set them again, as AccountCard does.
void paintAvatar(QPainter &p, const QRect &r, const QString &initials)
{
    p.setPen(Qt::NoPen);
    p.setBrush(argb(0x292BD4A4));
    p.drawRoundedRect(QRectF(r), 9, 9);
    p.setPen(mint);
    p.setFont(AppFonts::make({AppFonts::poppins(), AppFonts::sansArabic()}, 13, 600));
    p.drawText(r, Qt::AlignCenter, initials);
}

// The mint create button: a wide one with its key cap, or the rail's square.
class CreateButton final : public QAbstractButton
{
public:
    CreateButton(bool rail, QWidget *parent) : QAbstractButton(parent), m_rail(rail)
    {
        setCursor(Qt::PointingHandCursor);
        // Tab can reach the button, but a click doesn't take the focus away from where the user
        // was working.
        setFocusPolicy(Qt::TabFocus);
        if (rail)
            setFixedSize(44, 44);
        else
            setFixedHeight(42);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? mint.darker(110) : mint);
        p.drawRoundedRect(QRectF(rect()), m_rail ? 12 : 10, m_rail ? 12 : 10);
        if (m_rail) {
            themedIcon(IconSubject::add, navy).paint(&p, QRect(11, 11, 22, 22));
            return;
        }
        // Rects are written for left to right and mirrored here for Arabic. In a button 216 wide,
        // the icon rect at x 14 with width 18 lands at 216 - 14 - 18 = 184.
        const auto visual = [this](QRect r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
        themedIcon(IconSubject::add, navy).paint(&p, visual(QRect(14, 12, 18, 18)));
        const QFont cap = AppTheme::mono(11);
        // Measured from the text, with 6 pixels of padding on each side, so the cap follows the
        // font's real width.
        const int capWidth = QFontMetrics(cap).horizontalAdvance(QStringLiteral("Ctrl N")) + 12;
        const QRect capRect = visual(QRect(width() - 12 - capWidth, (height() - 18) / 2, capWidth, 18));
        p.setBrush(argb(0x1F0B1330));
        p.drawRoundedRect(QRectF(capRect), 5, 5);
        p.setPen(navy);
        p.setFont(cap);
        p.drawText(capRect, Qt::AlignCenter, QStringLiteral("Ctrl N"));
        const QFont labelFont = AppFonts::make({AppFonts::sansArabic()}, 14, 600);
        p.setFont(labelFont);
        // The sum comes to width() - 62 - capWidth. Starting at 42, the label ends at width() - 20
        // - capWidth, 8 pixels before the key cap. The lower bound of 0 keeps a very narrow button
        // from giving a negative width.
        const QRect label = visual(QRect(42, 0, std::max(0, width() - 54 - capWidth - 8 + 12 - 12), height()));
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeading, QFontMetrics(labelFont).elidedText(text(), Qt::ElideRight, label.width()));
    }

private:
    bool m_rail;
};

} // namespace

// The account card at the bottom of the full sidebar, or the rail's avatar.
class AccountCard final : public QAbstractButton
{
public:
    AccountCard(bool rail, QWidget *parent) : QAbstractButton(parent), m_rail(rail)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        if (rail)
            setFixedSize(34, 34);
        else
            setFixedHeight(54);
    }
    // Written directly by AppSidebar::setAccount, which must call update() itself because a plain
    // assignment doesn't repaint the card.
    AccountSummary account;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_rail) {
            paintAvatar(p, rect(), account.initials());
            return;
        }
        const auto visual = [this](QRect r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
        p.setPen(Qt::NoPen);
        p.setBrush(argb(0x0DFFFFFF));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        paintAvatar(p, visual(QRect(10, 10, 34, 34)), account.initials());
        // What remains between the avatar and the chevron. On a card 216 wide it is 132: the text
        // runs from 54 to 186 and the chevron starts at 190.
        const int textWidth = width() - 10 - 34 - 10 - 10 - 16 - 4;
        const QFont nameFont = AppFonts::make({AppFonts::sansArabic()}, 13, 600);
        p.setFont(nameFont);
        p.setPen(Qt::white);
        // With a RIN the name takes the upper row, 10 to 28, and the number the row below it.
        // Without one the name gets the full height and is centred.
        const QRect nameRect = visual(QRect(54, account.rin ? 10 : 0, textWidth, account.rin ? 18 : height()));
        p.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeading, QFontMetrics(nameFont).elidedText(account.name, Qt::ElideRight, textWidth));
        if (account.rin) {
            QColor ink = J8Tokens::of(this).sidebarInk;
            ink.setAlphaF(0.85);
            p.setPen(ink);
            QFont mono = AppTheme::mono(11.5);
            mono.setWeight(QFont::Normal);
            p.setFont(mono);
            // The prefix and the number keep their left-to-right order in an Arabic layout too.
            p.setLayoutDirection(Qt::LeftToRight);
            p.drawText(visual(QRect(54, 28, textWidth, 16)), Qt::AlignVCenter | Qt::AlignLeading,
                       QStringLiteral("RIN ") + *account.rin);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // Mirroring the rect moves the chevron to the other side but doesn't turn the drawing
        // round, so the glyph is chosen by direction as well.
        themedIcon(rtl ? IconSubject::chevronStart : IconSubject::chevronEnd, J8Tokens::of(this).sidebarInk)
            .paint(&p, visual(QRect(width() - 10 - 16, (height() - 16) / 2, 16, 16)));
    }

private:
    bool m_rail;
};

// A line of the full sidebar: an icon, a text and a status dot, in the sidebar's ink.
class StatusLine final : public QWidget
{
public:
    // The inset is empty room under the 22-pixel text row. As part of the widget's own height it
    // disappears with the line, so a hidden line leaves no gap. The line stays hidden until set()
    // brings a status.
    StatusLine(IconSubject icon, int bottomInset, QWidget *parent) : QWidget(parent), m_icon(icon)
    {
        setFixedHeight(22 + bottomInset);
        hide();
    }
    std::optional<SidebarStatus> status;

    void set(std::optional<SidebarStatus> next)
    {
        // An empty status hides the line, which lets the layout close up its room, and clears the
        // old tooltip.
        status = std::move(next);
        setVisible(status.has_value());
        setToolTip(status ? status->text : QString());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!status)
            return;
        const QColor ink = J8Tokens::of(this).sidebarInk;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto visual = [this](QRect r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
        themedIcon(m_icon, ink).paint(&p, visual(QRect(8, 4, 15, 15)));
        const QFont f = AppFonts::make({AppFonts::sansArabic()}, 12, 400);
        p.setFont(f);
        p.setPen(ink);
        // Keeps 8 pixels free before the dot: at a width of 216 the text spans 31 to 193 and the
        // dot starts at 201.
        const QRect text = visual(QRect(8 + 15 + 8, 0, std::max(0, width() - 31 - 8 - 7 - 8), 22));
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading, QFontMetrics(f).elidedText(status->text, Qt::ElideRight, text.width()));
        p.setPen(Qt::NoPen);
        p.setBrush(status->ok ? mint : argb(0xFFF2A516));
        p.drawEllipse(QRectF(visual(QRect(width() - 8 - 7, 8, 7, 7))));
    }

private:
    IconSubject m_icon;
};

// The text and the dot are decided separately. The text goes by order: a running sync wins over a
// missing last time, which wins over the relative time. The dot goes by failure alone, so a failed
// sync after an earlier good one still reads "Last synced" but has an amber dot. Disabled sync
// gives no line at all.
std::optional<SidebarStatus> syncStatus(const CloudSyncState &state, const DateTime &now, const AppLocalizations &l10n)
{
    static constexpr Tx syncing{u"Syncing…", u"جارٍ المزامنة…"};
    static constexpr Tx never{u"Not synced yet", u"لم تتم المزامنة بعد"};
    static constexpr Tx last{u"Last synced ", u"آخر مزامنة "};
    if (!state.enabled)
        return std::nullopt;
    const QString text = state.running        ? syncing.text(l10n)
                         : !state.lastSyncedAt ? never.text(l10n)
                                               : QString(last.text(l10n) + Formats::relative(state.lastSyncedAt, now));
    return SidebarStatus{text, !state.failure};
}

// Active remote signing always gives a line. With no signer, or one with an empty name, the
// general wording stands in for the name. The status is ok only when a signer is present and
// ready, so a missing one shows amber.
std::optional<SidebarStatus> signerStatus(bool remoteSigningActive, const std::optional<CloudSigner> &signer,
                                          const AppLocalizations &l10n)
{
    static constexpr Tx prefix{u"Cloud signer: ", u"التوقيع السحابي: "};
    static constexpr Tx unnamed{u"The cloud signer", u"جهاز التوقيع السحابي"};
    if (!remoteSigningActive)
        return std::nullopt;
    const bool named = signer && !signer->name.isEmpty();
    return SidebarStatus{QString(prefix.text(l10n) + (named ? Formats::isolate(signer->name) : unnamed.text(l10n))),
                         signer && signer->isReady()};
}

// Takes the first character of the first two usable words: "Blue Nile Trading" gives "BN", and "&
// Sons" gives "S" because the "&" is skipped. A name with no usable word, such as one wholly in
// Arabic, gives "J8".
QString AccountSummary::initials() const
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList words;
    for (const QString &word : name.split(space, Qt::SkipEmptyParts)) {
        const QChar first = word.front();
        // isLetterOrNumber() also accepts letters of other scripts, so the range check is what
        // limits the initials to ASCII. It comes first and settles those words at once.
        if (first.unicode() < 128 && (first.isLetterOrNumber() || first == QLatin1Char('_')))
            words.append(word);
    }
    if (words.isEmpty())
        return QStringLiteral("J8");
    QString result;
    for (const QString &word : words.mid(0, 2)) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        // Cuts at a grapheme boundary, so a letter followed by a combining accent keeps its
        // accent. If no boundary is found the result is -1, and one character is taken instead.
        const qsizetype end = graphemes.toNextBoundary();
        result += word.left(end > 0 ? end : 1).toUpper();
    }
    return result;
}

// Without a profile value the default name stands and there is no RIN. Empty fields count as
// missing, so a blank name doesn't replace the default and a blank RIN doesn't open an empty
// second row on the card.
AccountSummary AccountSummary::of(const AsyncValue<IssuerProfile> &profile)
{
    AccountSummary summary{QStringLiteral("J8 Invoice"), std::nullopt};
    if (profile.value) {
        if (!profile.value->name.isEmpty())
            summary.name = profile.value->name;
        if (!profile.value->rin.isEmpty())
            summary.rin = profile.value->rin;
    }
    return summary;
}

// The rail counts further before it caps: 100 shows as "99+" in the full sidebar but as "100" in
// the rail, where the cap starts at 1000 with "999+".
QString countBadgeText(int count, bool rail)
{
    if (rail)
        return count >= 1000 ? QStringLiteral("999+") : QString::number(count);
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

SidebarItem::SidebarItem(SidebarDestination destination, bool rail, QWidget *parent)
    : QAbstractButton(parent), m_rail(rail)
{
    setCursor(Qt::PointingHandCursor);
    // A click keeps the focus in the content area, where the global keys work.
    setFocusPolicy(Qt::TabFocus);
    setDestination(std::move(destination));
}

// Also used to refresh an existing item in place. The selection and hover flags are left as they
// are; paintEvent reads the label, icons and badge from the stored destination.
void SidebarItem::setDestination(SidebarDestination destination)
{
    m_destination = std::move(destination);
    setText(m_destination.label);
    setToolTip(m_destination.label + QStringLiteral(" (") + m_destination.shortcut + QLatin1Char(')'));
    setAccessibleName(m_destination.label);
    update();
}

void SidebarItem::setSelected(bool selected)
{
    m_selected = selected;
    // The selection is only painted, so this description is what tells assistive tools about it.
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

// One badge at most, in this order: count, coloured dot, text. A count of 3 with a colour set
// shows "3" and the colour goes unused. The dot is reported as an empty string, which differs from
// nullopt, no badge. The rail has no room for the text form and leaves it out.
std::optional<QString> SidebarItem::badgeShown() const
{
    if (m_destination.badgeCount >= 1)
        return countBadgeText(m_destination.badgeCount, m_rail);
    if (m_destination.badgeColor)
        return QString();
    if (!m_rail && m_destination.badgeText)
        return *m_destination.badgeText;
    return std::nullopt;
}

// The rail height adds up the rows painted in paintEvent: 7 of padding, a 30 highlight, a 4 gap, a
// 16 label and 7 of padding, 64 in all. Change both together.
QSize SidebarItem::sizeHint() const { return m_rail ? QSize(68, 7 + 30 + 4 + 16 + 7) : QSize(200, 40); }

void SidebarItem::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Hover is tracked here because paintEvent picks the background from this flag, and update()
    // is needed for the change to show.
    m_hovered = true;
    update();
}

void SidebarItem::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void SidebarItem::paintEvent(QPaintEvent *)
{
    const J8Tokens &t = J8Tokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto visual = [this](QRect r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
    const QColor labelColor = m_selected ? QColor(Qt::white) : t.sidebarInk;
    const IconSubject icon = m_selected ? m_destination.selectedIcon : m_destination.icon;
    const QColor iconColor = m_selected ? mint : t.sidebarInk;
    const auto badge = badgeShown();
    if (m_rail) {
        const QRect highlight((width() - 48) / 2, 7, 48, 30);
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? t.sidebarSelected : (m_hovered ? argb(0x0DFFFFFF) : QColor(Qt::transparent)));
        p.drawRoundedRect(QRectF(highlight), 15, 15);
        // An odd size of 21 puts 10 pixels on each side of the highlight's centre pixel.
        const QRect iconRect(highlight.center().x() - 10, highlight.center().y() - 10, 21, 21);
        themedIcon(icon, iconColor).paint(&p, iconRect);
        if (badge) {
            if (badge->isEmpty()) {
                p.setBrush(*m_destination.badgeColor);
                p.drawEllipse(QRectF(iconRect.right() - 4, iconRect.top() - 2, 8, 8));
            } else {
                const QFont f = AppFonts::make({AppFonts::sansArabic()}, 10, 700);
                // Never narrower than its height of 16, so a single digit sits in a circle and
                // longer counts stretch it into a pill.
                const int w = std::max(16, QFontMetrics(f).horizontalAdvance(*badge) + 8);
                const QRect b(iconRect.center().x() + 2, iconRect.top() - 4, w, 16);
                p.setBrush(mint);
                p.drawRoundedRect(QRectF(b), 8, 8);
                p.setPen(navy);
                p.setFont(f);
                p.drawText(b, Qt::AlignCenter, *badge);
            }
        }
        const QFont f = AppFonts::make({AppFonts::sansArabic()}, 11, m_selected ? 600 : 500);
        p.setFont(f);
        p.setPen(labelColor);
        const QRect label(0, 7 + 30 + 4, width(), 16);
        p.drawText(label, Qt::AlignCenter, QFontMetrics(f).elidedText(m_destination.label, Qt::ElideRight, width()));
        return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(m_selected ? t.sidebarSelected : (m_hovered ? argb(0x0DFFFFFF) : QColor(Qt::transparent)));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    if (m_selected) {
        p.setBrush(mint);
        p.drawRect(visual(QRect(0, 8, 3, height() - 16)));
    }
    themedIcon(icon, iconColor).paint(&p, visual(QRect(12, (height() - 19) / 2, 19, 19)));
    // The label's far limit, moved inwards by whichever badge is drawn. At a width of 216 it
    // starts at 204; a 20-wide count badge takes 184 to 204 and leaves 176, so the label, starting
    // at 43, gets 133 pixels and stops 8 short of the badge.
    int end = width() - 12;
    if (badge) {
        // Tests the count first, in the same order as badgeShown(), so the text is drawn in the
        // style it was made for.
        if (m_destination.badgeCount >= 1) {
            const QFont f = AppFonts::make({AppFonts::sansArabic()}, 11.5, 700);
            const int w = std::max(20, QFontMetrics(f).horizontalAdvance(*badge) + 12);
            const QRect b = visual(QRect(end - w, (height() - 20) / 2, w, 20));
            p.setBrush(mint);
            p.drawRoundedRect(QRectF(b), 10, 10);
            p.setPen(navy);
            p.setFont(f);
            p.drawText(b, Qt::AlignCenter, *badge);
            end -= w + 8;
        } else if (badge->isEmpty()) {
            p.setBrush(*m_destination.badgeColor);
            p.drawEllipse(QRectF(visual(QRect(end - 8, (height() - 8) / 2, 8, 8))));
            // The dot's 8 pixels plus a gap of 8.
            end -= 16;
        } else {
            const QFont f = AppFonts::make({AppFonts::sansArabic()}, 12, 500);
            QColor c = labelColor;
            c.setAlphaF(0.75);
            p.setPen(c);
            p.setFont(f);
            const int w = QFontMetrics(f).horizontalAdvance(*badge);
            p.drawText(visual(QRect(end - w, 0, w, height())), Qt::AlignVCenter | Qt::AlignLeading, *badge);
            end -= w + 8;
        }
    }
    const QFont f = AppFonts::make({AppFonts::sansArabic()}, 14, m_selected ? 600 : 500);
    p.setFont(f);
    p.setPen(labelColor);
    const QRect label = visual(QRect(12 + 19 + 12, 0, std::max(0, end - 43), height()));
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeading, QFontMetrics(f).elidedText(m_destination.label, Qt::ElideRight, label.width()));
}

AppSidebar::AppSidebar(bool rail, QWidget *parent) : ThemedWidget(parent), m_rail(rail)
{
    setFixedWidth(rail ? 84 : 248);
    auto *layout = new QVBoxLayout(this);
    if (rail)
        layout->setContentsMargins(8, 16, 8, 14);
    else
        layout->setContentsMargins(16, 22, 16, 16);
    layout->setSpacing(0);
    // The word mark (or the rail's icon) is painted in paintEvent; this keeps its room.
    layout->addSpacing(rail ? 36 + 14 : 36);
    // Both forms use one chip but place it differently: under the word mark in the full sidebar,
    // above the account avatar in the rail.
    m_chip = new EnvironmentChip(true, rail, rail, this);
    if (!rail) {
        layout->addSpacing(12);
        auto *chipRow = new QHBoxLayout;
        chipRow->setContentsMargins(6, 0, 6, 0);
        chipRow->addWidget(m_chip);
        chipRow->addStretch();
        layout->addLayout(chipRow);
        layout->addSpacing(18);
    }
    m_create = new CreateButton(rail, this);
    connect(m_create, &QAbstractButton::clicked, this, [this] {
        // Tested at the click, since setCreate() can replace or clear the command long after this
        // connection is made.
        if (m_createCommand)
            m_createCommand();
    });
    layout->addWidget(m_create, 0, rail ? Qt::AlignHCenter : Qt::Alignment());
    layout->addSpacing(rail ? 14 : 18);
    m_itemColumn = new QWidget(this);
    auto *items = new QVBoxLayout(m_itemColumn);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(rail ? 0 : 2);
    layout->addWidget(m_itemColumn);
    layout->addStretch(1);
    // The rail gets no status lines, so code that uses these two pointers has to check for the
    // rail or for null first, as setStatus(), tellSync() and the two getters do.
    if (!rail) {
        m_signerLine = new StatusLine(IconSubject::key, 8, this);
        m_syncLine = new StatusLine(IconSubject::cloud, 0, this);
        layout->addWidget(m_signerLine);
        layout->addWidget(m_syncLine);
        layout->addSpacing(10);
    }
    if (rail) {
        layout->addWidget(m_chip, 0, Qt::AlignHCenter);
        layout->addSpacing(10);
    }
    m_account = new AccountCard(rail, this);
    connect(m_account, &QAbstractButton::clicked, this, [this] {
        if (m_openAccount)
            m_openAccount();
    });
    layout->addWidget(m_account, 0, rail ? Qt::AlignHCenter : Qt::Alignment());
    // Gives the card a name before the first real account arrives. Its avatar then reads "JI",
    // from the first letters of the two words.
    setAccount(AccountSummary{QStringLiteral("J8 Invoice"), std::nullopt});
    retranslate();
}

// Updates items in place and adds or deletes only at the end, so items that stay keep their focus,
// hover and click connection. A selected index outside the list leaves no item selected.
void AppSidebar::setDestinations(const QList<SidebarDestination> &destinations, int selected)
{
    while (m_items.size() > destinations.size())
        delete m_items.takeLast();
    for (int i = 0; i < destinations.size(); ++i) {
        if (i < m_items.size()) {
            m_items[i]->setDestination(destinations[i]);
        } else {
            auto *item = new SidebarItem(destinations[i], m_rail, m_itemColumn);
            // The captured index stays right because an item never changes its position in the
            // list: going from six entries to five deletes only the last.
            connect(item, &QAbstractButton::clicked, this, [this, i] {
                if (m_select)
                    m_select(i);
            });
            m_itemColumn->layout()->addWidget(item);
            m_items.append(item);
        }
        m_items[i]->setSelected(i == selected);
    }
}

void AppSidebar::setCreate(QString label, std::function<void()> create)
{
    m_createLabel = std::move(label);
    m_createCommand = std::move(create);
    // An empty command hides the button, so a caller with nothing to create passes an empty
    // function.
    m_create->setVisible(bool(m_createCommand));
    m_create->setText(m_createLabel);
    m_create->setAccessibleName(m_createLabel);
    m_create->setToolTip(m_createLabel + QStringLiteral(" (Ctrl+N)"));
    m_create->update();
}

void AppSidebar::setAccount(const AccountSummary &account)
{
    m_account->account = account;
    // The rail draws only the initials, so the full name is offered as a tooltip there.
    m_account->setToolTip(m_rail ? account.name : QString());
    m_account->update();
}

void AppSidebar::setStatus(std::optional<SidebarStatus> signer, std::optional<CloudSyncState> sync, const Clock *clock)
{
    if (m_rail)
        return;
    m_signerLine->set(std::move(signer));
    m_syncState = std::move(sync);
    // Only the pointer is kept, and the ticker reads it later. A clock passed in must therefore
    // outlive the sidebar or be replaced by another call. Null selects the system clock.
    m_clock = clock ? clock : &Clock::system();
    tellSync();
}

// Runs from setStatus() and again at each tick, always from the stored state, so the relative time
// grows older without a new call from outside.
void AppSidebar::tellSync()
{
    if (!m_syncLine)
        return;
    m_syncLine->set(m_syncState ? syncStatus(*m_syncState, m_clock->now(), activeL10n()) : std::nullopt);
    // True just when the line shows a relative time. The other texts don't change with the clock,
    // so the ticker rests while they are shown.
    const bool ticks = m_syncState && m_syncState->enabled && !m_syncState->running && m_syncState->lastSyncedAt;
    if (!ticks) {
        if (m_syncTicker)
            m_syncTicker->stop();
        return;
    }
    // Created when first needed, then stopped and restarted rather than rebuilt, so the timeout is
    // connected once.
    if (!m_syncTicker) {
        m_syncTicker = new QTimer(this);
        m_syncTicker->setObjectName(QStringLiteral("syncTicker"));
        m_syncTicker->setInterval(30'000);
        connect(m_syncTicker, &QTimer::timeout, this, &AppSidebar::tellSync);
    }
    // Calling start() on a running timer begins its interval again, so frequent status updates
    // would keep pushing the next tick back.
    if (!m_syncTicker->isActive())
        m_syncTicker->start();
}

std::optional<SidebarStatus> AppSidebar::signerShown() const
{
    return m_signerLine ? m_signerLine->status : std::nullopt;
}

std::optional<SidebarStatus> AppSidebar::syncShown() const { return m_syncLine ? m_syncLine->status : std::nullopt; }

QString AppSidebar::avatarText() const { return m_account->account.initials(); }
QString AppSidebar::accountName() const { return m_account->account.name; }

void AppSidebar::retranslate() { setAccessibleName(QStringLiteral("J8 E-Invoicing")); }

// Paints only the background, the icon and the word mark; the rest is child widgets. The positions
// here must match the margins and the first spacing in the constructor, or the mark would run
// under the chip or the button.
void AppSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), J8Tokens::of(this).sidebar);
    if (m_rail) {
        paintAppIcon(p, QRect((width() - 36) / 2, 16, 36, 36));
        return;
    }
    const auto visual = [this](QRect r) { return QStyle::visualRect(layoutDirection(), rect(), r); };
    paintAppIcon(p, visual(QRect(22, 22, 36, 36)));
    // "J8" bold and " Invoice" regular, always left to right.
    QFont bold = AppFonts::make({AppFonts::poppins(), AppFonts::sansArabic()}, 19, 700, -0.2);
    QFont regular = AppFonts::make({AppFonts::poppins(), AppFonts::sansArabic()}, 19, 400, -0.2);
    const QRect mark = visual(QRect(22 + 36 + 11, 22, width() - 22 - 36 - 11 - 22, 36));
    p.setPen(Qt::white);
    p.setLayoutDirection(Qt::LeftToRight);
    const int boldWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("J8"));
    // Beside the icon on either side: in Arabic the mark ends where the icon's gap begins.
    const int markWidth = std::min(mark.width(), boldWidth + QFontMetrics(regular).horizontalAdvance(QStringLiteral(" Invoice")));
    // right() is the last pixel inside the rect, so the 1 is added to reach its outer edge before
    // the text width is taken off.
    const int left = layoutDirection() == Qt::RightToLeft ? mark.right() + 1 - markWidth : mark.left();
    p.setFont(bold);
    p.drawText(QRect(left, mark.top(), boldWidth + 2, mark.height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("J8"));
    p.setFont(regular);
    p.drawText(QRect(left + boldWidth, mark.top(), markWidth - boldWidth, mark.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral(" Invoice"));
}

} // namespace ravlo
