// A small Cryptoki library for the token tests: one slot, a PIN, the objects a test puts in, and
// switches for what a real token cannot be made to do on demand (a locked PIN, a pulled-out token,
// a refused mechanism, an oversized signature, a C_Sign that hangs). Signs with OpenSSL.
#include <p11-kit/pkcs11.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Default visibility and C linkage let the names be looked up unmangled in the loaded library, as
// FakeCryptoki does. Everything in the anonymous namespace below can be reached only through the
// function list.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Bytes = std::vector<unsigned char>;

// Objects are only appended, reversed as a whole or dropped by a reset, so the handle (index + 1)
// needs no table of its own.
struct Object
{
    CK_OBJECT_CLASS cls = 0;
    Bytes value; // certificate DER, or the private key's DER
    Bytes id;
    std::string label;
    bool isPrivate = false;
};

// The matches are fixed when the search starts; `next` is the position at which the following
// C_FindObjects goes on.
struct Search
{
    std::vector<CK_OBJECT_HANDLE> found;
    size_t next = 0;
};

// Keeps the key's handle, not the key: if the objects are reversed between C_SignInit and C_Sign,
// the handle names whatever object sits there by then.
struct Operation
{
    CK_MECHANISM_TYPE mechanism = 0;
    CK_OBJECT_HANDLE key = 0;
};

// Everything the library remembers, in one value so that a reset can replace it whole. `numbers`
// serves both ways: tests set switches in it, and functions leave what they saw there
// ("initFlags", "lastPinLength", "lastMechanism").
struct State
{
    bool initialized = false;
    std::map<std::string, long long> numbers;
    std::map<std::string, std::string> texts;
    std::map<std::string, long long> calls;
    std::vector<Object> objects; // handle = index + 1
    std::set<CK_SESSION_HANDLE> sessions;
    std::map<CK_SESSION_HANDLE, Search> searches;
    std::map<CK_SESSION_HANDLE, Operation> operations;
    CK_SESSION_HANDLE nextSession = 100;
    bool loggedIn = false;
    bool released = false;
    // One entry per C_Sign that found a started operation: the buffer length the caller offered,
    // or -1 when it passed no buffer.
    std::vector<long long> signBufferLengths;
};

// Guards `state`. The helpers down to checkSession and visible read it without locking, so their
// caller must hold the mutex; locking again inside them would deadlock, as std::mutex is not
// recursive.
std::mutex mutex;
std::condition_variable releasedSign;
State state;

// Ids start here and not at 0, so an index into the slot list is not accepted in place of an id.
constexpr CK_SLOT_ID slotId = 7;

// A key that was never set reads as 0, so each numeric switch is off until a test turns it on.
long long number(const char *key)
{
    const auto it = state.numbers.find(key);
    return it == state.numbers.end() ? 0 : it->second;
}

std::string text(const char *key, const char *fallback)
{
    const auto it = state.texts.find(key);
    return it == state.texts.end() ? fallback : it->second;
}

void count(const char *function)
{
    ++state.calls[function];
}

// Cryptoki's text fields have a fixed width, are filled up with blanks and carry no terminator.
// "Fake maker" in a 32-byte field becomes 10 characters and 22 spaces; a longer value is cut at
// the width.
void padded(unsigned char *field, size_t width, const std::string &value)
{
    std::memset(field, ' ', width);
    std::memcpy(field, value.data(), std::min(width, value.size()));
}

bool tokenPresent()
{
    return number("tokenRemoved") == 0;
}

// "slotCount" readers from slot 7 on (one unless set); "removed:<slot>" pulls one reader's token.
CK_ULONG slotCount()
{
    // Unset reads as 0, which the lower bound turns into one reader.
    return CK_ULONG(std::max(1LL, number("slotCount")));
}

bool knownSlot(CK_SLOT_ID slot)
{
    // With "slotCount" at 3 the valid ids are 7, 8 and 9.
    return slot >= slotId && slot < slotId + slotCount();
}

