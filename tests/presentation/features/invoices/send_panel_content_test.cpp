/*
 * Checks what the panel shows while invoices are signed and sent, and after that. The helpers
 * build a SendRun by hand in a chosen state, with no network, signer or database, and panelContent
 * turns it into a title, steps, boxes, a hint and buttons. Which fields of the run are filled in,
 * above all its times, decides how far the steps have come. Steps and boxes are flattened to
 * strings, so that a whole panel can be compared with a short list.
 */
#include "l10n/failure_sentences.h"
#include "l10n/formats.h"
#include "presentation/features/invoices/send_panel_content.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace ravlo {
namespace {

// Runs in the shapes the panel meets.
struct RunShape
{
    // The defaults describe two drafts signed on this computer; a test names just the fields in
    // which its run differs.
    int drafts = 2;
    QString version = u"1.0"_s;
    bool cloud = false;
};

SendRun runOf(const RunShape &shape)
{
    SendRun r;
    for (int i = 1; i <= shape.drafts; ++i) {
        InvoiceDraft d;
        d.id = u"d"_s + QString::number(i);
        // The spaces around the id are there on purpose: the subtitle must show INV-1 without
        // them.
        d.internalId = u" INV-"_s + QString::number(i) + u" "_s;
        d.documentVersion = shape.version;
        r.drafts.append(d);
    }
    // The total is the same whatever the number of drafts, so five drafts still read EGP 228.00
    // below.
    r.total = Decimal(228);
    r.cloud = shape.cloud;
    return r;
}

LocalSubmission submission(const QString &id, std::optional<QString> authorityId, SubmissionStatus status)
{
    // An empty authorityId stands for a submission the authority has not confirmed with an id.
    LocalSubmission s;
    s.id = id;
    s.submissionId = std::move(authorityId);
    s.overallStatus = status;
    return s;
}

// All times of the runs are counted from this one, which lets the tests name the exact time
// expected on a step.
const DateTime t0 = DateTime::utc(2024, 1, 31, 9, 0, 0);

SendRun finishedWith(SendRun r, BatchSubmitReport report, std::exception_ptr error = nullptr)
{
    // Turns a run into one that has ended. It takes the run by value, so the caller's copy stays
    // as it was, and marks every draft as checked.
    r.checked = int(r.drafts.size());
    r.checkedAt = t0;
    // A sending time is set only if the report holds a submission. Without one the panel has to
    // take the run as not sent.
    if (!report.submissions.isEmpty())
        r.sendingAt = t0.addSecs(1);
    // A run ends either with a report or with an error; if there is an error, the report passed in
    // is ignored.
    if (!error)
        r.report = std::move(report);
    r.error = error;
    r.finishedAt = t0.addSecs(2);
    return r;
}

BatchSubmitReport accepted(int accepted, int rejected, int submissions = 1)
{
    // The counts of invoices do not depend on the number of submissions: accepted(1, 1, 2) means
    // one accepted and one refused, spread over SUB-1 and SUB-2.
    BatchSubmitReport report;
    for (int i = 1; i <= submissions; ++i)
        report.submissions.append(submission(u"SUB-"_s + QString::number(i), u"SUB-"_s + QString::number(i),
                                             SubmissionStatus::inProgress));
    report.accepted = accepted;
    report.rejected = rejected;
    return report;
}

BatchSubmitReport failedWith(std::shared_ptr<const Failure> failure, bool unknownSubmission = false)
{
    BatchSubmitReport report;
    report.failure = std::move(failure);
    // The submission without an authority id is a sending whose answer was lost. Through it
    // finishedWith() sets a sending time, so the step of sending counts as done and the answer as
    // failed.
    if (unknownSubmission)
        report.submissions.append(submission(u"local-1"_s, std::nullopt, SubmissionStatus::unknown));
    return report;
}

QStringList marks(const PanelContent &p)
{
    // Indexed by the numeric value of the mark, so the names must stand in the order of the enum's
    // values.
    static const char *names[] = {"done", "now", "todo", "failed"};
    QStringList out;
    for (const PanelStep &s : p.steps)
        out << s.label + u"="_s + QString::fromLatin1(names[int(s.mark)]);
    return out;
}

QStringList boxes(const PanelContent &p)
{
    // The order has to follow the enum of the box tones, for the same reason as in marks().
    static const char *tones[] = {"success", "warning", "error"};
    QStringList out;
    for (const PanelBox &b : p.boxes)
        out << QString::fromLatin1(tones[int(b.tone)]) + u": "_s + b.text;
    return out;
}

class SendPanelContentTest : public ::testing::Test
{
protected:
    void SetUp() override { Formats::useLocale(QLocale(u"en"_s)); }
    // The locale of the formats is shared by the whole process, so it is set to Arabic again after
    // each test.
    void TearDown() override { Formats::useLocale(QLocale(u"ar"_s)); }
    const AppLocalizations &en = lookupAppLocalizations(u"en");
    // Expected step labels are put together with this isolated form, the same text that is passed
    // to panelContent.
    const QString signer = Formats::isolate(u"Desk"_s);
};

TEST_F(SendPanelContentTest, EachOutcomeAndSigningModeHasItsTitleStepsBoxesHintAndButtons)
{
    const auto offline = std::make_shared<const CloudSigningFailure>(CloudSigningProblem::signerOffline, u"x"_s);
    const auto stopped = std::make_shared<const CloudSigningFailure>(CloudSigningProblem::signerStopped, u"x"_s);
    const auto timeout = std::make_shared<const NetworkFailure>(NetworkProblem::timeout, u"late"_s);
    SendRun checking = runOf({});
    // One of two is checked and checkedAt is still empty, so the first step is the current one and
    // reads "Signing 1 of 2".
    checking.checked = 1;
    SendRun waiting = runOf({.cloud = true});
    waiting.checked = 2;
    waiting.checkedAt = t0;
    // The checks are done but pickedUpAt is missing, which leaves the run waiting for the signer.
    waiting.submission = waiting.submissions = 1;
    SendRun pickedUp = runOf({.drafts = 3, .cloud = true});
    pickedUp.checked = 3;
    pickedUp.checkedAt = t0;
    pickedUp.pickedUpAt = t0;
    // The 3 is the total and the 1 the invoice being signed, shown as "Signing 1 of 3".
    pickedUp.progress = CloudSigningProgress{CloudSigningStage::signing, 3, 1, u"Desk"_s};
    // Copied with its pick-up time, so the failure falls on the signing step. The offline case has
    // no such time and fails one step earlier, while waiting for the signer.
    SendRun stoppedRun = pickedUp;
    stoppedRun.report = failedWith(stopped);
    stoppedRun.finishedAt = t0;

    struct Case
    {
        const char *name;
        SendRun run;
        QString title;
        QStringList steps;
        QStringList boxes;
        QString hint;
        QString secondary;
        QString primary;
    };
    // Empty strings for hint, secondary or primary mean that the panel shows none. Retry is
    // offered where nothing was sent; after a lost answer the main button leads to the submissions
    // instead, because ETA may have the invoices already.
    const std::vector<Case> cases{
        {"token, running", checking, u"Signing and sending 2 invoices"_s,
         {u"Signing 1 of 2 on this computer=now"_s, u"Sending to ETA=todo"_s, u"ETA's answer=todo"_s}, {},
         u"You can hide this: the result appears in Submissions and as a notification."_s, u"Hide"_s, {}},
        {"0.9 only, sent", finishedWith(runOf({.version = u"0.9"_s}), accepted(2, 0)), u"2 invoices sent"_s,
         {u"Checked on this device=done"_s, u"Sent to ETA=done"_s, u"ETA's answer=done"_s},
         {u"success: Accepted by ETA: 2. ETA validates them now; you get a notification when each one is Valid."_s},
         u"Follow them in Submissions."_s, u"View submission"_s, u"Done"_s},
        {"token, sent in two", finishedWith(runOf({}), accepted(1, 1, 2)), u"2 invoices sent"_s,
         {u"Checked and signed on this computer=done"_s, u"Sent to ETA=done"_s, u"ETA's answer=done"_s},
         {u"success: Accepted by ETA: 1. ETA validates them now; you get a notification when each one is Valid."_s,
          u"warning: Not accepted: 1. Open those drafts to see why."_s},
         u"Follow them in Submissions."_s, u"View submissions"_s, u"Done"_s},
        {"remote, waiting for the signer", waiting, u"Signing and sending 2 invoices"_s,
         {u"Checked on this device=done"_s, u"Waiting for "_s + signer + u"=now"_s, u"Signing=todo"_s,
          u"Sending to ETA=todo"_s, u"ETA's answer=todo"_s},
         {}, u"You can hide this: the result appears in Submissions and as a notification."_s, u"Hide"_s, {}},
        {"remote, signing", pickedUp, u"Signing and sending 3 invoices"_s,
         {u"Checked on this device=done"_s, u"Picked up by "_s + signer + u"=done"_s, u"Signing 1 of 3=now"_s,
          u"Sending to ETA=todo"_s, u"ETA's answer=todo"_s},
         {}, u"You can hide this: the result appears in Submissions and as a notification."_s, u"Hide"_s, {}},
        {"remote, signer offline", finishedWith(runOf({.cloud = true}), failedWith(offline)),
         u"The signer is not answering"_s,
         {u"Checked on this device=done"_s, u"Waiting for "_s + signer + u"=failed"_s, u"Signing=todo"_s,
          u"Sending to ETA=todo"_s, u"ETA's answer=todo"_s},
         {u"warning: "_s + describeFailure(en, *offline)},
         u"Nothing is ever sent twice: once the signer starts sending, the app waits for its answer."_s, u"Close"_s,
         u"Retry"_s},
        {"remote, signer stopped", stoppedRun, u"The signer is not answering"_s,
         {u"Checked on this device=done"_s, u"Picked up by "_s + signer + u"=done"_s, u"Signing=failed"_s,
          u"Sending to ETA=todo"_s, u"ETA's answer=todo"_s},
         {u"warning: "_s + describeFailure(en, *stopped)},
         u"Nothing is ever sent twice: once the signer starts sending, the app waits for its answer."_s, u"Close"_s,
         u"Retry"_s},
        {"token, answer lost", finishedWith(runOf({}), failedWith(timeout, true)), u"The answer didn't come"_s,
         {u"Checked and signed on this computer=done"_s, u"Sent to ETA=done"_s, u"ETA's answer=failed"_s},
         {u"warning: "_s + describeFailure(en, *timeout),
          u"warning: Check them in Submissions before sending them again: ETA may have them already."_s},
         {}, u"Close"_s,
         u"View submissions"_s},
        {"stopped by an error outside the failures",
         finishedWith(runOf({}), {}, std::make_exception_ptr(std::runtime_error("boom"))), u"Not sent"_s,
         {u"Checked and signed on this computer=done"_s, u"Sending to ETA=todo"_s, u"ETA's answer=todo"_s},
         {u"error: Something went wrong."_s}, {}, u"Close"_s, u"Retry"_s},
    };
    for (const Case &c : cases) {
        // The last argument is false for the full panel; the compact form is covered in the next
        // test.
        const PanelContent p = panelContent(c.run, en, signer, u"Testing"_s, false);
        EXPECT_EQ(p.title, c.title) << c.name;
        EXPECT_EQ(marks(p), c.steps) << c.name;
        EXPECT_EQ(boxes(p), c.boxes) << c.name;
        EXPECT_EQ(p.hint, c.hint) << c.name;
        // A button may be missing, and a missing one is compared as an empty label.
        EXPECT_EQ(p.secondary ? p.secondary->label : QString(), c.secondary) << c.name;
        EXPECT_EQ(p.primary ? p.primary->label : QString(), c.primary) << c.name;
    }
}

TEST_F(SendPanelContentTest, ListsAFewIdsAndStampsTheSteps)
{
    // Three ids are written out and the other two are shown as +2.
    SendRun five = runOf({.drafts = 5});
    EXPECT_EQ(panelContent(five, en, signer, u"Testing"_s, false).subtitle,
              u"Testing · EGP 228.00 · INV-1, INV-2, INV-3 +2"_s);
    // The compact subtitle without an environment name comes down to the total, and the ids are
    // left out.
    EXPECT_EQ(panelContent(five, en, signer, std::nullopt, true).subtitle, u"EGP 228.00"_s);

    BatchSubmitReport problems;
    // Eight drafts have problems: five are named and the rest appear as +3. The report has no
    // submission, so the title says that nothing was sent.
    for (int i = 1; i <= 8; ++i)
        problems.issuesByInternalId.append({u"P-"_s + QString::number(i), {}});
    const PanelContent p = panelContent(finishedWith(runOf({.drafts = 8}), problems), en, signer, {}, false);
    EXPECT_EQ(p.title, u"Not sent"_s);
    EXPECT_TRUE(boxes(p).contains(u"warning: Not sent, they have problems: P-1, P-2, P-3, P-4, P-5 +3."_s))
        << boxes(p).join(u'\n').toStdString();

    // Drafts left out as sent already or of unknown outcome are named, so nothing ends unexplained.
    BatchSubmitReport leftOut;
    leftOut.leftOut = {u"U-1"_s, u"U-2"_s};
    const PanelContent unsent = panelContent(finishedWith(runOf({}), leftOut), en, signer, {}, false);
    EXPECT_EQ(unsent.title, u"Not sent"_s);
    EXPECT_EQ(boxes(unsent),
              QStringList{u"warning: Not sent again, they were sent already or may have reached ETA: U-1, U-2."_s});

    const PanelContent sent = panelContent(finishedWith(runOf({}), accepted(2, 0, 2)), en, signer, {}, false);
    // With two submissions the step names the last one.
    EXPECT_EQ(sent.steps[1].detail, u"submission SUB-2"_s);
    // This is the sending time set by finishedWith(), one second after t0.
    EXPECT_EQ(sent.steps[1].time, t0.addSecs(1));
    EXPECT_EQ(sent.steps[2].detail, u"2 accepted"_s);
    EXPECT_EQ(sent.closeTooltip, u"Close"_s);
    // In the compact panel the button itself says that the work goes on, while the full panel says
    // so in the tooltip of its close button.
    EXPECT_EQ(panelContent(runOf({}), en, signer, {}, true).secondary->label, u"Hide, keep going"_s);
    EXPECT_EQ(panelContent(runOf({}), en, signer, {}, false).closeTooltip, u"Hide (it keeps going)"_s);

    // Several batches name the one being sent.
    SendRun batches = runOf({.drafts = 120});
    batches.checkedAt = t0;
    batches.checked = 120;
    // The second of three submissions is under way. These numbers are taken from the run as they
    // are, not worked out from the 120 drafts.
    batches.submission = 2;
    batches.submissions = 3;
    batches.sendingAt = t0;
    EXPECT_EQ(panelContent(batches, en, signer, {}, false).steps[1].detail, u"submission 2 of 3"_s);
}

TEST_F(SendPanelContentTest, SignerNameAndArabicCounts)
{
    const auto &ar = lookupAppLocalizations(u"ar");
    // Starts with no name at all and adds one source after another, each of which must win over
    // those before it: the general wording, the run's own signer, the primary signer and last the
    // one reporting progress.
    SendRun r = runOf({.drafts = 2, .cloud = true});
    EXPECT_EQ(panelSignerName(r, std::nullopt, en), Formats::isolate(u"The cloud signer"_s));
    r.signer = u"Known"_s;
    EXPECT_EQ(panelSignerName(r, std::nullopt, en), Formats::isolate(u"Known"_s));
    CloudSigner primary;
    primary.name = u"Primary"_s;
    EXPECT_EQ(panelSignerName(r, primary, en), Formats::isolate(u"Primary"_s));
    r.progress = CloudSigningProgress{CloudSigningStage::signing, 2, 0, u"Worker"_s};
    EXPECT_EQ(panelSignerName(r, primary, en), Formats::isolate(u"Worker"_s));

    // Two invoices take the Arabic dual, which has no numeral, and 11 take the form with one.
    EXPECT_EQ(panelContent(runOf({.drafts = 2}), ar, signer, {}, false).title, u"جارٍ توقيع فاتورتين وإرسالهما"_s);
    // Version 0.9 is not signed, so the title speaks of sending alone.
    EXPECT_EQ(panelContent(runOf({.drafts = 11, .version = u"0.9"_s}), ar, signer, {}, false).title,
              u"جارٍ إرسال 11 فاتورة"_s);
    EXPECT_EQ(endingText(finishedWith(runOf({.drafts = 3}), accepted(3, 0)), ar), u"أُرسلت 3 فواتير"_s);
}

} // namespace
} // namespace ravlo
