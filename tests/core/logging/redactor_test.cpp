#include "core/logging/redactor.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using ravlo::Redactor;

namespace {

struct Case
{
    QString line;
    QString redacted;
};

void expectRedacted(const Redactor &redactor, std::initializer_list<Case> cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(redactor.redact(c.line), c.redacted) << "line: " << c.line.toStdString();
}

} // namespace

TEST(Redactor, MasksBearerAndBasicCredentials)
{
    const Redactor redactor;
    expectRedacted(redactor, {
        {u"Authorization: Bearer eyJhbGciOi.J9-_~+/abc=="_s, u"Authorization: Bearer ***"_s},
        {u"Bearer \t  tok123 next"_s, u"Bearer *** next"_s},
        {u"Authorization: bearer eyJhbGciOi"_s, u"Authorization: bearer eyJhbGciOi"_s},
        {u"Authorization: Basic dXNlcjpwYXNz=="_s, u"Authorization: Basic ***"_s},
        {u"Basic dXNlcjpwYXNz, Bearer abc"_s, u"Basic ***, Bearer ***"_s},
        {u"Bearer alone"_s, u"Bearer ***"_s},
        {u"no credentials at all"_s, u"no credentials at all"_s},
    });
}

TEST(Redactor, MasksOnlyTheValueOfSecretQueryAndFormParameters)
{
    const Redactor redactor;
    expectRedacted(redactor, {
        {u"grant_type=client_credentials&client_secret=s3cr3t&scope=InvoicingAPI"_s,
         u"grant_type=client_credentials&client_secret=***&scope=InvoicingAPI"_s},
        {u"?access_token=abc.def ok"_s, u"?access_token=*** ok"_s},
        {u"refresh_token=r1&refresh_token=r2"_s, u"refresh_token=***&refresh_token=***"_s},
        {u"client_secret=&x=1"_s, u"client_secret=&x=1"_s},
        {u"client_id=abc"_s, u"client_id=abc"_s},
    });
}

TEST(Redactor, MasksSecretJsonStringMembersAndKeepsTheirNames)
{
    const Redactor redactor;
    expectRedacted(redactor, {
        {uR"({"clientSecret" : "abc def", "clientId":"id"})"_s, uR"({"clientSecret":"***", "clientId":"id"})"_s},
        {uR"({"client_secret":"x","access_token":"y"})"_s, uR"({"client_secret":"***","access_token":"***"})"_s},
        // Pre-shared keys, tokens and PINs are secrets too.
        {uR"({"presharedKey":"0f9a-77"})"_s, uR"({"presharedKey":"***"})"_s},
        {uR"({"accessToken": "eyJ"})"_s, uR"({"accessToken":"***"})"_s},
        {uR"({"refresh_token":"r"})"_s, uR"({"refresh_token":"***"})"_s},
        {uR"({"pin":"1234"})"_s, uR"({"pin":"***"})"_s},
        {uR"({"spin":"1234","pinned":"yes"})"_s, uR"({"spin":"1234","pinned":"yes"})"_s},
        // Only string values are masked.
        {uR"({"clientSecret": 12345})"_s, uR"({"clientSecret": 12345})"_s},
        {uR"({"pin":null,"presharedKey":true})"_s, uR"({"pin":null,"presharedKey":true})"_s},
        // An escaped quote does not end the value; text that is not JSON still masks up to a quote.
        {uR"({"clientSecret":"ab\"cd","x":"y"})"_s, uR"({"clientSecret":"***","x":"y"})"_s},
        {uR"({"clientSecret":"ab\\","x":"y"})"_s, uR"({"clientSecret":"***","x":"y"})"_s},
        {uR"("pin":"12\")"_s, uR"("pin":"***")"_s},
    });
}

TEST(Redactor, RegistersOnlySecretsLongerThanFiveCharacters)
{
    Redactor redactor;
    redactor.registerSecret(std::nullopt);
    redactor.registerSecret(QString());
    redactor.registerSecret(u"five5"_s);
    redactor.registerSecret(u"six666"_s);

    expectRedacted(redactor, {
        {u"five5 and six666"_s, u"five5 and ***"_s},
        {u"inside a word: xxsix666yy"_s, u"inside a word: xx***yy"_s},
        {u"twice six666six666"_s, u"twice ******"_s},
        {u"case matters SIX666"_s, u"case matters SIX666"_s},
    });
}

TEST(Redactor, ReplacesRegisteredSecretsInRegistrationOrderBeforeThePatterns)
{
    Redactor redactor;
    redactor.registerSecret(u"abc123xyz"_s);
    redactor.registerSecret(u"123xyz"_s);
    redactor.registerSecret(u"tok-9a8b7c"_s);

    expectRedacted(redactor, {
        {u"k=abc123xyz"_s, u"k=***"_s},
        {u"k=000123xyz"_s, u"k=000***"_s},
        // The secret goes first, so the pattern sees "Bearer ***" and keeps it.
        {u"Bearer tok-9a8b7c"_s, u"Bearer ***"_s},
        {u"client_secret=tok-9a8b7c&a=b"_s, u"client_secret=***&a=b"_s},
    });
}

TEST(Redactor, TheProcessWideInstanceIsShared)
{
    Redactor::instance().registerSecret(u"shared-secret-4411"_s);
    EXPECT_EQ(&Redactor::instance(), &Redactor::instance());
    EXPECT_EQ(Redactor::instance().redact(u"x shared-secret-4411"_s), u"x ***"_s);
}

TEST(Redactor, MasksAHeldSecretUntilItsLastHoldEnds)
{
    Redactor redactor;
    redactor.holdSecret(u"pin-8642"_s);
    redactor.holdSecret(u"pin-8642"_s);
    redactor.holdSecret(u"kept-1357"_s);
    redactor.registerSecret(u"kept-1357"_s);
    redactor.releaseSecret(u"pin-8642"_s);
    expectRedacted(redactor, {{u"pin-8642 kept-1357"_s, u"*** ***"_s}});

    redactor.releaseSecret(u"pin-8642"_s);
    redactor.releaseSecret(u"kept-1357"_s);
    // A release without a hold changes nothing.
    redactor.releaseSecret(u"never-held"_s);
    expectRedacted(redactor, {{u"pin-8642 kept-1357"_s, u"pin-8642 ***"_s}});
}

TEST(Redactor, HeldSecretMasksOnTheProcessWideInstanceWhileItLives)
{
    const QString pin = u"975318642"_s;
    {
        const ravlo::HeldSecret held(pin);
        EXPECT_EQ(Redactor::instance().redact(u"PIN "_s + pin), u"PIN ***"_s);
    }
    EXPECT_EQ(Redactor::instance().redact(u"PIN "_s + pin), u"PIN "_s + pin);
    // Holding it took nothing from the holder's own copy.
    EXPECT_EQ(pin, u"975318642"_s);
}
