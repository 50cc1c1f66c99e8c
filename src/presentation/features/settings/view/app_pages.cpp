/*
 * Builds four settings pages: connection and signer, language, appearance, and diagnostics. Each
 * constructor lays out cards in a scrolling column with empty texts, then calls retranslate() to
 * fill them, and refreshTheme() where the page has its own styling. State from the service
 * container is shown by refresh(), which retranslate() also calls on the pages that have one. The
 * connection and appearance pages listen to their providers and so follow changes by themselves,
 * while the log on the diagnostics page is a snapshot that stays until the next refresh().
 */
#include "presentation/features/settings/view/app_pages.h"

#include "core/logging/logger.h"
#include "domain/services/cloud_document_signer.h"
#include "l10n/formats.h"
#include "l10n/tx.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/router/app_routes.h"
#include "presentation/app/services/app_services.h"
#include "presentation/features/cloud_sync/view/cloud_sync_panel.h"
#include "presentation/features/invoice_editor/view/line_flow_layout.h"
#include "presentation/features/setup/view/connection_panel.h"
#include "presentation/layout/gutter_scroll_area.h"
#include "presentation/theme/fonts.h"
#include "presentation/widgets/display_components.h"
#include "presentation/widgets/message_host.h"
#include "presentation/widgets/segmented_choice.h"
#include "presentation/widgets/small_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravlo {

namespace {

constexpr Tx kSigner{u"Document signer", u"أداة توقيع المستندات"};
constexpr Tx kConfigure{u"Configure…", u"إعداد…"};
// A beginning that ConnectionPage::refresh() completes by plain joining, so the space at the end
// is part of the text in both languages.
constexpr Tx kReady{u"Ready: ", u"جاهزة: "};
constexpr Tx kCloudSigner{u"Cloud signer: ", u"التوقيع السحابي: "};
constexpr Tx kTheCloudSigner{u"The cloud signer", u"جهاز التوقيع السحابي"};
constexpr Tx kNotConfigured{u"Not configured — version 1.0 documents can't be submitted.",
                            u"غير مُعدّة — لا يمكن إرسال مستندات الإصدار 1.0."};
constexpr Tx kLanguage{u"Language", u"اللغة"};
constexpr Tx kLanguageNote{u"Messages from ETA (errors and validation results) use this language too.",
                           u"تصل رسائل مصلحة الضرائب (الأخطاء ونتائج التحقق) بهذه اللغة أيضًا."};
constexpr Tx kAppearance{u"Appearance", u"المظهر"};
constexpr Tx kSystem{u"System", u"حسب النظام"};
constexpr Tx kLight{u"Light", u"فاتح"};
constexpr Tx kDark{u"Dark", u"داكن"};
constexpr Tx kClear{u"Clear cached documents", u"مسح المستندات المحفوظة"};
constexpr Tx kCleared{u"Cached documents cleared", u"تم مسح المستندات المحفوظة"};
constexpr Tx kCopy{u"Copy", u"نسخ"};
constexpr Tx kCopied{u"Copied to clipboard", u"تم النسخ إلى الحافظة"};
constexpr Tx kRefresh{u"Refresh", u"تحديث"};
constexpr Tx kLog{u"Recent log (secrets are masked)", u"السجل الأخير (البيانات السرية مخفية)"};

// A page that scrolls by itself: one column of cards, at most `maxWidth` wide.
QVBoxLayout *scrollingColumn(QWidget *page, int maxWidth)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    auto *scroll = new GutterScrollArea(page);
    if (maxWidth > 0) {
        // Centred, and as wide as the page allows up to the maximum.
        auto *centred = new QWidget;
        auto *row = new QHBoxLayout(centred);
        row->setContentsMargins(0, 0, 0, 0);
        // Once the column has reached its maximum, the two equal stretches share what is left: in
        // a space of 1000 px a column of 640 gets 180 on either side. Below that, its factor of
        // 100 against 1 and 1 gives it nearly the full width.
        column->setMaximumWidth(maxWidth);
        row->addStretch(1);
        row->addWidget(column, 100);
        row->addStretch(1);
        scroll->setContent(centred);
    } else {
        scroll->setContent(column);
    }
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return layout;
}

