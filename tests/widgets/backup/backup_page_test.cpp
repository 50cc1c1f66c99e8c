/*
 * Drives the backup page and its three dialogs with real clicks and keys, while the system's file
 * dialogs are answered in advance through NativeDialogs. A test preloads the file name, presses a
 * button and waits until the dialog is idle or gone, then checks labels, the file on disk and the
 * stored time of the last backup. The fixture swaps in file access that can pretend the disk is
 * nearly full, and the tests switch that on and off through a shared object. Backups to be opened
 * are made straight by the maker, without the create dialog. The last test only takes pictures,
 * and only when a folder for them is given.
 */
#include "widgets/setup/page_fixture.h"

#include "data/backup/backup_maker.h"
#include "l10n/failure_sentences.h"
#include "presentation/features/backup/backup_files.h"
#include "presentation/features/backup/view/backup_page.h"
#include "presentation/features/backup/view/confirm_restore_dialog.h"
#include "presentation/features/backup/view/create_backup_dialog.h"
#include "presentation/features/backup/view/open_backup_dialog.h"
#include "presentation/features/backup/view/password_field.h"
#include "presentation/features/backup/view/platform_backup_files.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/status_badge.h"
#include "support/disk_room.h"
#include "support/test_secrets.h"
#include "support/time_scale.h"
#include "widgets/geometry_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

const QString kBackupPassword = QString::fromLatin1(secrets::backupPassword);

// The platform's file access, on a disk with only `room` bytes free while a backup is saved
// (none: the disk as it is).
class SmallDiskBackupFiles final : public BackupFiles
{
public:
    QCoro::Task<std::optional<QByteArray>> pick(QWidget *parent, QString allFilesLabel, QString typeLabel) override
    {
        auto picking = m_platform.pick(parent, std::move(allFilesLabel), std::move(typeLabel));
        co_return co_await picking;
    }
    QCoro::Task<std::optional<QString>> save(QWidget *parent, QByteArray bytes, QString suggestedName,
                                             QString typeLabel) override
    {
        // The limit has to stand before the platform's save is called, because a QCoro task starts
        // running at the call. As a local of this coroutine it lasts across the await and ends
        // with the save, so the rest of the test sees the disk as it is.
        std::optional<DiskRoom> limit;
        if (room)
            limit.emplace(*room);
        auto saving = m_platform.save(parent, std::move(bytes), std::move(suggestedName), std::move(typeLabel));
        co_return co_await saving;
    }

    // Read when a save starts. A test sets it before pressing the button and may reset it once the
    // dialog is idle.
    std::optional<std::uint64_t> room;

private:
    PlatformBackupFiles m_platform;
};

class BackupPageTest : public PageFixture
{
protected:
    void SetUp() override
    {
        // Placed before PageFixture::SetUp, so that the override is there for the services the
        // page is built on. The lambda shares the fixture's object, which is why a test can still
        // change `files->room` after the page is up.
        entries = [files = files](AppServices &s) {
            return std::vector<Override>{s.backup.backupFilesProvider.overrideWith(std::shared_ptr<BackupFiles>(files))};
        };
        PageFixture::SetUp();
        window->resize(900, 700);
        page = host(new BackupPage(*services));
        loaded(services->backup.lastBackupProvider);
    }
    void TearDown() override
    {
        // A test may end with a dialog still open, on a failed assertion or by design as
        // EnterMovesToTheRepeatThenCreates does. Each is closed, and the events of its closing
        // run, before the base fixture takes down what the dialogs use.
        for (const QString &name : {u"createBackupDialog"_s, u"openBackupDialog"_s, u"confirmRestoreDialog"_s}) {
            if (QDialog *d = dialog(name))
                d->reject();
        }
        QApplication::processEvents();
        PageFixture::TearDown();
    }

    // Callers keep the result in a QPointer, because the dialog can be destroyed while a later
    // wait processes events.
    CreateBackupDialog *openCreate()
    {
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        return waitForDialog<CreateBackupDialog>(u"createBackupDialog"_s);
    }

