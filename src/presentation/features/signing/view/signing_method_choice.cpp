/*
 * Lets the user pick how version 1.0 invoices are signed, by the cloud signer or by a local token,
 * and shows the state of the company's signer. A click on a card goes to choose(), which starts
 * saving the method but does not decide what the cards show. Four container subscriptions call
 * refresh(), which reads the current values again and sets both cards and the signer panel from
 * them. The panel rebuilds its three cells when its status changes and only moves them when its
 * width crosses a limit. The cards paint their own frame and radio mark around labels held in a
 * layout.
 */
#include "presentation/features/signing/view/signing_method_choice.h"

#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/widgets/signer_badge.h"
#include "presentation/widgets/status_badge.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

// Each Tx holds the English text first and the Arabic second; text(l10n) gives the one to show.
constexpr Tx kHeading{u"How version 1.0 invoices are signed", u"طريقة توقيع فواتير الإصدار 1.0"};
constexpr Tx kRemoteTitle{u"Cloud signer", u"جهاز التوقيع السحابي"};
constexpr Tx kRemoteDescription{
    u"Your company's J8 Signer signs these invoices and sends them to ETA. Nothing to plug into this device.",
    u"يوقّع J8 Signer الخاص بشركتك هذه الفواتير ويرسلها إلى المصلحة. لا حاجة لتوصيل أي شيء بهذا الجهاز."};
constexpr Tx kTokenTitle{u"USB token on this computer", u"التوكن USB على هذا الجهاز"};
constexpr Tx kTokenDescription{
    u"Sign here with the token plugged into this computer: token library, certificate and PIN. The PIN is asked once for a whole batch.",
    u"وقّع هنا بالتوكن الموصول بهذا الجهاز: مكتبة التوكن والشهادة ورقم PIN. يُطلب رقم PIN مرة واحدة لكل دفعة."};
constexpr Tx kSetUp{u"Set up…", u"إعداد…"};
// The 45 seconds are written out in both languages, so a change of that time has to be made in
// both texts.
constexpr Tx kSigningBanner{
    u"If the signer doesn't take a job within 45 seconds, the app withdraws it and your drafts stay as they are. Once it starts sending, the app waits for ETA's answer, so nothing is sent twice. Version 0.9 (pre-production only) needs no signature and goes straight to ETA.",
    u"إذا لم يستلم جهاز التوقيع المهمة خلال 45 ثانية، يسحبها التطبيق وتبقى مسوداتك كما هي. وعندما يبدأ الإرسال، ينتظر التطبيق رد المصلحة، فلا يُرسل شيء مرتين. الإصدار 0.9 (للتجربة فقط) لا يحتاج إلى توقيع ويُرسل إلى المصلحة مباشرة."};
constexpr Tx kNoSigner{u"No signer yet: your provider pairs one with your company.",
                       u"لا يوجد جهاز توقيع بعد: يقرنه مزوّد الخدمة بشركتك."};
constexpr Tx kSignerLabel{u"Signer", u"جهاز التوقيع"};
constexpr Tx kSealLabel{u"eSeal", u"الختم الإلكتروني"};
constexpr Tx kNotReported{u"Not reported yet", u"لم يُبلَّغ بعد"};
// The space at the end belongs to the text: the value is appended directly after it, as with the
// other prefixes below.
constexpr Tx kRin{u"RIN ", u"رقم التسجيل "};
constexpr Tx kValidUntil{u"Valid until ", u"صالحة حتى "};
constexpr Tx kLastSigned{u"Last signed", u"آخر توقيع"};
constexpr Tx kNotYet{u"Not yet", u"ليس بعد"};
constexpr Tx kFrom{u"from ", u"من "};

