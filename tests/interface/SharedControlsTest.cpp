// The shared controls: the fraction row's split and placement, the kind
// icon's choice of file type, the icon-only secondary button, the press look
// of the application's own button faces, the glass field's height, click
// area, caret and selection, and lines set a multiple of their size apart.

#include "interface/Buttons.h"
#include "interface/FractionRow.h"
#include "interface/Fonts.h"
#include "interface/GlassField.h"
#include "interface/ItemKindIcon.h"
#include "interface/LineHeight.h"
#include "interface/Motion.h"
#include "interface/PressStyle.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace corbelia {
namespace {

// A widget that asks for a fixed height whatever its width.
class Block : public QWidget {
public:
    explicit Block(int height)
        : m_height(height)
    {
    }
    QSize sizeHint() const override { return {10, m_height}; }

private:
    int m_height;
};

TEST(FractionRow, SplitsTheFreeWidthByFractions)
{
    struct Case {
        QList<double> fractions;
        double spacing;
        int count;
        double width;
        std::vector<double> widths;
    };
    const std::vector<Case> cases = {
        {{1, 1}, 10, 2, 210, {100, 100}},
        {{1, 1.5}, 20, 2, 520, {200, 300}},
        {{1, 1}, 300, 2, 210, {0, 0}},    // the gaps take more than the width
        {{1, 1}, 10, 3, 220, {100, 100}}, // a third widget gets no width
        {{1, 3, 5}, 0, 2, 100, {25, 75}}, // fractions past the widgets are ignored
        {{}, 10, 0, 100, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FractionRow::widths(c.fractions, c.spacing, c.count, c.width), c.widths);

    QWidget host;
    auto* row = new FractionRow({1, 1}, 10, &host);
    auto* left = new Block(40);
    auto* right = new Block(70);
    auto* extra = new Block(500);
    row->addWidget(left);
    row->addWidget(right);
    EXPECT_EQ(row->size(std::nullopt), QSizeF(900, 70)) << "an open proposal is 900 wide";
    row->setGeometry(QRect(0, 0, 210, 100));
    EXPECT_EQ(left->geometry(), QRect(0, 0, 100, 40)) << "hung from the top at its own height";
    EXPECT_EQ(right->geometry(), QRect(110, 0, 100, 70));
    row->addWidget(extra);
    row->setGeometry(QRect(0, 0, 220, 100));
    EXPECT_EQ(extra->geometry().width(), 0) << "not placed";
    EXPECT_EQ(row->size(220.0).height(), 70) << "only placed widgets count";

    FractionRow empty({1}, 10);
    EXPECT_EQ(empty.size(300.0), QSizeF(300, 0));
}

TEST(ItemKindIcon, AFilesGlyphTypeComesFromItsStoredTypeUnlessThatSaysNothing)
{
    Node octet;
    octet.title = "report.pdf";
    octet.mime = QStringLiteral("application/octet-stream");
    EXPECT_EQ(ItemKindIcon::glyphType(octet), "application/pdf");
    Node stored;
    stored.title = "picture.png";
    stored.mime = QStringLiteral("application/pdf");
    EXPECT_EQ(ItemKindIcon::glyphType(stored), "application/pdf");
}

TEST(GlassSecondaryButton, WithAnIconItIsARoundButtonNamedByItsTitle)
{
    GlassSecondaryButton button("Delete forever", Qt::red, true, nullptr);
    const int wide = button.sizeHint().width();
    EXPECT_GT(wide, 44);
    EXPECT_TRUE(button.toolTip().isEmpty());
    button.setIconOnly("trash");
    EXPECT_EQ(button.sizeHint(), QSize(44, 44));
    EXPECT_EQ(button.toolTip(), "Delete forever");
    EXPECT_EQ(button.accessibleName(), "Delete forever");
    button.setIconOnly(QString());
    EXPECT_EQ(button.sizeHint().width(), wide);
}

// A face its owner draws: red over the whole button, through its press look.
class Face : public QAbstractButton {
public:
    Face()
        : press(new PressStyle(this))
    {
        resize(100, 40);
    }
    PressStyle* press;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        press->apply(p);
        p.fillRect(rect(), Qt::red);
    }
};

TEST(PressStyle, AHeldFaceShrinksUnlessDisabledOrMotionIsReduced)
{
    struct Case {
        bool enabled;
        bool reduced;
        double held;
        bool hand;
    };
    for (const Case& c : {Case{true, false, 0.96, true}, Case{false, false, 1.0, false}, Case{true, true, 1.0, true}}) {
        setReduceMotionOverride(c.reduced);
        QWidget window;
        window.resize(120, 60);
        auto* face = new Face;
        face->setParent(&window);
        face->move(10, 10);
        face->setEnabled(c.enabled);
        window.show();
        EXPECT_EQ(face->cursor().shape() == Qt::PointingHandCursor, c.hand) << c.enabled;
        EXPECT_EQ(face->press->target(), 1.0);
        QTest::mousePress(face, Qt::LeftButton, {}, QPoint(50, 20));
        EXPECT_DOUBLE_EQ(face->press->target(), c.held) << c.enabled << c.reduced;
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return !face->press->moving();
        }));
        // Held down, the corner of the face lies outside what is drawn.
        const QColor corner = face->grab().toImage().pixelColor(1, 1);
        EXPECT_EQ(corner == QColor(Qt::red), c.held == 1.0) << c.enabled << c.reduced;
        QTest::mouseRelease(face, Qt::LeftButton, {}, QPoint(50, 20));
        EXPECT_EQ(face->press->target(), 1.0);
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return !face->press->moving();
        }));
        EXPECT_EQ(face->grab().toImage().pixelColor(1, 1), QColor(Qt::red)) << "grown back";
    }
    setReduceMotionOverride(std::nullopt);
}

