#include "data/signing/pkcs11/pkcs11_module.h"

#include "core/utils/secret_text.h"
#include "data/signing/pkcs11/pkcs11_constants.h"

#include <QDir>
#include <QScopeGuard>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// A module may report a length it cannot mean; nothing the signing needs comes near this.
constexpr CK_ULONG maxAttributeLength = 16 * 1024 * 1024;

void check(const char16_t *function, CK_RV rv)
{
    if (rv != CKR_OK)
        throw Pkcs11Exception(QString::fromUtf16(function), rv);
}

// How many loaded modules use each library's Cryptoki state. A library is initialized once per
// process and finalized only when its last user lets go: a worker left behind in a blocked call
// must not finalize the library under the worker that replaced it.
struct Initializations
{
    std::mutex mutex;
    std::map<const CK_FUNCTION_LIST *, int> users;
};

Initializations &initializations()
{
    static Initializations registry;
    return registry;
}

// How many modules hold each library file loaded. Qt 6.4 unloads a library at the first unload
// by any of the QLibrary objects that loaded it, so only the last module of a library unloads it:
// a worker left behind must not take the library from under the worker that replaced it.
struct Loads
{
    std::mutex mutex;
    std::map<QString, int> modules;
};

Loads &loads()
{
    static Loads registry;
    return registry;
}

template<typename F>
F entry(F function, int number)
{
    if (!function)
        throw Pkcs11Exception(u"CK_FUNCTION_LIST["_s + QString::number(number) + u']', CKR_FUNCTION_NOT_SUPPORTED);
    return function;
}

} // namespace

#define RAVLO_P11(name, number) entry(m_functions->name, number)

Pkcs11Exception::Pkcs11Exception(QString function, quint64 code)
    : m_function(std::move(function)), m_code(code), m_what(text().toUtf8())
{
}

QString Pkcs11Exception::name() const
{
    return Ckr::name(m_code);
}

QString Pkcs11Exception::text() const
{
    return m_function + u" returned "_s + name();
}

Pkcs11Module::Pkcs11Module(QString path) : m_path(std::move(path)) {}

Pkcs11Module::~Pkcs11Module()
{
    close();
}

std::unique_ptr<Pkcs11Module> Pkcs11Module::load(const QString &path)
{
    // A bare name or a relative path would be looked up in the working directory or the loader's
    // search path, where anyone could have put a library of that name.
    if (!QDir::isAbsolutePath(path))
        throw Pkcs11LoadError(u"Only a PKCS#11 library given by its absolute path is loaded"_s);
    std::unique_ptr<Pkcs11Module> module(new Pkcs11Module(path));
    module->m_library.setFileName(path);
    if (!module->m_library.load())
        throw Pkcs11LoadError(module->m_library.errorString());
    {
        Loads &registry = loads();
        const std::lock_guard lock(registry.mutex);
        ++registry.modules[path];
    }
    module->m_loaded = true;
    const auto getFunctionList =
        reinterpret_cast<CK_C_GetFunctionList>(module->m_library.resolve("C_GetFunctionList"));
    if (!getFunctionList)
        throw Pkcs11LoadError(module->m_library.errorString());
    CK_FUNCTION_LIST *list = nullptr;
    check(u"C_GetFunctionList", getFunctionList(&list));
    if (!list)
        throw Pkcs11Exception(u"C_GetFunctionList"_s, CKR_FUNCTION_FAILED);
    module->m_functions = list;
    return module;
}

void Pkcs11Module::initialize()
{
    if (m_initialized)
        return;
    Initializations &registry = initializations();
    std::lock_guard lock(registry.mutex);
    if (const auto it = registry.users.find(m_functions); it != registry.users.end()) {
        ++it->second;
        m_initialized = true;
        return;
    }
    CK_RV rv = RAVLO_P11(C_Initialize, 0)(nullptr);
    if (rv == CKR_ARGUMENTS_BAD) {
        // Some modules insist on being told that they may use the system's own locking.
        CK_C_INITIALIZE_ARGS args;
        std::memset(&args, 0, sizeof args);
        args.flags = CKF_OS_LOCKING_OK;
        rv = RAVLO_P11(C_Initialize, 0)(&args);
    }
    if (rv != CKR_CRYPTOKI_ALREADY_INITIALIZED)
        check(u"C_Initialize", rv);
    registry.users.emplace(m_functions, 1);
    m_initialized = true;
}

void Pkcs11Module::finalize()
{
    if (!m_initialized)
        return;
    m_initialized = false;
    Initializations &registry = initializations();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.users.find(m_functions);
    if (it != registry.users.end() && --it->second > 0)
        return;
    if (it != registry.users.end())
        registry.users.erase(it);
    if (m_functions && m_functions->C_Finalize)
        m_functions->C_Finalize(nullptr);
}