    // Replaces what the field holds: keyClicks alone would append to it.
    static void typeInto(PasswordField *field, const QString &text)
    {
        field->edit()->clear();
        QTest::keyClicks(field->edit(), text);
    }

    // Presses the button and waits until the dialog is no longer busy (or has gone).
    template<typename D>
    static void pressAndWait(QPointer<D> d, QPushButton *button)
    {
        // The QPointer turns null when the dialog is deleted, so the wait ends both for a dialog
        // that closed and for one that stayed open with an error. A timeout isn't reported here;
        // the caller's own checks show it.
        QTest::mouseClick(button, Qt::LeftButton);
        (void)test::waitUntil([&] { return !d || !d->busy(); }, 30000);
        // Lets the events posted by the finished work run, so that error lines and banners are up
        // when the caller looks.
        QApplication::processEvents();
    }

    // A backup of this database, sealed under the password, in a file of the folder.
    QString backupFile(const QString &name, const QString &password = kBackupPassword)
    {
        // The maker is asked directly, so no dialog opens and the count in NativeDialogs::asked
        // stays as it was.
        auto maker = c().read(services->backup.backupMakerProvider);
        const QByteArray bytes = runTask(maker->make(password, u"Seller Co"_s, EtaEnvironmentKind::preprod));
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT: the ASSERT macros return without a value and work only in void
        // functions. The QFile closes on return, so the caller gets the path of a fully written
        // file.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    BackupPage *page = nullptr;
    // The same object the services got in SetUp, not a copy of it.
    std::shared_ptr<SmallDiskBackupFiles> files = std::make_shared<SmallDiskBackupFiles>();
};

// The fixture's database holds no time of a last backup, so the label has its sentence for none.
TEST_F(BackupPageTest, ThePageSaysWhatABackupIsAndThatNoneWasMadeYet)
{
    EXPECT_FALSE(page->banner()->text().isEmpty());
    EXPECT_EQ(page->lastBackupLabel()->text(), u"No backup made on this device yet."_s);
    EXPECT_EQ(page->createButton()->text(), u"Create a backup…"_s);
    EXPECT_EQ(page->restoreButton()->text(), u"Restore from a backup…"_s);
}

// The fields' checks show only once "Create and save" was pressed, and nothing is made until
// they pass.
TEST_F(BackupPageTest, CreateChecksThePasswordsOnlyAfterTheFirstPress)
{
    // The length is checked on the first field and the match on the second, each on its own.
    // "1234567" with "x" therefore gives both errors, and the short "x" is told only that it
    // doesn't match, while "1234567" twice gives the length error alone.
    const struct
    {
        const char *name;
        QString password, repeat;
        std::optional<QString> passwordError, repeatError;
    } cases[] = {
        {"seven characters", u"1234567"_s, u"1234567"_s, u"At least 8 characters"_s, std::nullopt},
        {"eight that differ", u"12345678"_s, u"12345679"_s, std::nullopt, u"The passwords don't match"_s},
        {"seven, repeated wrong", u"1234567"_s, u"x"_s, u"At least 8 characters"_s, u"The passwords don't match"_s},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        QPointer<CreateBackupDialog> d = openCreate();
        ASSERT_TRUE(d);
        typeInto(d->passwordField(), k.password);
        typeInto(d->repeatField(), k.repeat);
        // The wrong text is already in both fields here, yet neither may show an error before the
        // button is pressed.
        EXPECT_FALSE(d->passwordField()->shell()->lineIsError());
        EXPECT_FALSE(d->repeatField()->shell()->lineIsError());
        pressAndWait(d, d->createButton());
        // With an error the dialog must stay open; the lines below read its fields.
        ASSERT_TRUE(d);
        EXPECT_EQ(d->passwordField()->shell()->lineIsError(), k.passwordError.has_value());
        EXPECT_EQ(d->repeatField()->shell()->lineIsError(), k.repeatError.has_value());
        if (k.passwordError) {
            EXPECT_EQ(d->passwordField()->shell()->lineText(), *k.passwordError);
        }
        if (k.repeatError) {
            EXPECT_EQ(d->repeatField()->shell()->lineText(), *k.repeatError);
        }
        EXPECT_EQ(NativeDialogs::asked(), 0); // nothing made, no save dialog
        QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
        // The next case finds its dialog by the same name, so this one has to be gone first or it
        // would be taken for the new one.
        EXPECT_TRUE(test::waitUntil([&] { return !dialog(u"createBackupDialog"_s); }, 20000));
    }
}

// Return in the first field only moves the focus; in the second it acts as the button does.
TEST_F(BackupPageTest, EnterMovesToTheRepeatThenCreates)
{
    QPointer<CreateBackupDialog> d = openCreate();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->window()->focusWidget(), d->passwordField()->edit());
    QTest::keyClicks(d->passwordField()->edit(), kBackupPassword);
    QTest::keyClick(d->passwordField()->edit(), Qt::Key_Return);
    EXPECT_EQ(d->window()->focusWidget(), d->repeatField()->edit());
    // Preloaded before the last Return, since that key starts the work that ends in the save
    // dialog. An empty answer stands for the user cancelling it.
    NativeDialogs::preloadSaveFileName(std::nullopt);
    QTest::keyClicks(d->repeatField()->edit(), kBackupPassword);
    QTest::keyClick(d->repeatField()->edit(), Qt::Key_Return);
    // The backup's bytes are handed to the save call, so they are made before the file dialog is
    // asked for. The wait covers that work too.
    EXPECT_TRUE(test::waitUntil([&] { return (NativeDialogs::asked()) == (1); }, 30000));
}