bool tokenPresent(CK_SLOT_ID slot)
{
    // "tokenRemoved" empties all readers at once, "removed:<slot>" just the one.
    return tokenPresent() && number(("removed:" + std::to_string(slot)).c_str()) == 0;
}

// The first reader's token keeps the names set by "label" and "serial"; the others are numbered.
std::string slotText(const char *key, CK_SLOT_ID slot, const char *first, const char *prefix)
{
    if (slot == slotId)
        return text(key, first);
    // For slot 8 the key is "label:8", and without such a text the label is "FAKE SEAL 2": the
    // number counts readers from 1, so 8 - 7 + 1.
    return text((std::string(key) + ":" + std::to_string(slot)).c_str(),
                (prefix + std::to_string(slot - slotId + 1)).c_str());
}

// Returns CKR_OK (zero) when the session can be used, so callers write `if (rv = ...)` and pass
// any failure on. Setting "tokenRemoved" clears the sessions, so a handle opened before that is
// reported as an invalid session.
CK_RV checkSession(CK_SESSION_HANDLE session)
{
    if (!state.initialized)
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    if (!state.sessions.count(session))
        return CKR_SESSION_HANDLE_INVALID;
    if (!tokenPresent())
        return CKR_DEVICE_REMOVED;
    return CKR_OK;
}

// A private key exists for callers only after login: before it, searches leave the key out and its
// handle counts as invalid.
bool visible(const Object &object)
{
    return !object.isPrivate || state.loggedIn;
}

// Follows Cryptoki's two-call habit: without a buffer only the length is reported, so the caller
// can allocate and ask again. A buffer that is too small gets nothing copied, and its length is
// set to the "unavailable" marker instead of the size needed.
CK_RV copyAttribute(CK_ATTRIBUTE &attribute, const Bytes &value)
{
    if (!attribute.pValue) {
        attribute.ulValueLen = value.size();
        return CKR_OK;
    }
    if (attribute.ulValueLen < value.size()) {
        attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
        return CKR_BUFFER_TOO_SMALL;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!value.empty())
        std::memcpy(attribute.pValue, value.data(), value.size());
    attribute.ulValueLen = value.size();
    return CKR_OK;
}