void Pkcs11Module::close()
{
    finalize();
    unload();
}

void Pkcs11Module::unload()
{
    m_functions = nullptr;
    if (!std::exchange(m_loaded, false))
        return;
    Loads &registry = loads();
    const std::lock_guard lock(registry.mutex);
    const auto it = registry.modules.find(m_path);
    if (it != registry.modules.end() && --it->second > 0)
        return;
    if (it != registry.modules.end())
        registry.modules.erase(it);
    m_library.unload();
}

QList<CK_SLOT_ID> Pkcs11Module::slotIds(bool tokenPresent)
{
    const auto getSlotList = RAVLO_P11(C_GetSlotList, 4);
    const CK_BBOOL present = tokenPresent ? CK_TRUE : CK_FALSE;
    CK_ULONG count = 0;
    check(u"C_GetSlotList", getSlotList(present, nullptr, &count));
    if (count == 0)
        return {};
    std::vector<CK_SLOT_ID> slots(count, 0);
    check(u"C_GetSlotList", getSlotList(present, slots.data(), &count));
    const qsizetype n = qsizetype(std::min<CK_ULONG>(count, slots.size()));
    return QList<CK_SLOT_ID>(slots.begin(), slots.begin() + n);
}

Pkcs11SlotInfo Pkcs11Module::slotInfo(CK_SLOT_ID slot)
{
    CK_SLOT_INFO info;
    std::memset(&info, 0, sizeof info);
    check(u"C_GetSlotInfo", RAVLO_P11(C_GetSlotInfo, 5)(slot, &info));
    return Pkcs11SlotInfo{fixedText(info.slotDescription, sizeof info.slotDescription),
                          fixedText(info.manufacturerID, sizeof info.manufacturerID), info.flags};
}

Pkcs11TokenInfo Pkcs11Module::tokenInfo(CK_SLOT_ID slot)
{
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    check(u"C_GetTokenInfo", RAVLO_P11(C_GetTokenInfo, 6)(slot, &info));
    return Pkcs11TokenInfo{fixedText(info.label, sizeof info.label),
                           fixedText(info.manufacturerID, sizeof info.manufacturerID),
                           fixedText(info.model, sizeof info.model),
                           fixedText(info.serialNumber, sizeof info.serialNumber)};
}

CK_SESSION_HANDLE Pkcs11Module::openSession(CK_SLOT_ID slot)
{
    CK_SESSION_HANDLE session = 0;
    check(u"C_OpenSession", RAVLO_P11(C_OpenSession, 12)(slot, CKF_SERIAL_SESSION, nullptr, nullptr, &session));
    return session;
}

CK_RV Pkcs11Module::closeSession(CK_SESSION_HANDLE session)
{
    return RAVLO_P11(C_CloseSession, 13)(session);
}

void Pkcs11Module::login(CK_SESSION_HANDLE session, const QString &pin)
{
    // The one copy of the PIN outside the caller's text; its terminating zero makes the buffer one
    // byte longer than the encoding. Wiped on every path.
    QByteArray bytes = pin.toUtf8();
    const auto wipeBytes = qScopeGuard([&bytes] { wipeSecret(bytes); });
    const auto login = RAVLO_P11(C_Login, 18);
    const CK_RV rv = login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR *>(bytes.data()), CK_ULONG(bytes.size()));
    if (rv != CKR_USER_ALREADY_LOGGED_IN)
        check(u"C_Login", rv);
}

void Pkcs11Module::logout(CK_SESSION_HANDLE session)
{
    const CK_RV rv = RAVLO_P11(C_Logout, 19)(session);
    if (rv != CKR_USER_NOT_LOGGED_IN)
        check(u"C_Logout", rv);
}