// The time of the last backup may be stored only once a file was really saved. After a cancel the
// button has its caption back and is enabled, so the user can try again without retyping.
TEST_F(BackupPageTest, CancellingTheSaveKeepsTheDialogAndStoresNoTime)
{
    QPointer<CreateBackupDialog> d = openCreate();
    typeInto(d->passwordField(), kBackupPassword);
    typeInto(d->repeatField(), kBackupPassword);
    NativeDialogs::preloadSaveFileName(std::nullopt);
    pressAndWait(d, d->createButton());
    // Still open after the cancel, unlike after a save that succeeded.
    ASSERT_TRUE(d);
    EXPECT_TRUE(dialog(u"createBackupDialog"_s));
    EXPECT_EQ(NativeDialogs::asked(), 1);
    EXPECT_FALSE(stored(QString::fromUtf16(lastBackupKey)).has_value());
    EXPECT_TRUE(d->createButton()->isEnabled());
    EXPECT_EQ(d->createButton()->text(), u"Create and save"_s);
}

// Follows a save to its end: the dialog closes, the message names the path, the file opens under
// the password, and the stored time reaches the page's label. In the check of the permissions the
// User bits are masked out, because Qt reports the current user's rights beside the owner's.
TEST_F(BackupPageTest, ASavedBackupIsShownOnThePageAndItsFieldsAreEmptied)
{
    QPointer<CreateBackupDialog> d = openCreate();
    typeInto(d->passwordField(), kBackupPassword);
    typeInto(d->repeatField(), kBackupPassword);
    const QString path = dir.filePath(u"made.j8backup"_s);
    NativeDialogs::preloadSaveFileName(path);
    // Held apart from the dialog, which goes away after the save. The field must then be either
    // destroyed or empty, so that the password doesn't linger in it.
    QPointer<QLineEdit> field = d->passwordField()->edit();
    QTest::mouseClick(d->createButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !dialog(u"createBackupDialog"_s); }, 30000));
    EXPECT_TRUE(!field || field->text().isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return message() == u"Backup saved: "_s + path; }, 10000)) << message().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(BackupFile::hasSignature(bytes));
    // Opening the file with the typed password shows that the bytes on disk are whole and sealed
    // under that password.
    const BackupContents contents = BackupFile::open(bytes, kBackupPassword);
    EXPECT_EQ(contents.manifest.customerName, std::nullopt); // no issuer profile yet