// Numeric attributes travel as a CK_ULONG in the machine's own byte order, so the same bytes serve
// for answering and for comparing with a search template.
Bytes ulongBytes(CK_ULONG value)
{
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// CKM_SHA256_RSA_PKCS hashes the data here. Otherwise the data is padded and signed exactly as
// given, with no digest set, so the caller has to supply the finished DigestInfo around its hash.
// Returns false if the key cannot be parsed or OpenSSL refuses a step.
bool signWithKey(const Object &key, CK_MECHANISM_TYPE mechanism, const Bytes &data, Bytes &signature)
{
    const unsigned char *p = key.value.data();
    // The call moves the pointer it is given forward, hence the separate `p`.
    EVP_PKEY *pkey = d2i_AutoPrivateKey(nullptr, &p, long(key.value.size()));
    if (!pkey)
        return false;
    bool ok = false;
    size_t length = 0;
    if (mechanism == CKM_SHA256_RSA_PKCS) {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        // The call without an output buffer only asks for the size; the second one, after the
        // resize, signs. The other branch does the same.
        ok = EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
             EVP_DigestSign(ctx, nullptr, &length, data.data(), data.size()) == 1;
        if (ok) {
            signature.resize(length);
            ok = EVP_DigestSign(ctx, signature.data(), &length, data.data(), data.size()) == 1;
        }
        EVP_MD_CTX_free(ctx);
    } else {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(pkey, nullptr);
        ok = EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
             EVP_PKEY_sign(ctx, nullptr, &length, data.data(), data.size()) == 1;
        if (ok) {
            signature.resize(length);
            ok = EVP_PKEY_sign(ctx, signature.data(), &length, data.data(), data.size()) == 1;
        }
        EVP_PKEY_CTX_free(ctx);
    }
    // The first call gives an upper bound and the second the real length, so the signature is cut
    // to it. If no size was obtained, `length` is still 0 and the result is empty.
    signature.resize(length);
    EVP_PKEY_free(pkey);
    return ok;
}

// ---- Cryptoki ----

CK_RV initialize(void *args)
{
    std::lock_guard lock(mutex);
    // Counted before any check, here and in the functions below, so "calls:..." includes calls
    // that were refused.
    count("C_Initialize");
    if (state.initialized)
        return CKR_CRYPTOKI_ALREADY_INITIALIZED;
    // With this switch on, initializing without arguments fails, and the flags passed are kept for
    // the test to read as "initFlags".
    if (number("initNeedsArgs")) {
        if (!args)
            return CKR_ARGUMENTS_BAD;
        state.numbers["initFlags"] = static_cast<long long>(static_cast<CK_C_INITIALIZE_ARGS *>(args)->flags);
    }
    state.initialized = true;
    return CKR_OK;
}

CK_RV finalize(void *)
{
    std::lock_guard lock(mutex);
    count("C_Finalize");
    // Finalizing runs on the thread that used the library: free OpenSSL's state of that thread
    // now rather than at a thread exit that may come after the test program's leak check.
    OPENSSL_thread_stop();
    // Objects, switches and counters survive, and session numbers go on from where they were, so a
    // handle from before is not given out again after a new C_Initialize.
    state.initialized = false;
    state.sessions.clear();
    state.loggedIn = false;
    return CKR_OK;
}

CK_RV getSlotList(CK_BBOOL, CK_SLOT_ID *list, CK_ULONG *countOut)
{
    std::lock_guard lock(mutex);
    count("C_GetSlotList");
    // Without a list only the count is returned. The token-present argument is not looked at:
    // empty readers are listed too, and C_GetSlotInfo tells them apart by its flags.
    if (list) {
        if (*countOut < slotCount())
            return CKR_BUFFER_TOO_SMALL;
        for (CK_ULONG i = 0; i < slotCount(); ++i)
            list[i] = slotId + i;
    }
    *countOut = slotCount();
    return CKR_OK;
}

CK_RV getSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO *info)
{
    std::lock_guard lock(mutex);
    count("C_GetSlotInfo");
    if (!knownSlot(slot))
        return CKR_SLOT_ID_INVALID;
    padded(info->slotDescription, sizeof info->slotDescription, "Fake reader");
    padded(info->manufacturerID, sizeof info->manufacturerID, "Fake maker");
    info->flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT | (tokenPresent(slot) ? CKF_TOKEN_PRESENT : 0);
    return CKR_OK;
}

CK_RV getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO *info)
{
    std::lock_guard lock(mutex);
    count("C_GetTokenInfo");
    if (!knownSlot(slot))
        return CKR_SLOT_ID_INVALID;
    // An empty reader is still a known slot, so it gets its own error and not the one for a wrong
    // id.
    if (!tokenPresent(slot))
        return CKR_TOKEN_NOT_PRESENT;
    padded(info->label, sizeof info->label, slotText("label", slot, "FAKE SEAL", "FAKE SEAL "));
    padded(info->manufacturerID, sizeof info->manufacturerID, "Fake maker");
    padded(info->model, sizeof info->model, "Fake model");
    padded(info->serialNumber, sizeof info->serialNumber, slotText("serial", slot, "FAKE0001", "FAKE000"));
    info->flags = CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED | CKF_TOKEN_INITIALIZED;
    return CKR_OK;
}

