/*
 * Checks the strings, colours' thresholds and bar fractions that ActivityTexts derives from raw
 * processor, memory and cleanup figures, by direct calls without a widget. Tables of cases hold
 * the limits, and their loops stream the input into the message so that a failing row can be told
 * apart. Expected sizes are built with Theme::bytes, so the words around a size are fixed here and
 * its format is left to Theme. The default QLocale is the one piece of shared state: the first
 * test changes it and puts it back.
 */
#include "Views/Activity/ActivityTexts.h"

#include "Views/Common/Theme.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ActivityTexts, PercentagesUseAFullStopAndTheTableTurnsOrangeOnlyAbove50) {
    // Spanish writes decimals with a comma, so a formatter that followed the default locale would
    // give "50,1 %" and fail.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain)); // a comma locale changes nothing
    struct Case {
        double cpu;
        QString oneDecimal;
        QString whole;
        bool busy;
    };
    const Case cases[] = {
        {0, QStringLiteral("0.0 %"), QStringLiteral("0 %"), false},
        {50, QStringLiteral("50.0 %"), QStringLiteral("50 %"), false},
        {50.04, QStringLiteral("50.0 %"), QStringLiteral("50 %"), true}, // shown as 50.0, still above 50
        {50.1, QStringLiteral("50.1 %"), QStringLiteral("50 %"), true},
        {99.6, QStringLiteral("99.6 %"), QStringLiteral("100 %"), true},
        {312.26, QStringLiteral("312.3 %"), QStringLiteral("312 %"), true}, // several cores, unchanged
        {1234.56, QStringLiteral("1234.6 %"), QStringLiteral("1235 %"), true},
    };
    // All three functions get the unrounded figure: 99.6 keeps its decimal in one text and rounds
    // to 100 in the other.
    for (const Case& c : cases) {
        EXPECT_EQ(ActivityTexts::percentOneDecimal(c.cpu), c.oneDecimal) << c.cpu;
        EXPECT_EQ(ActivityTexts::percentWhole(c.cpu), c.whole) << c.cpu;
        EXPECT_EQ(ActivityTexts::isBusy(c.cpu), c.busy) << c.cpu;
    }
    // The default locale belongs to the whole process. EXPECT macros do not return early, so this
    // reset runs even after a failed row.
    QLocale::setDefault(QLocale::c());
}

TEST(ActivityTexts, TileBarsCapTheProcessorAtItsCoresAndDivideMemoryByAtLeastOne) {
    struct ProcessorCase {
        double total;
        int processors;
        double fraction;
    };
    // The total counts 100 per core: 400 on 8 is 400 / 800 = 0.5, and 50 with no count is 50 /
    // 100.
    const ProcessorCase processors[] = {
        {0, 8, 0},   {400, 8, 0.5}, {800, 8, 1}, {1200, 8, 1}, // past every core: full, no more
        {150, 1, 1}, {50, 0, 0.5},                             // no processor count: one
    };
    for (const auto& c : processors)
        EXPECT_DOUBLE_EQ(ActivityTexts::processorFraction(c.total, c.processors), c.fraction)
            << c.total << " on " << c.processors;

    struct MemoryCase {
        int64_t used, total;
        double fraction;
    };
    // The divisor is at least 1, so 0 of 0 gives 0 and not NaN, and 5 of 0 gives 5. Nothing caps
    // this fraction at 1.
    const MemoryCase memory[] = {{0, 0, 0}, {5, 0, 5}, {4, 1, 4}, {8'000'000'000, 16'000'000'000, 0.5}};
    for (const auto& c : memory)
        EXPECT_DOUBLE_EQ(ActivityTexts::memoryFraction(c.used, c.total), c.fraction)
            << c.used << "/" << c.total;
    EXPECT_EQ(ActivityTexts::memoryText(6'000'000'000, 16'000'000'000),
              Theme::bytes(6'000'000'000) + QStringLiteral(" de ") + Theme::bytes(16'000'000'000));
    EXPECT_EQ(ActivityTexts::memoryText(0, 0), Theme::bytes(0) + QStringLiteral(" de ") + Theme::bytes(0));
    // The real count depends on the machine, so a lower bound is as much as can be asserted.
    EXPECT_GE(ActivityTexts::activeProcessors(), 1);
}

