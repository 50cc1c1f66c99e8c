// The Windows Credential Manager backend. Entries are generic credentials whose target name is the
// application's prefix followed by the key; the value is stored as UTF-8.
#include "data/local/keyring_secure_store.h"

#include "core/utils/secret_text.h"

#include <QScopeGuard>

#ifdef Q_OS_WIN

#include <windows.h>
#include <wincred.h>

#ifdef _MSC_VER
#pragma comment(lib, "advapi32.lib")
#endif

#include <string>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::keyring {

namespace {

// Application "ravlo" and key "token" give "ravlo/token". readAll builds the same prefix to find
// entries and cut the key out again, so the separator must stay the same in both places.
std::wstring targetName(const QString &application, const QString &key)
{
    return (application + u'/' + key).toStdWString();
}

// The serviceMissing flag keeps its default of false, so guard() logs each of these errors as
// severe.
Outcome failed(DWORD code)
{
    Outcome outcome;
    const QString name = code == ERROR_NO_SUCH_LOGON_SESSION ? u"NoLogonSession"_s
        : code == ERROR_ACCESS_DENIED                        ? u"AccessDenied"_s
        : code == ERROR_INVALID_PARAMETER                    ? u"InvalidParameter"_s
        : code == ERROR_BAD_USERNAME                         ? u"BadUsername"_s
                                                             : u"Win32Error"_s + QString::number(code);
    outcome.error = KeyringError(name, u"Credential Manager error "_s + QString::number(code));
    return outcome;
}

} // namespace

Outcome read(const QString &application, const QString &key)
{
    PCREDENTIALW credential = nullptr;
    const std::wstring target = targetName(application, key);
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
        const DWORD code = GetLastError();
        // An absent key is a normal result: the outcome has neither error nor value.
        if (code == ERROR_NOT_FOUND)
            return {};
        return failed(code);
    }
    Outcome outcome;
    // The blob is counted in bytes and has no terminating zero, so its size must be passed. The
    // text is copied before CredFree releases the buffer.
    outcome.value = QString::fromUtf8(reinterpret_cast<const char *>(credential->CredentialBlob),
                                      qsizetype(credential->CredentialBlobSize));
    CredFree(credential);
    return outcome;
}

Outcome write(const QString &application, const QString &key, const QString &value)
{
    std::wstring target = targetName(application, key);
    std::wstring user = application.toStdWString();
    QByteArray blob = value.toUtf8();
    const auto wipeBlob = qScopeGuard([&blob] { wipeSecret(blob); });
    // The limit applies to UTF-8 bytes, not characters: 1000 Arabic letters take 2000 bytes. The
    // guard above is already in place, so this early return wipes the blob too.
    if (blob.size() > CRED_MAX_CREDENTIAL_BLOB_SIZE)
        return failed(ERROR_INVALID_PARAMETER);

    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    // The structure takes writable pointers and does not own them; target, user and blob must
    // outlive the CredWriteW call.
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.CredentialBlobSize = DWORD(blob.size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
    // The entry outlasts the logon session and stays on this computer instead of roaming with the
    // user's profile.
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&credential, 0))
        return failed(GetLastError());
    return {};
}

Outcome remove(const QString &application, const QString &key)
{
    const std::wstring target = targetName(application, key);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
        const DWORD code = GetLastError();
        // Removing an absent key counts as success, as SecureStore::remove promises.
        if (code != ERROR_NOT_FOUND)
            return failed(code);
    }
    return {};
}

Outcome readAll(const QString &application)
{
    const QString prefix = application + u'/';
    const std::wstring filter = (prefix + u'*').toStdWString();
    DWORD count = 0;
    PCREDENTIALW *credentials = nullptr;
    if (!CredEnumerateW(filter.c_str(), 0, &count, &credentials)) {
        const DWORD code = GetLastError();
        if (code == ERROR_NOT_FOUND)
            return {};
        return failed(code);
    }
    Outcome outcome;
    for (DWORD i = 0; i < count; ++i) {
        const PCREDENTIALW credential = credentials[i];
        // The filter looks at names only, so credentials of other types can match and are passed
        // over.
        if (credential->Type != CRED_TYPE_GENERIC)
            continue;
        const QString target = QString::fromWCharArray(credential->TargetName);
        // The cut below relies on this exact prefix: for "ravlo/token" it drops 6 characters and
        // leaves "token".
        if (!target.startsWith(prefix))
            continue;
        outcome.entries.insert(target.mid(prefix.size()),
                               QString::fromUtf8(reinterpret_cast<const char *>(credential->CredentialBlob),
                                                 qsizetype(credential->CredentialBlobSize)));
    }
    // The array and the credentials it points to are one allocation, freed by this single call.
    CredFree(credentials);
    return outcome;
}

} // namespace ravlo::keyring

#endif