// Works on a copy of the theme's font. Qt takes whole pixels here, hence the rounding, and a pixel
// size replaces any point size the font had.
QFont sized(QFont font, qreal pixels, int weight)
{
    font.setPixelSize(qRound(pixels));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Plain text keeps names reported by a signer from being read as markup, which a QLabel would
// otherwise detect by itself.
QLabel *methodLabel(QWidget *parent, bool wrap = true)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

} // namespace

// The trailing and below widgets may be null; the layouts make those given children of the card.
// The outer layout carries the margins that refreshTheme() sets, so it has to exist before that
// call at the end.
MethodCard::MethodCard(QWidget *trailing, QWidget *below, QWidget *parent) : QRadioButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The labels wrap, so the card's height depends on its width, and the parent layout has to ask
    // for it through heightForWidth().
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *outer = new QHBoxLayout(this);
    // The radio mark is painted in the start margin.
    outer->setContentsMargins(0, 0, 0, 0);
    m_layout = new QVBoxLayout;
    m_layout->setSpacing(4);
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = methodLabel(this);
    m_description = methodLabel(this);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    m_layout->addLayout(row);
    if (below)
        m_layout->addWidget(below);
    outer->addLayout(m_layout);
    // The automatic value clears any direction set on the card itself, so it follows its parent's
    // and mirrors with the language.
    setLayoutDirection(Qt::LayoutDirectionAuto);
    // A press on the texts goes to the card beneath. The trailing button is left out of this loop
    // and keeps its own clicks.
    for (QLabel *label : {m_title, m_description})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshTheme();
}

void MethodCard::setTexts(const QString &title, const QString &description)
{
    m_title->setText(title);
    m_description->setText(description);
    // The button's own text is not drawn, since paintEvent() replaces the whole painting; the
    // label shows the title instead.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(description);
}

QString MethodCard::title() const { return m_title->text(); }

// The three size methods ask the layout, because QRadioButton would measure only its mark and one
// line of its own text.
QSize MethodCard::sizeHint() const { return layout()->sizeHint().grownBy(contentsMargins()); }
QSize MethodCard::minimumSizeHint() const { return layout()->minimumSize(); }
int MethodCard::heightForWidth(int width) const { return layout()->heightForWidth(width); }

bool MethodCard::event(QEvent *event)
{
    // A change of direction counts like a change of theme, because the margins set in
    // refreshTheme() keep the wide side where the radio mark is painted.
    if (event->type() == themeChangedEvent() || event->type() == QEvent::LayoutDirectionChange)
        refreshTheme();
    return QRadioButton::event(event);
}

void MethodCard::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    styleLabel(m_title, sized(theme.font(TextRole::titleSmall), 15, 600), t.ink);
    styleLabel(m_description, sized(theme.font(TextRole::bodySmall), 13, 400), t.inkMuted);
    // Room for the radio mark at the start, and for the glow around the selected card.
    const int start = 48;
    // The wide margin changes sides with the direction: left 48 and right 16 from left to right,
    // left 16 and right 48 from right to left.
    if (layoutDirection() == Qt::RightToLeft)
        layout()->setContentsMargins(16, 14, start, 14);
    else
        layout()->setContentsMargins(start, 14, 16, 14);
    update();
}

void MethodCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = J8Tokens::of(this);
    // The inset of 3 px leaves room for the glow: its widest pen is 6 px, half of which falls
    // outside the box.
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    const bool on = isChecked();
    if (on) {
        QColor glow = t.primary;
        // Draws the widest and faintest ring first: 6 px at alpha 0.06, then 4 px at 0.12, then 2
        // px at 0.18, so the glow grows stronger towards the edge.
        for (int i = 3; i >= 1; --i) {
            glow.setAlphaF(0.06 * (4 - i));
            p.setPen(QPen(glow, i * 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 12, 12);
        }
    }
    p.setBrush(isEnabled() ? t.surface : t.surfaceSunken);
    // The chosen state goes before focus: a checked card keeps its primary border when focused,
    // and only an unchecked one shows the focus ring colour.
    p.setPen(QPen(on ? t.primary : (hasFocus() ? t.focusRing : t.line), on ? 1.5 : 1));
    p.drawRoundedRect(box, 12, 12);
    // The radio mark, at the start of the title's line.
    const qreal x = layoutDirection() == Qt::RightToLeft ? box.right() - 30 : box.left() + 14;
    // Centres the 16 px mark on the title label's height. From left to right it spans x 17 to 33,
    // inside the 48 px start margin.
    const QRectF mark(x, m_title->geometry().center().y() - 8, 16, 16);
    const QColor markColour = isEnabled() ? (on ? t.primary : t.lineStrong) : t.line;
    p.setPen(QPen(markColour, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(mark);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(markColour);
        // Taking 4 px off each side of the 16 px ring leaves a centred dot of 8 px.
        p.drawEllipse(mark.adjusted(4, 4, -4, -4));
    }
}

Signers::Signers(QWidget *parent) : ThemedWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    m_none = methodLabel(this);
    layout->addWidget(m_none);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(10);
    layout->addLayout(m_grid);
    rebuild();
    refreshTheme();
    retranslate();
}

void Signers::setStatus(std::optional<CloudSigningStatus> status)
{
    // Skips the rebuild only if the status is equal and the cells already match it, that is, they
    // exist exactly when there is a primary station.
    if (status == m_status && !m_cells.isEmpty() == bool(m_status && m_status->primary()))
        return;
    m_status = std::move(status);
    rebuild();
}

QStringList Signers::texts() const
{
    QStringList out;
    // isVisible() is false as long as the panel itself is not on screen, so the empty cell list is
    // tested as well.
    if (m_none->isVisible() || m_cells.isEmpty())
        out << m_none->text();
    for (QWidget *cell : m_cells) {
        for (QLabel *label : cell->findChildren<QLabel *>())
            out << label->text();
        for (StatusBadge *badge : cell->findChildren<StatusBadge *>())
            out << badge->label();
    }
    return out;
}

// Replaces the cells altogether. The old ones are hidden at once, because deleteLater() keeps them
// alive until the event loop runs, and they leave m_cells before anything below goes through that
// list.
void Signers::rebuild()
{
    for (QWidget *cell : std::as_const(m_cells)) {
        m_grid->removeWidget(cell);
        cell->hide();
        cell->deleteLater();
    }
    m_cells.clear();
    const AppLocalizations &l10n = activeL10n();
    m_none->setText(kNoSigner.text(l10n));
    const auto primary = m_status ? m_status->primary() : std::nullopt;
    m_none->setVisible(!primary);
    if (primary) {
        const DateTime now = Clock::system().now();
        // Builds one cell: a caption, its value and an optional detail, which is moved under the
        // cell so that it is deleted with it. The stretch keeps the texts at the top when a
        // neighbouring cell is taller.
        const auto cell = [&](const Tx &label, const QString &value, QWidget *detail) {
            auto *w = new QWidget(this);
            auto *v = new QVBoxLayout(w);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(2);
            auto *l = methodLabel(w);
            l->setObjectName(QStringLiteral("label"));
            l->setText(label.text(l10n));
            auto *value_ = methodLabel(w);
            value_->setObjectName(QStringLiteral("value"));
            value_->setText(value);
            v->addWidget(l);
            v->addWidget(value_);
            if (detail) {
                detail->setParent(w);
                v->addWidget(detail, 0, Qt::AlignLeading);
            }
            v->addStretch();
            m_cells << w;
        };
        cell(kSignerLabel, Formats::isolate(primary->name), signerBadge(*primary, now));
        // Collects only the parts that are known, so the separator appears just between two of
        // them: a RIN without an end date gives the RIN alone, and neither gives an empty line.
        QStringList seal;
        if (primary->certificateRin)
            seal << kRin.text(l10n) + Formats::ltr(*primary->certificateRin);
        if (primary->certificateNotAfter)
            seal << kValidUntil.text(l10n) + Formats::date(primary->certificateNotAfter);
        auto *sealDetail = methodLabel(this);
        sealDetail->setObjectName(QStringLiteral("detail"));
        sealDetail->setText(seal.join(QStringLiteral(" · ")));
        cell(kSealLabel, primary->certificateSubject ? Formats::isolate(*primary->certificateSubject) : kNotReported.text(l10n),
             sealDetail);
        auto *fromDetail = methodLabel(this);
        fromDetail->setObjectName(QStringLiteral("detail"));
        if (primary->lastSignedBy)
            fromDetail->setText(kFrom.text(l10n) + Formats::isolate(*primary->lastSignedBy));
        cell(kLastSigned, primary->lastSignedAt ? Formats::relative(primary->lastSignedAt, now) : kNotYet.text(l10n),
             fromDetail);
    }
    m_sideBySide = !m_sideBySide; // force the arrangement
    arrange();
    // The labels were just made and have no style yet.
    refreshTheme();
}