TEST(GlassField, HeightAndAClickAnywhereOnIt)
{
    int taps = 0;
    auto* edit = new QLineEdit;
    GlassField field(edit, std::nullopt, 15.4, 15.4, [&] { ++taps; });
    EXPECT_EQ(field.height(), 44);
    field.resize(286, 44);
    field.show();
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(3, 22)); // on the leading padding
    EXPECT_EQ(taps, 1);
    GlassField low(new QLineEdit, 36.0, 8, 8, nullptr);
    EXPECT_EQ(low.height(), 36);
}

// The text of a field on the glass, its caret and a selection: the caret in
// white, a selection a white band with its letters in ink.
TEST(GlassField, TheCaretAndTheSelectionAreWhite)
{
    // A caret that never blinks is there whenever it is looked at.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    QWidget window;
    window.resize(320, 80);
    window.setStyleSheet(QStringLiteral("background: #303030;"));
    auto* edit = new QLineEdit;
    auto* field = new GlassField(edit, std::nullopt, 15.4, 15.4, [edit] { edit->setFocus(); }, &window);
    field->setGeometry(10, 18, 286, 44);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->font().pointSizeF(), interFont(14.3, 400).pointSizeF());
    const auto whites = [](const QImage& picture, int* inks) {
        int white = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.red() >= 235 && c.green() >= 235 && c.blue() >= 235) ++white;
                if (inks && c.red() <= 60 && c.green() <= 60 && c.blue() <= 60 && std::abs(c.red() - c.blue()) <= 6)
                    ++*inks;
            }
        return white;
    };
    // Empty, the field shows only its caret.
    const int caret = whites(edit->grab().toImage(), nullptr);
    EXPECT_GE(caret, 8) << "no white caret";
    EXPECT_LE(caret, 3 * edit->height()) << "more than a caret";

    edit->setText(QStringLiteral("mmmmmmmm"));
    edit->selectAll();
    const QImage selected = edit->grab().toImage();
    int inks = 0;
    const int band = whites(selected, &inks);
    const int wide = QFontMetrics(edit->font()).horizontalAdvance(edit->text());
    EXPECT_GE(band, wide * QFontMetrics(edit->font()).height() / 2) << "no white band behind the selection";
    EXPECT_GE(inks, 40) << "the selected letters are not in ink";
    field->grab().save(test::shotPath(QStringLiteral("glass-field-selection")));
}

