/*
 * Carries out small tasks that pages share: exporting a file under a cleaned name, opening links,
 * refreshing, saving a draft and switching the language. The coroutines that report to a view hold
 * it in a QPointer and test it after their awaits, because the view can be closed while they wait.
 * The draft card and the language widgets listen to providers in the service container and keep
 * the subscriptions as members. Presses on the refresh and language controls start detached
 * coroutines, and a failure that escapes one goes to the log.
 */
#include "presentation/widgets/small_actions.h"

#include "core/errors/failure.h"
#include "core/logging/logger.h"
#include "core/utils/whole_file.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/services/app_services.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/message_host.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimerEvent>

#include <algorithm>
#include <QToolButton>

namespace ravlo {

namespace {

constexpr Tx refreshTip{u"Refresh", u"تحديث"};
constexpr Tx savedTo{u"Saved to ", u"تم الحفظ في "};
constexpr Tx couldNotOpen{u"Couldn't open ", u"تعذّر فتح "};
constexpr Tx draftSaved{u"Draft saved", u"تم حفظ المسودة"};
constexpr Tx draftSavedSynced{u"Draft saved. Your other devices get it too.", u"تم حفظ المسودة، وستصل إلى أجهزتك الأخرى أيضًا."};
constexpr Tx saveDraft{u"Save draft", u"حفظ كمسودة"};
constexpr Tx otherDevices{u"Your other devices get the draft too, to finish it there.",
                          u"تصل المسودة إلى أجهزتك الأخرى أيضًا لإكمالها من هناك."};
constexpr Tx languageLabel{u"Language", u"اللغة"};
constexpr Tx changeLanguage{u"Change language", u"تغيير اللغة"};

// The names of the two languages, each in its own language.
QString arabicName() { return QStringLiteral("العربية"); }
QString englishName() { return QStringLiteral("English"); }

bool syncEnabled(AppServices &services)
{
    // Without a controller, sync counts as off.
    auto controller = services.container().read(services.cloud.cloudSyncProvider);
    return controller && controller->state().enabled;
}

// The services are used only before the await; after it the coroutine needs nothing but its own
// controller handle.
QCoro::Task<> setLanguage(AppServices &services, AppLanguage language)
{
    auto controller = services.container().read(services.settings.appSettingsProvider.holder());
    co_await controller->setLanguage(language);
}

} // namespace

namespace {

constexpr qsizetype kMaxFileNameLength = 100;

// Judges a whole code point, so a letter stored as two UTF-16 units is kept or replaced as one.
bool keptInFileName(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'.' || c == U'_' || c == U'-';
}

// Names that Windows keeps for devices, with or without an extension.
bool reservedOnWindows(const QString &base)
{
    static const QStringList reserved = [] {
        QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i)
            names << QStringLiteral("COM") + QString::number(i) << QStringLiteral("LPT") + QString::number(i);
        return names;
    }();
    // Only the part before the first dot counts, in either case: "con.backup" is reserved,
    // "console" is not.
    return reserved.contains(base.section(u'.', 0, 0).trimmed(), Qt::CaseInsensitive);
}

// The cleaned characters of a part of the name: a run of characters that are not kept becomes
// one "_"; control and format characters (bidirectional marks among them) are dropped.
QString cleaned(const QString &text)
{
    QString out;
    bool replacing = false;
    // "a / b" becomes "a_b": the first space writes the "_", the slash and the second space add
    // nothing. An underscore of the text itself does not count as a replacement, so "a_/b" gives
    // "a__b".
    for (const char32_t c : text.toUcs4()) {
        if (keptInFileName(c)) {
            out += QString::fromUcs4(&c, 1);
            replacing = false;
        } else if (QChar::category(c) != QChar::Other_Control && QChar::category(c) != QChar::Other_Format) {
            // Dropped characters leave the flag alone, so a hidden mark between two slashes does
            // not start a second "_".
            if (!replacing)
                out += u'_';
            replacing = true;
        }
    }
    return out;
}

// The first `length` characters, never splitting a surrogate pair.
QString leftWhole(const QString &text, qsizetype length)
{
    if (length >= text.size())
        return text;
    // A cut right after a high surrogate would leave half a character, so it moves one unit back.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(std::max<qsizetype>(length, 0));
}

} // namespace