#ifdef Q_OS_UNIX
    // Like the data file it carries, for its owner only.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    EXPECT_TRUE(stored(QString::fromUtf16(lastBackupKey)).has_value());
    // The label follows the stored time with a delay, so it is waited for and not read at once.
    EXPECT_TRUE(test::waitUntil([&] { return bool(page->lastBackupLabel()->text().startsWith(u"Last backup: "_s)); }, 20000));
}

// The name in the manifest comes from the saved issuer profile: "  Seller Co " is written as
// "Seller Co", and a name of spaces only counts as no name.
TEST_F(BackupPageTest, TheCompanyNameIsTheIssuerProfilesTrimmed)
{
    const struct
    {
        const char *name;
        QString profileName;
        std::optional<QString> customer;
    } cases[] = {{"a name", u"  Seller Co "_s, u"Seller Co"_s}, {"blank", u"   "_s, std::nullopt}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        loaded(services->settings.issuerProfileProvider);
        IssuerProfile profile;
        profile.name = k.profileName;
        // Saved before the dialog opens, so the backup made below finds this case's name.
        runTask(c().read(services->settings.issuerProfileProvider.holder())->save(profile));
        QPointer<CreateBackupDialog> d = openCreate();
        typeInto(d->passwordField(), kBackupPassword);
        typeInto(d->repeatField(), kBackupPassword);
        // Both cases save to this path, so the second must replace the first's file. Were the old
        // file left there, it would still name Seller Co and the blank case would fail.
        const QString path = dir.filePath(u"company.j8backup"_s);
        NativeDialogs::preloadSaveFileName(path);
        QTest::mouseClick(d->createButton(), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return !dialog(u"createBackupDialog"_s); }, 30000));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(BackupFile::open(file.readAll(), kBackupPassword).manifest.customerName, k.customer);
    }
}

// On a disk with too little room the save fails as a full disk: the dialog says so, the file
// that was there stays as it was and no cut backup is left beside it.
TEST_F(BackupPageTest, ASaveOnAFullDiskKeepsTheOldFileAndSaysTheDiskIsFull)
{
    const QString path = dir.filePath(u"older.j8backup"_s);
    const QByteArray older = "an older backup, byte for byte";
    {
        // The block closes the file, so the old bytes are on disk before the save tries to replace
        // them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(older);
    }
    // Less than a backup needs, so the save runs out of room partway and not at the file dialog.
    files->room = 4096;
    QPointer<CreateBackupDialog> d = openCreate();
    typeInto(d->passwordField(), kBackupPassword);
    typeInto(d->repeatField(), kBackupPassword);
    NativeDialogs::preloadSaveFileName(path);
    pressAndWait(d, d->createButton());
    files->room.reset();
    ASSERT_TRUE(d);
    ASSERT_NE(d->banner(), nullptr);
    EXPECT_EQ(d->banner()->text(), u"The disk is full, so the data couldn't be saved. Free some space and try again."_s);
    // A failure's text is shown to the user and must not carry the password.
    EXPECT_FALSE(d->banner()->text().contains(kBackupPassword));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), older);
    // Lists by the start of the name, hidden files included, so a partial file named after the
    // target would show up beside it.
    EXPECT_EQ(QDir(dir.path()).entryList({u"older*"_s}, QDir::Files | QDir::Hidden), QStringList{u"older.j8backup"_s});
    EXPECT_FALSE(stored(QString::fromUtf16(lastBackupKey)).has_value());
}

