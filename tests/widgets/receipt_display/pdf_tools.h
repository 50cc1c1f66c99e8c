#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ravlo::test {

// Runs a poppler or zbar tool over files in a temporary folder and gives its standard output.
inline QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A PDF's bytes in a file of a temporary folder, for the tools.
class PdfFile
{
public:
    explicit PdfFile(const QByteArray &bytes) : m_path(m_dir.filePath(QStringLiteral("receipt.pdf")))
    {
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const QString &path() const { return m_path; }
    QString dir() const { return m_dir.path(); }

    QString info() const { return runTool(QStringLiteral("pdfinfo"), {m_path}); }
    QString infoField(const QString &name) const
    {
        const QRegularExpression re(QStringLiteral("^") + name + QStringLiteral(":\\s*(.*)$"), QRegularExpression::MultilineOption);
        return re.match(info()).captured(1).trimmed();
    }
    QString fonts() const { return runTool(QStringLiteral("pdffonts"), {m_path}); }
    // The text with Arabic presentation forms folded back (NFKC) and bidi controls removed.
    QString text(bool layout = false) const
    {
        QStringList args;
        if (layout)
            args << QStringLiteral("-layout");
        args << m_path << QStringLiteral("-");
        QString t = runTool(QStringLiteral("pdftotext"), args).normalized(QString::NormalizationForm_KC);
        static const QRegularExpression controls(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
        return t.remove(controls);
    }
    QString bbox() const { return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), m_path, QStringLiteral("-")}); }
    // The QR codes zbarimg reads from page `page` rendered at 300 dpi.
    QStringList qrCodes(int page = 1) const
    {
        const QString out = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                                                QStringLiteral("-Sbinary"), rendered(page)});
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Each QR code on the page as zbarimg names it ("QR-Code:" and its text), so that a code of
    // the empty text counts too.
    QStringList qrSymbols(int page = 1) const
    {
        return runTool(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), rendered(page)})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    // Page `page` as a PNG at 300 dpi.
    QString rendered(int page) const
    {
        const QString prefix = m_dir.filePath(QStringLiteral("page"));
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QString::number(page),
                                             QStringLiteral("-l"), QString::number(page), QStringLiteral("-png"),
                                             QStringLiteral("-singlefile"), m_path, prefix});
        return prefix + QStringLiteral(".png");
    }

    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace ravlo::test