// The order of the steps matters. The extension comes off first, so that neither cleaning nor
// cutting touches it. Dots are trimmed after cleaning, since a dropped mark may have stood before
// them. The device names are checked on the cleaned name or the fallback, and the cut comes last
// so that an added "_" counts towards the length.
QString safeFileName(const QString &name, const QString &fallback)
{
    // An extension of a few letters or digits stays as it is; the rest is cleaned.
    QString base = name;
    QString extension;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place starts no extension: ".profile" is all base and ends up as "profile".
    if (dot > 0 && name.size() - dot - 1 <= 10 && name.size() - dot - 1 > 0) {
        const QString tail = name.mid(dot + 1);
        // With "my plan.v 2" the tail holds a space, so the whole name is cleaned, to
        // "my_plan.v_2".
        if (std::all_of(tail.cbegin(), tail.cend(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; })) {
            base = name.left(dot);
            extension = u'.' + tail;
        }
    }
    base = cleaned(base);
    while (base.startsWith(u'.'))
        base.remove(0, 1);
    if (base.isEmpty() || base == u"_")
        base = fallback;
    if (reservedOnWindows(base))
        base.prepend(u'_');
    // The extension is at most 11 characters with its dot, so the base keeps room for at least 89.
    base = leftWhole(base, kMaxFileNameLength - extension.size());
    return base + extension;
}

// The parameters are taken by value because the coroutine's frame must hold them while the dialog
// is open, when the caller's own variables may be gone.
QCoro::Task<bool> exportFile(QPointer<QWidget> view, QByteArray bytes, QString suggestedName, FileTypeGroup typeGroup)
{
    try {
        auto asking = NativeDialogs::saveFileName(view.data(), safeFileName(suggestedName), std::move(typeGroup));
        const std::optional<QString> path = co_await asking;
        if (!path)
            co_return false;
        // A failing write keeps the file that was there.
        saveWholeFile(*path, bytes);
        // A view closed during the dialog costs only the message: the bytes are written and the
        // answer is still true.
        if (view)
            // The path is isolated left to right: in the Arabic sentence its slashes stay in place.
            showMessage(view, savedTo.text(activeL10n()) + Formats::ltr(*path));
        co_return true;
    } catch (...) {
        if (view)
            showFailureSnackBar(view, std::current_exception());
    }
    co_return false;
}

QCoro::Task<> openExternalLink(QPointer<QWidget> view, LinkOpener opener, QUrl address)
{
    bool opened = false;
    try {
        // The opener is called inside the try, so one that throws before it gives a task is logged
        // as well.
        auto opening = opener(address);
        opened = co_await opening;
    } catch (const std::exception &e) {
        Logger::get(u"Links").warning(QStringLiteral("Could not open ") + address.toString(), e);
    } catch (...) {
        Logger::get(u"Links").warning(QStringLiteral("Could not open ") + address.toString(), LogError(QStringLiteral("unknown error")));
    }
    // The flag stays false both for an opener that answers false and for one that throws, so one
    // test covers both.
    if (!opened && view)
        showMessage(view, couldNotOpen.text(activeL10n()) + address.host());
}

QCoro::Task<> openExternalLink(QPointer<QWidget> view, AppServices &services, QUrl address)
{
    // The services are needed only here, before any wait; the pending task holds the opener
    // itself.
    LinkOpener opener = services.container().read(services.shell.linkOpenerProvider);
    auto opening = openExternalLink(std::move(view), std::move(opener), std::move(address));
    co_await opening;
}