// The full disk's banner in the open dialog: the dialog grows for it, so both password fields
// keep their height and nothing lies over another, in both languages and themes.
TEST_F(BackupPageTest, TheFullDiskBannerLeavesTheFieldsWhole)
{
    // Covers the four combinations of the look's two flags. Each round opens a dialog of its own,
    // so a layout settled in one look can't hide a fault in the next.
    for (const Look &look : {Look{true, false}, Look{false, false}, Look{true, true}, Look{false, true}}) {
        applyLook(look, window.get());
        QApplication::processEvents();
        files->room = 4096;
        QPointer<CreateBackupDialog> d = openCreate();
        ASSERT_TRUE(d);
        typeInto(d->passwordField(), kBackupPassword);
        typeInto(d->repeatField(), kBackupPassword);
        NativeDialogs::preloadSaveFileName(dir.filePath(u"full.j8backup"_s));
        pressAndWait(d, d->createButton());
        files->room.reset();
        ASSERT_TRUE(d);
        ASSERT_NE(d->banner(), nullptr);
        // A layout request that is handled can post another one to the parent widget. Several
        // rounds let the banner's new height travel from the inner layouts up to the window before
        // anything is measured.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
        // An empty text means that the geometry check found nothing wrong; otherwise the text says
        // what it found.
        EXPECT_EQ(faultText(d->window()), std::string()) << look.suffix().toStdString();
        for (PasswordField *field : {d->passwordField(), d->repeatField()})
            EXPECT_GE(field->edit()->height(), field->edit()->sizeHint().height()) << look.suffix().toStdString();
        saveShot(u"backup-create-disk-full-"_s + look.suffix(), d->window());
        d->cancelButton()->click();
        // The next look opens a dialog of the same name, so this one must be gone.
        EXPECT_TRUE(test::waitUntil([&] { return !dialog(u"createBackupDialog"_s); }, 20000));
    }
    // Puts the default look back, so that a later test in the same process doesn't start in the
    // last one tried here.
    applyLook(Look{}, window.get());
}

// The signature is looked at before the rest is read, so a large file picked by mistake costs
// eight bytes of reading and not its 2 MiB. The user gets a message, and the password is never
// asked for.
TEST_F(BackupPageTest, AFileThatIsNotABackupIsRefusedAfterReadingEightBytes)
{
    const QString path = dir.filePath(u"big.txt"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2 * 1024 * 1024, 'a'));
    }
    // Eight bytes of 'a' are no signature, so the reader stops there and returns just these.
    EXPECT_EQ(readBackupCandidate(path), QByteArray(8, 'a'));
    NativeDialogs::preloadOpenFileName(path);
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return (message()) == (u"This file isn't an J8 Invoice backup."_s); }, 20000));
    EXPECT_FALSE(dialog(u"openBackupDialog"_s));
    const QList<FileTypeGroup> groups = NativeDialogs::lastOpenGroups();
    // An ASSERT, because the lines below index both groups. The second group has no extensions,
    // which lets the user pick a file with another ending.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].label, u"J8 Invoice backup"_s);
    EXPECT_EQ(groups[0].extensions, QStringList{u"j8backup"_s});
    EXPECT_EQ(groups[1].label, u"All files"_s);
    EXPECT_TRUE(groups[1].extensions.isEmpty());
}