// A text's lines stand `multiple` × `size` apart and take that much each,
// with half the spacing above the first, also when the multiple pulls them
// together; shown, since polishing a label may set its margins again.
TEST(LineHeight, LinesAreTheMultipleOfTheSizeApart)
{
    struct Case {
        double size;
        double multiple;
        int lines;
    };
    const Case cases[] = {{14.3, 1.45, 1}, {14.3, 1.45, 2}, {14.3, 1.45, 3}, {13.2, 1.4, 2},
                          {15.4, 1.8, 3},  {14.3, 1.0, 3},  {13.2, 1.1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " × " << c.multiple << ", " << c.lines << " lines");
        const QFont font = interFont(c.size, 400);
        // Words as wide as the label, one to a line.
        const int width = int(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Hg"))) + 2;
        QStringList words;
        for (int i = 0; i < c.lines; ++i) words.push_back(QStringLiteral("Hg"));
        QWidget window;
        const auto made = [&](bool spaced) {
            std::unique_ptr<QLabel> label;
            if (spaced) {
                auto* lines = new LineHeightLabel(&window);
                lines->setFont(font);
                lines->setText(words.join(u' '), c.size, c.multiple);
                label.reset(lines);
            } else {
                label = std::make_unique<QLabel>(QStringLiteral("Hg"), &window);
                label->setFont(font);
            }
            label->setWordWrap(true);
            label->setStyleSheet(QStringLiteral("background: white; color: black;"));
            label->show();
            QCoreApplication::processEvents();
            label->resize(width, label->heightForWidth(width));
            return label;
        };
        const auto spaced = made(true);
        const double pitch = c.size * c.multiple;
        EXPECT_NEAR(spaced->height(), c.lines * pitch, 1.0);
        // Where each line's ink begins, against one line set plainly.
        const auto inkTops = [](QLabel& label) {
            const QImage picture = label.grab().toImage();
            QList<int> tops;
            bool inRun = false;
            for (int y = 0; y < picture.height(); ++y) {
                bool ink = false;
                for (int x = 0; x < picture.width() && !ink; ++x) ink = qGray(picture.pixel(x, y)) < 128;
                if (ink && !inRun) tops.push_back(y);
                inRun = ink;
            }
            return tops;
        };
        const auto plain = made(false);
        const QList<int> plainTops = inkTops(*plain);
        const QList<int> tops = inkTops(*spaced);
        ASSERT_EQ(plainTops.size(), 1);
        const double half = LineHeight::spacing(c.size, c.multiple) / 2;
        ASSERT_EQ(tops.size(), c.lines);
        // Pulled-in lines start at the label's top rather than be cut.
        EXPECT_NEAR(tops.first() - plainTops.first(), std::max(half, 0.0), 1.0) << "half the spacing above";
        for (qsizetype i = 1; i < tops.size(); ++i) EXPECT_NEAR(tops[i] - tops[i - 1], pitch, 1.0) << i;
    }
    // A multiple below Inter's own line height pulls the lines together.
    EXPECT_LT(LineHeight::spacing(14.3, 0.5), 0);
    EXPECT_GT(LineHeight::spacing(14.3, 1.45), 0);
}

// Held narrower than its column, the label asks the column for the height
// of the lines it wraps to at its own width, so what stands below it is not
// pushed past the column's end.
TEST(LineHeight, AColumnWiderThanTheLabelLeavesRoomForItsLines)
{
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new LineHeightLabel(&column);
    label->setFont(interFont(14.3, 400));
    label->setText(QStringLiteral("Words enough to wrap to three lines or more in a narrow label"), 14.3, 1.45);
    label->setWordWrap(true);
    label->setMaximumWidth(120);
    layout->addWidget(label);
    auto* below = new QWidget(&column);
    below->setFixedHeight(50);
    layout->addWidget(below);
    column.resize(600, layout->totalHeightForWidth(600));
    column.show();
    QCoreApplication::processEvents();
    ASSERT_GE(label->height(), 3 * 14.3 * 1.45 - 1) << "the label wraps";
    EXPECT_EQ(below->geometry().bottom(), column.height() - 1) << "what is below ran past the column";
}

} // namespace
} // namespace corbelia
