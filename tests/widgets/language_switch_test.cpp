#include "presentation/app/router/app_routes.h"
#include "presentation/app/window/section_host.h"
#include "presentation/features/settings/settings_section.h"
#include "presentation/layout/master_detail.h"
#include "widgets/booted_window.h"
#include "widgets/look_check.h"
#include "support/time_scale.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

// What a screen shows: its texts with their fonts and colours, and where the panes of each
// master-detail stand in the window (the list's x and width, the detail area's x).
struct Seen
{
    QStringList texts;
    QStringList panes;
    bool operator==(const Seen &) const = default;
};

// The screens of every section in the booted window, switched between the languages.
class LanguageSwitchTest : public BootedWindow
{
protected:
    QStringList routes() const
    {
        QStringList out{AppRoutes::dashboard,     AppRoutes::invoices,      u"/invoices?tab=submissions"_s,
                        AppRoutes::receipts,      AppRoutes::documents,     AppRoutes::notifications};
        for (SettingsSection s : SettingsSections::all())
            out << AppRoutes::settingsSection(SettingsSections::name(s));
        return out;
    }

    Seen seenNow()
    {
        Seen seen;
        ScreenPage *page = shell()->sections()->activePage();
        seen.texts = visibleTexts(page);
        for (MasterDetail *md : page->findChildren<MasterDetail *>()) {
            if (!md->isVisible())
                continue;
            QStringList at;
            for (QWidget *pane : md->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                if (pane->isVisible())
                    at << u"%1@%2+%3"_s.arg(QString::fromLatin1(pane->metaObject()->className()))
                              .arg(pane->mapTo(window.get(), QPoint(0, 0)).x())
                              .arg(pane->width());
            }
            at.sort();
            seen.panes << at.join(u' ');
        }
        return seen;
    }

    // The screen once it has stopped changing (loads that end, layouts a turn later).
    Seen settled()
    {
        settle();
        Seen last = seenNow();
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(100);
            Seen now = seenNow();
            if (now == last)
                return now;
            last = now;
        }
        return last;
    }

    void go(const QString &route)
    {
        router().go(route);
        settle();
    }

    void switchTo(bool arabic)
    {
        useLook(Look{arabic, false});
        EXPECT_TRUE(test::waitUntil(
            [&] { return QApplication::layoutDirection() == (arabic ? Qt::RightToLeft : Qt::LeftToRight); }, kBootMs));
    }

    // The panes as they stand once mirrored across the window.
    static QStringList mirrored(const Seen &seen, int windowWidth)
    {
        static const QRegularExpression pane(u"(\\S+)@(-?\\d+)\\+(\\d+)"_s);
        QStringList out;
        for (const QString &md : seen.panes) {
            QStringList at;
            for (const QString &one : md.split(u' ')) {
                const auto m = pane.match(one);
                const int x = m.captured(2).toInt(), w = m.captured(3).toInt();
                at << u"%1@%2+%3"_s.arg(m.captured(1)).arg(windowWidth - x - w).arg(w);
            }
            at.sort();
            out << at.join(u' ');
        }
        return out;
    }
};

// Each screen, shown in Arabic, switched to English and back with no resize in between: in
// English nothing Arabic is left and the panes stand mirrored; back in Arabic it shows what it
// showed when first built.
TEST_F(LanguageSwitchTest, EveryScreenFollowsASwitchWithoutAResize)
{
    boot(true);
    ASSERT_FALSE(HasFatalFailure());
    resize(1280, 800);
    switchTo(true);
    static const QRegularExpression arabicLetters(u"[\\x{0600}-\\x{06FF}]"_s);
    bool sawPanes = false;
    for (const QString &route : routes()) {
        SCOPED_TRACE(route.toStdString());
        go(route);
        const Seen fresh = settled();
        EXPECT_FALSE(fresh.texts.isEmpty());

        switchTo(false);
        const Seen english = settled();
        saveShot(u"language-switch-en%1"_s.arg(QString(route).replace(u'/', u'_')), window.get());
        // Nothing of the Arabic is left but the name of the language itself.
        for (QString text : english.texts) {
            text.remove(u"العربية"_s);
            EXPECT_FALSE(text.contains(arabicLetters)) << text.toStdString();
        }
        EXPECT_EQ(english.panes, mirrored(fresh, window->width()));
        sawPanes = sawPanes || !fresh.panes.isEmpty();

        switchTo(true);
        const Seen arabic = settled();
        EXPECT_EQ(textDifferences(arabic.texts, fresh.texts), std::string()) << "back to Arabic";
        EXPECT_EQ(arabic.panes, fresh.panes) << "back to Arabic";
    }
    EXPECT_TRUE(sawPanes);
}

} // namespace
} // namespace ravlo::test