// A wrong password keeps the dialog and the typed text, with the error on the field's own line and
// no banner. The right one then leads on to the confirmation.
TEST_F(BackupPageTest, TheOpenDialogAsksAgainAfterAWrongPassword)
{
    // The backup is made and its name preloaded before the click, because the click asks for the
    // file at once.
    NativeDialogs::preloadOpenFileName(backupFile(u"one.j8backup"_s));
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    QPointer<OpenBackupDialog> d = waitForDialog<OpenBackupDialog>(u"openBackupDialog"_s);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->text()->text().startsWith(u"Made "_s));
    EXPECT_TRUE(d->text()->text().contains(u" with version 1.0.0. Enter"_s));
    // Enter with no password does nothing.
    EXPECT_FALSE(d->openButton()->isEnabled());
    QTest::keyClick(d->passwordField()->edit(), Qt::Key_Return);
    // Not busy means that Return started no attempt to open the file.
    EXPECT_FALSE(d->busy());
    QTest::keyClicks(d->passwordField()->edit(), u"wrong-password"_s);
    EXPECT_TRUE(d->openButton()->isEnabled());
    pressAndWait(d, d->openButton());
    ASSERT_TRUE(d);
    // One sentence for both causes: a file changed since it was made is reported just like a wrong
    // password.
    EXPECT_EQ(d->passwordField()->shell()->lineText(), u"Wrong password (or the file was changed since it was made)."_s);
    EXPECT_EQ(d->passwordField()->text(), u"wrong-password"_s);
    EXPECT_EQ(d->banner(), nullptr);
    // Without the clear the right password would be appended to the wrong one and fail too.
    d->passwordField()->edit()->clear();
    QTest::keyClicks(d->passwordField()->edit(), kBackupPassword);
    QTest::keyClick(d->passwordField()->edit(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !dialog(u"openBackupDialog"_s); }, 30000));
    // Then the confirmation, whose Cancel ends the flow with nothing changed.
    EXPECT_TRUE(test::waitUntil([&] { return bool(dialog(u"confirmRestoreDialog"_s)); }, 20000));
    QDialog *confirm = dialog(u"confirmRestoreDialog"_s);
    QTest::mouseClick(confirm->findChild<QPushButton *>(u"cancel"_s), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !dialog(u"confirmRestoreDialog"_s); }, 20000));
    // Cancelling is no failure, so the user is told nothing.
    EXPECT_EQ(message(), QString());
}

// The services here run without a host that could replace the session, so confirming the restore
// must end in a message and not leave the user waiting.
TEST_F(BackupPageTest, WithoutARestartTheRestoreEndsWithAMessage)
{
    NativeDialogs::preloadOpenFileName(backupFile(u"two.j8backup"_s));
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    QPointer<OpenBackupDialog> d = waitForDialog<OpenBackupDialog>(u"openBackupDialog"_s);
    ASSERT_TRUE(d);
    QTest::keyClicks(d->passwordField()->edit(), kBackupPassword);
    QTest::keyClick(d->passwordField()->edit(), Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return bool(dialog(u"confirmRestoreDialog"_s)); }, 30000));
    QTest::mouseClick(dialog(u"confirmRestoreDialog"_s)->findChild<QPushButton *>(u"restore"_s), Qt::LeftButton);
    // The expected sentence is built from a failure of the same kind with a made-up detail, so the
    // kind is what is compared.
    EXPECT_TRUE(test::waitUntil([&] { return (message()) == (describeFailure(activeL10n(), UnexpectedFailure(u"x"_s))); }, 20000));
}

// The rows are computed from the manifest alone, so no dialog is opened. Company and Environment
// are optional and, when present, stand between Device and Holds.
TEST_F(BackupPageTest, TheConfirmationShowsOnlyTheRowsTheManifestHas)
{
    BackupManifest manifest;
    manifest.createdAt = DateTime::utc(2025, 3, 3, 9, 5);
    manifest.appVersion = u"1.0.0+1"_s;
    manifest.deviceName = u"front-desk"_s;
    // Four different numbers, so that two counts swapped in the sentence below would be noticed.
    manifest.counts = {3, 4, 5, 6};
    const auto labels = [](const BackupManifest &m) {
        QStringList names;
        for (const auto &[name, value] : ConfirmRestoreDialog::rows(m))
            names << name;
        return names;
    };
    EXPECT_EQ(labels(manifest), (QStringList{u"Made"_s, u"Device"_s, u"Holds"_s}));
    EXPECT_EQ(ConfirmRestoreDialog::rows(manifest).last().second,
              u"Invoices: 3 · Receipts: 4 · Products: 5 · Receivers: 6"_s);
    manifest.customerName = u"Seller Co"_s;
    manifest.environment = EtaEnvironmentKind::production;
    EXPECT_EQ(labels(manifest), (QStringList{u"Made"_s, u"Device"_s, u"Company"_s, u"Environment"_s, u"Holds"_s}));
    // Row 2 is Company, after Made and Device. The two marks are Unicode's isolates: they keep a
    // name in a right-to-left script from reordering the text around it.
    EXPECT_EQ(ConfirmRestoreDialog::rows(manifest)[2].second, u"\u2068Seller Co\u2069"_s);
}