QLabel *wrappedLabel(QWidget *parent)
{
    // Plain text is set because QLabel otherwise guesses the format, and a signer's name or
    // description that looks like markup would be rendered instead of shown as written.
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The signer's text and button are created before the card that takes them, and retranslate()
// comes last because it writes to all three.
ConnectionPage::ConnectionPage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    QVBoxLayout *column = scrollingColumn(this, 640);
    m_connection = new ConnectionPanel(services);
    column->addWidget(m_connection);
    m_sync = new CloudSyncPanel(services);
    column->addWidget(m_sync);
    m_signer = wrappedLabel(nullptr);
    m_signer->setObjectName(QStringLiteral("signerText"));
    m_configure = new QPushButton;
    m_configure->setObjectName(QStringLiteral("configureSigning"));
    m_configure->setProperty("variant", QStringLiteral("text"));
    m_card = new SectionCard(QString(), std::nullopt, m_configure, m_signer, 18, IconSubject::edit);
    column->addWidget(m_card);
    column->addStretch(1);
    connect(m_configure, &QPushButton::clicked, this, [this] {
        m_services.container().read(m_services.shell.routerProvider)->go(AppRoutes::settingsSection(QStringLiteral("signing")));
    });
    // Rewrites the signer line when another signer is provided. The callback uses this page, so
    // the subscription is kept as a member and goes with it.
    m_subscriptions.push_back(services.container().listen<std::shared_ptr<DocumentSigner>>(
        services.signing.documentSignerProvider, [this](const auto &) { refresh(); }));
    retranslate();
    refreshTheme();
}

// Works out the signer line from the current signer. A cloud signer is tested first and counts as
// ready without asking isAvailable(). Without a name it reads "Ready: Cloud signer: The cloud
// signer". Having no signer at all is allowed: the cast of a null pointer gives null, the next
// test fails, and the text says that nothing is configured.
void ConnectionPage::refresh()
{
    const AppLocalizations &l10n = activeL10n();
    const std::shared_ptr<DocumentSigner> signer = m_services.container().read(m_services.signing.documentSignerProvider);
    QString text;
    if (auto *cloud = dynamic_cast<CloudDocumentSigner *>(signer.get())) {
        const std::optional<QString> name = cloud->signerName();
        text = kReady.text(l10n) + kCloudSigner.text(l10n) +
               Formats::isolate(name && !name->isEmpty() ? *name : kTheCloudSigner.text(l10n));
    } else if (signer && signer->isAvailable()) {
        text = kReady.text(l10n) + signer->description();
    } else {
        text = kNotConfigured.text(l10n);
    }
    m_signer->setText(text);
}

// The signer line is joined from translated pieces, so it has to be composed again as well.
void ConnectionPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_card->setTitle(kSigner.text(l10n));
    m_configure->setText(kConfigure.text(l10n));
    refresh();
}

void ConnectionPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_signer, theme.font(TextRole::bodyMedium), theme.tokens.inkSoft);
}

// The services are passed on to the selector and not kept, as the rest of the page is fixed text.
LanguagePage::LanguagePage(AppServices &services, QWidget *parent) : ThemedWidget(parent)
{
    QVBoxLayout *column = scrollingColumn(this, 0);
    auto *body = new QWidget;
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(10);
    m_selector = new LanguageSelector(services, body);
    // With an alignment the selector keeps its own width at the side where reading starts; without
    // one the layout would stretch it across the card.
    inner->addWidget(m_selector, 0, Qt::AlignLeading);
    m_note = wrappedLabel(body);
    inner->addWidget(m_note);
    m_card = new SectionCard(QString(), std::nullopt, nullptr, body, 18, IconSubject::translate);
    column->addWidget(m_card);
    column->addStretch(1);
    retranslate();
    refreshTheme();
}

