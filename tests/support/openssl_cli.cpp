/*
 * Runs the openssl program for tests, to check detached CMS signatures and to make self-signed RSA
 * identities. Both helpers go through runOpenssl(), which reports a failed start or a timeout in
 * its result; verifyDetachedCms() hands that result on, while makeSelfSignedIdentity() throws.
 * Their files stay in the given directory under fixed or given names, so calls that run at the
 * same time need directories of their own.
 */
#include "support/openssl_cli.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {

OpensslRun runOpenssl(const QStringList &arguments, const QString &workDir)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(u"openssl"_s, arguments);
    OpensslRun run;
    if (!process.waitForStarted(10000)) {
        run.err = "openssl did not start";
        return run;
    }
    // A command that reads standard input now sees its end instead of waiting until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed.
        process.waitForFinished();
        run.err = "openssl timed out";
        return run;
    }
    // After a crash the exit code means nothing, so -1 stands for it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

OpensslRun verifyDetachedCms(const QByteArray &signatureDer, const QByteArray &content, const QString &workDir)
{
    const QDir dir(workDir);
    // Each file closes at the end of its pass, which writes out buffered bytes before openssl
    // reads them.
    for (const auto &[name, bytes] : {std::pair{u"signature.p7s"_s, signatureDer}, std::pair{u"content.bin"_s, content}}) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            OpensslRun failed;
            failed.err = "cannot write " + name.toUtf8();
            return failed;
        }
    }
    // -noverify skips only the check of the signer's certificate chain; the signature itself is
    // still checked. -binary keeps line ends as they are.
    return runOpenssl({u"cms"_s, u"-verify"_s, u"-noverify"_s, u"-binary"_s, u"-inform"_s, u"DER"_s, u"-in"_s,
                       u"signature.p7s"_s, u"-content"_s, u"content.bin"_s, u"-out"_s, u"verified.bin"_s},
                      workDir);
}

TestIdentityFiles makeSelfSignedIdentity(const QString &dir, const QString &name, const QString &subject,
                                         const QStringList &extraArguments, int bits)
{
    TestIdentityFiles files;
    files.keyPem = QDir(dir).filePath(name + u".key"_s);
    files.certificatePem = QDir(dir).filePath(name + u".pem"_s);
    QStringList arguments = {u"req"_s,     u"-x509"_s,  u"-newkey"_s, u"rsa:"_s + QString::number(bits),
                             u"-nodes"_s,  u"-keyout"_s, files.keyPem, u"-out"_s,
                             files.certificatePem, u"-days"_s, u"365"_s, u"-subj"_s, subject,
                             u"-sha256"_s};
    // -nodes above leaves the key unencrypted, so openssl asks for no passphrase. 2048 bits become
    // "rsa:2048".
    arguments += extraArguments;
    const auto made = runOpenssl(arguments, dir);
    if (made.exitCode != 0)
        throw std::runtime_error("openssl req failed: " + made.err.toStdString());
    const QString derPath = QDir(dir).filePath(name + u".der"_s);
    const auto converted = runOpenssl({u"x509"_s, u"-in"_s, files.certificatePem, u"-outform"_s, u"DER"_s,
                                       u"-out"_s, derPath},
                                      dir);
    if (converted.exitCode != 0)
        throw std::runtime_error("openssl x509 failed: " + converted.err.toStdString());
    QFile der(derPath);
    if (!der.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the certificate");
    files.certificateDer = der.readAll();
    return files;
}

} // namespace ravlo::test