QCoro::Task<> refreshLinked(QPointer<QWidget> view, AppServices &services, std::function<QCoro::Task<>()> remote)
{
    // The shared pointer keeps the controller alive while its pass is awaited and its state is
    // read afterwards.
    std::shared_ptr<CloudSyncController> sync = services.container().read(services.cloud.cloudSyncProvider);
    std::exception_ptr failure;
    // Both start before either is awaited, so they run at the same time.
    std::optional<QCoro::Task<>> pass;
    if (sync)
        pass.emplace(sync->refresh());
    std::optional<QCoro::Task<>> further;
    if (remote) {
        // A remote refresh that fails to start is remembered instead of thrown, so that the sync
        // pass already under way is still awaited.
        try {
            further.emplace(remote());
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (pass) {
        co_await *pass;
        // The pass leaves its failure in the controller's state. Of two failures the sync one is
        // shown: it replaces a failed start of the remote refresh here, and a later remote failure
        // is taken only when none is set yet.
        if (sync->state().enabled && sync->state().failure)
            failure = sync->state().failure;
    }
    if (further) {
        try {
            co_await *further;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure && view)
        showFailureSnackBar(view, failure);
}

void showDraftSaved(const QWidget *view, AppServices &services)
{
    showMessage(view, syncEnabled(services) ? draftSavedSynced : draftSaved);
}

RefreshButton::RefreshButton(Refresh refresh, QWidget *parent) : ThemedWidget(parent), m_refresh(std::move(refresh))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setIconSize({22, 22});
    m_button->installEventFilter(this);
    layout->addWidget(m_button);
    connect(m_button, &QToolButton::clicked, this, [this] {
        // The refresh reports its own failures; one that escapes it is logged.
        detach(run(), Logger::get(u"App"), QStringLiteral("Refresh failed"));
    });
    refreshTheme();
    retranslate();
}

QCoro::Task<> RefreshButton::run()
{
    // The flag is also set by setBusy from outside, so a press does nothing during a refresh that
    // started elsewhere.
    if (m_busy)
        co_return;
    QPointer<RefreshButton> self(this);
    setBusy(true);
    // The copy lives in the coroutine's frame: a lambda's captures must outlive the coroutine it
    // started, and m_refresh goes with the button if the page closes meanwhile.
    auto refresh = m_refresh;
    try {
        auto running = refresh();
        co_await running;
    } catch (...) {
        // The button is released before the failure is passed on; otherwise it would stay disabled
        // for good.
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
}

// Calling this twice with the same value does no harm: the timer starts only when none runs, and 0
// in m_timer stands for none. The theme refresh comes last because it reads m_busy to choose
// between the icon and an empty one.
void RefreshButton::setBusy(bool busy)
{
    m_busy = busy;
    m_button->setEnabled(!busy);
    if (busy && !m_timer)
        m_timer = startTimer(16);
    if (!busy && m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    refreshTheme();
}

void RefreshButton::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return ThemedWidget::timerEvent(event);
    // 12 degrees every 16 ms is a full turn in 30 ticks, about half a second.
    m_angle = (m_angle + 12) % 360;
    m_button->update();
}

bool RefreshButton::eventFilter(QObject *watched, QEvent *event)
{
    // Answering true keeps the paint event from the button, so the ring is drawn in place of its
    // normal look, not over it.
    if (watched == m_button && event->type() == QEvent::Paint && m_busy) {
        // The 18 px ring (2 px stroke) stands in for the icon while busy.
        QPainter p(m_button);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(tokens().primary, 2, Qt::SolidLine, Qt::RoundCap));
        // The pen is centred on the arc: 16 px of box and 1 px of stroke on each side make the 18.
        const QRectF ring(m_button->width() / 2.0 - 8, m_button->height() / 2.0 - 8, 16, 16);
        // Angles count in sixteenths of a degree, counter-clockwise, so the minus turns the ring
        // clockwise; the arc covers three quarters of the circle.
        p.drawArc(ring, -m_angle * 16, 270 * 16);
        return true;
    }
    return ThemedWidget::eventFilter(watched, event);
}

void RefreshButton::refreshTheme()
{
    if (!m_button)
        return;
    m_button->setIcon(m_busy ? QIcon() : themedIcon(IconSubject::refresh, tokens().inkSoft));
}

void RefreshButton::retranslate()
{
    const QString tip = refreshTip.text(activeL10n()) + QStringLiteral(" (F5)");
    m_button->setToolTip(tip);
    m_button->setAccessibleName(refreshTip.text(activeL10n()));
}

SaveDraftCard::SaveDraftCard(QString text, std::function<void()> save, AppServices &services, QWidget *parent)
    : ThemedWidget(parent), m_text(std::move(text))
{
    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    auto *label = new QLabel(m_body);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("saveDraftText"));
    m_save = new QPushButton(m_body);
    m_save->setIcon(themedIcon(IconSubject::save, tokens().ink));
    connect(m_save, &QPushButton::clicked, this, [save = std::move(save)] {
        if (save)
            save();
    });
    body->addWidget(label);
    body->addWidget(m_save, 0, Qt::AlignLeading);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SectionCard(saveDraft.text(activeL10n()), std::nullopt, nullptr, m_body, 18, std::nullopt, this));
    auto &container = services.container();
    // The listener ends in retranslate, which writes to the label and the button, so both are made
    // before it.
    m_subscriptions.push_back(container.listen<std::shared_ptr<CloudSyncController>>(
        services.cloud.cloudSyncProvider,
        [this](const std::shared_ptr<CloudSyncController> &controller) {
            m_syncOn = controller && controller->state().enabled;
            if (controller) {
                // The connection belongs to the controller, so a shared pointer captured in it
                // would keep the controller alive through itself; the weak one does not.
                connect(controller.get(), &CloudSyncController::stateChanged, this, [this, weak = std::weak_ptr(controller)] {
                    if (auto c = weak.lock()) {
                        m_syncOn = c->state().enabled;
                        retranslate();
                    }
                });
            }
            retranslate();
        },
        true));
    retranslate();
}