void LanguagePage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_card->setTitle(kLanguage.text(l10n));
    m_note->setText(kLanguageNote.text(l10n));
}

void LanguagePage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    styleLabel(m_note, theme.font(TextRole::bodySmall), theme.tokens.inkMuted);
}

AppearancePage::AppearancePage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    QVBoxLayout *column = scrollingColumn(this, 0);
    auto *body = new QWidget;
    auto *inner = new QHBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    // Starts without segments, because their labels are translated; retranslate() supplies them.
    m_choice = new SegmentedChoice({}, body);
    m_choice->setObjectName(QStringLiteral("themeMode"));
    inner->addWidget(m_choice);
    inner->addStretch(1);
    m_card = new SectionCard(QString(), std::nullopt, nullptr, body, 18, IconSubject::brightnessAuto);
    column->addWidget(m_card);
    column->addStretch(1);
    // save() takes a whole settings record, so the handler works on a copy and changes just the
    // theme mode in it. It doesn't touch the selection: that follows from the provider, through
    // the listener below.
    connect(m_choice, &SegmentedChoice::changed, this, [this](const QVariant &value) {
        Container &c = m_services.container();
        const AsyncValue<AppSettings> state = c.read(m_services.settings.appSettingsProvider);
        AppSettings settings = state.value.value_or(AppSettings::defaults());
        settings.themeMode = static_cast<AppThemeMode>(value.toInt());
        // A failure of the store reaches the uncaught-error log; the selection stays as stored.
        detach(c.read(m_services.settings.appSettingsProvider.holder())->save(settings), Logger::get(u"App"));
    });
    // Completes the round trip: a change of the settings, from this page or elsewhere, moves the
    // selection.
    m_subscriptions.push_back(services.container().listen<AsyncValue<AppSettings>>(
        services.settings.appSettingsProvider, [this](const auto &) { refresh(); }));
    retranslate();
}

void AppearancePage::refresh()
{
    const AsyncValue<AppSettings> state = m_services.container().read(m_services.settings.appSettingsProvider);
    // Until the settings have a value, the default theme mode is shown as selected.
    m_choice->setSelected(static_cast<int>(state.value.value_or(AppSettings::defaults()).themeMode));
}

void AppearancePage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_card->setTitle(kAppearance.text(l10n));
    // Each segment carries the enum's integer as its value. The changed handler casts it back and
    // refresh() selects by it, so all three places must use the same conversion.
    m_choice->setSegments({ChoiceSegment::of(static_cast<int>(AppThemeMode::system), kSystem.text(l10n), IconSubject::brightnessAuto),
                           ChoiceSegment::of(static_cast<int>(AppThemeMode::light), kLight.text(l10n), IconSubject::lightMode),
                           ChoiceSegment::of(static_cast<int>(AppThemeMode::dark), kDark.text(l10n), IconSubject::darkMode)});
    m_choice->setSemanticLabel(kAppearance.text(l10n));
    // The segments have just been replaced, so the stored mode is selected again among the new
    // ones.
    refresh();
}

DiagnosticsPage::DiagnosticsPage(AppServices &services, QWidget *parent) : ThemedWidget(parent), m_services(services)
{
    QVBoxLayout *column = scrollingColumn(this, 0);
    auto *buttons = new QWidget;
    // The three buttons wrap onto a second run when the page is narrow.
    auto *row = new LineFlowLayout(buttons, 8, 8);
    row->setContentsMargins(0, 0, 0, 0);
    m_clear = new QPushButton(buttons);
    m_clear->setObjectName(QStringLiteral("clearCaches"));
    m_copy = new QPushButton(buttons);
    m_copy->setObjectName(QStringLiteral("copyLog"));
    m_refresh = new QPushButton(buttons);
    m_refresh->setObjectName(QStringLiteral("refreshLog"));
    for (QPushButton *b : {m_clear, m_copy, m_refresh})
        row->addWidget(b);
    column->addWidget(buttons);
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    // Read-only text can still be selected with the mouse or the keyboard, so a part of the log
    // can be copied without the Copy button.
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long entry stays on one line and is scrolled sideways, which keeps one entry per row.
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Log lines read left to right and start at the left whatever the interface language.
    m_log->setLayoutDirection(Qt::LeftToRight);
    m_log->setMinimumHeight(360);
    m_card = new SectionCard(QString(), std::nullopt, nullptr, m_log, 18, IconSubject::bugReport);
    column->addWidget(m_card);
    column->addStretch(1);
    QPointer<DiagnosticsPage> self(this);
    connect(m_clear, &QPushButton::clicked, this, [this] { detach(clearCaches(), Logger::get(u"App")); });
    connect(m_copy, &QPushButton::clicked, this, &DiagnosticsPage::copy);
    connect(m_refresh, &QPushButton::clicked, this, &DiagnosticsPage::refresh);
    retranslate();
    refreshTheme();
}

