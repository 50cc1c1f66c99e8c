/*
 * Checks how a bilingual text picks its language and how an object finds its localisation by
 * walking up its QObject parents to the nearest installation.
 */
#include "l10n/tx.h"

#include "l10n/l10n_context.h"

#include <QObject>

#include "languages.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ravlo {
namespace {

TEST(Tx, ShowsEnglishOnlyForTheEnglishLocalisation)
{
    constexpr Tx save{u"Save", u"حفظ"};
    EXPECT_EQ(save.text(en), u"Save");
    EXPECT_EQ(save.text(ar), u"حفظ");
    // A regional code resolves to the Arabic localisation, so it gets the Arabic text.
    EXPECT_EQ(save.text(lookupAppLocalizations(u"ar_EG")), u"حفظ");
}

TEST(L10nContext, ViewsFindTheLocalisationInstalledAboveThem)
{
    QObject window;
    QObject panel(&window);
    QObject field(&panel);
    L10nContext::install(window, en);
    // Compared by address: the lookup returns the installed instance itself.
    EXPECT_EQ(&L10nContext::l10n(&field), &en);
    EXPECT_EQ(L10nContext::languageCode(&field), u"en");

    // A nearer installation wins; reinstalling switches the language.
    L10nContext::install(panel, ar);
    EXPECT_EQ(L10nContext::languageCode(&field), u"ar");
    // Installing on the child leaves its parent's language alone.
    EXPECT_EQ(L10nContext::languageCode(&window), u"en");
    L10nContext::install(window, ar);
    EXPECT_EQ(&L10nContext::l10n(&window), &ar);
}

TEST(L10nContext, AViewOutsideAnyInstalledTreeFailsAtOnce)
{
    QObject orphan;
    EXPECT_THROW(L10nContext::l10n(&orphan), std::logic_error);
    // A null object fails in the same way as one without an installation.
    EXPECT_THROW(L10nContext::languageCode(nullptr), std::logic_error);
}

} // namespace
} // namespace ravlo
