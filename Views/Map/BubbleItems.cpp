/*
 * Turns a folder and its packed circles into a flat list of bubbles, and answers geometric
 * questions about that list. Circles stay in root units throughout; a Camera maps them to points,
 * and place() is the one step that applies it, for drawing and for hit testing alike. build()
 * fills the list around the focused folder, paintOrder() and hit() read it afterwards, and the
 * small functions at the end derive label and badge sizes from an on-screen radius.
 */
#include "Views/Map/BubbleItems.h"

#include "Core/DiskScanner.h"
#include "Core/FileKind.h"
#include "Core/Format.h"

#include <algorithm>
#include <numeric>

namespace BubbleMap {

// A focus of radius 2 in an 800 × 600 area gives 600 × 0.5 × 0.96 / 2 = 144 points per unit. The
// early return avoids a division by zero.
double scale(double focusRadius, double width, double height) {
    if (focusRadius <= 0) return 1;
    return std::min(width, height) * 0.5 * 0.96 / focusRadius;
}

Camera camera(const PackedCircle& focus, double width, double height) {
    return {focus, scale(focus.r, width, height), width, height};
}

Disc place(const Camera& camera, const PackedCircle& circle) {
    const double k = camera.scale;
    return {camera.width / 2 + (circle.x - camera.focus.x) * k,
            camera.height / 2 + (circle.y - camera.focus.y) * k, circle.r * k};
}

Scene build(BubbleLayout& layout, const FileNode& current, int64_t revision, double width, double height,
            int budget) {
    // Comes before the first circle() call, so that every circle read below belongs to this
    // revision.
    layout.reset(revision);
    Scene scene;
    scene.camera = camera(layout.circle(current), width, height);
    // The size limits are in points and the circles in root units, so each limit is divided by
    // `k`: at 144 points per unit, 6 points become about 0.042 units.
    const double k = scene.camera.scale;
    auto& items = scene.items;

    // Colours follow positions in the parent's packed list, so a skipped entry still takes its place.
    std::optional<NamedColor> frameColor;
    // The root has no parent: no context bubbles are listed and the frame keeps an absent colour.
    if (const FileNode* parent = current.parent) {
        const auto& siblings = layout.packedChildren(*parent);
        for (size_t i = 0; i < siblings.size(); ++i) {
            FileNode* node = siblings[i].node;
            const NamedColor color = Palette::color(*node, static_cast<int>(i));
            if (node == &current) {
                frameColor = color;
                continue;
            }
            items.push_back({node, Role::context, color, layout.circle(*node)});
        }
    }
    // Item holds a mutable pointer for the callers that act on a node; nothing here writes through
    // it.
    items.push_back({const_cast<FileNode*>(&current), Role::frame, frameColor, scene.camera.focus});

    const auto& children = layout.packedChildren(current);
    for (size_t i = 0; i < children.size(); ++i) {
        FileNode* child = children[i].node;
        const PackedCircle c = layout.circle(*child);
        if (c.r < childMinimum / k) continue;
        items.push_back({child, Role::child, Palette::color(*child, static_cast<int>(i)), c});
        // The budget is tested before a child's list starts, not inside it: with 1 left, a child
        // may still add 16 and leave −15, after which no further child shows its contents.
        if (!child->canDrill() || c.r < grandchildHost / k || budget < 1) continue;

        const auto& grandchildren = layout.packedChildren(*child);
        const size_t take = std::min(grandchildren.size(), static_cast<size_t>(grandchildrenPerChild));
        int added = 0;
        for (size_t g = 0; g < take; ++g) {
            FileNode* grandchild = grandchildren[g].node;
            const PackedCircle d = layout.circle(*grandchild);
            if (d.r < grandchildMinimum / k) break; // the list runs largest first
            items.push_back(
                {grandchild, Role::grandchild, Palette::color(*grandchild, static_cast<int>(g)), d});
            ++added;
        }
        budget -= added;
    }
    return scene;
}

std::vector<size_t> paintOrder(const std::vector<Item>& items) {
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return int(items[a].role) < int(items[b].role); });
    return order;
}

// A point on a grandchild yields the child beneath it, since every other role is skipped; the rim
// counts as inside.
FileNode* hit(const Scene& scene, double x, double y) {
    // Children do not overlap; should rounding make two touch, the one drawn on top wins.
    for (auto it = scene.items.rbegin(); it != scene.items.rend(); ++it) {
        if (it->role != Role::child) continue;
        const Disc d = place(scene.camera, it->circle);
        const double dx = x - d.x, dy = y - d.y;
        if (dx * dx + dy * dy <= d.radius * d.radius) return it->node;
    }
    return nullptr;
}

// A radius of 60 gives one line, a name of 12 points, a size text of 10.2 and a width of 90. From
// 80 up the name stays at 16.
Label label(double radius) {
    Label l;
    if (radius <= 30) return l;
    l.shown = true;
    l.nameLines = radius > 70 ? 2 : 1;
    l.nameSize = std::clamp(radius / 5, 10.0, 16.0);
    l.sizeSize = 0.85 * l.nameSize;
    l.maxWidth = 1.5 * radius;
    return l;
}

// Grows with the bubble between radii 36 and 66 and is constant outside them; 45 gives 15.
double badgeSize(double radius) {
    return std::clamp(radius / 3, 12.0, 22.0);
}

std::string tooltip(const FileNode& node) {
    return node.name + " — " + Bytes::string(node.size);
}

std::string accessibleName(const FileNode& node) {
    return node.name + ", " + Bytes::string(node.size);
}

} // namespace BubbleMap
