/*
 * Drives the sign-and-send panel in a booted window with runs built by hand, then checks what the
 * panel shows and where closing it leads. show() gives the run to the controller, opens the panel
 * and returns a task that ends when the panel closes. A test therefore acts on the panel first and
 * passes that task to runTask() afterwards; the other way round it would wait for a close that
 * nothing triggers. What is left of the run, and the route reached, are checked after that wait.
 */
#include "presentation/app/router/app_routes.h"
#include "presentation/features/invoices/view/sign_and_send_panel.h"
#include "presentation/widgets/form_modal.h"
#include "widgets/booted_window.h"
#include "widgets/look_check.h"
#include "support/time_scale.h"

#include <QDir>
#include <QPushButton>
#include <QToolButton>

namespace ravlo::test {
namespace {

using namespace Qt::StringLiterals;

// The first flag is Arabic, the second dark, so the four pairs cover both themes with and without
// Arabic.
const Look kPanelLooks[] = {{true, false}, {true, true}, {false, false}, {false, true}};

// The panel over the booted window, showing runs in given states.
class SignAndSendPanelTest : public BootedWindow
{
protected:
    void SetUp() override
    {
        boot(true);
        // The start route has to be reached before a test goes on, or a late move to the dashboard
        // could replace the location that the test expects.
        EXPECT_TRUE(test::waitUntil([&] { return (router().location()) == (u"/dashboard"_s); }, kBootMs));
    }

    SignAndSendController &runs() { return *c().read(services().invoices.signAndSendProvider); }

    // Builds a run without any time stamps, so it counts as unfinished until finished() completes
    // it. run(2) holds drafts d1 and d2 with internal ids INV-1 and INV-2; the total is 1140
    // whatever the count.
    static SendRun run(int drafts, bool cloud = false)
    {
        SendRun r;
        for (int i = 1; i <= drafts; ++i) {
            InvoiceDraft d;
            d.id = u"d"_s + QString::number(i);
            d.internalId = u"INV-"_s + QString::number(i);
            d.documentVersion = u"1.0"_s;
            r.drafts.append(d);
        }
        r.total = Decimal(1140);
        r.cloud = cloud;
        r.signer = cloud ? std::optional(u"مكتب المحاسبة"_s) : std::nullopt;
        return r;
    }

    static SendRun finished(SendRun r, BatchSubmitReport report)
    {
        const DateTime now = Clock::system().now();
        r.checked = int(r.drafts.size());
        r.checkedAt = now;
        // A report without submissions stands for a run that ended before sending, so sendingAt is
        // left alone. This has to be read before the report is moved into the run.
        if (!report.submissions.isEmpty())
            r.sendingAt = now;
        r.report = std::move(report);
        r.finishedAt = now;
        return r;
    }

    // sentIn(1) gives two accepted and one rejected, which adds up to the three drafts of run(3).
    // Both ids of a submission are equal, so a route built from either is the same.
    static BatchSubmitReport sentIn(int submissions)
    {
        BatchSubmitReport report;
        for (int i = 1; i <= submissions; ++i) {
            LocalSubmission s;
            s.id = u"SUB-"_s + QString::number(i);
            s.submissionId = s.id;
            s.overallStatus = SubmissionStatus::inProgress;
            report.submissions.append(s);
        }
        report.accepted = submissions * 2;
        report.rejected = 1;
        return report;
    }

    // Opens the panel on the run; the task completes when it closes.
    std::optional<QCoro::Task<>> show(SendRun r)
    {
        // showSignAndSend() is not handed the run, so the controller must hold it before the panel
        // opens.
        runs().setRun(std::move(r));
        std::optional<QCoro::Task<>> closing(showSignAndSend(window.get(), services()));
        settle();
        return closing;
    }

    SignAndSendPanel *panel() { return window->findChild<SignAndSendPanel *>(); }

    // The dialog is a window of its own; the sheet stands in the main window.
    QWidget *shown()
    {
        if (auto *dialog = window->findChild<ModalDialog *>(u"signAndSendDialog"_s))
            return dialog;
        return window.get();
    }

