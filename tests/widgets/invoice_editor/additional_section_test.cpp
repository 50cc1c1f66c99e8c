/*
 * Drives AdditionalSection in an open invoice editor by clicking and typing, then compares what
 * the widgets show with what the editor's draft holds. Tests open the section through openSection,
 * whose flag picks the collapsible or the always expanded form, and change the draft through the
 * fields, through edit or on the editor itself. A test that needs an existing document has to
 * store it before opening the section by its id.
 */
#include "widgets/invoice_editor/section_fixture.h"

#include "presentation/features/invoice_editor/view/additional_section.h"
#include "presentation/widgets/code_picker_field.h"
#include "presentation/widgets/decimal_field.h"

#include <QPushButton>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {
namespace {

class AdditionalSectionTest : public SectionTest
{
protected:
    AdditionalSection *openSection(bool alwaysExpanded, const EditorArgs &a = EditorArgs::create())
    {
        saveProfile();
        return host(new AdditionalSection(alwaysExpanded), a);
    }
};

TEST_F(AdditionalSectionTest, OnePageLayoutStartsCollapsedBehindMoreFields)
{
    // The texts compared below are the English ones, so the look is set before the section is
    // built.
    look(false);
    AdditionalSection *s = openSection(false);
    EXPECT_FALSE(s->expanded());
    // isHidden reads the button's own flag, so the result does not depend on whether its parents
    // are on screen.
    EXPECT_FALSE(s->moreButton()->isHidden());
    EXPECT_EQ(s->moreButton()->text(), u"More fields"_s);
    EXPECT_EQ(s->toggleButton()->toolTip(), u"More fields"_s);
    EXPECT_TRUE(s->shownFields().isEmpty());

    s->moreButton()->click();
    EXPECT_TRUE(s->expanded());
    EXPECT_EQ(s->shownFields().size(), 14);
    EXPECT_EQ(s->toggleButton()->toolTip(), u"Fewer fields"_s);
    EXPECT_TRUE(s->moreButton()->isHidden());
    s->toggleButton()->click();
    EXPECT_FALSE(s->expanded());
}

TEST_F(AdditionalSectionTest, StagedLayoutIsAlwaysExpandedWithoutToggle)
{
    AdditionalSection *s = openSection(true);
    EXPECT_TRUE(s->expanded());
    // In this layout the toggle is a null pointer, while the More fields button still exists and
    // is only hidden. Code that uses toggleButton() has to allow for that.
    EXPECT_EQ(s->toggleButton(), nullptr);
    EXPECT_TRUE(s->moreButton()->isHidden());
    EXPECT_EQ(s->shownFields().size(), 14);
}

TEST_F(AdditionalSectionTest, VisibleExtraDiscountProblemHoldsTheSectionOpen)
{
    AdditionalSection *s = openSection(false);
    edit([](InvoiceDraft d) {
        // One line of 1 x 100 is worth 100, so the extra discount of 500 typed below is larger
        // than the amount it is taken from.
        d.lines.first().quantity = Decimal(1);
        d.lines.first().unitPrice = Decimal(100);
        return d;
    });
    s->moreButton()->click();
    type(s->extraDiscountField()->lineEdit(), u"500"_s);
    blur();
    ASSERT_EQ(draft().extraDiscountAmount, Decimal(500));
    ASSERT_TRUE(s->extraDiscountField()->shell()->lineIsError());
    // The click still counts: it sets the flag to collapsed while the problem keeps expanded()
    // true. That is why the section folds at the end of the test without a second click.
    s->toggleButton()->click();
    EXPECT_TRUE(s->expanded()) << "a visible extra-discount problem keeps the fields shown";
    EXPECT_FALSE(s->shownFields().isEmpty());

    // Without the problem the flag decides again.
    clear(s->extraDiscountField()->lineEdit());
    blur();
    EXPECT_EQ(draft().extraDiscountAmount, std::nullopt);
    EXPECT_FALSE(s->expanded());
}

TEST_F(AdditionalSectionTest, ExportFieldsComeAndGoWithTheTypeKeepingTheirValues)
{
    AdditionalSection *s = openSection(true, EditorArgs::create(DocumentTypeCode::exportInvoice));
    // The export type shows four fields more than the 14 of an ordinary invoice.
    EXPECT_EQ(s->shownFields().size(), 18);
    type(s->textField(u"delivery.exportPort"_s)->lineEdit(), u"Alexandria"_s);
    type(s->grossWeightField()->lineEdit(), u"12.5"_s);
    type(s->countryField()->lineEdit(), u"sa"_s);
    blur();
    ASSERT_TRUE(draft().delivery);
    EXPECT_EQ(draft().delivery->exportPort, u"Alexandria"_s);
    EXPECT_EQ(draft().delivery->grossWeight, Decimal::parse(u"12.5"_s));
    EXPECT_EQ(draft().delivery->countryOfOrigin, u"SA"_s);

    // The type changes on the editor and not through this section, so events are processed before
    // the fields are counted. Only the four export fields go; the delivery data behind them stays
    // in the draft.
    editor->setDocumentType(DocumentTypeCode::invoice);
    QApplication::processEvents();
    EXPECT_EQ(s->shownFields().size(), 14);
    EXPECT_EQ(draft().delivery->exportPort, u"Alexandria"_s);
}

TEST_F(AdditionalSectionTest, PaymentTermsAreCreatedByTheFirstCharacterAndKeepWhatHasNoField)
{
    AdditionalSection *s = openSection(true);
    ASSERT_FALSE(draft().payment);
    SyncedTextField *bank = s->textField(u"payment.bankName"_s);
    type(bank->lineEdit(), u"N"_s);
    ASSERT_TRUE(draft().payment);
    // The whole PaymentDraft is compared, so the test also fails if typing the bank name fills any
    // other payment member.
    PaymentDraft typed;
    typed.bankName = u"N"_s;
    EXPECT_EQ(*draft().payment, typed);
    EXPECT_TRUE(state(editor).touched.contains(u"payment.bankName"_s));
    clear(bank->lineEdit());
    ASSERT_TRUE(draft().payment) << "emptied terms stay, with empty texts";
    EXPECT_EQ(*draft().payment, PaymentDraft{});

    // A bank address that no field shows survives every edit of the section.
    edit([](InvoiceDraft d) {
        d.payment = PaymentDraft{};
        d.payment->bankAddress = u"Cairo"_s;
        return d;
    });
    // Typing the SWIFT code has to change that one member of the existing terms. Building new
    // terms from the visible fields would lose the address.
    type(s->textField(u"payment.swiftCode"_s)->lineEdit(), u"NBEGEGCX"_s);
    EXPECT_EQ(draft().payment->bankAddress, u"Cairo"_s);
    EXPECT_EQ(draft().payment->swiftCode, u"NBEGEGCX"_s);
}

TEST_F(AdditionalSectionTest, ExtraDiscountRefusesMinusAndStoresNoneWhenEmptied)
{
    AdditionalSection *s = openSection(true);
    // The minus sign is dropped and the digit kept, so -5 becomes 5 in the field and in the draft.
    // There is no blur() here: the amount is stored while typing, and an emptied field stores no
    // amount instead of zero.
    type(s->extraDiscountField()->lineEdit(), u"-5"_s);
    EXPECT_EQ(s->extraDiscountField()->text(), u"5"_s);
    EXPECT_EQ(draft().extraDiscountAmount, Decimal(5));
    clear(s->extraDiscountField()->lineEdit());
    EXPECT_EQ(draft().extraDiscountAmount, std::nullopt);
}

TEST_F(AdditionalSectionTest, ReadOnlyDraftTakesNoInputButStillExpands)
{
    InvoiceDraft d;
    d.id = u"sent"_s;
    // The submitted status is what makes the editor read-only, and the draft must be stored before
    // the editor looks it up by id.
    store(d, DraftStatus::submitted);
    AdditionalSection *s = openSection(false, EditorArgs::existing(d.id));
    ASSERT_TRUE(state(editor).readOnly);
    s->moreButton()->click();
    ASSERT_TRUE(s->expanded());
    // Taken after the section was expanded, so the comparison covers just the typing into one text
    // field and one number field.
    const InvoiceDraft before = draft();
    type(s->textField(u"purchaseOrderReference"_s)->lineEdit(), u"PO-1"_s);
    type(s->extraDiscountField()->lineEdit(), u"3"_s);
    EXPECT_EQ(draft(), before);
}

TEST_F(AdditionalSectionTest, Screenshot)
{
    openSection(true, EditorArgs::create(DocumentTypeCode::exportInvoice));
    edit([](InvoiceDraft d) {
        d.lines.first().quantity = Decimal(1);
        d.lines.first().unitPrice = Decimal(100);
        d.extraDiscountAmount = Decimal(500);
        d.purchaseOrderReference = u"PO-2024-118"_s;
        return d;
    });
    // Nobody visits the field here, so it is marked as touched by hand to picture the problem of a
    // 500 discount on a line of 100. The pictures use sections built by the two lambdas, not the
    // one opened above.
    editor->touchAll({u"extraDiscountAmount"_s});
    screenshots(u"editor-additional-section"_s, {1000, 560}, [] { return new AdditionalSection(true); });
    screenshots(u"editor-additional-section-collapsed"_s, {1000, 160}, [] { return new AdditionalSection(false); });
}

} // namespace
} // namespace ravlo::test
