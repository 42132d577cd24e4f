/*
 * Turns a node into plain values for the inspector and the node menu: texts, symbol names,
 * coloured size segments with their positions, and menu entries. For the bar, a folder first
 * becomes segments and these then become spans, so both lists share one order and length. The menu
 * takes its mark section from the markControl rule instead of testing the node again. Nothing here
 * keeps state or asks the guard: the answer comes in as `allowed`.
 */
#include "Views/Map/InspectorItems.h"

#include "Core/DiskScanner.h"
#include "Core/FileKind.h"
#include "Core/Format.h"

#include <algorithm>

namespace KindBreakdown {

std::vector<Segment> segments(const FileNode& folder) {
    std::vector<Segment> list;
    int64_t rest = 0;
    // Counts only children above 0 bytes, so an empty child uses up neither a name nor a colour:
    // with sizes 9, 0 and 5 the last one gets position 1.
    int position = 0;
    for (const FileNode* child : folder.children) {
        if (child->size <= 0) continue;
        if (position < namedSegments)
            list.push_back(
                {QString::fromStdString(child->name), Palette::color(*child, position), child->size});
        else
            rest += child->size;
        ++position;
    }
    if (rest > 0) list.push_back({QStringLiteral("Otros"), NamedColor::gray, rest});
    return list;
}

int64_t total(const std::vector<Segment>& segments) {
    int64_t sum = 0;
    for (const auto& s : segments)
        sum += s.size;
    // spans divides by this sum, so an empty list must not give 0.
    return std::max<int64_t>(sum, 1);
}

std::vector<Span> spans(const std::vector<Segment>& segments, double width) {
    std::vector<Span> list;
    const double n = static_cast<double>(segments.size());
    const double sum = static_cast<double>(total(segments));
    double x = 0;
    for (const auto& s : segments) {
        // With width 100 and sizes 3 and 1, n is 2 and 98 points are shared out: 73.5 at x 0, then
        // 24.5 at x 74.5.
        const double w = std::max(2.0, (width - n) * static_cast<double>(s.size) / sum);
        list.push_back({x, w});
        x += w + 1;
    }
    return list;
}

} // namespace KindBreakdown

namespace Inspector {

QString headerLine(const FileNode& node, const QLocale& locale) {
    return QString::fromStdString(Bytes::string(node.size)) + QStringLiteral(" · ") +
           locale.toString(static_cast<qlonglong>(node.itemCount)) + QStringLiteral(" archivos");
}

QString rowSymbol(const FileNode& node) {
    if (node.isDirectory && !node.isPackage) return QStringLiteral("folder.fill");
    const auto symbol = node.kind().symbol();
    return QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
}

Mark markControl(const FileNode& node, bool allowed) {
    // Tested first, so an aggregate gets no lock even where the location is refused.
    if (node.isAggregate) return Mark::none;
    return allowed && !node.isOtherDevice ? Mark::control : Mark::locked;
}

} // namespace Inspector

namespace NodeMenu {

std::vector<Entry> entries(const FileNode& node, bool marked, bool allowed) {
    std::vector<Entry> list;
    if (node.canDrill())
        list.push_back({Action::open, QStringLiteral("Abrir"), QStringLiteral("arrow.down.forward.square")});
    list.push_back({Action::reveal, QStringLiteral("Mostrar en Finder"), QStringLiteral("finder")});
    if (!node.isDirectory || node.isPackage)
        list.push_back({Action::openWithDefault, QStringLiteral("Abrir con la app predeterminada"),
                        QStringLiteral("arrow.up.forward.app")});
    list.push_back({Action::divider, {}, {}});
    switch (Inspector::markControl(node, allowed)) {
    case Inspector::Mark::none:
        // The divider is then followed directly by the path entry.
        break;
    case Inspector::Mark::locked:
        list.push_back({Action::protectedLabel, QStringLiteral("Protegido"), QStringLiteral("lock")});
        break;
    case Inspector::Mark::control:
        if (marked)
            list.push_back({Action::unmark, QStringLiteral("Desmarcar"), QStringLiteral("minus.circle")});
        else
            list.push_back(
                {Action::mark, QStringLiteral("Marcar para eliminar"), QStringLiteral("checkmark.circle")});
        break;
    }
    list.push_back({Action::copyPath, QStringLiteral("Copiar ruta"), QStringLiteral("doc.on.doc")});
    return list;
}

} // namespace NodeMenu