TEST(ActivityTexts, MetersHoldTheBarRedAbove09AndRoundHalvesAway) {
    struct Case {
        double value;
        double bar;
        bool red;
        QString percent;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.125 and 0.625 are exact in binary, so they give true halves; rounding to even would print
    // 12 and 62. The bar stops at 1 while the text goes on to 130 %.
    const Case cases[] = {
        {0, 0, false, QStringLiteral("0 %")},
        {0.125, 0.125, false, QStringLiteral("13 %")}, // 12.5 rounds up, not to even
        {0.625, 0.625, false, QStringLiteral("63 %")},
        {0.9, 0.9, false, QStringLiteral("90 %")},
        {0.9000001, 0.9000001, true, QStringLiteral("90 %")},
        {0.996, 0.996, true, QStringLiteral("100 %")}, // rounded, not cut
        {1.3, 1, true, QStringLiteral("130 %")},
        {nan, 0, false, QStringLiteral("0 %")},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ActivityTexts::meterValue(c.value), c.bar) << c.value;
        EXPECT_EQ(ActivityTexts::meterIsHigh(c.value), c.red) << c.value;
        EXPECT_EQ(ActivityTexts::meterPercent(c.value), c.percent) << c.value;
    }
}

TEST(ActivityTexts, NamesOfActionsConfirmationAndTheCleanupRow) {
    EXPECT_EQ(ActivityTexts::hideTitle(false), QStringLiteral("Ocultar"));
    EXPECT_EQ(ActivityTexts::hideSymbol(false), QStringLiteral("eye.slash"));
    EXPECT_EQ(ActivityTexts::hideTitle(true), QStringLiteral("Mostrar"));
    EXPECT_EQ(ActivityTexts::hideSymbol(true), QStringLiteral("eye"));

    EXPECT_EQ(ActivityTexts::forceQuitTitle(QStringLiteral("Notas")),
              QStringLiteral("¿Forzar la salida de Notas?"));
    EXPECT_EQ(ActivityTexts::forceQuitTitle(std::nullopt), QStringLiteral("¿Forzar la salida de la app?"));
    EXPECT_EQ(ActivityTexts::forceQuitMessage(), QStringLiteral("Se perderán los cambios sin guardar."));

    struct Case {
        bool scanned;
        int64_t safe;
        QString title;
    };
    // A size is named after a scan that found at least one byte; 5'000'000 without a scan keeps
    // the general title.
    const Case cases[] = {
        {false, 0, QStringLiteral("Analizar y limpiar…")},
        {false, 5'000'000, QStringLiteral("Analizar y limpiar…")},
        {true, 0, QStringLiteral("Analizar y limpiar…")},
        {true, 1, QStringLiteral("Limpiar ") + Theme::bytes(1) + QStringLiteral("…")},
        {true, 2'500'000'000, QStringLiteral("Limpiar ") + Theme::bytes(2'500'000'000) + QStringLiteral("…")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ActivityTexts::cleanupTitle(c.scanned, c.safe), c.title) << c.scanned << " " << c.safe;

    AppUsage app;
    app.cpu = 12.6;
    app.memory = 734'003'200;
    // The panel shows whole percentages, so 12.6 reads 13 % here.
    EXPECT_EQ(ActivityTexts::panelValue(app, ActivityModel::Sort::cpu), QStringLiteral("13 %"));
    EXPECT_EQ(ActivityTexts::panelValue(app, ActivityModel::Sort::memory), Theme::bytes(734'003'200));
}

} // namespace