CK_RV getMechanismList(CK_SLOT_ID, CK_MECHANISM_TYPE *list, CK_ULONG *countOut)
{
    std::lock_guard lock(mutex);
    count("C_GetMechanismList");
    std::vector<CK_MECHANISM_TYPE> mechanisms = {CKM_RSA_PKCS};
    // This switch affects the list alone; C_SignInit does not look at it. "refuseSha256" is the
    // reverse: the mechanism stays listed but is refused when signing starts.
    if (!number("onlyRsaPkcs"))
        mechanisms.push_back(CKM_SHA256_RSA_PKCS);
    if (list) {
        if (*countOut < mechanisms.size())
            return CKR_BUFFER_TOO_SMALL;
        std::copy(mechanisms.begin(), mechanisms.end(), list);
    }
    *countOut = mechanisms.size();
    return CKR_OK;
}

CK_RV openSession(CK_SLOT_ID slot, CK_FLAGS flags, void *, CK_NOTIFY, CK_SESSION_HANDLE *session)
{
    std::lock_guard lock(mutex);
    count("C_OpenSession");
    if (!state.initialized)
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    if (!knownSlot(slot))
        return CKR_SLOT_ID_INVALID;
    if (!tokenPresent(slot))
        return CKR_TOKEN_NOT_PRESENT;
    // Cryptoki requires this flag on every session; it remains from a time when parallel sessions
    // were foreseen.
    if (!(flags & CKF_SERIAL_SESSION))
        return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
    *session = state.nextSession++;
    state.sessions.insert(*session);
    return CKR_OK;
}

CK_RV closeSession(CK_SESSION_HANDLE session)
{
    std::lock_guard lock(mutex);
    count("C_CloseSession");
    if (!state.sessions.erase(session))
        return CKR_SESSION_HANDLE_INVALID;
    // The login belongs to all sessions together, so it ends with the last one and not with the
    // session that logged in.
    if (state.sessions.empty())
        state.loggedIn = false;
    return CKR_OK;
}

CK_RV login(CK_SESSION_HANDLE session, CK_USER_TYPE user, unsigned char *pin, CK_ULONG length)
{
    std::lock_guard lock(mutex);
    count("C_Login");
    if (const CK_RV rv = checkSession(session))
        return rv;
    if (user != CKU_USER)
        return CKR_USER_TYPE_INVALID;
    // Comes before the login and PIN checks, so a locked PIN is reported even when the right one
    // is given.
    if (number("pinLocked"))
        return CKR_PIN_LOCKED;
    if (state.loggedIn)
        return CKR_USER_ALREADY_LOGGED_IN;
    // Noted before the comparison, so a wrong PIN leaves its length too; a call refused earlier
    // leaves the previous values.
    state.numbers["lastPinLength"] = static_cast<long long>(length);
    state.numbers["lastPinTerminated"] = pin && pin[length] == 0 ? 1 : 0;
    if (std::string(reinterpret_cast<const char *>(pin), length) != text("pin", "1234"))
        return CKR_PIN_INCORRECT;
    state.loggedIn = true;
    return CKR_OK;
}

CK_RV logout(CK_SESSION_HANDLE session)
{
    std::lock_guard lock(mutex);
    count("C_Logout");
    if (const CK_RV rv = checkSession(session))
        return rv;
    if (!state.loggedIn)
        return CKR_USER_NOT_LOGGED_IN;
    state.loggedIn = false;
    return CKR_OK;
}

