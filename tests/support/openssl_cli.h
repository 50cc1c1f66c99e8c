#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ravlo::test {

struct OpensslRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the openssl command line tool in `workDir` (30 s at most).
OpensslRun runOpenssl(const QStringList &arguments, const QString &workDir);

// Checks a detached CMS signature in DER over `content` with "openssl cms -verify" (the signer's
// chain is not checked), in `workDir`.
OpensslRun verifyDetachedCms(const QByteArray &signatureDer, const QByteArray &content, const QString &workDir);

// An RSA key and a self-signed certificate made by the openssl tool, for tests that need an
// independent party.
struct TestIdentityFiles
{
    QString keyPem;
    QString certificatePem;
    QByteArray certificateDer;
};

// Makes <name>.key and <name>.pem in `dir`. `subject` is in the tool's "/C=EG/CN=..." form;
// `extraArguments` go to "openssl req" as they are (such as "-addext", "keyUsage=...").
// Throws std::runtime_error when the tool fails.
TestIdentityFiles makeSelfSignedIdentity(const QString &dir, const QString &name, const QString &subject,
                                         const QStringList &extraArguments = {}, int bits = 2048);

} // namespace ravlo::test