    void save(const QString &name, const QImage &image)
    {
        const QString folder = qEnvironmentVariable("RAVLO_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(QDir(folder).filePath(name + u".png"_s));
        }
    }
};

TEST_F(SignAndSendPanelTest, ADialogFromSixHundredPixelsASheetBelowAndClosingHidesOrDismisses)
{
    resize(600);
    SendRun running = run(2);
    // One of two drafts checked and no finish time: the run is still under way, so closing may
    // hide it but must not drop it.
    running.checked = 1;
    auto closing = show(running);
    auto *dialog = window->findChild<ModalDialog *>(u"signAndSendDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->width(), 560);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->closeButton()->toolTip(), u"إخفاء (يستمر الإرسال)"_s);
    panel()->closeButton()->click();
    runTask(std::move(*closing));
    ASSERT_TRUE(runs().run());
    EXPECT_FALSE(runs().run()->visible); // hidden, still there

    resize(599);
    // The new run replaces the hidden one. In the sheet a finished run has no close button, which
    // leaves the primary button to close it.
    closing = show(finished(run(2), sentIn(1)));
    EXPECT_EQ(window->findChild<ModalDialog *>(u"signAndSendDialog"_s), nullptr);
    ASSERT_NE(window->findChild<BottomSheet *>(u"signAndSendSheet"_s), nullptr);
    EXPECT_EQ(panel()->closeButton(), nullptr);
    EXPECT_EQ(panel()->primaryButton()->text(), u"تم"_s);
    panel()->primaryButton()->click();
    runTask(std::move(*closing));
    EXPECT_FALSE(runs().run()); // finished: dropped
}

TEST_F(SignAndSendPanelTest, ViewSubmissionsOpensTheOneSubmissionOrTheTab)
{
    resize(1280);
    // Each round sets a fresh run, because following the link drops the finished one.
    for (int count : {1, 2}) {
        auto closing = show(finished(run(3), sentIn(count)));
        ASSERT_NE(panel(), nullptr);
        EXPECT_EQ(panel()->secondaryButton()->text(), count == 1 ? u"عرض عملية الإرسال"_s : u"عرض عمليات الإرسال"_s);
        panel()->secondaryButton()->click();
        runTask(std::move(*closing));
        settle();
        EXPECT_EQ(router().location(), count == 1 ? AppRoutes::submission(u"SUB-1"_s) : u"/invoices?tab=submissions"_s);
        EXPECT_FALSE(runs().run());
    }
}

TEST_F(SignAndSendPanelTest, EachOutcomeInEveryLookInTheDialogAndTheSheet)
{
    const auto offline = std::make_shared<const CloudSigningFailure>(CloudSigningProblem::signerOffline, u"x"_s);
    const auto late = std::make_shared<const NetworkFailure>(NetworkProblem::timeout, u"late"_s);
    SendRun running = run(5, true);
    running.checked = 5;
    running.checkedAt = Clock::system().now();
    running.pickedUpAt = running.checkedAt;
    running.progress = CloudSigningProgress{CloudSigningStage::signing, 5, 2, u"مكتب المحاسبة"_s};
    // A failure with no submissions, so finished() sets no sendingAt; the unknown report below
    // carries one submission and does get it.
    BatchSubmitReport away;
    away.failure = offline;
    BatchSubmitReport unknown;
    unknown.failure = late;
    LocalSubmission lost;
    lost.id = u"local-1"_s;
    lost.overallStatus = SubmissionStatus::unknown;
    unknown.submissions = {lost};
    BatchSubmitReport problems;
    // INV-1 to INV-8 match the internal ids that run(8) gives its drafts.
    for (int i = 1; i <= 8; ++i)
        problems.issuesByInternalId.append({u"INV-"_s + QString::number(i), {}});
    const std::vector<std::pair<QString, SendRun>> shapes{
        {u"running"_s, running},
        {u"sent"_s, finished(run(3), sentIn(1))},
        {u"away"_s, finished(run(2, true), away)},
        {u"unknown"_s, finished(run(2), unknown)},
        {u"failed"_s, finished(run(8), problems)},
    };
    // Four looks, two widths and five shapes make 40 openings; show() takes its run by value, so
    // the shapes can be used again.
    for (const Look &look : kPanelLooks) {
        useLook(look);
        for (int width : {599, 1280}) {
            resize(width, 800);
            for (const auto &[name, shape] : shapes) {
                auto closing = show(shape);
                QTest::qWait(150);
                ASSERT_NE(panel(), nullptr) << name.toStdString();
                QWidget *top = shown();
                const QImage image = top->grab().toImage();
                // The two-argument arg() fills %1 and %2 in one pass, leaving %3 for the width.
                const QString where = u"%1 %2 %3"_s.arg(name, look.suffix()).arg(width);
                // Only the panel's own labels: what lies under the sheet's scrim is meant to fade.
                const QImage panelImage = panel()->grab().toImage();
                for (const DrawnLabel &d : drawnLabels(panel(), panelImage)) {
                    EXPECT_GE(d.inkRatio, 4.5) << where.toStdString() << ": \"" << d.text.toStdString() << "\"";
                }
                save(u"invoices-panel-%1-%2-%3"_s.arg(name, width < 600 ? u"sheet"_s : u"dialog"_s, look.suffix()), image);
                // The signal is emitted directly because it works for each shape at both widths,
                // while a finished run in the sheet has no close button to click.
                Q_EMIT panel()->closeRequested();
                runTask(std::move(*closing));
            }
        }
    }
}

} // namespace
} // namespace ravlo::test