// Each attribute is answered on its own: a failure does not stop the loop, and the last failure is
// what the call returns. Asking a visible private key for its label and value fills in the label
// and returns CKR_ATTRIBUTE_SENSITIVE.
CK_RV getAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE handle, CK_ATTRIBUTE *templ, CK_ULONG n)
{
    std::lock_guard lock(mutex);
    count("C_GetAttributeValue");
    if (const CK_RV rv = checkSession(session))
        return rv;
    // Handles start at 1, with 0 as Cryptoki's invalid handle. The range has to be checked before
    // the object is indexed.
    if (handle == 0 || handle > state.objects.size() || !visible(state.objects[handle - 1]))
        return CKR_OBJECT_HANDLE_INVALID;
    const Object &object = state.objects[handle - 1];
    CK_RV result = CKR_OK;
    for (CK_ULONG i = 0; i < n; ++i) {
        CK_ATTRIBUTE &attribute = templ[i];
        CK_RV rv = CKR_OK;
        switch (attribute.type) {
        case CKA_CLASS:
            rv = copyAttribute(attribute, ulongBytes(object.cls));
            break;
        case CKA_ID:
            rv = copyAttribute(attribute, object.id);
            break;
        case CKA_LABEL:
            rv = copyAttribute(attribute, Bytes(object.label.begin(), object.label.end()));
            break;
        case CKA_VALUE:
            // The key's DER is kept for signing only and is not handed out, as with a real token's
            // sensitive key.
            if (object.cls == CKO_PRIVATE_KEY) {
                attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
                rv = CKR_ATTRIBUTE_SENSITIVE;
            } else {
                rv = copyAttribute(attribute, object.value);
            }
            break;
        default:
            attribute.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            rv = CKR_ATTRIBUTE_TYPE_INVALID;
        }
        if (rv != CKR_OK)
            result = rv;
    }
    return result;
}

// An object is found when it meets every entry of the template, so an empty template finds all
// visible objects. The handles are collected now: objects added or a login made afterwards do not
// change a running search.
CK_RV findObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE *templ, CK_ULONG n)
{
    std::lock_guard lock(mutex);
    count("C_FindObjectsInit");
    if (const CK_RV rv = checkSession(session))
        return rv;
    Search search;
    for (size_t i = 0; i < state.objects.size(); ++i) {
        const Object &object = state.objects[i];
        if (!visible(object))
            continue;
        bool matches = true;
        for (CK_ULONG a = 0; a < n && matches; ++a) {
            const auto *value = static_cast<const unsigned char *>(templ[a].pValue);
            const Bytes wanted(value, value + templ[a].ulValueLen);
            switch (templ[a].type) {
            case CKA_CLASS:
                matches = wanted == ulongBytes(object.cls);
                break;
            // The type is not stored: every certificate counts as X.509, and other objects never
            // match.
            case CKA_CERTIFICATE_TYPE:
                matches = object.cls == CKO_CERTIFICATE && wanted == ulongBytes(CKC_X_509);
                break;
            case CKA_ID:
                matches = wanted == object.id;
                break;
            default:
                // An attribute not handled above rules the object out, so a search by label, for
                // instance, finds nothing.
                matches = false;
            }
        }
        if (matches)
            search.found.push_back(i + 1);
    }
    // Replaces a search the session had not finished.
    state.searches[session] = search;
    return CKR_OK;
}

CK_RV findObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE *handles, CK_ULONG max, CK_ULONG *countOut)
{
    std::lock_guard lock(mutex);
    count("C_FindObjects");
    if (const CK_RV rv = checkSession(session))
        return rv;
    // Each call continues after the last handle given. With five matches and room for two, the
    // calls return 2, 2, 1 and then 0, which tells the caller that it has them all.
    Search &search = state.searches[session];
    CK_ULONG n = 0;
    while (n < max && search.next < search.found.size())
        handles[n++] = search.found[search.next++];
    *countOut = n;
    return CKR_OK;
}

CK_RV findObjectsFinal(CK_SESSION_HANDLE session)
{
    std::lock_guard lock(mutex);
    count("C_FindObjectsFinal");
    // The session is not checked, so a caller can still end its search after the token was pulled
    // out.
    state.searches.erase(session);
    return CKR_OK;
}

