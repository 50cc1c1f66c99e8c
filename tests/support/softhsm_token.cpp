/*
 * Builds a small certificate hierarchy with command line tools and loads it into a fresh SoftHSM2
 * token for tests. Each tool runs as a blocking child process in the token's temporary directory,
 * and the files one step leaves there are the input of the next. The order is fixed: configuration
 * and environment, token, root, issued certificates, DER copies, import. The first failure ends
 * creation with null, and the temporary directory goes away with the discarded token object.
 */
#include "support/softhsm_token.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {

// Standard error is merged into standard output, so `output` shows a tool's complaints in place.
// After a failed start or a timeout `output` is left untouched; after a crash it is filled
// although the result is -1.
int runTool(const QString &program, const QStringList &arguments, const QString &workDir, QByteArray *output)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    // With its input closed, a tool that asks a question reads end of file instead of waiting
    // until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to end, so that QProcess is not destroyed while it still
        // runs.
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

namespace {

// Success is exit code 0 only. Otherwise `whyNot` gets the whole command line followed by the
// tool's output, and the false result stops the caller's && chain.
bool step(const QString &program, const QStringList &arguments, const QString &dir, QString *whyNot)
{
    QByteArray output;
    if (runTool(program, arguments, dir, &output) == 0)
        return true;
    *whyNot = program + u' ' + arguments.join(u' ') + u": "_s + QString::fromUtf8(output);
    return false;
}

// Replaces an existing file; a short write counts as failure.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

std::unique_ptr<SoftHsmToken> SoftHsmToken::create(QString *whyNot)
{
    for (const QString &tool : {u"softhsm2-util"_s, u"pkcs11-tool"_s, u"openssl"_s}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            *whyNot = tool + u" is not installed"_s;
            return nullptr;
        }
    }
    if (!QFileInfo::exists(QString::fromUtf8(libraryPath))) {
        *whyNot = u"SoftHSM2 is not installed"_s;
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<SoftHsmToken> token(new SoftHsmToken);
    const QString dir = token->dir();
    if (!QDir(dir).mkpath(u"tokens"_s) ||
        !writeFile(token->path(u"softhsm2.conf"_s), "directories.tokendir = " + token->path(u"tokens"_s).toUtf8() +
                                                         "\nobjectstore.backend = file\nlog.level = ERROR\n")) {
        *whyNot = u"cannot write the SoftHSM2 configuration"_s;
        return nullptr;
    }
    // The variable is process-wide: the tools started below inherit it, and so does SoftHSM2 when
    // it is later loaded into this process. It has to be set before the first softhsm2-util call,
    // or the token would be made under the machine's own configuration.
    qputenv("SOFTHSM2_CONF", token->path(u"softhsm2.conf"_s).toUtf8());
    const QString module = QString::fromUtf8(libraryPath);
    const QString openssl = u"openssl"_s;
    const bool made =
        writeFile(token->path(u"ca.ext"_s), "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n") &&
        writeFile(token->path(u"b.ext"_s), "keyUsage=critical,nonRepudiation\n") &&
        writeFile(token->path(u"a.ext"_s), "subjectKeyIdentifier=hash\n") &&
        step(u"softhsm2-util"_s,
             {u"--init-token"_s, u"--free"_s, u"--label"_s, QString::fromUtf8(label), u"--so-pin"_s, u"5678"_s,
              u"--pin"_s, QString::fromUtf8(pin)},
             dir, whyNot) &&
        step(openssl,
             {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, u"root.key"_s, u"-subj"_s,
              u"/C=EG/O=Test Trust/CN=Test Root CA"_s, u"-days"_s, u"3650"_s, u"-out"_s, u"root.pem"_s},
             dir, whyNot);
    if (!made)
        return nullptr;
    // `name` and `issuer` are base names of files: issuer "root" means root.pem and root.key.
    // `extensions` is the name of an extension file written above.
    struct Issued
    {
        QString name, subject, issuer, extensions, serial;
    };
    // The order matters: "inter" is signed with the root's files, and its own inter.pem and
    // inter.key must exist before "a" and "b" can be signed with them.
    const QList<Issued> issued = {
        {u"inter"_s, u"/C=EG/O=Test Trust/CN=Test Issuing CA"_s, u"root"_s, u"ca.ext"_s, u"0x2001"_s},
        {u"a"_s, u"/C=EG/O=Company A/organizationIdentifier=EG-"_s + QString::fromUtf8(rinA) + u"/CN=Seal A"_s,
         u"inter"_s, u"a.ext"_s, u"0x0A1B"_s},
        {u"b"_s, u"/C=EG/O=Company B/organizationIdentifier=EG-"_s + QString::fromUtf8(rinB) + u"/CN=Seal B"_s,
         u"inter"_s, u"b.ext"_s, u"0x0B2C"_s},
    };
    // Two steps for each entry: a new key with a signing request, then a certificate signed by the
    // issuer. The extensions come from the file given to -extfile, so seal A, whose file has only
    // a subject key identifier, ends up without keyUsage.
    for (const Issued &i : issued) {
        if (!step(openssl,
                  {u"req"_s, u"-new"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-keyout"_s, i.name + u".key"_s,
                   u"-subj"_s, i.subject, u"-out"_s, i.name + u".csr"_s},
                  dir, whyNot) ||
            !step(openssl,
                  {u"x509"_s, u"-req"_s, u"-in"_s, i.name + u".csr"_s, u"-CA"_s, i.issuer + u".pem"_s, u"-CAkey"_s,
                   i.issuer + u".key"_s, u"-set_serial"_s, i.serial, u"-days"_s, u"365"_s, u"-sha256"_s,
                   u"-extfile"_s, i.extensions, u"-out"_s, i.name + u".pem"_s},
                  dir, whyNot))
            return nullptr;
    }
    // The DER copies are what the import below and certificateDer() read.
    for (const QString &name : {u"root"_s, u"inter"_s, u"a"_s, u"b"_s}) {
        if (!step(openssl, {u"x509"_s, u"-in"_s, name + u".pem"_s, u"-outform"_s, u"DER"_s, u"-out"_s, name + u".der"_s},
                  dir, whyNot))
            return nullptr;
    }
    // Only the seals' private keys are converted and imported; those of the two CAs stay behind as
    // files.
    for (const QString &name : {u"a"_s, u"b"_s}) {
        if (!step(openssl, {u"pkey"_s, u"-in"_s, name + u".key"_s, u"-outform"_s, u"DER"_s, u"-out"_s,
                            name + u".key.der"_s},
                  dir, whyNot))
            return nullptr;
    }
    const QStringList login = {u"--module"_s, module, u"--login"_s, u"--pin"_s, QString::fromUtf8(pin)};
    // A seal's key and certificate are written under the same id, which is how a PKCS#11 client
    // pairs them: 01 for seal A, 02 for seal B. `isPrivate` marks the object as visible only after
    // login.
    const auto write = [&](const QString &file, const QString &type, const QString &id, const QString &objectLabel,
                           bool isPrivate) {
        QStringList arguments = login;
        arguments << u"--write-object"_s << file << u"--type"_s << type << u"--id"_s << id << u"--label"_s
                  << objectLabel;
        if (isPrivate)
            arguments << u"--private"_s;
        return step(u"pkcs11-tool"_s, arguments, dir, whyNot);
    };
    // Seal A's certificate can be listed without a PIN, while seal B's appears only after login,
    // so tests can cover both cases.
    const bool imported = write(u"a.key.der"_s, u"privkey"_s, u"01"_s, u"Seal A"_s, true) &&
                          write(u"a.der"_s, u"cert"_s, u"01"_s, u"Seal A"_s, false) &&
                          write(u"b.key.der"_s, u"privkey"_s, u"02"_s, u"Seal B"_s, true) &&
                          write(u"b.der"_s, u"cert"_s, u"02"_s, u"Seal B"_s, true) &&
                          write(u"inter.der"_s, u"cert"_s, u"11"_s, u"Test Issuing CA"_s, false) &&
                          write(u"root.der"_s, u"cert"_s, u"10"_s, u"Test Root CA"_s, false);
    if (!imported)
        return nullptr;
    return token;
}

// Reads the file again on each call and gives an empty array when it cannot be opened, as for an
// unknown name.
QByteArray SoftHsmToken::certificateDer(const QString &name) const
{
    QFile file(path(name + u".der"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// PKCS11SPY names the module the spy forwards to, and PKCS11SPY_OUTPUT its log. Both stay set for
// the whole process until something changes them.
void SoftHsmToken::routeSpy(const QString &logFile)
{
    qputenv("PKCS11SPY", libraryPath);
    qputenv("PKCS11SPY_OUTPUT", logFile.toUtf8());
}

} // namespace ravlo::test
