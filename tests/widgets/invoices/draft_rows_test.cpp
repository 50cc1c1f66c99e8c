#include "l10n/formats.h"
#include "presentation/features/invoices/view/draft_list.h"

#include "support/scoped_time_zone.h"
#include "widgets/painted_texts.h"
#include "widgets/same_frames.h"
#include "widgets/screenshots.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QHelpEvent>
#include <QListView>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QTest>

#include <gtest/gtest.h>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;

const DateTime kDraftsNow = DateTime::utc(2026, 3, 10, 9, 0, 30);

// Drafts of every status and kind of title: a long Arabic receiver, an id only, nothing, a note,
// amounts over a million or none, times seconds to months before now.
QList<DraftSummary> drafts()
{
    const QString longName = QString(u"شركة النور للتجارة والتوزيع والاستيراد والتصدير المحدودة "_s).left(60);
    QList<DraftSummary> list;
    const DraftStatus statuses[] = {DraftStatus::draft, DraftStatus::submitting, DraftStatus::submitted,
                                    DraftStatus::rejected, DraftStatus::unknown};
    const std::int64_t ago[] = {5, 61, 3'600, 86'400 * 2, 86'400 * 70};
    for (int n = 0; n < 15; ++n) {
        DraftSummary d;
        d.id = u"d"_s + QString::number(n);
        d.internalId = n % 3 == 1 ? QString() : u"INV-"_s + QString::number(n);
        d.receiverName = n % 3 == 0 ? longName : n % 3 == 1 ? QString() : u"Buyer Co"_s;
        d.documentType = n % 4 == 3 ? DocumentTypeCode::creditNote : DocumentTypeCode::invoice;
        d.documentVersion = u"1.0"_s;
        d.totalAmount = n % 5 == 4 ? std::nullopt : std::optional<QString>(u"1234567.8"_s + QString::number(n % 10));
        d.status = statuses[n % 5];
        d.updatedAt = kDraftsNow.addSecs(-ago[n % 5]);
        d.dateTimeIssued = n % 2 ? std::optional<DateTime>(kDraftsNow.addSecs(-86'400 * n)) : std::nullopt;
        list.append(d);
    }
    return list;
}

DraftProblems problemsOf(const QList<DraftSummary> &list, int shift)
{
    DraftProblems problems;
    for (int n = 0; n < list.size(); ++n) {
        if ((n + shift) % 3 != 2)
            problems.insert(list[n].id, (n + shift) % 3);
    }
    return problems;
}

// The model keeps the list it is given, shared: with 20,000 drafts a copy made on every change of
// the list or its counts held the interface for tens of milliseconds.
TEST(DraftRows, KeepTheListTheyAreGiven)
{
    const QList<DraftSummary> list = drafts();
    DraftListModel model;
    model.setDrafts(list, problemsOf(list, 0), std::nullopt);
    model.setDrafts(list, problemsOf(list, 1), std::nullopt); // the same rows, other counts
    ASSERT_EQ(model.rowCount(), list.size());
    EXPECT_EQ(&model.draft(0), list.constData());
}

// What each row paints is what the row text functions give for its draft at the time: after a
// paint, a language switch, a later minute, a width class change and changed drafts and counts.
TEST(DraftRows, PaintWhatTheRowTextsGive)
{
    const ScopedTimeZone cairo("Africa/Cairo");
    QListView view;
    view.resize(1100, 900);
    DraftListModel model;
    auto *delegate = new DraftRowDelegate(model, &view);
    view.setModel(&model);
    view.setItemDelegate(delegate);
    view.show();

    QList<DraftSummary> list = drafts();
    DraftProblems problems = problemsOf(list, 0);
    DateTime now = kDraftsNow;
    bool wide = true;
    const auto check = [&](const char *step) {
        view.viewport()->repaint();
        const AppLocalizations &l10n = activeL10n();
        for (int row = 0; row < model.rowCount(); ++row) {
            const DraftSummary &d = model.draft(row);
            const auto &prepared = delegate->prepared(row);
            const DraftRowTexts texts = draftRowTexts(d, wide, now, l10n);
            const auto line = [&] { return std::string(step) + " " + d.id.toStdString(); };
            EXPECT_EQ(prepared.texts.title, texts.title) << line();
            EXPECT_EQ(prepared.texts.subtitle, texts.subtitle) << line();
            EXPECT_EQ(prepared.texts.typeLine, texts.typeLine) << line();
            EXPECT_EQ(prepared.texts.amount, texts.amount) << line();
            EXPECT_EQ(prepared.badge, draftBadge(d, model.problems(d.id), l10n)) << line();
            EXPECT_EQ(prepared.date, wide ? Formats::shortDate(d.dateTimeIssued) : QString()) << line();
            if (prepared.elidedWidth >= 0) {
                EXPECT_TRUE(texts.title.startsWith(prepared.title.chopped(prepared.title.endsWith(u'…') ? 1 : 0)))
                    << line();
            }
        }
    };

    for (const QString &language : {u"ar"_s, u"en"_s}) {
        Formats::useLocale(QLocale(language));
        wide = true;
        delegate->setWide(true);
        delegate->setNow(now);
        model.setDrafts(list, problems, std::nullopt);
        check("first");

        now = now.addSecs(60);
        delegate->setNow(now);
        check("a minute later");

        wide = false;
        delegate->setWide(false);
        check("narrow");

        list[1].receiverName = u"Renamed"_s;
        list[2].status = DraftStatus::submitted;
        list[3].updatedAt = now;
        problems = problemsOf(list, 1);
        model.setDrafts(list, problems, QSet<QString>{list[0].id});
        check("changed");
    }
    Formats::useLocale(QLocale(u"ar"_s));
    check("switched back");
}

// The digits of a text, in order.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    return digits;
}

// Amounts over a million show whole with their currency in both languages, in the narrow and
// wide row forms at the list's real widths, plain and selected (bold), inside the list and uncut.
// An amount too wide for its column ends with an ellipsis and its tooltip gives it whole.
TEST(DraftRows, AmountsShowWholeOrEndWithAnEllipsis)
{
    const ScopedTimeZone cairo("Africa/Cairo");
    const QStringList totals{u"1234567.89"_s, u"123456789.01"_s, u"999999999.99"_s, u"987654321012.34"_s};
    QList<DraftSummary> list = drafts().mid(0, 4);
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i].totalAmount = totals[i];
    for (const bool arabic : {true, false}) {
        QListView view;
        applyLook(Look{arabic}, &view);
        DraftListModel model;
        auto *delegate = new DraftRowDelegate(model, &view);
        view.setModel(&model);
        view.setItemDelegate(delegate);
        delegate->setNow(kDraftsNow);
        model.setDrafts(list, problemsOf(list, 0), QSet<QString>{list[1].id});
        for (const int width : {320, 719, 720, 1100}) {
            delegate->setWide(width >= 720);
            view.resize(width, 300);
            view.show();
            QApplication::processEvents();
            const QList<PaintedText> texts = TextRecorder::of(view.viewport());
            const std::string look = (arabic ? "ar " : "en ") + std::to_string(width);
            for (int row = 0; row < model.rowCount(); ++row) {
                const QRect rowRect = view.visualRect(model.index(row));
                const QRect amount = delegate->amountRect(rowRect);
                const QString whole = Formats::money(Decimal::parse(totals[row]).value());
                QString shown;
                std::vector<PaintedText> runs;
                for (const PaintedText &t : texts) {
                    if (amount.contains(t.box.center().toPoint()))
                        runs.push_back(t);
                }
                std::sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.box.left() < b.box.left(); });
                for (const PaintedText &t : runs) {
                    shown += t.text;
                    EXPECT_FALSE(t.cutSideways()) << look << " " << t.describe();
                    EXPECT_TRUE(t.box.left() >= -0.5 && t.box.right() <= view.viewport()->width() + 0.5) << look << " " << t.describe();
                }
                const QString line = u"%1 row %2: %3"_s.arg(QString::fromStdString(look)).arg(row).arg(shown);
                if (row < 3) {
                    EXPECT_EQ(digitsOf(shown), digitsOf(whole)) << line.toStdString();
                    EXPECT_TRUE(shown.contains(arabic ? u"ج.م"_s : u"EGP"_s)) << line.toStdString();
                    continue;
                }
                // Hundreds of billions do not fit: the start of the amount and an ellipsis.
                EXPECT_TRUE(shown.contains(u'\u2026')) << line.toStdString();
                EXPECT_TRUE(digitsOf(whole).startsWith(digitsOf(shown))) << line.toStdString();
                const QPoint at = runs.empty() ? amount.center() : runs.front().box.center().toPoint();
                QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
                QApplication::sendEvent(view.viewport(), &help);
                EXPECT_EQ(QToolTip::text(), whole) << line.toStdString();
                QToolTip::hideText();
            }
            saveShot(u"draft-rows-amounts-"_s + QString::fromStdString(look).replace(u' ', u'-'), &view);
        }
    }
    applyLook(Look{}, nullptr);
}