void Signers::arrange()
{
    // The limit is inclusive: at 560 px the cells share one row, at 559 px they are stacked.
    const bool side = width() >= 560;
    // Leaves early only if every cell is already placed. After rebuild() the grid counts 0 items
    // against 3 cells, so new cells are placed whatever m_sideBySide holds.
    if (side == m_sideBySide && !m_cells.isEmpty() && m_grid->count() == m_cells.size())
        return;
    m_sideBySide = side;
    for (QWidget *cell : std::as_const(m_cells))
        m_grid->removeWidget(cell);
    for (int i = 0; i < m_cells.size(); ++i) {
        if (side)
            m_grid->addWidget(m_cells[i], 0, i);
        else
            m_grid->addWidget(m_cells[i], i, 0);
        m_cells[i]->show();
    }
    // Stacked cells use column 0 alone, so the stretch is taken back from all three; columns 1 and
    // 2 would otherwise claim width while empty.
    for (int i = 0; i < 3; ++i)
        m_grid->setColumnStretch(i, side ? 1 : 0);
}

void Signers::resizeEvent(QResizeEvent *event)
{
    ThemedWidget::resizeEvent(event);
    arrange();
}

void Signers::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const J8Tokens &t = tokens();
    p.setPen(QPen(t.line, 1));
    p.setBrush(t.surfaceAlt);
    // The half pixel puts the 1 px line on pixel centres, so it stays sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void Signers::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    const J8Tokens &t = theme.tokens;
    styleLabel(m_none, theme.font(TextRole::bodySmall), t.inkMuted);
    for (QWidget *cell : std::as_const(m_cells)) {
        for (QLabel *label : cell->findChildren<QLabel *>()) {
            // Object names given in rebuild() tell the labels apart: "value" is large and dark,
            // captions and details are small and muted.
            if (label->objectName() == u"value")
                styleLabel(label, sized(theme.font(TextRole::bodyMedium), 14, 600), t.ink);
            else
                styleLabel(label, theme.font(TextRole::labelSmall), t.inkMuted);
        }
    }
    update();
}

// The cell texts are made in rebuild(), so a new language needs new cells.
void Signers::retranslate() { rebuild(); }

