#pragma once

#include <QByteArray>
#include <QLibrary>
#include <QList>
#include <QPair>
#include <QString>

#include <p11-kit/pkcs11.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ravlo {

struct Pkcs11SlotInfo
{
    QString slotDescription;
    QString manufacturer;
    quint64 flags = 0;

    friend bool operator==(const Pkcs11SlotInfo &, const Pkcs11SlotInfo &) = default;
};

struct Pkcs11TokenInfo
{
    QString label;
    QString manufacturer;
    QString model;
    QString serialNumber;

    friend bool operator==(const Pkcs11TokenInfo &, const Pkcs11TokenInfo &) = default;
};

// A Cryptoki call that did not return CKR_OK; lives only on the token worker's thread.
class Pkcs11Exception : public std::exception
{
public:
    Pkcs11Exception(QString function, quint64 code);

    const QString &function() const { return m_function; }
    quint64 code() const { return m_code; }
    // The standard name of the code, such as "CKR_PIN_INCORRECT".
    QString name() const;
    // "C_Login returned CKR_PIN_INCORRECT"
    QString text() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_function;
    quint64 m_code;
    QByteArray m_what;
};

// The platform could not open the library or find C_GetFunctionList in it.
class Pkcs11LoadError : public std::runtime_error
{
public:
    explicit Pkcs11LoadError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Attribute type and value octets, in the order they go into a search template.
using Pkcs11Template = QList<QPair<CK_ATTRIBUTE_TYPE, QByteArray>>;

// One Cryptoki library loaded at run time, offering exactly the calls that token signing needs.
// Structures and the function list come from the platform's Cryptoki header, so that their sizes
// and alignment are the platform's own. Used from one thread only; holds no session state. The
// library's initialization is shared by every module of it in the process.
class Pkcs11Module
{
public:
    // Opens the library at `path`, which must be absolute, and reads its function list. Throws
    // Pkcs11LoadError when the platform cannot load it, Pkcs11Exception when the list is refused.
    static std::unique_ptr<Pkcs11Module> load(const QString &path);
    ~Pkcs11Module();
    Pkcs11Module(const Pkcs11Module &) = delete;
    Pkcs11Module &operator=(const Pkcs11Module &) = delete;

    const QString &path() const { return m_path; }
    // The file the platform actually loaded.
    QString loadedFile() const { return m_library.fileName(); }
    bool isInitialized() const { return m_initialized; }

    // C_Initialize on the first use of the library in this process; later modules of the same
    // library only count as users.
    void initialize();
    // C_Finalize when no other module of the library is initialized.
    void finalize();
    // Finalizes and unloads; the module is unusable afterwards.
    void close();

    QList<CK_SLOT_ID> slotIds(bool tokenPresent = false);
    Pkcs11SlotInfo slotInfo(CK_SLOT_ID slot);
    Pkcs11TokenInfo tokenInfo(CK_SLOT_ID slot);
    CK_SESSION_HANDLE openSession(CK_SLOT_ID slot);
    // C_CloseSession's result, unchecked.
    CK_RV closeSession(CK_SESSION_HANDLE session);
    void login(CK_SESSION_HANDLE session, const QString &pin);
    void logout(CK_SESSION_HANDLE session);
    // At most 128 handles.
    QList<CK_OBJECT_HANDLE> findObjects(CK_SESSION_HANDLE session, const Pkcs11Template &templ);
    // Absent when the token keeps the attribute secret, does not know it or cannot tell its size.
    std::optional<QByteArray> attribute(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);
    QList<CK_MECHANISM_TYPE> mechanisms(CK_SLOT_ID slot);
    QByteArray sign(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism,
                    const QByteArray &data);

    // The native octets of a CK_ULONG, as attribute values in search templates.
    static QByteArray ulongValue(CK_ULONG value);
    // Decodes a blank- or NUL-padded text field of a Cryptoki structure.
    static QString fixedText(const unsigned char *field, qsizetype width);

    static constexpr qsizetype maxSearchResults = 128;
    static constexpr CK_ULONG firstSignatureBuffer = 1024;

private:
    Pkcs11Module(QString path);
    void unload();

    QString m_path;
    QLibrary m_library;
    bool m_loaded = false;
    CK_FUNCTION_LIST *m_functions = nullptr;
    bool m_initialized = false;
};

} // namespace ravlo