// A drafts list with its delegate, shown at a width.
struct DraftRowsView
{
    QListView view;
    DraftListModel model;
    DraftRowDelegate *delegate = new DraftRowDelegate(model, &view);

    DraftRowsView()
    {
        view.setModel(&model);
        view.setItemDelegate(delegate);
        view.setMouseTracking(true);
    }
    // The visible rows as the view paints them, and again each painted alone with one row under
    // the pointer.
    QImage frame(int hovered)
    {
        QApplication::processEvents();
        QImage image = view.viewport()->grab().toImage();
        QPainter painter(&image);
        painter.setLayoutDirection(view.layoutDirection());
        for (int row = 0; row < model.rowCount(); ++row) {
            QStyleOptionViewItem option;
            option.initFrom(view.viewport());
            option.rect = view.visualRect(model.index(row));
            if (!option.rect.intersects(view.viewport()->rect()))
                continue;
            if (row == hovered)
                option.state |= QStyle::State_MouseOver;
            else
                option.state &= ~QStyle::State_MouseOver;
            delegate->paint(&painter, option, model.index(row));
        }
        return image;
    }
};

// A list kept through changes paints what a list built afresh for the same drafts, counts,
// selection, language, theme, width, time and scroll position paints, hovered rows too: after
// scrolling, changed drafts and counts, selection mode, a later minute, a language switch, the
// narrow form with its elided titles and the dark theme.
TEST(DraftRows, PaintWhatAFreshListPaints)
{
    const ScopedTimeZone cairo("Africa/Cairo");
    QCursor::setPos(-500, -500);
    QList<DraftSummary> list;
    for (int copy = 0; copy < 3; ++copy) {
        for (DraftSummary d : drafts()) {
            d.id += u"-"_s + QString::number(copy);
            list.append(d);
        }
    }
    DraftProblems problems = problemsOf(list, 0);
    std::optional<QSet<QString>> selection;
    Look look{true, false};
    DateTime now = kDraftsNow;
    int width = 1100;
    int scrolled = 0;
    const auto place = [&](DraftRowsView &rows) {
        rows.delegate->setWide(width >= 720);
        rows.delegate->setNow(now);
        rows.model.setDrafts(list, problems, selection);
        rows.view.resize(width, 500);
        rows.view.show();
        QApplication::processEvents();
        rows.view.verticalScrollBar()->setValue(scrolled);
    };
    DraftRowsView kept;
    applyLook(look, &kept.view);
    place(kept);
    const auto check = [&](const std::string &step) {
        DraftRowsView fresh;
        applyLook(look, &fresh.view);
        place(fresh);
        kept.view.verticalScrollBar()->setValue(scrolled);
        EXPECT_TRUE(sameFrames(kept.frame(-1), fresh.frame(-1), u"draft-rows"_s, QString::fromStdString(step)));
        EXPECT_TRUE(sameFrames(kept.frame(scrolled / 64 + 2), fresh.frame(scrolled / 64 + 2), u"draft-rows"_s,
                               QString::fromStdString(step + " hovered")));
    };
    check("first");

    scrolled = 64 * 9 + 20;
    check("scrolled");

    list[12].receiverName = u"شركة الدلتا للمقاولات العامة والتوريدات"_s;
    list[13].status = DraftStatus::submitted;
    list[14].totalAmount = u"987654321012.34"_s;
    problems = problemsOf(list, 1);
    place(kept);
    check("drafts changed");

    selection = QSet<QString>{list[10].id, list[12].id};
    place(kept);
    check("selecting");

    now = now.addSecs(60);
    kept.delegate->setNow(now);
    check("a minute later");

    look.arabic = false;
    applyLook(look, &kept.view);
    check("english");

    width = 520;
    place(kept);
    check("narrow");

    look.dark = true;
    applyLook(look, &kept.view);
    check("dark");

    look.arabic = true;
    applyLook(look, &kept.view);
    check("arabic dark narrow");
    applyLook(Look{}, nullptr);
}

} // namespace
} // namespace ravlo::test