// Reads the label as shown, so the sentence about the other devices is included while sync is on.
QString SaveDraftCard::bodyText() const { return m_body->findChild<QLabel *>(QStringLiteral("saveDraftText"))->text(); }

void SaveDraftCard::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_body->findChild<QLabel *>(QStringLiteral("saveDraftText"))
        ->setText(m_syncOn ? m_text + QStringLiteral(" ") + otherDevices.text(l10n) : m_text);
    m_save->setText(saveDraft.text(l10n));
}

LanguageSelector::LanguageSelector(AppServices &services, QWidget *parent) : SegmentedChoice({}, parent)
{
    // Each language is named in its own language, so a change of language leaves the segments
    // alone and retranslate sets only the label for screen readers.
    setSegments({ChoiceSegment::of(AppLanguage::ar, arabicName()), ChoiceSegment::of(AppLanguage::en, englishName())});
    auto &container = services.container();
    m_subscriptions.push_back(container.listen<AppLanguage>(
        services.data.appLanguageProvider, [this](const AppLanguage &language) { select(language); }, true));
    // The services are captured by reference and must outlive this widget.
    connect(this, &SegmentedChoice::changed, this, [&services](const QVariant &value) {
        detach(setLanguage(services, value.value<AppLanguage>()), Logger::get(u"App"), QStringLiteral("Changing the language failed"));
    });
    retranslate();
}

void LanguageSelector::retranslate() { setSemanticLabel(languageLabel.text(activeL10n())); }

LanguageToggleButton::LanguageToggleButton(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setProperty("variant", QStringLiteral("text"));
    m_button->setIconSize({18, 18});
    layout->addWidget(m_button);
    m_subscriptions.push_back(services.container().listen<AppLanguage>(
        services.data.appLanguageProvider,
        [this](const AppLanguage &language) {
            m_language = language;
            retranslate();
        },
        true));
    // A press does not change m_language here; the listener above does. The target is worked out
    // at the press, from the language last heard of.
    connect(m_button, &QPushButton::clicked, this, [this] {
        detach(setLanguage(m_services, m_language == AppLanguage::ar ? AppLanguage::en : AppLanguage::ar), Logger::get(u"App"),
               QStringLiteral("Changing the language failed"));
    });
    refreshTheme();
    retranslate();
}

void LanguageToggleButton::refreshTheme()
{
    if (m_button)
        m_button->setIcon(themedIcon(IconSubject::translate, tokens().inkSoft));
}

void LanguageToggleButton::retranslate()
{
    m_button->setText(m_language == AppLanguage::ar ? englishName() : arabicName());
    m_button->setToolTip(changeLanguage.text(activeL10n()));
}

} // namespace ravlo