SigningMethodChoice::SigningMethodChoice(AppServices &services, QWidget *parent)
    : ThemedWidget(parent), m_services(services)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    m_heading = methodLabel(this);
    m_layout->addWidget(m_heading);

    // Made without a parent: the card's layout adopts it, as it does the set-up button below.
    m_signers = new Signers;
    m_remote = new MethodCard(nullptr, m_signers, this);
    m_setUp = new QPushButton;
    m_setUp->setObjectName(QStringLiteral("outlined"));
    m_token = new MethodCard(m_setUp, nullptr, this);
    m_layout->addWidget(m_remote);
    m_layout->addWidget(m_token);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    m_group->addButton(m_remote);
    m_group->addButton(m_token);

    // The cards follow the saved method: a tap saves, and the publication checks the card.
    connect(m_remote, &QAbstractButton::clicked, this, [this] { choose(SigningMethod::cloud); });
    connect(m_token, &QAbstractButton::clicked, this, [this] { choose(SigningMethod::token); });
    // Set up does the same as a click on the token card: it makes the token the saved method.
    connect(m_setUp, &QPushButton::clicked, this, [this] { choose(SigningMethod::token); });

    // The callbacks ignore the value they receive, since refresh() reads all it needs again. The
    // subscriptions are members, so they last as long as the widget whose pointer the callbacks
    // hold.
    Container &c = services.container();
    m_active = c.listen<bool>(services.signing.remoteSigningActive, [this](const bool &) { refresh(); });
    m_account = c.listen<std::optional<RemoteSigningAccount>>(services.remoteSigning.remoteSigningAccountProvider,
                                                               [this](const auto &) { refresh(); });
    m_known = c.listen<std::optional<CloudSigningStatus>>(services.signing.knownSignerStatus,
                                                          [this](const auto &) { refresh(); });
    m_signersWatch = c.listen<AsyncValue<std::optional<CloudSigningStatus>>>(services.signing.cloudSignersProvider,
                                                                             [this](const auto &) { refresh(); });
    retranslate();
    refreshTheme();
}

void SigningMethodChoice::choose(SigningMethod method)
{
    auto holder = m_services.container().read(m_services.settings.signingMethodProvider.holder());
    // The save runs on its own and is not waited for. The click has already checked the clicked
    // card, which the next line sets back to the stored method.
    detach(holder->save(method), Logger::get(u"App"));
    refresh(); // the cards keep showing the stored method until it is published
}

void SigningMethodChoice::refresh()
{
    Container &c = m_services.container();
    const bool active = c.read(m_services.signing.remoteSigningActive);
    const bool account = c.read(m_services.remoteSigning.remoteSigningAccountProvider).has_value();
    const auto read = c.read(m_services.signing.cloudSignersProvider);
    // A reading that has no status yet (one made before the known status was loaded, kept while
    // the next runs) gives way to the known one.
    std::optional<CloudSigningStatus> status =
        read.value && *read.value ? *read.value : c.read(m_services.signing.knownSignerStatus);
    // Without an account no status is passed on, even if one is known, so the panel shows its
    // single line and the card above it is disabled.
    m_signers->setStatus(account ? status : std::nullopt);
    m_remote->setEnabled(account);
    // In an exclusive group Qt ignores unchecking the checked button, so the change comes from the
    // call that passes true: it checks one card and the group unchecks the other.
    m_remote->setChecked(active);
    m_token->setChecked(!active);
    // The button is of use only while the cloud signer is active, as the way over to the token.
    m_setUp->setVisible(active);
    updateGeometry();
}

void SigningMethodChoice::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_heading->setText(kHeading.text(l10n));
    m_remote->setTexts(kRemoteTitle.text(l10n), kRemoteDescription.text(l10n));
    m_token->setTexts(kTokenTitle.text(l10n), kTokenDescription.text(l10n));
    m_setUp->setText(kSetUp.text(l10n));
    // The banner gets its text when it is made, so a new language replaces it. On the first run
    // there is none yet.
    if (m_banner) {
        m_layout->removeWidget(m_banner);
        m_banner->deleteLater();
    }
    m_banner = new InfoBanner(kSigningBanner.text(l10n), IconSubject::info, BannerTone::info, nullptr, this);
    m_layout->addWidget(m_banner);
    refresh();
}

// Styles the heading alone; the cards and the signer panel restyle themselves.
void SigningMethodChoice::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_heading, sized(theme.font(TextRole::titleSmall), 15, 600), theme.tokens.ink);
}

} // namespace ravlo
