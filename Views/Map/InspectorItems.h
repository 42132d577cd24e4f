#pragma once
// What the inspector and the node menu show for a node, apart from any widget: the header text, the split
// of a folder's size among its largest children, the bar's spans and the menu's entries.
#include "Core/Colors.h"

#include <QLocale>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class FileNode;

namespace KindBreakdown {

inline constexpr int namedSegments = 6; // the rest is "Otros"

struct Segment {
    QString name;
    NamedColor color;
    int64_t size = 0;
    bool operator==(const Segment&) const = default;
};

// The first six children above 0 bytes, then "Otros" for the rest when they weigh anything.
[[nodiscard]] std::vector<Segment> segments(const FileNode& folder);
// The sum of the segments, 1 when below 1.
[[nodiscard]] int64_t total(const std::vector<Segment>& segments);

struct Span {
    double x = 0;
    double width = 0;
    bool operator==(const Span&) const = default;
};
// Side by side from the left, 1 point apart, each (W − n) × size ÷ total wide but at least 2 points;
// what passes the right edge is clipped by the bar, never squeezed.
[[nodiscard]] std::vector<Span> spans(const std::vector<Segment>& segments, double width);

} // namespace KindBreakdown

namespace Inspector {

inline constexpr int maxRows = 200;

// "1,2 GB · 1.234 archivos": "archivos" for every count, digits grouped by `locale`.
[[nodiscard]] QString headerLine(const FileNode& node, const QLocale& locale = QLocale());
// "folder.fill" for a plain folder, else the symbol of the node's kind.
[[nodiscard]] QString rowSymbol(const FileNode& node);

// The row's mark control.
enum class Mark { none, control, locked };
// None for an aggregate; the lock where the guard refuses the location or the folder lies on another device.
[[nodiscard]] Mark markControl(const FileNode& node, bool allowed);

} // namespace Inspector

namespace NodeMenu {

enum class Action { open, reveal, openWithDefault, divider, mark, unmark, protectedLabel, copyPath };

struct Entry {
    Action action;
    QString text;   // empty for the divider
    QString symbol; // system symbol name
    bool operator==(const Entry&) const = default;
};

// The entries for `node`, given whether it is marked and whether the guard allows its location. A folder on
// another device is never offered for deletion: it shows the inert "Protegido".
[[nodiscard]] std::vector<Entry> entries(const FileNode& node, bool marked, bool allowed);

} // namespace NodeMenu
