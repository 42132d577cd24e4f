#pragma once
// What the home pane's header, disk ring and safe-cleanup row say, as plain values.
#include "Core/Cleanup.h"

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace HomeStatus {

// The ring's arc: the accent colour below 75 % used, orange below 90 %, red from 90 % on.
enum class RingTint { accent, orange, red };
[[nodiscard]] RingTint ringTint(double fraction);
// The used share as a whole percentage, halves away from zero.
[[nodiscard]] int ringPercent(double fraction);
[[nodiscard]] QString ringText(double fraction); // "73%"

enum class Phase { notScanned, analysing, scanned };

// What the header shows.
struct Header {
    Phase phase = Phase::notScanned;
    QString title;
    QString subtitle;
    double progress = 0; // categories done, as a fraction of 1, while analysing
    bool operator==(const Header&) const = default;
};

// What the header is read from.
struct HeaderInput {
    bool hasScanned = false;
    bool isAnalyzing = false;
    int64_t available = 0;  // free bytes of the volume
    int64_t totalFound = 0; // bytes found in every category
    int64_t safeSize = 0;   // bytes found in the categories selected by default
    int loading = 0;        // categories still scanning
    int categories = 0;     // categories in the catalogue
};

[[nodiscard]] Header header(const HeaderInput& input);

// "12 GB disponibles": the pane's subtitle and the header's title before a scan.
[[nodiscard]] QString available(int64_t bytes);

// The safe row's line: the titles of the (at most) four largest safe categories that found something,
// largest first, equal sizes in catalogue order, joined with " · ". `safe` is in catalogue order.
[[nodiscard]] QString safeTitles(const std::vector<std::pair<CleanCategory, int64_t>>& safe);

} // namespace HomeStatus
