#include "presentation/app/window/main_window.h"

#include "core/logging/logger.h"
#include "l10n/formats.h"
#include "presentation/app/host/app_host.h"
#include "presentation/app/host/startup.h"
#include "presentation/app/window/adaptive_shell.h"
#include "presentation/app/window/restore_screen.h"
#include "presentation/app/window/startup_gate.h"
#include "presentation/layout/window_size.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/disabled_focus.h"
#include "presentation/widgets/message_host.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPropertyAnimation>
#include <QTranslator>
#include <QVBoxLayout>

namespace ravlo {

namespace {

// Qt's own texts (its file, print and message dialogs) in Arabic, from the translations installed
// with Qt; English is what Qt is written in. True when the translator changed, which has sent the
// application a language change already.
bool useQtTranslations(bool arabic)
{
    static QTranslator *qtArabic = nullptr;
    static bool installed = false;
    if (installed == arabic)
        return false;
    if (!arabic) {
        installed = false;
        return QCoreApplication::removeTranslator(qtArabic);
    }
    if (!qtArabic) {
        auto *loaded = new QTranslator(qApp);
        if (!loaded->load(QLocale(QLocale::Arabic), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            Logger::get(u"Window").warning(QStringLiteral("Qt's Arabic translations are not installed"));
            delete loaded;
            return false;
        }
        qtArabic = loaded;
    }
    installed = QCoreApplication::installTranslator(qtArabic);
    return installed;
}

} // namespace

void applyLanguage(AppLanguage language)
{
    const bool arabic = language == AppLanguage::ar;
    Formats::useLocale(QLocale(arabic ? QStringLiteral("ar") : QStringLiteral("en")));
    QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    // Windows took the default locale when they were made; they and their children take the new one.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->testAttribute(Qt::WA_SetLocale))
            window->unsetLocale();
    }
    if (useQtTranslations(arabic))
        return;
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(qApp, &change);
}

RavloApp::RavloApp(AppServices &services, ScreenRegistry screens, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_shell = new AdaptiveShell(services, std::move(screens));
    m_gate = new StartupGate(services, m_shell, this);
    layout->addWidget(m_gate);
    auto &container = services.container();
    m_language = container.read(services.data.appLanguageProvider);
    m_subscriptions.push_back(container.listen(services.data.appLanguageProvider,
                                               std::function<void(const AppLanguage &)>([this](const AppLanguage &l) {
                                                   m_language = l;
                                                   Q_EMIT lookChanged(m_language, m_mode);
                                               })));
    m_subscriptions.push_back(container.listen(
        services.settings.appSettingsProvider,
        std::function<void(const AsyncValue<AppSettings> &)>([this](const AsyncValue<AppSettings> &s) {
            // The last loaded settings' mode; system while none have loaded.
            const AppThemeMode mode = s.value ? s.value->themeMode : AppThemeMode::system;
            if (mode != m_mode) {
                m_mode = mode;
                Q_EMIT lookChanged(m_language, m_mode);
            }
        }),
        true));
}

MainWindow::MainWindow(AppHost &host, ScreenRegistry screens, QWidget *parent)
    : QWidget(parent), m_host(host), m_screens(std::move(screens))
{
    setWindowTitle(QStringLiteral("J8 E-Invoicing"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_messages = new MessageHost(this);
    connect(&host, &AppHost::changed, this, &MainWindow::showCurrent);
    resize(1280, 800);
    showCurrent();
}

namespace {

// Takes a view out of the window at once and deletes it once the event that led here has
// returned: out of the tree it is neither themed nor translated again, so it reads nothing of a
// container that is about to go.
void leave(QWidget *view)
{
    if (!view)
        return;
    markLeaving(view);
    view->hide();
    if (QWidget *parent = view->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(view);
    view->setParent(nullptr);
    view->deleteLater();
}

} // namespace

void MainWindow::showCurrent()
{
    if (m_host.restoreRecord() || !m_host.services()) {
        if (m_app)
            m_messages->clear();
        leave(std::exchange(m_app, nullptr));
        m_generation = -1;
        if (!m_restore) {
            m_restore = new RestoreScreen(
                [this]() -> const std::optional<RestoreRecord> & { return m_host.restoreRecord(); },
                [this] { detach(m_host.retry(), Logger::get(u"AppHost")); }, [this] { m_host.start(); },
                [this] { return m_host.session().has_value(); }, this);
            layout()->addWidget(m_restore);
        }
        if (const auto &record = m_host.restoreRecord())
            applyLook(record->settings.language, record->settings.themeMode);
        m_restore->refresh();
        m_messages->raise();
        return;
    }
    if (m_restore) {
        // Left through the restore screen's own button: it goes once the click has returned.
        m_restore->hide();
        m_restore->deleteLater();
        m_restore = nullptr;
    }
    if (m_app && m_generation == m_host.generation())
        return;
    if (m_app)
        m_messages->clear();
    leave(std::exchange(m_app, nullptr));
    m_generation = m_host.generation();
    m_app = new RavloApp(*m_host.services(), m_screens, this);
    connect(m_app, &RavloApp::lookChanged, this, &MainWindow::applyLook);
    layout()->addWidget(m_app);
    applyLook(m_app->language(), m_app->themeMode());
    m_messages->raise();
}

void MainWindow::applyLook(AppLanguage language, AppThemeMode mode)
{
    const bool languageChanged = language != m_language || !m_appliedDark;
    m_language = language;
    m_mode = mode;
    const bool dark = themeIsDark(mode);
    // Cross-fade a picture of the old look over the new one: the style sheet is applied once.
    if (m_animate && m_appliedDark && *m_appliedDark != dark && isVisible()) {
        auto *picture = new QLabel(this);
        picture->setPixmap(grab());
        picture->setGeometry(rect());
        auto *effect = new QGraphicsOpacityEffect(picture);
        picture->setGraphicsEffect(effect);
        picture->show();
        picture->raise();
        auto *fade = new QPropertyAnimation(effect, "opacity", picture);
        fade->setDuration(200);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, picture, &QObject::deleteLater);
        fade->start();
    }
    m_appliedDark = dark;
    if (languageChanged)
        applyLanguage(language);
    const bool arabic = language == AppLanguage::ar;
    const bool touch = WindowSize::of(width()) == WindowSize::compact;
    AppTheme::apply(dark ? AppTheme::dark(arabic, touch) : AppTheme::light(arabic, touch), this);
}

bool MainWindow::focusNextPrevChild(bool next)
{
    return dropFocusOfDisabledControl(this) || QWidget::focusNextPrevChild(next);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A drag across the phone width sends many resizes: the density follows once, before the
    // next frame.
    static constexpr char queued[] = "ravloDensityQueued";
    if (property(queued).toBool())
        return;
    setProperty(queued, true);
    QMetaObject::invokeMethod(this, [this] {
        setProperty(queued, false);
        const AppTheme *theme = AppTheme::of(this);
        if (theme && theme->touch != (WindowSize::of(width()) == WindowSize::compact))
            applyLook(m_language, m_mode);
    }, Qt::QueuedConnection);
}

} // namespace ravlo
