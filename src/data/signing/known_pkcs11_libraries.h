#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace ravlo {

// A token driver that is looked for on this computer.
struct KnownPkcs11Library
{
    QString vendor;   // display label
    QString fileName; // the library's file name
    QStringList paths; // candidate full paths, in the order they are tried

    friend bool operator==(const KnownPkcs11Library &, const KnownPkcs11Library &) = default;
};

// The PKCS#11 drivers of the eSeal tokens in use in Egypt, and where their installers put them.
class KnownPkcs11Libraries
{
public:
    // The table of this platform (empty where no driver locations are known).
    static QList<KnownPkcs11Library> all();
    // Each known library of which a candidate file exists, with the first such path, in table order.
    static QList<QPair<KnownPkcs11Library, QString>> installed(const QList<KnownPkcs11Library> &table = all());
    static std::optional<QString> firstInstalledPath(const QList<KnownPkcs11Library> &table = all());
    // The vendor label of the known library with the path's file name, letter case ignored.
    static std::optional<QString> vendorOf(const QString &path);
    // The text after the last separator: "/" everywhere, and also "\" on Windows.
    static QString fileNameOf(const QString &path);
};

} // namespace ravlo