// Takes a fresh copy of the log buffer; nothing listens to it, so later entries appear at the next
// call. The lines are turned round: a, b, c in the buffer is shown as c, b, a. Without a buffer
// the list is empty.
void DiagnosticsPage::refresh()
{
    const std::shared_ptr<LogBuffer> ring = m_services.container().read(m_services.root.logBufferProvider);
    QStringList lines = ring ? ring->lines() : QStringList();
    std::reverse(lines.begin(), lines.end());
    m_logText = lines.join(QLatin1Char('\n'));
    // Direction and alignment are also fixed on the document, so that a line beginning with Arabic
    // text isn't laid out from the right.
    QTextOption option = m_log->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    m_log->document()->setDefaultTextOption(option);
    // The dash is for display alone. m_logText stays empty, so copy() doesn't put a dash on the
    // clipboard.
    m_log->setPlainText(m_logText.isEmpty() ? QStringLiteral("—") : m_logText);
}

// Runs as a coroutine, and the page may be closed while the database works. What it needs is
// therefore read before the wait: the key fixes which environment is cleared, even if the user
// switches meanwhile, and the shared pointer keeps the database alive until the end.
QCoro::Task<> DiagnosticsPage::clearCaches()
{
    QPointer<DiagnosticsPage> self(this);
    Container &c = m_services.container();
    const QString key = c.read(m_services.data.environmentKeyProvider);
    std::shared_ptr<AppDatabase> db = c.read(m_services.root.appDatabaseProvider);
    // A failure is not caught here: it reaches the uncaught-error log.
    auto clearing = db->clearCaches(key);
    co_await clearing;
    // After the wait the page may be gone, so no member is used until the guarded pointer has been
    // tested. The message appears just when clearing has succeeded, as a failure leaves the
    // coroutine above.
    if (self)
        showMessage(self, kCleared);
}

// Copies the text of the last refresh(), so the clipboard matches what is on view even if the
// buffer has received more lines since.
void DiagnosticsPage::copy()
{
    QApplication::clipboard()->setText(m_logText);
    showMessage(this, kCopied);
}

void DiagnosticsPage::retranslate()
{
    const AppLocalizations &l10n = activeL10n();
    m_clear->setText(kClear.text(l10n));
    m_copy->setText(kCopy.text(l10n));
    m_refresh->setText(kRefresh.text(l10n));
    m_card->setTitle(kLog.text(l10n));
    // Also reads the log again, so a change of language brings in newer entries.
    refresh();
}

// The icons are drawn in the theme's ink colour, so a theme change needs new ones, not just a
// repaint.
void DiagnosticsPage::refreshTheme()
{
    const AppTheme theme = themeFor(this);
    keepStyle(m_log, AppFonts::make({AppFonts::mono()}, 12), theme.tokens.ink);
    m_clear->setIcon(themedIcon(IconSubject::deleteOutline, theme.tokens.ink));
    m_copy->setIcon(themedIcon(IconSubject::copy, theme.tokens.ink));
    m_refresh->setIcon(themedIcon(IconSubject::refresh, theme.tokens.ink));
}

} // namespace ravlo
