/*
 * Looks up known PKCS#11 token drivers, either by probing the disk for them or by matching a file
 * name. One of three tables is compiled in, depending on the platform, and all() builds it anew on
 * each call, so no state is kept between lookups. installed() turns a table into the drivers that
 * exist on disk, and firstInstalledPath() takes the first of those, which makes the row order an
 * order of preference. vendorOf() goes the other way, from a path to a label, without touching the
 * disk.
 */
#include "data/signing/known_pkcs11_libraries.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

// Both platform tables share these two labels, so vendorOf() names such a token alike on Windows
// and Linux.
constexpr QStringView watchdataLabel = u"Egypt Trust \u2014 Watchdata token";
constexpr QStringView epassLabel = u"Egypt Trust \u2014 ePass2003 token";

#ifdef Q_OS_WIN
QList<KnownPkcs11Library> platformTable()
{
    // Paths are written with "/" and shown with the native separator.
    const QString root = QDir::fromNativeSeparators(qEnvironmentVariable("SystemRoot", u"C:/Windows"_s));
    // With SystemRoot set to "D:\Windows" this becomes "D:/Windows/System32/", and native() later
    // turns the finished path into "D:\Windows\System32\SignatureP11.dll".
    const QString system32 = root + u"/System32/"_s;
    const auto native = [](QStringList paths) {
        for (QString &path : paths)
            path = QDir::toNativeSeparators(path);
        return paths;
    };
    return {
        {watchdataLabel.toString(), u"SignatureP11.dll"_s,
         native({system32 + u"SignatureP11.dll"_s, u"C:/Program Files/Watchdata/SignatureP11.dll"_s})},
        {epassLabel.toString(), u"eps2003csp11.dll"_s, native({system32 + u"eps2003csp11.dll"_s})},
        {u"Watchdata PROXKey"_s, u"wdpkcs.dll"_s,
         native({system32 + u"wdpkcs.dll"_s, u"C:/Program Files/Watchdata/PROXKey/wdpkcs.dll"_s})},
        {u"SafeNet eToken (MCDR)"_s, u"eTPKCS11.dll"_s, native({system32 + u"eTPKCS11.dll"_s})},
        {u"OpenSC"_s, u"opensc-pkcs11.dll"_s,
         native({u"C:/Program Files/OpenSC Project/OpenSC/pkcs11/opensc-pkcs11.dll"_s})},
        {u"SoftHSM2 (testing)"_s, u"softhsm2-x64.dll"_s, native({u"C:/SoftHSM2/lib/softhsm2-x64.dll"_s})},
    };
}
#elif defined(Q_OS_LINUX)
QList<KnownPkcs11Library> platformTable()
{
    // The first four rows are where the vendors' Linux packages are known to install their drivers;
    // they could not be checked against the packages here. The OpenSC and SoftHSM2 paths are those
    // of the Debian packages (multiarch directory first, then the compatibility location).
    return {
        {watchdataLabel.toString(), u"libwdpkcs_SignatureP11.so"_s,
         {u"/usr/lib/WatchData/ProxKey/lib/libwdpkcs_SignatureP11.so"_s, u"/usr/lib/libwdpkcs_SignatureP11.so"_s}},
        {epassLabel.toString(), u"libcastle.so.1.0.0"_s,
         {u"/usr/lib/libcastle.so.1.0.0"_s, u"/usr/local/lib/libcastle.so.1.0.0"_s}},
        {u"Watchdata PROXKey"_s, u"libwdpkcs_Proxkey.so"_s,
         {u"/usr/lib/WatchData/ProxKey/lib/libwdpkcs_Proxkey.so"_s, u"/usr/lib/libwdpkcs_Proxkey.so"_s}},
        {u"SafeNet eToken (MCDR)"_s, u"libeTPkcs11.so"_s, {u"/usr/lib/libeTPkcs11.so"_s, u"/usr/lib64/libeTPkcs11.so"_s}},
        {u"OpenSC"_s, u"opensc-pkcs11.so"_s,
         {u"/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so"_s, u"/usr/lib/x86_64-linux-gnu/pkcs11/opensc-pkcs11.so"_s,
          u"/usr/lib/opensc-pkcs11.so"_s}},
        {u"SoftHSM2 (testing)"_s, u"libsofthsm2.so"_s,
         {u"/usr/lib/softhsm/libsofthsm2.so"_s, u"/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so"_s}},
    };
}
#else
QList<KnownPkcs11Library> platformTable()
{
    // With no rows, installed() finds nothing, and firstInstalledPath() and vendorOf() both give
    // nullopt.
    return {};
}
#endif

} // namespace

QList<KnownPkcs11Library> KnownPkcs11Libraries::all()
{
    return platformTable();
}

QList<QPair<KnownPkcs11Library, QString>> KnownPkcs11Libraries::installed(const QList<KnownPkcs11Library> &table)
{
    QList<QPair<KnownPkcs11Library, QString>> found;
    for (const KnownPkcs11Library &library : table) {
        for (const QString &path : library.paths) {
            // A directory that happens to have the driver's name does not count.
            if (QFileInfo(path).isFile()) {
                found.append({library, path});
                // One entry per library: if both candidate paths of a row exist, only the earlier
                // one is reported.
                break;
            }
        }
    }
    return found;
}

std::optional<QString> KnownPkcs11Libraries::firstInstalledPath(const QList<KnownPkcs11Library> &table)
{
    const auto found = installed(table);
    if (found.isEmpty())
        return std::nullopt;
    return found.first().second;
}

// Only the file name is compared, so a driver kept in an unlisted directory is still recognised:
// on Linux "/opt/x/opensc-pkcs11.so" gives "OpenSC".
std::optional<QString> KnownPkcs11Libraries::vendorOf(const QString &path)
{
    const QString name = fileNameOf(path);
    for (const KnownPkcs11Library &library : all()) {
        if (library.fileName.compare(name, Qt::CaseInsensitive) == 0)
            return library.vendor;
    }
    return std::nullopt;
}

QString KnownPkcs11Libraries::fileNameOf(const QString &path)
{
#ifdef Q_OS_WIN
    // The later separator wins in a mixed path: "C:/a\b.dll" has them at 2 and 4, so the name
    // starts at 5.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(QChar(0x5C)));
#else
    // A backslash is an ordinary character in a file name here.
    const qsizetype cut = path.lastIndexOf(u'/');
#endif
    // Without a separator cut is -1 and the whole text is returned; a path that ends in one gives
    // an empty name.
    return path.mid(cut + 1);
}

} // namespace ravlo
