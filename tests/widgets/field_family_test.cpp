/*
 * Checks form-field widgets by what they report and by what they paint: the direction read from a
 * text, a field's label, tag, hint and error ring, key and value pairs, code chips, and a text
 * field that takes outside values while the user types. The fixture's tests put a widget on the
 * screen, choose the language with look() where they need one, let pending events run so layout
 * and painting catch up, and then read the widget back. Tests that make a widget per table row
 * delete it before the next row. The last test builds a sample form for screenshots.
 */
#include "field_fixture.h"
#include "painted_texts.h"
#include "l10n/formats.h"
#include "presentation/widgets/field_shell.h"
#include "presentation/widgets/synced_text_field.h"
#include "support/time_scale.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QVariantAnimation>

#include <algorithm>

namespace ravlo {
namespace {

using test::FieldTest;

// Letters outrank European digits: "12 שלום" is right to left although the digits come first,
// while "2024" alone is left to right. Arabic-Indic digits count as right to left by themselves.
// Blanks, parentheses and emoji are skipped, and a text with nothing else has no direction at all.
TEST(ContentDirection, FollowsTheFirstStrongCharacter)
{
    // An expected nullopt means the text decides nothing, which is different from left to right:
    // the field is then free to follow its screen.
    struct Case { const char *name; QString text; std::optional<Qt::LayoutDirection> direction; };
    // Some rows guard character ranges that a narrow test would miss: Ø is a Latin letter outside
    // ASCII, U+FEFB is an Arabic letter form outside the basic Arabic block, and the emoji takes
    // two UTF-16 units in a QString, so reading unit by unit must still arrive at the "a".
    const Case cases[] = {
        {"empty", QString(), std::nullopt},
        {"blanks", QStringLiteral("   "), std::nullopt},
        {"digits", QStringLiteral("2024"), Qt::LeftToRight},
        {"Arabic-Indic digits", QStringLiteral("٢٠٢٤"), Qt::RightToLeft},
        {"Latin then Arabic", QStringLiteral("Cairo القاهرة"), Qt::LeftToRight},
        {"Arabic then digits", QStringLiteral("شارع 9"), Qt::RightToLeft},
        {"Arabic in parentheses", QStringLiteral("(مصر)"), Qt::RightToLeft},
        {"Danish with O-slash", QStringLiteral("Øresund"), Qt::LeftToRight},
        {"digits then Hebrew", QStringLiteral("12 שלום"), Qt::RightToLeft},
        {"presentation form", QStringLiteral("\uFEFB"), Qt::RightToLeft},
        {"emoji then Latin", QStringLiteral("\U0001F600a"), Qt::LeftToRight},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(contentDirection(c.text), c.direction) << c.name;
    }
}

using FieldShellTest = FieldTest;

// The suffix is split off only when it matches the active language and has its leading space.
// Otherwise the label stays exactly as given and no tag appears, so "Postal code(Optional)" is
// shown whole.
TEST_F(FieldShellTest, OptionalSuffixBecomesATagOnlyInTheActiveLanguage)
{
    struct Case { const char *name; bool arabic; QString label; QString shown; bool tag; };
    const Case cases[] = {
        {"English suffix", false, QStringLiteral("Postal code (Optional)"), QStringLiteral("Postal code"), true},
        {"Arabic suffix", true, QStringLiteral("الرمز البريدي (اختياري)"), QStringLiteral("الرمز البريدي"), true},
        {"no leading space", false, QStringLiteral("Postal code(Optional)"), QStringLiteral("Postal code(Optional)"), false},
        {"English suffix in Arabic", true, QStringLiteral("Postal code (Optional)"), QStringLiteral("Postal code (Optional)"), false},
        {"plain label", false, QStringLiteral("Street"), QStringLiteral("Street"), false},
    };
    for (const Case &c : cases) {
        // The language is set before the shell is built, since the shell is given the label, and
        // with it the suffix to recognise, in its constructor.
        look(c.arabic);
        auto *shell = put(new FieldShell(new QLineEdit, c.label));
        EXPECT_EQ(shell->shownLabel(), c.shown) << c.name;
        EXPECT_EQ(shell->optionalTagShown(), c.tag) << c.name;
        delete shell;
    }
    // Set again so that the tag's text below does not depend on which language the last row of the
    // table used.
    look(false);
    OptionalTag tag;
    EXPECT_EQ(tag.text(), QStringLiteral("Optional"));
}

// A form grid's 170 px column: the label is cut with an ellipsis and the tag stays whole.
TEST_F(FieldShellTest, ALabelTooLongForItsColumnEndsInAnEllipsis)
{
    look(false);
    auto *shell = put(new FieldShell(new QLineEdit, QStringLiteral("Why there is no reference (Optional)")));
    // The same shell is resized from narrow to wide, so the second round also proves that a label
    // once cut is drawn whole again when room returns.
    for (const int width : {170, 600}) {
        shell->setFixedWidth(width);
        QApplication::processEvents();
        const bool cut = width == 170;
        // shownLabel() is the label without its suffix and does not depend on the width;
        // drawnLabel() is what is left of it after fitting the column. Only the second may end in
        // the ellipsis, U+2026.
        EXPECT_EQ(shell->shownLabel(), QStringLiteral("Why there is no reference"));
        EXPECT_EQ(shell->drawnLabel().endsWith(QChar(0x2026)), cut) << shell->drawnLabel().toStdString();
        if (!cut) {
            EXPECT_EQ(shell->drawnLabel(), shell->shownLabel());
        }
        auto *tag = shell->findChild<OptionalTag *>();
        ASSERT_NE(tag, nullptr);
        EXPECT_TRUE(tag->isVisible());
        // QRect::right() is left + width - 1, so a tag that ends flush with its parent gives width
        // - 1 and passes. The next check makes sure it did not fit by being squeezed below its
        // size hint.
        EXPECT_LE(tag->geometry().right(), tag->parentWidget()->width()) << width;
        EXPECT_GE(tag->width(), tag->sizeHint().width()) << width;
    }
}

TEST_F(FieldShellTest, ErrorReplacesHintAndNeitherLeavesNoLine)
{
    auto *shell = put(new FieldShell(new QLineEdit, QStringLiteral("Name")));
    EXPECT_EQ(shell->lineText(), QString());
    shell->setHint(QStringLiteral("hint"));
    EXPECT_EQ(shell->lineText(), QStringLiteral("hint"));
    EXPECT_FALSE(shell->lineIsError());
    shell->setError(QStringLiteral("wrong"));
    EXPECT_EQ(shell->lineText(), QStringLiteral("wrong"));
    EXPECT_TRUE(shell->lineIsError());
    // Clearing the error brings the hint back without a new setHint(): the shell keeps both texts
    // and the error only covers the hint.
    shell->setError(std::nullopt);
    EXPECT_EQ(shell->lineText(), QStringLiteral("hint"));
}

TEST_F(FieldShellTest, ErrorRingIsPaintedOverTheFocusRing)
{
    auto *edit = new QLineEdit;
    auto *shell = put(new FieldShell(edit, QStringLiteral("Name")));
    const J8Tokens &t = J8Tokens::light();
    // Samples one pixel 2 px above the middle of the control's top edge, where the ring is drawn,
    // in the shell's coordinates. It must be read after the colour animation has stopped, or the
    // sample would be a blend of two rings. With no animation present all_of is true, so an
    // unanimated shell counts as settled.
    const auto ringPixel = [&] {
        QApplication::processEvents();
        // The 120 ms colour change ends.
        (void)test::waitUntil([&] {
            const auto animations = shell->findChildren<QVariantAnimation *>();
            return std::all_of(animations.begin(), animations.end(),
                               [](const QVariantAnimation *a) { return a->state() == QAbstractAnimation::Stopped; });
        });
        const QImage image = shell->grab().toImage();
        const QRect control = shell->controlRect();
        return image.pixelColor(control.center().x(), control.top() - 2);
    };
    const QColor plain = ringPixel();
    focus(edit);
    ASSERT_TRUE(shell->focused());
    EXPECT_EQ(shell->ringColor(), t.focusRing);
    // The order of samples matters: plain, focused and error are read from the same pixel, and the
    // field still has the focus when the error is set. That is what shows the error winning over
    // the focus ring.
    const QColor focused = ringPixel();
    EXPECT_NE(focused, plain);
    shell->setError(QStringLiteral("wrong"));
    EXPECT_NE(shell->ringColor(), t.focusRing);
    const QColor error = ringPixel();
    // The error ring is reddish: red dominates where the focus ring is green.
    EXPECT_GT(error.red(), error.green()) << error.name().toStdString();
    EXPECT_GT(focused.green(), focused.red()) << focused.name().toStdString();
    blur();
    EXPECT_FALSE(shell->focused());
    // The error outlives the focus, so the ring must not turn transparent on blur as a plain
    // field's ring may.
    EXPECT_NE(shell->ringColor().alpha(), 0);
}

// A receipt's UUID (64 characters, no spaces) is shown whole, broken over lines, in a column
// narrower than it, in both languages: never its first 44 characters without an ellipsis.
TEST_F(FieldShellTest, AKeyValuesLongUuidIsShownWholeOverLines)
{
    const QString uuid = QStringLiteral("d0e91ba3133b596764f370ff90008f4843a5d298c785882837ac8aefd122f0a1");
    for (bool arabic : {true, false}) {
        look(arabic);
        // The text has no spaces, so wrapping at words would never break it. At 220 and 300 px it
        // has to break inside the value; the wide column checks the same rules with more room.
        for (int width : {220, 300, 600}) {
            auto *kv = put(new KeyValue(QStringLiteral("UUID"), uuid, true), width);
            QApplication::processEvents();
            EXPECT_EQ(kv->valueText(), uuid);
            QString shown;
            for (QLabel *label : kv->findChildren<QLabel *>()) {
                if (label->text() == QStringLiteral("UUID"))
                    continue;
                // Reads the runs of text that were really painted, not the label's text property,
                // which would be complete even if the end were cut off. The box limits leave 1 px
                // on either side for rounding.
                for (const test::PaintedText &run : test::TextRecorder::of(label)) {
                    shown += run.text;
                    // Drawn inside the label, not past its edge where the card cuts it.
                    EXPECT_GE(run.box.left(), -1) << arabic << " " << width;
                    EXPECT_LE(run.box.right(), label->width() + 1) << arabic << " " << width;
                }
                // The label must be at least as tall as its wrapped lines need, or the lower ones
                // would be clipped.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << width;
            }
            // U+2066 and U+2069 are the invisible marks that isolate left-to-right text inside
            // Arabic. They, line breaks and spaces are dropped from the joined runs, so what
            // remains must equal the value character by character: a missing or repeated one
            // fails.
            EXPECT_EQ(shown.remove(QChar(0x2066)).remove(QChar(0x2069)).remove(u'\n').remove(u' ').toStdString(), uuid.toStdString())
                << arabic << " " << width;
            delete kv;
        }
    }
}

// A missing value and an empty one look alike, an em dash, and neither offers a copy button even
// when copyable is true.
TEST_F(FieldShellTest, KeyValueShowsDashAndNoCopyForEmptyValues)
{
    struct Case { std::optional<QString> value; bool copyable; QString shown; bool copy; };
    const Case cases[] = {
        {std::nullopt, true, QStringLiteral("\u2014"), false},
        {QString(), true, QStringLiteral("\u2014"), false},
        {QStringLiteral("EG-1"), true, QStringLiteral("EG-1"), true},
        {QStringLiteral("EG-1"), false, QStringLiteral("EG-1"), false},
    };
    for (const Case &c : cases) {
        auto *kv = put(new KeyValue(QStringLiteral("Ref"), c.value, c.copyable));
        EXPECT_EQ(kv->valueText(), c.shown);
        EXPECT_EQ(kv->copyShown(), c.copy);
        delete kv;
    }
}

using SyncedTextFieldTest = FieldTest;

// The caret starts at 2 and should end at the smaller of 2 and the new length: 2 for "ABCD", 1 for
// "A". A bare QLineEdit::setText() would instead put it at the end, at 4 for "ABCD".
TEST_F(SyncedTextFieldTest, OutsideValueKeepsOrMovesTheCaret)
{
    struct Case { const char *name; QString next; int caret; };
    const Case cases[] = {
        {"longer keeps the caret", QStringLiteral("ABCD"), 2},
        {"shorter moves it to the end", QStringLiteral("A"), 1},
        {"same text changes nothing", QStringLiteral("ABC"), 2},
    };
    for (const Case &c : cases) {
        auto *field = put(new SyncedTextField(QStringLiteral("ABC"), QStringLiteral("Code")));
        field->lineEdit()->setCursorPosition(2);
        field->setValue(c.next);
        EXPECT_EQ(field->text(), c.next) << c.name;
        EXPECT_EQ(field->lineEdit()->cursorPosition(), c.caret) << c.name;
        delete field;
    }
}

TEST_F(SyncedTextFieldTest, FocusedFieldKeepsTypedSpaceUntilBlurred)
{
    auto *field = put(new SyncedTextField(QString(), QStringLiteral("ID")));
    QString stored;
    int blurs = 0;
    // setValue() runs inside the field's own signal, once per key. After "2" it passes "12", and
    // after the space it passes "12" again: that repeat must not erase the space just typed.
    QObject::connect(field, &SyncedTextField::changed, field, [&](const QString &text) {
        stored = text.trimmed();
        field->setValue(stored); // the caller stores the trimmed text and rebuilds
    });
    QObject::connect(field, &SyncedTextField::blurred, field, [&] { ++blurs; });
    focus(field->lineEdit());
    QTest::keyClicks(field->lineEdit(), QStringLiteral("12 "));
    EXPECT_EQ(stored, QStringLiteral("12"));
    EXPECT_EQ(field->text(), QStringLiteral("12 "));
    blur();
    EXPECT_EQ(blurs, 1);
    // The same value that was held off while typing now takes effect, because the field no longer
    // has the focus. Below, "99" is accepted despite the focus since it differs from the last
    // value passed in.
    field->setValue(stored);
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    // A focused field takes a value that changed by itself.
    focus(field->lineEdit());
    field->setValue(QStringLiteral("99"));
    EXPECT_EQ(field->text(), QStringLiteral("99"));
}

// Where the caret stands in the field, as the field draws it: its centre, in the field's own
// coordinates, and the field's width.
std::pair<int, int> caretAt(QLineEdit *edit)
{
    edit->repaint(); // as a frame does after every change
    // QLineEdit settles its horizontal scroll while painting, and the cursor rectangle depends on
    // it, hence the repaint first. The width is returned as well so that callers can compare in
    // quarters of the field instead of fixed pixels.
    return {edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), edit->width()};
}

// The text reads from the start edge of its own direction: an Arabic letter in the English screen
// moves the caret to the right, and the cleared field waits at its screen's start again. The field
// itself keeps the screen's direction.
TEST_F(SyncedTextFieldTest, FirstArabicLetterTurnsTheFieldRightToLeft)
{
    look(false);
    auto *field = put(new SyncedTextField(QString(), QStringLiteral("Name")));
    focus(field->lineEdit());
    auto [x, width] = caretAt(field->lineEdit());
    EXPECT_LT(x, width / 4);
    // QTest::keyClicks() converts characters to Latin-1, which would lose an Arabic letter, so the
    // key event is sent with its text given directly.
    QTest::sendKeyEvent(QTest::Click, field->lineEdit(), Qt::Key_unknown, QStringLiteral("م"), Qt::NoModifier);
    EXPECT_EQ(field->direction(), Qt::RightToLeft);
    std::tie(x, width) = caretAt(field->lineEdit());
    EXPECT_GT(x, width * 3 / 4);
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(field->direction(), std::nullopt);
    std::tie(x, width) = caretAt(field->lineEdit());
    EXPECT_LT(x, width / 4);
    // Set from outside too.
    field->setValue(QStringLiteral("2024"));
    EXPECT_EQ(field->direction(), Qt::LeftToRight);
    EXPECT_EQ(field->lineEdit()->layoutDirection(), Qt::LeftToRight);
}

// In the Arabic screen an empty field's caret waits at the right, where Arabic starts, and a
// secret's eye (a trailing action) stays at the left while a Latin secret is typed and cleared.
TEST_F(SyncedTextFieldTest, AnEmptyArabicFieldStartsAtTheRightAndItsIconsKeepTheirSide)
{
    // There is no look() call here, so the test relies on the fixture starting in Arabic.
    auto *name = put(new SyncedTextField(QString(), QStringLiteral("الاسم")));
    auto *secret = put(new SyncedTextField(QString(), QStringLiteral("الرمز السري")));
    secret->setObscureText(true);
    QAction *eye = secret->lineEdit()->addAction(QIcon(), QLineEdit::TrailingPosition);
    // QLineEdit shows an action through a small button of its own, which is linked to the action
    // next to the line edit itself. Skipping the line edit leaves that button, and its centre is
    // in the line edit's coordinates. The -1 for no button is caught by the ASSERT_GE below.
    const auto eyeAt = [&] {
        QApplication::processEvents();
        for (QObject *o : eye->associatedObjects())
            if (auto *w = qobject_cast<QWidget *>(o); w && w != secret->lineEdit())
                return w->geometry().center().x();
        return -1;
    };
    focus(name->lineEdit());
    auto [x, width] = caretAt(name->lineEdit());
    EXPECT_GT(x, width * 3 / 4) << "empty Arabic field";
    QTest::sendKeyEvent(QTest::Click, name->lineEdit(), Qt::Key_unknown, QStringLiteral("م"), Qt::NoModifier);
    std::tie(x, width) = caretAt(name->lineEdit());
    EXPECT_GT(x, width * 3 / 4) << "Arabic typed";

    focus(secret->lineEdit());
    const int empty = eyeAt();
    ASSERT_GE(empty, 0);
    EXPECT_LT(empty, secret->lineEdit()->width() / 2) << "the trailing side of the Arabic screen";
    QTest::keyClicks(secret->lineEdit(), QStringLiteral("Secret-1"));
    EXPECT_EQ(eyeAt(), empty) << "typed";
    std::tie(x, width) = caretAt(secret->lineEdit());
    // The caret stands after the typed text, not at the left edge, so the limit is only that it
    // has left the right quarter.
    EXPECT_LT(x, width * 3 / 4) << "a Latin secret reads from the left";
    secret->lineEdit()->clear();
    EXPECT_EQ(eyeAt(), empty) << "cleared";
    std::tie(x, width) = caretAt(secret->lineEdit());
    EXPECT_GT(x, width * 3 / 4) << "cleared";
}

TEST_F(SyncedTextFieldTest, InputFilterAppliesToPastedText)
{
    auto *field = put(new SyncedTextField(QString(), QStringLiteral("Code")));
    field->setInputFilter(QStringLiteral("[0-9A-Za-z]"));
    field->setCapitalizeAll(true);
    // Set on both sides of setCapitalizeAll(), so the expected result also shows that setting a
    // filter last keeps the capitals: "ab-1 2" loses the hyphen and the space, giving "ab12", and
    // becomes "AB12". The changed signal has to carry that final text too, not the pasted one.
    field->setInputFilter(QStringLiteral("[0-9A-Za-z]"));
    QString reported;
    QObject::connect(field, &SyncedTextField::changed, field, [&](const QString &t) { reported = t; });
    focus(field->lineEdit());
    QApplication::clipboard()->setText(QStringLiteral("ab-1 2"));
    QTest::keySequence(field->lineEdit(), QKeySequence::Paste);
    EXPECT_EQ(field->text(), QStringLiteral("AB12"));
    EXPECT_EQ(reported, QStringLiteral("AB12"));
}

// A chip is as wide as its code's fractional advance rounded up, so a code that fits is never cut.
TEST(CodeChipTest, CodeThatFitsIsShownWhole)
{
    const QStringList codes{QStringLiteral("4620"), QStringLiteral("EGP"), QStringLiteral("T1"), QStringLiteral("V009"),
                            QStringLiteral("EG-100200300-1"), QStringLiteral("GS1"), QStringLiteral("10001774"), QStringLiteral("USD")};
    for (const QString &code : codes) {
        for (qreal size : {11.0, 11.5, 12.0, 12.5, 13.0, 13.5, 14.0}) {
            // The width passed on is exactly the natural one, with no slack. Half sizes make
            // fractional advances likely: one of 30.4 px needs 31, and rounding down to 30 would
            // cut a code that should fit.
            const int width = CodeChip::naturalSize(code, size).width();
            EXPECT_EQ(CodeChip::shownText(code, size, width), code) << code.toStdString() << " at " << size;
        }
    }
    // Narrower than that, it is cut with an ellipsis.
    EXPECT_TRUE(CodeChip::shownText(QStringLiteral("EG-100200300-1"), 12.5, 60).endsWith(QChar(0x2026)));
}

TEST(FieldScreenshots, FieldFamily)
{
    test::saveScreenshots(QStringLiteral("field-family"), {420, 330}, [] {
        // The layout hands the widgets to the host as their parent, so the plain new calls below
        // are freed with it.
        auto host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        auto *plain = new SyncedTextField(QStringLiteral("Ravlo Trading"), QStringLiteral("Name"));
        plain->setHint(QStringLiteral("As registered with the authority"));
        layout->addWidget(plain);
        // The suffix comes from the active language when the form is built, as a fixed English one
        // would not become a tag in Arabic.
        auto *optional = new SyncedTextField(QString(), QStringLiteral("Postal code") + optionalSuffix(activeL10n()));
        layout->addWidget(optional);
        auto *error = new SyncedTextField(QStringLiteral("12"), QStringLiteral("ID"));
        error->setError(QStringLiteral("A registration number has 9 digits"));
        layout->addWidget(error);
        layout->addWidget(new CodeChip(QStringLiteral("EG-100-200"), 12.5));
        layout->addWidget(new KeyValue(QStringLiteral("UUID"), QStringLiteral("7XK2"), true));
        return host;
    });
}

} // namespace
} // namespace ravlo