CK_RV signInit(CK_SESSION_HANDLE session, CK_MECHANISM *mechanism, CK_OBJECT_HANDLE key)
{
    std::lock_guard lock(mutex);
    count("C_SignInit");
    if (const CK_RV rv = checkSession(session))
        return rv;
    if (!state.loggedIn)
        return CKR_USER_NOT_LOGGED_IN;
    // Lets a test make the token refuse a mechanism it lists, while CKM_RSA_PKCS is still
    // accepted.
    if (mechanism->mechanism == CKM_SHA256_RSA_PKCS && number("refuseSha256"))
        return CKR_MECHANISM_INVALID;
    if (mechanism->mechanism != CKM_SHA256_RSA_PKCS && mechanism->mechanism != CKM_RSA_PKCS)
        return CKR_MECHANISM_INVALID;
    if (key == 0 || key > state.objects.size() || state.objects[key - 1].cls != CKO_PRIVATE_KEY)
        return CKR_KEY_HANDLE_INVALID;
    // Written only once all checks have passed, so it names the last mechanism accepted, not the
    // last one tried.
    state.numbers["lastMechanism"] = static_cast<long long>(mechanism->mechanism);
    state.operations[session] = Operation{mechanism->mechanism, key};
    return CKR_OK;
}

CK_RV sign(CK_SESSION_HANDLE session, unsigned char *data, CK_ULONG length, unsigned char *signature,
           CK_ULONG *signatureLength)
{
    std::unique_lock lock(mutex);
    count("C_Sign");
    if (number("blockSign")) {
        // Waiting gives up the mutex, so the test can go on using the control functions meanwhile.
        // `released` stays set until a reset: a release that comes first is not lost, and later
        // signatures do not wait either.
        releasedSign.wait(lock, [] { return state.released; });
    }
    // Checked after the wait, since the token may have been pulled out or the session closed
    // during it.
    if (const CK_RV rv = checkSession(session))
        return rv;
    const auto op = state.operations.find(session);
    if (op == state.operations.end())
        return CKR_OPERATION_NOT_INITIALIZED;
    state.signBufferLengths.push_back(signature ? static_cast<long long>(*signatureLength) : -1);
    Bytes result;
    // A forced length skips the key altogether and fills the result with a fixed pattern: 0, 7, 14
    // and so on, wrapping at 256, so byte 37 is 259 - 256 = 3.
    if (const long long forced = number("signatureLength")) {
        result.resize(size_t(forced));
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = static_cast<unsigned char>(i * 7);
    } else if (!signWithKey(state.objects[op->second.key - 1], op->second.mechanism, Bytes(data, data + length),
                            result)) {
        // A failed signature ends the operation; the caller must start again with C_SignInit.
        state.operations.erase(op);
        return CKR_FUNCTION_FAILED;
    }
    // Asking for the length leaves the operation active, so the same data can be signed in a
    // second call.
    if (!signature) {
        *signatureLength = result.size();
        return CKR_OK;
    }
    if (*signatureLength < result.size()) {
        *signatureLength = result.size();
        return CKR_BUFFER_TOO_SMALL; // the operation stays active
    }
    std::memcpy(signature, result.data(), result.size());
    *signatureLength = result.size();
    // One C_SignInit allows one finished signature.
    state.operations.erase(op);
    return CKR_OK;
}

CK_FUNCTION_LIST functions = [] {
    CK_FUNCTION_LIST list;
    // Functions not assigned below stay null, so code under test that needs another one requires
    // an entry here.
    std::memset(&list, 0, sizeof list);
    list.version = {2, 40};
    list.C_Initialize = initialize;
    list.C_Finalize = finalize;
    list.C_GetSlotList = getSlotList;
    list.C_GetSlotInfo = getSlotInfo;
    list.C_GetTokenInfo = getTokenInfo;
    list.C_GetMechanismList = getMechanismList;
    list.C_OpenSession = openSession;
    list.C_CloseSession = closeSession;
    list.C_Login = login;
    list.C_Logout = logout;
    list.C_GetAttributeValue = getAttributeValue;
    list.C_FindObjectsInit = findObjectsInit;
    list.C_FindObjects = findObjects;
    list.C_FindObjectsFinal = findObjectsFinal;
    list.C_SignInit = signInit;
    list.C_Sign = sign;
    return list;
}();

} // namespace

