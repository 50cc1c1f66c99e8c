#include "core/logging/redactor.h"

#include "core/utils/secret_text.h"

#include <QRegularExpression>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {

namespace {

struct MaskPattern
{
    QRegularExpression regex;
    QString replacement; // "$1" .. "$n" stand for the groups of the match
};

QRegularExpression compiled(const QString &pattern)
{
    QRegularExpression regex(pattern, QRegularExpression::UseUnicodePropertiesOption);
    regex.optimize();
    Q_ASSERT(regex.isValid());
    return regex;
}

// Compiled once; matching a shared const expression is safe from several threads. Never
// destroyed, like the loggers, so that a line logged while the program exits is still masked.
const std::array<MaskPattern, 4> &maskPatterns()
{
    static const auto *patterns = new std::array<MaskPattern, 4>{
        MaskPattern{compiled(uR"(Bearer\s+[A-Za-z0-9\-._~+/]+=*)"_s), QStringLiteral("Bearer ***")},
        MaskPattern{compiled(uR"(Basic\s+[A-Za-z0-9+/]+=*)"_s), QStringLiteral("Basic ***")},
        MaskPattern{compiled(uR"((client_secret|access_token|refresh_token)=([^&\s]+))"_s), QStringLiteral("$1=***")},
        // A JSON string member. The value ends at the first unescaped quote, so that an escaped
        // quote inside a secret does not leave its tail visible; text that is not valid JSON
        // falls back to the first quote.
        MaskPattern{
            compiled(uR"re("(client_secret|access_token|clientSecret|presharedKey|accessToken|refresh_token|pin)")re"
                     uR"re(\s*:\s*"(?:(?:[^"\\]|\\.)*|[^"]*)")re"_s),
            QStringLiteral("\"$1\":\"***\"")},
    };
    return *patterns;
}

// The template with "$1" .. "$n" replaced by the groups of the match (empty for a group that
// did not take part); everything else is copied.
QString fillTemplate(const QString &replacement, const QRegularExpressionMatch &match)
{
    const int groups = match.regularExpression().captureCount();
    QString out;
    out.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement.at(i);
        if (c == u'$' && i + 1 < replacement.size() && replacement.at(i + 1).isDigit()) {
            const int group = replacement.at(i + 1).digitValue();
            if (group >= 1 && group <= groups) {
                out += match.captured(group);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString replaceAll(const QString &line, const MaskPattern &pattern)
{
    QRegularExpressionMatchIterator it = pattern.regex.globalMatch(line);
    if (!it.hasNext())
        return line;
    QString out;
    qsizetype copied = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(line).sliced(copied, match.capturedStart() - copied);
        out += fillTemplate(pattern.replacement, match);
        copied = match.capturedEnd();
    }
    out += QStringView(line).sliced(copied);
    return out;
}

} // namespace

Redactor &Redactor::instance()
{
    static auto *redactor = new Redactor; // never destroyed, see maskPatterns()
    return *redactor;
}

void Redactor::registerSecret(const std::optional<QString> &secret)
{
    if (!secret || secret->size() < minimumSecretLength)
        return;
    const std::lock_guard lock(m_mutex);
    if (m_known.contains(*secret))
        return;
    m_known.insert(*secret);
    auto secrets = std::make_shared<QStringList>(*m_secrets);
    secrets->append(*secret);
    m_secrets = std::move(secrets);
}

void Redactor::holdSecret(const QString &secret)
{
    if (secret.size() < minimumSecretLength)
        return;
    const std::lock_guard lock(m_mutex);
    if (const auto it = m_held.find(secret); it != m_held.end()) {
        ++*it;
        return;
    }
    // Copies with buffers of their own: sharing the holder's would keep it from being wiped.
    const QString copy(secret.constData(), secret.size());
    m_held.insert(copy, 1);
    if (m_known.contains(secret))
        return;
    auto secrets = std::make_shared<QStringList>(*m_secrets);
    secrets->append(copy);
    m_secrets = std::move(secrets);
}

void Redactor::releaseSecret(const QString &secret)
{
    if (secret.size() < minimumSecretLength)
        return;
    const std::lock_guard lock(m_mutex);
    const auto it = m_held.find(secret);
    if (it == m_held.end() || --*it > 0)
        return;
    m_held.erase(it);
    if (m_known.contains(secret))
        return;
    auto secrets = std::make_shared<QStringList>(*m_secrets);
    secrets->removeOne(secret);
    m_secrets = std::move(secrets);
}

HeldSecret::HeldSecret(const QString &secret) : m_secret(secret)
{
    Redactor::instance().holdSecret(m_secret);
}

HeldSecret::~HeldSecret()
{
    Redactor::instance().releaseSecret(m_secret);
    wipeSecret(m_secret);
}

QString Redactor::redact(QString line) const
{
    std::shared_ptr<const QStringList> secrets;
    {
        const std::lock_guard lock(m_mutex);
        secrets = m_secrets;
    }
    for (const QString &secret : *secrets)
        line.replace(secret, QStringLiteral("***"), Qt::CaseSensitive);
    for (const MaskPattern &pattern : maskPatterns())
        line = replaceAll(line, pattern);
    return line;
}

} // namespace ravlo
