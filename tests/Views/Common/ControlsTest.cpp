/*
 * Drives the shared controls as live widgets and reads the outcome back as text, pixels or call
 * counts. Clicks, keys and setters go in; where a control animates or closes, the test lets time
 * pass with spin or waitUntil before it looks. Pixel checks use fixed coordinates, so they hold
 * only at the sizes the tests render. Some tests also save pictures under Views/Theme.
 */
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include "Core/Format.h"
#include "support/QtPicture.h"
#include "support/QtWait.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextDocument>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

// Expected sizes go through Bytes::string, so a change in its format moves these expectations too.
// Only the zero texts are pinned as the literal "0 KB".
QString bytes(int64_t n) {
    return QString::fromStdString(Bytes::string(n));
}

TEST(DeleteConfirmation, TitleCountsItemsAndNamesTheVerb) {
    struct Case {
        int64_t count;
        int64_t size;
        QString verb;
        QString title;
    };
    // Only a count of 1 takes the singular; 0 is plural like the rest. The count has no thousands
    // separator (1000), and a negative size such as -10 reads as 0 KB.
    const Case cases[] = {
        {1, 4096, QStringLiteral("Eliminar"),
         QStringLiteral("¿Eliminar 1 elemento (") + bytes(4096) + QStringLiteral(")?")},
        {0, 0, QStringLiteral("Eliminar"), QStringLiteral("¿Eliminar 0 elementos (0 KB)?")},
        {3, 1'200'000'000, QStringLiteral("Eliminar"),
         QStringLiteral("¿Eliminar 3 elementos (") + bytes(1'200'000'000) + QStringLiteral(")?")},
        {1000, 5000, QStringLiteral("Limpiar"),
         QStringLiteral("¿Limpiar 1000 elementos (") + bytes(5000) + QStringLiteral(")?")},
        {2, -10, QStringLiteral("Desinstalar"), QStringLiteral("¿Desinstalar 2 elementos (0 KB)?")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeleteConfirmation::title(c.count, c.size, c.verb), c.title) << c.count;
    // Leaving out the verb must give the same title as passing "Eliminar".
    EXPECT_EQ(DeleteConfirmation::title(1, 4096), cases[0].title);
}

TEST(DeleteConfirmation, OnlyTheVerbButtonRunsTheActionAndReturnNeverDeletes) {
    enum class Press { verb, cancel, returnKey, escapeKey };
    struct Case {
        Press press;
        int runs;
    };
    const Case cases[] = {{Press::verb, 1}, {Press::cancel, 0}, {Press::returnKey, 0}, {Press::escapeKey, 0}};
    for (const Case& c : cases) {
        QWidget window;
        window.resize(600, 400);
        window.show();
        int runs = 0;
        // The action captures runs by reference, so it has to fire within this pass of the loop.
        // QPointer turns null if the box is deleted, which makes the later check after closing
        // valid.
        QPointer<QMessageBox> box =
            confirmDelete(&window, 3, 1'200'000'000, QStringLiteral("Limpiar"), [&] { ++runs; });
        ASSERT_TRUE(box);
        ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
        EXPECT_EQ(box->text(), DeleteConfirmation::title(3, 1'200'000'000, QStringLiteral("Limpiar")));
        EXPECT_EQ(box->informativeText(), DeleteConfirmation::message());
        // The buttons are looked up by object name, so renaming "confirm" or "cancel" in the
        // dialog breaks this test even if the labels stay the same.
        auto* verb = box->findChild<QPushButton*>(QStringLiteral("confirm"));
        auto* cancel = box->findChild<QPushButton*>(QStringLiteral("cancel"));
        ASSERT_TRUE(verb && cancel);
        EXPECT_EQ(verb->text(), QStringLiteral("Limpiar"));
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancelar"));
        // The picture has to be taken before the press, which closes the box. One case is enough,
        // as the box is built with the same arguments in all four.
        if (c.press == Press::verb) {
            QtPicture::save(*box, QStringLiteral("Views/Theme/confirm-delete"), box->size());
        }
        switch (c.press) {
        case Press::verb:
            verb->click();
            break;
        case Press::cancel:
            cancel->click();
            break;
        case Press::returnKey:
            // The key goes to the box, not to a button, so the dialog's own default handling
            // decides. Return must close the box without running the action.
            QTest::keyClick(box.data(), Qt::Key_Return);
            break;
        case Press::escapeKey:
            QTest::keyClick(box.data(), Qt::Key_Escape);
            break;
        }
        // Closing may hide the box or delete it, and either counts.
        EXPECT_TRUE(waitUntil([&] { return !box || !box->isVisible(); })) << int(c.press);
        // Leaves time for an action that arrives after the box has closed, so a late or second run
        // is still counted.
        spin(20);
        EXPECT_EQ(runs, c.runs) << int(c.press);
    }
}

TEST(CheckCircle, PressAnywhereInsideTheCircleCountsEvenWhereNothingIsDrawn) {
    CheckCircle circle(CheckCircle::Mode::off);
    circle.show();
    int clicks = 0;
    QObject::connect(&circle, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&circle, Qt::LeftButton, {}, QPoint(10, 10)); // the empty centre of the outline
    EXPECT_EQ(clicks, 1);
    // From the centre (10, 10) this point is about 12.7 pixels away, beyond a radius of 10, so the
    // count must stay at 1.
    QTest::mouseClick(&circle, Qt::LeftButton, {}, QPoint(1, 1)); // the frame's corner, outside the circle
    EXPECT_EQ(clicks, 1);
}

TEST(CheckCircle, ModesDrawOutlineOrFilledCircleWithTheirSymbol) {
    const QColor tint = Theme::accent();
    // A new widget for each mode means no change of mode is under way when it is drawn. The shared
    // format lets pixels and whole images be compared directly.
    auto picture = [&](CheckCircle::Mode mode) {
        CheckCircle circle(mode, tint);
        return QtPicture::render(circle, QSize(20, 20)).convertToFormat(QImage::Format_ARGB32);
    };
    const QImage off = picture(CheckCircle::Mode::off);
    const QImage partial = picture(CheckCircle::Mode::partial);
    const QImage on = picture(CheckCircle::Mode::on);
    // Near the rim but away from the symbol: empty when off, the tint when filled.
    const QRgb background = off.pixel(0, 0);
    EXPECT_EQ(off.pixel(5, 10), background);
    EXPECT_EQ(QColor(partial.pixel(5, 10)).rgb(), tint.rgb());
    EXPECT_EQ(QColor(on.pixel(5, 10)).rgb(), tint.rgb());
    // The centre: nothing when off, white in both symbols; the symbols themselves differ.
    EXPECT_EQ(off.pixel(10, 10), background);
    EXPECT_NE(off.pixel(10, 1), background); // the outline
    EXPECT_GT(qRed(partial.pixel(10, 10)), 200);
    EXPECT_NE(partial, on);

    QWidget row;
    // The layout belongs to row, and adding the circles makes them children of row, so they are
    // freed with it.
    auto* layout = new QHBoxLayout(&row);
    for (auto mode : {CheckCircle::Mode::off, CheckCircle::Mode::partial, CheckCircle::Mode::on})
        layout->addWidget(new CheckCircle(mode, tint));
    QtPicture::save(row, QStringLiteral("Views/Theme/check-circle-modes"), QSize(100, 40));
}

TEST(CheckCircle, PartialToOnKeepsTheFilledCircleWhileTheSymbolSwaps) {
    const QColor tint = Theme::color(NamedColor::green);
    CheckCircle circle(CheckCircle::Mode::partial, tint);
    QtPicture::render(circle, QSize(20, 20));
    circle.setMode(CheckCircle::Mode::on);
    // The pause has to be shorter than the animation; once the change has settled, the next check
    // would no longer test the swap.
    spin(40); // mid-change
    const QImage during = circle.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(QColor(during.pixel(5, 10)).rgb(), tint.rgb());
    // The end state must equal a circle created in the on mode, pixel for pixel, so a leftover of
    // the partial symbol keeps this from passing.
    EXPECT_TRUE(waitUntil([&] {
        CheckCircle settled(CheckCircle::Mode::on, tint);
        return circle.grab().toImage() == QtPicture::render(settled, QSize(20, 20));
    }));
}

TEST(IconTile, SymbolIsHalfTheTileOnARoundedSquare) {
    IconTile tile(QStringLiteral("trash.fill"), Theme::color(NamedColor::red), 40);
    EXPECT_EQ(tile.symbolSize(), 20);
    EXPECT_DOUBLE_EQ(tile.cornerRadius(), 9.6);
    const QImage image = QtPicture::render(tile, QSize(40, 40)).convertToFormat(QImage::Format_ARGB32);
    QtPicture::save(image, QStringLiteral("Views/Theme/icon-tile-40"));
    EXPECT_NE(QColor(image.pixel(0, 0)).rgb(), Theme::color(NamedColor::red).rgb());  // rounded corner
    // Halfway along the top, this point is clear of the corner curves, which end 9.6 pixels in,
    // and above the symbol, which starts at 10.
    EXPECT_EQ(QColor(image.pixel(20, 2)).rgb(), Theme::color(NamedColor::red).rgb()); // tile edge
    bool white = false;                                                               // the symbol, in white
    // A 20-pixel symbol centred in a 40-pixel tile spans 10 to 29. Green is tested as well as red
    // because the red tile alone could pass a test on red.
    for (int y = 10; y < 30 && !white; ++y)
        for (int x = 10; x < 30 && !white; ++x)
            white = qRed(image.pixel(x, y)) > 230 && qGreen(image.pixel(x, y)) > 230;
    EXPECT_TRUE(white);
}

TEST(SizeText, ShowsTheByteTextAndRollsToANewCountOnScreen) {
    SizeText hidden(0);
    EXPECT_EQ(hidden.text(), QStringLiteral("0 KB"));
    // A widget that isn't on screen takes the new text at once, with no event loop running in
    // between.
    hidden.setBytes(2'500'000);
    EXPECT_EQ(hidden.text(), bytes(2'500'000));

    SizeText shown(1'000'000);
    shown.show();
    shown.setBytes(9'000'000'000);
    spin(30);
    EXPECT_NE(shown.text(), bytes(9'000'000'000)); // still rolling
    EXPECT_TRUE(waitUntil([&] { return shown.text() == bytes(9'000'000'000); }, 3000));
    EXPECT_EQ(shown.bytes(), 9'000'000'000);
}

TEST(SizeText, RollsNeverPastEitherEnd) {
    struct Case {
        int64_t from, to;
    };
    for (const Case c : {Case{1'000'000, 9'000'000'000}, Case{9'000'000'000, 1'000'000'000}}) {
        SizeText shown(c.from);
        shown.show();
        shown.setBytes(c.to);
        // The animation must be a child of the widget for this lookup to work, and setBytes comes
        // first so that there is a roll to step through.
        auto* roll = shown.findChild<QVariantAnimation*>();
        ASSERT_TRUE(roll);
        // Every text past the end the roll heads for (the spring overshoots by a few per cent).
        QSet<QString> beyond;
        const int64_t step = c.to > c.from ? 1'000'000 : -1'000'000;
        // Walks away from the target in steps of 1,000,000, up to a tenth of it. Rolling up to
        // 9,000,000,000 lists 9,001,000,000 to 9,900,000,000; rolling down to 1,000,000,000 lists
        // 999,000,000 to 900,000,000.
        for (int64_t v = c.to + step; std::llabs(v - c.to) <= c.to / 10; v += step)
            beyond.insert(bytes(v));
        // Values close to the target can round to the same text, which is correct to show and must
        // not count as an overshoot.
        beyond.remove(bytes(c.to));
        // With the clock paused, setCurrentTime alone moves the roll, so the samples don't depend
        // on how fast the machine is.
        roll->pause();
        for (int t = 0; t <= roll->duration(); t += 5) {
            roll->setCurrentTime(t);
            EXPECT_FALSE(beyond.contains(shown.text()))
                << c.from << " → " << c.to << " at " << t << " ms: " << shown.text().toStdString();
        }
    }
}

TEST(Form, NamesAndPathsThatLookLikeMarkupShowAsTheyStand) {
    for (const QString& name : {QStringLiteral("<b>grande</b>.zip"), QStringLiteral("a & b <img src=x>"),
                               QStringLiteral("plain name")}) {
        ElidedLabel label(name, Qt::ElideRight);
        label.resize(600, 20);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_EQ(label.text(), name);
        QTextDocument tip;
        // Reads the tooltip as rich text, the way Qt may show it. Unescaped, "<b>grande</b>.zip"
        // would come back as "grande.zip".
        tip.setHtml(Form::plainToolTip(name));
        EXPECT_EQ(tip.toPlainText(), name);
    }
}

} // namespace