// The entry point by which Cryptoki callers get at all other functions. It works before
// C_Initialize, which is itself reached through the table.
FAKE_EXPORT CK_RV C_GetFunctionList(CK_FUNCTION_LIST **list)
{
    {
        std::lock_guard lock(mutex);
        count("C_GetFunctionList");
    }
    if (!list)
        return CKR_ARGUMENTS_BAD;
    *list = &functions;
    return CKR_OK;
}

// ---- control, for the tests ----

FAKE_EXPORT void fake_cryptoki_reset()
{
    std::lock_guard lock(mutex);
    // Kept because a caller may still have the library initialized; otherwise its next
    // C_OpenSession would fail. All else goes, including its sessions, the objects and the
    // counters.
    const bool initialized = state.initialized;
    state = State();
    state.initialized = initialized;
}

FAKE_EXPORT void fake_cryptoki_set(const char *key, long long value)
{
    std::lock_guard lock(mutex);
    // Any key is accepted and stored, so a misspelled switch has no effect and raises no error.
    // Only the two keys below also act at once.
    state.numbers[key] = value;
    if (std::string(key) == "tokenRemoved" && value) {
        // Pulling the token out ends every session and the login.
        state.sessions.clear();
        // Setting the switch back to 0 returns the token, but sessions have to be opened and the
        // PIN given again.
        state.loggedIn = false;
    }
    if (std::string(key) == "reverseObjects" && value) {
        // Another program changed the token: every object handle now names another object, and
        // the sessions stay open.
        std::reverse(state.objects.begin(), state.objects.end());
        // Removed so that it reads as a single event; setting it again reverses the objects once
        // more. With three objects, handle 1 now names the former third and handle 2 is unchanged.
        state.numbers.erase("reverseObjects");
    }
}

FAKE_EXPORT void fake_cryptoki_set_text(const char *key, const char *value)
{
    std::lock_guard lock(mutex);
    state.texts[key] = value;
}

FAKE_EXPORT long long fake_cryptoki_get(const char *key)
{
    std::lock_guard lock(mutex);
    const std::string name = key;
    // "calls:C_Sign" gives the name after the six characters of the prefix; a function not called
    // yet reads as 0.
    if (name.rfind("calls:", 0) == 0)
        return state.calls[name.substr(6)];
    // -1 means either that no signature was tried or that the call only asked for the length;
    // "calls:C_Sign" helps to tell these apart.
    if (name == "firstSignBuffer")
        return state.signBufferLengths.empty() ? -1 : state.signBufferLengths.front();
    if (name == "lastSignBuffer")
        return state.signBufferLengths.empty() ? -1 : state.signBufferLengths.back();
    if (name == "loggedIn")
        return state.loggedIn ? 1 : 0;
    return number(key);
}

// Handles follow the order of adding: the first object after a reset gets 1. The bytes are copied,
// so the caller's buffers need not outlive the call.
FAKE_EXPORT void fake_cryptoki_add_object(long long cls, const unsigned char *value, size_t valueLength,
                                          const unsigned char *id, size_t idLength, const char *label)
{
    std::lock_guard lock(mutex);
    Object object;
    object.cls = static_cast<CK_OBJECT_CLASS>(cls);
    object.value.assign(value, value + valueLength);
    if (id)
        object.id.assign(id, id + idLength);
    object.label = label ? label : "";
    // Only private keys are hidden before login; certificates can be read without a PIN.
    object.isPrivate = object.cls == CKO_PRIVATE_KEY;
    state.objects.push_back(object);
}

FAKE_EXPORT void fake_cryptoki_release_sign()
{
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so a C_Sign between testing the flag and going to sleep cannot miss
        // the wake-up.
        state.released = true;
    }
    releasedSign.notify_all();
}
