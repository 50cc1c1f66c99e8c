/*
 * Declares a widget that edits a private copy of the signing settings and keeps the latest token
 * read and test results beside it. The slow actions are coroutines that return no value, so
 * callers await them and then look at the state accessors for the outcome. Synchronous edits go
 * through update() and setLibraryFileMode(), and private render methods cover the separate
 * sections.
 */
#pragma once

#include "core/errors/failure.h"
#include "data/signing/token_service.h"
#include "domain/entities/settings.h"
#include "presentation/app/container/container.h"
#include "presentation/widgets/themed_widget.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <optional>

// Forward declarations are enough here because these types appear only as pointers; code that
// calls their members needs the full headers.
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace ravlo {

class AppServices;
class CertificateTile;
class ScreenCommands;
class SegmentedChoice;
class SelectField;
class SigningMethodChoice;
class SyncedTextField;

// The eSeal signing page: the signing method choice and, unless remote signing is active, the
// token's set-up (library, token, certificate, PIN, advanced) on a working copy that only Save
// stores. Token work goes through the token service, the PIN only through the PIN prompt.
class SigningPage final : public ThemedWidget
{
    Q_OBJECT
public:
    explicit SigningPage(AppServices &services, QWidget *parent = nullptr);
    ~SigningPage() override;

    // Returns a reference into the page, so it follows later edits and must not outlive the page.
    // Copy it to keep a snapshot.
    const SigningSettings &working() const { return m_working; }
    bool libraryFileMode() const { return m_fileMode; }
    SigningSettings effective() const;
    std::optional<QString> resolvedPath() const;
    bool busy() const { return m_busy; }
    // The read's error, the test's message and whether the test passed.
    std::exception_ptr readError() const { return m_readError; }
    // Unset means there is no message, which differs from an empty text.
    std::optional<QString> testMessage() const { return m_testMessage; }
    // Also false before any test has run, so false alone does not mean that a test failed.
    bool testPassed() const { return m_testPassed; }
    bool tokenSetUpShown() const;

    // A member coroutine keeps only a plain pointer to the page, so the page must still exist
    // whenever one of these tasks resumes and touches its members.
    QCoro::Task<> read();
    QCoro::Task<> test();
    QCoro::Task<> forgetPin();
    QCoro::Task<> browse();
    QCoro::Task<> save();
    // The function receives settings by value and returns a whole replacement, so it must carry
    // over the fields it does not change.
    void update(const std::function<SigningSettings(SigningSettings)> &change);
    void setLibraryFileMode(bool on);

    SigningMethodChoice *choice() const { return m_choice; }
    SyncedTextField *libraryField() const { return m_libraryField; }
    QPushButton *browseButton() const { return m_browse; }
    SegmentedChoice *libraryMode() const { return m_mode; }
    QPushButton *readButton() const { return m_readButton; }
    QPushButton *testButton() const { return m_testButton; }
    QPushButton *forgetButton() const { return m_forgetButton; }
    QPushButton *saveButton() const { return m_saveButton; }
    // The list is a copy, but its pointers are the page's own buttons.
    QList<QPushButton *> libraryChips() const { return m_chips; }
    QList<CertificateTile *> tiles() const;
    QStringList shownTexts() const;

protected:
    void retranslate() override;
    void refreshTheme() override;

private:
    void takeSettings();
    void render();
    void renderLibrary();
    void renderToken();
    void renderCertificates();
    void renderPin();

    AppServices &m_services;
    SigningSettings m_working;
    bool m_loaded = false;
    bool m_fileMode = false;
    bool m_busy = false;
    // An unset optional and an empty list are different states: no result held, as opposed to a
    // result with no tokens in it.
    std::optional<QList<TokenInfo>> m_tokens;
    std::optional<TokenInfo> m_token;
    std::optional<QList<TokenCertificate>> m_certificates;
    std::exception_ptr m_readError;
    std::optional<QString> m_testMessage;
    bool m_testPassed = false;

    Subscription m_settingsWatch, m_activeWatch, m_connectionWatch, m_rinWatch;
    // From here on the pointers have no initial value, so the constructor must set each one before
    // an accessor or render method reads it.
    ScreenCommands *m_commands;
    SigningMethodChoice *m_choice;
    QLabel *m_loading;
    QWidget *m_setUp;
    QLabel *m_intro;
    SegmentedChoice *m_mode;
    QWidget *m_libraryStatus;
    QWidget *m_fileRow;
    SyncedTextField *m_libraryField;
    QPushButton *m_browse;
    QWidget *m_chipRow;
    QList<QPushButton *> m_chips;
    QLabel *m_help;
    QPushButton *m_readButton;
    QProgressBar *m_progress;
    QWidget *m_tokenBody;
    QWidget *m_certificatesCard;
    QWidget *m_certificatesBody;
    QCheckBox *m_remember;
    QLabel *m_rememberHint;
    QPushButton *m_testButton;
    QPushButton *m_forgetButton;
    QWidget *m_testBanner;
    QCheckBox *m_includeCa;
    QLabel *m_includeCaHint;
    SelectField *m_attribute;
    QPushButton *m_saveButton;
    QList<QWidget *> m_cards;
};

} // namespace ravlo