// Month, day, hour and minute are padded to two digits: 3 March at 9:05 gives "2025-03-03-0905".
// Without the padding the names would not sort by time.
TEST(BackupFileNameTest, IsTheLocalTimeWithTwoDigitFields)
{
    EXPECT_EQ(backupFileName(DateTime::local(2025, 3, 3, 9, 5)), u"J8-Invoice-backup-2025-03-03-0905.j8backup"_s);
    EXPECT_EQ(backupFileName(DateTime::local(2025, 12, 31, 23, 59)), u"J8-Invoice-backup-2025-12-31-2359.j8backup"_s);
}

} // namespace
} // namespace ravlo::test

namespace ravlo::test {
namespace {

// The page and each dialog with its errors, in the four looks.
TEST_F(BackupPageTest, Screenshots)
{
    // The pictures are for a person to look at, so the test is skipped unless a folder is named.
    const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "RAVLO_SCREENSHOTS not set";
    QDir().mkpath(folder);
    // Made once and opened again in each look, since none of the rounds changes it.
    const QString backup = backupFile(u"shots.j8backup"_s);
    for (const Look &look : {Look{true, false}, Look{true, true}, Look{false, false}, Look{false, true}}) {
        applyLook(look, window.get());
        QApplication::processEvents();
        window->grab().save(QDir(folder).filePath(u"backup-page-"_s + look.suffix() + u".png"_s));
        QPointer<CreateBackupDialog> create = openCreate();
        // Both words have five characters and they differ, so the picture shows the errors of both
        // fields.
        typeInto(create->passwordField(), u"short"_s);
        typeInto(create->repeatField(), u"other"_s);
        pressAndWait(create, create->createButton());
        dialog(u"createBackupDialog"_s)->grab().save(QDir(folder).filePath(u"backup-create-"_s + look.suffix() + u".png"_s));
        create->cancelButton()->click();
        EXPECT_TRUE(test::waitUntil([&] { return !dialog(u"createBackupDialog"_s); }, 20000));

        NativeDialogs::preloadOpenFileName(backup);
        QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
        QPointer<OpenBackupDialog> open = waitForDialog<OpenBackupDialog>(u"openBackupDialog"_s);
        QTest::keyClicks(open->passwordField()->edit(), u"wrong-password"_s);
        // The wrong password is left in the field for the picture, then cleared so that the right
        // one can lead to the confirmation.
        pressAndWait(open, open->openButton());
        dialog(u"openBackupDialog"_s)->grab().save(QDir(folder).filePath(u"backup-open-"_s + look.suffix() + u".png"_s));
        open->passwordField()->edit()->clear();
        QTest::keyClicks(open->passwordField()->edit(), kBackupPassword);
        QTest::keyClick(open->passwordField()->edit(), Qt::Key_Return);
        EXPECT_TRUE(test::waitUntil([&] { return bool(dialog(u"confirmRestoreDialog"_s)); }, 30000));
        QApplication::processEvents();
        dialog(u"confirmRestoreDialog"_s)->grab().save(QDir(folder).filePath(u"backup-confirm-"_s + look.suffix() + u".png"_s));
        // Ends the flow without restoring, so the next look starts from the same data.
        dialog(u"confirmRestoreDialog"_s)->reject();
        EXPECT_TRUE(test::waitUntil([&] { return !dialog(u"confirmRestoreDialog"_s); }, 20000));
    }
}

} // namespace
} // namespace ravlo::test
