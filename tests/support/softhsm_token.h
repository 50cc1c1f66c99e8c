#pragma once

#include "support/test_secrets.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace ravlo::test {

// A SoftHSM2 token made for one test program in a temporary directory (its own SOFTHSM2_CONF),
// holding a root CA, an intermediate CA and two seals issued by the intermediate:
//  - seal A: RIN 100200300, no keyUsage, certificate public, key id 01;
//  - seal B: RIN 200300400, keyUsage nonRepudiation, certificate marked private, key id 02.
// Keys and certificates are made with the openssl tool and imported with pkcs11-tool.
class SoftHsmToken
{
public:
    static constexpr const char *libraryPath = "/usr/lib/softhsm/libsofthsm2.so";
    static constexpr const char *spyPath = "/usr/lib/x86_64-linux-gnu/pkcs11/pkcs11-spy.so";
    static constexpr const char *label = "SEAL 1";
    static constexpr const char *pin = secrets::tokenPin;
    static constexpr const char *rinA = "100200300";
    static constexpr const char *rinB = "200300400";

    // Null with `whyNot` set when the tools are missing or a step failed.
    static std::unique_ptr<SoftHsmToken> create(QString *whyNot);

    QString dir() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QByteArray certificateDer(const QString &name) const; // "root", "inter", "a", "b"

    // Routes later loads of the spy module to SoftHSM2, logging every call to `logFile`.
    static void routeSpy(const QString &logFile);

private:
    SoftHsmToken() = default;
    QTemporaryDir m_dir;
};

// Runs a program (60 s at most); the exit code, or -1 when it could not run. Output goes to `output`.
int runTool(const QString &program, const QStringList &arguments, const QString &workDir, QByteArray *output = nullptr);

} // namespace ravlo::test