QList<CK_OBJECT_HANDLE> Pkcs11Module::findObjects(CK_SESSION_HANDLE session, const Pkcs11Template &templ)
{
    const auto findInit = RAVLO_P11(C_FindObjectsInit, 26);
    const auto find = RAVLO_P11(C_FindObjects, 27);
    const auto findFinal = RAVLO_P11(C_FindObjectsFinal, 28);

    // Value buffers of at least one byte each, so that no pValue is null.
    std::vector<QByteArray> values;
    std::vector<CK_ATTRIBUTE> attributes(std::max<qsizetype>(templ.size(), 1));
    values.reserve(templ.size());
    for (qsizetype i = 0; i < templ.size(); ++i) {
        values.push_back(templ[i].second.isEmpty() ? QByteArray(1, '\0') : templ[i].second);
        attributes[i].type = templ[i].first;
        attributes[i].pValue = values.back().data();
        attributes[i].ulValueLen = CK_ULONG(templ[i].second.size());
    }
    check(u"C_FindObjectsInit", findInit(session, attributes.data(), CK_ULONG(templ.size())));
    const auto finish = qScopeGuard([&] { findFinal(session); });
    std::vector<CK_OBJECT_HANDLE> handles(maxSearchResults, 0);
    CK_ULONG count = 0;
    check(u"C_FindObjects", find(session, handles.data(), CK_ULONG(handles.size()), &count));
    const qsizetype n = qsizetype(std::min<CK_ULONG>(count, handles.size()));
    return QList<CK_OBJECT_HANDLE>(handles.begin(), handles.begin() + n);
}

std::optional<QByteArray> Pkcs11Module::attribute(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object,
                                                  CK_ATTRIBUTE_TYPE type)
{
    const auto getAttributeValue = RAVLO_P11(C_GetAttributeValue, 24);
    CK_ATTRIBUTE attribute{type, nullptr, 0};
    CK_RV rv = getAttributeValue(session, object, &attribute, 1);
    if (rv == CKR_ATTRIBUTE_SENSITIVE || rv == CKR_ATTRIBUTE_TYPE_INVALID)
        return std::nullopt;
    check(u"C_GetAttributeValue", rv);
    const CK_ULONG length = attribute.ulValueLen;
    if (length == CK_UNAVAILABLE_INFORMATION || CK_LONG(length) < 0 || length > maxAttributeLength)
        return std::nullopt;
    if (length == 0)
        return QByteArray();
    QByteArray value(qsizetype(length), '\0');
    attribute.pValue = value.data();
    rv = getAttributeValue(session, object, &attribute, 1);
    if (rv == CKR_ATTRIBUTE_SENSITIVE || rv == CKR_ATTRIBUTE_TYPE_INVALID)
        return std::nullopt;
    check(u"C_GetAttributeValue", rv);
    value.truncate(qsizetype(std::min(attribute.ulValueLen, length)));
    return value;
}

QList<CK_MECHANISM_TYPE> Pkcs11Module::mechanisms(CK_SLOT_ID slot)
{
    const auto getMechanismList = RAVLO_P11(C_GetMechanismList, 7);
    CK_ULONG count = 0;
    check(u"C_GetMechanismList", getMechanismList(slot, nullptr, &count));
    if (count == 0)
        return {};
    std::vector<CK_MECHANISM_TYPE> types(count, 0);
    check(u"C_GetMechanismList", getMechanismList(slot, types.data(), &count));
    const qsizetype n = qsizetype(std::min<CK_ULONG>(count, types.size()));
    return QList<CK_MECHANISM_TYPE>(types.begin(), types.begin() + n);
}

QByteArray Pkcs11Module::sign(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism,
                              const QByteArray &data)
{
    const auto signInit = RAVLO_P11(C_SignInit, 42);
    const auto signCall = RAVLO_P11(C_Sign, 43);
    CK_MECHANISM block{mechanism, nullptr, 0};
    check(u"C_SignInit", signInit(session, &block, key));
    QByteArray input = data;
    QByteArray signature(qsizetype(firstSignatureBuffer), '\0');
    CK_ULONG length = firstSignatureBuffer;
    auto *in = reinterpret_cast<CK_BYTE *>(input.data());
    CK_RV rv = signCall(session, in, CK_ULONG(input.size()), reinterpret_cast<CK_BYTE *>(signature.data()), &length);
    if (rv == CKR_BUFFER_TOO_SMALL) {
        // The operation is still active: ask again with the size the module asked for.
        if (length > maxAttributeLength)
            throw Pkcs11Exception(u"C_Sign"_s, CKR_BUFFER_TOO_SMALL);
        signature = QByteArray(qsizetype(length), '\0');
        rv = signCall(session, in, CK_ULONG(input.size()), reinterpret_cast<CK_BYTE *>(signature.data()), &length);
    }
    check(u"C_Sign", rv);
    signature.truncate(qsizetype(std::min<CK_ULONG>(length, CK_ULONG(signature.size()))));
    return signature;
}

QByteArray Pkcs11Module::ulongValue(CK_ULONG value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

QString Pkcs11Module::fixedText(const unsigned char *field, qsizetype width)
{
    // Blanks go first, then NULs: blanks that stand before NUL padding stay.
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(field), width);
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    text.remove(QChar(u'\0'));
    return text;
}

#undef RAVLO_P11

} // namespace ravlo
