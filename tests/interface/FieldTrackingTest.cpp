/*
 * Checks that a probe finds the text field or text view at its host and keeps a given letter
 * spacing on it through typing, focus changes, pastes and new fonts. The probe does its search in
 * a later turn of the event loop, so the tests wait for field() or textView() before they look at
 * fonts. The last test covers the choice among overlapping fields and what happens when the chosen
 * one moves away or is deleted.
 */
#include "interface/FieldTracking.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// The type is compared too: a font without spacing of its own has percentage spacing, so it does
// not pass for a kern of 0. As for the 64ths, 1.1 is kept as 70/64 = 1.09375, about 0.006 off and
// within the 1/64 allowed.
bool spacedAs(const QFont& font, double kern)
{
    // Fonts keep spacing in 64ths.
    return font.letterSpacingType() == QFont::AbsoluteSpacing && std::abs(font.letterSpacing() - kern) < 1.0 / 64;
}

// Every run's spacing as written, -1 where a run has none of its own.
std::vector<double> runSpacings(const QTextDocument& doc)
{
    std::vector<double> out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            // A format without the property would report a spacing of 0, the same as one where 0
            // was written, so the property itself is asked for.
            const QTextCharFormat f = it.fragment().charFormat();
            out.push_back(f.hasProperty(QTextFormat::FontLetterSpacing) ? f.fontLetterSpacing() : -1);
        }
    return out;
}

class FieldTrackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(500, 300);
        window.show();
    }
    QWidget window;
};

} // namespace

TEST_F(FieldTrackingTest, LineEditsKeepTheirSpacingThroughTypingAndFocus)
{
    auto* host = new QWidget(&window);
    host->setGeometry(20, 20, 300, 40);
    auto* field = new QLineEdit(host);
    field->setGeometry(host->rect());
    field->setPlaceholderText(QStringLiteral("Title"));
    auto* other = new QLineEdit(&window);
    other->setGeometry(20, 100, 300, 30);
    host->show();
    other->show();
    FieldTracking::Probe* probe = fieldTracking(host, 1.1);
    EXPECT_TRUE(probe->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(waitUntil([&] { return probe->field() == field; }));
    // The empty field's placeholder is drawn in the field's spaced font.
    EXPECT_TRUE(spacedAs(field->font(), 1.1));
    EXPECT_EQ(probe->size(), host->size());

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("spaced"));
    other->setFocus();
    field->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(spacedAs(field->font(), 1.1));
    // The other field lies outside the host and must keep its font.
    EXPECT_FALSE(spacedAs(other->font(), 1.1));

    // Someone sets another font: the next change spaces it again.
    field->setFont(QFont(QStringLiteral("Inter"), 16));
    QTest::keyClicks(field, QStringLiteral("!"));
    EXPECT_TRUE(spacedAs(field->font(), 1.1));
    // Only the spacing is written again; the size that was set stays.
    EXPECT_EQ(field->font().pointSize(), 16);

    // A kern of 0 is written as 0.
    probe->setKern(0);
    ASSERT_TRUE(waitUntil([&] { return spacedAs(field->font(), 0); }));
}

TEST_F(FieldTrackingTest, TextViewsSpaceTheirTextTypingAndPastes)
{
    auto* edit = new QTextEdit(&window);
    edit->setGeometry(20, 20, 400, 200);
    edit->setPlainText(QStringLiteral("First words"));
    edit->show();
    FieldTracking::Probe* probe = fieldTracking(edit, 2);
    ASSERT_TRUE(waitUntil([&] { return probe->textView() == edit; }));
    EXPECT_TRUE(spacedAs(edit->document()->defaultFont(), 2));
    EXPECT_TRUE(probe->isKerned(*edit->document()));
    EXPECT_DOUBLE_EQ(edit->currentCharFormat().fontLetterSpacing(), 2);
    // Setting up the spacing is no edit of its own.
    EXPECT_FALSE(edit->document()->isUndoAvailable() && edit->document()->availableUndoSteps() > 1);

    // A paste that brings its own spacing is re-spaced within the paste's
    // own edit: one undo takes both away.
    edit->moveCursor(QTextCursor::End);
    // The clipboard takes ownership of the data.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<span style=\"letter-spacing:5px\">, pasted</span>"));
    QApplication::clipboard()->setMimeData(mime);
    edit->paste();
    ASSERT_EQ(edit->toPlainText(), QStringLiteral("First words, pasted"));
    // A run marked -1 passes because it falls back on the document's default font, which already
    // has the spacing of 2. A surviving 5 from the paste would fail.
    for (double s : runSpacings(*edit->document())) EXPECT_TRUE(s == -1 || s == 2) << s;
    edit->undo();
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("First words"));

    // Typed letters are spaced like the rest.
    edit->setFocus();
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, QStringLiteral("typed"));
    EXPECT_TRUE(probe->isKerned(*edit->document()));
}

TEST_F(FieldTrackingTest, TheLastFieldUnderTheCentreWinsAndALeavingFieldIsDropped)
{
    auto* back = new QLineEdit(&window);
    back->setGeometry(20, 20, 300, 40);
    auto* front = new QLineEdit(&window);
    front->setGeometry(40, 25, 200, 30);
    auto* hiddenBox = new QWidget(&window);
    hiddenBox->setGeometry(0, 0, 500, 300);
    auto* inHidden = new QLineEdit(hiddenBox);
    inHidden->setGeometry(20, 20, 300, 40);
    auto* readOnly = new QLineEdit(&window);
    readOnly->setGeometry(20, 20, 300, 40);
    readOnly->setReadOnly(true);
    back->show();
    front->show();
    readOnly->show();
    hiddenBox->hide();
    // The hidden and the read-only field cover this point as well and were added later than front,
    // yet neither may be chosen.
    EXPECT_EQ(FieldTracking::find(&window, QPointF(170, 40)), front);
    // x = 25 is left of front, which starts at 40, but inside back, which starts at 20.
    EXPECT_EQ(FieldTracking::find(&window, QPointF(25, 40)), back);
    EXPECT_EQ(FieldTracking::find(&window, QPointF(400, 200)), nullptr);

    auto* host = new QWidget(&window);
    host->setGeometry(40, 25, 200, 30);
    host->show();
    // The host has the same geometry as front, so its centre, (140, 40), lies in both front and
    // back.
    FieldTracking::Probe* probe = fieldTracking(host, 0.5);
    ASSERT_TRUE(waitUntil([&] { return probe->field() == front; }));

    // The field goes to another window: the probe lets go and looks again.
    QWidget elsewhere;
    front->setParent(&elsewhere);
    EXPECT_FALSE(probe->attached());
    ASSERT_TRUE(waitUntil([&] { return probe->field() == back; }));
    // Once attached it stays with its field.
    front->setParent(&window);
    front->setGeometry(40, 25, 200, 30);
    // setParent hides a widget, so it has to be shown again to count as a candidate.
    front->show();
    // front is once more the last field under the centre, so a new search would pick it. Setting
    // the kern must not start one while back is attached.
    probe->setKern(0.5);
    QApplication::processEvents();
    EXPECT_EQ(probe->field(), back);
    delete back;
    EXPECT_FALSE(probe->attached());
    // With back deleted, the same call now leads to a new search, and front is found.
    probe->setKern(0.5);
    ASSERT_TRUE(waitUntil([&] { return probe->field() == front; }));
}
