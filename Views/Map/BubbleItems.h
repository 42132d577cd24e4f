#pragma once
// What the bubble map draws for one folder, as a pure function of the tree, the layout cache, the tree's
// revision and the size of the area; and where a point falls. No painting and no widgets here.
#include "Core/CirclePack.h"
#include "Core/Colors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class FileNode;

namespace BubbleMap {

// Also the stacking order: higher values are drawn above lower ones.
enum class Role : int { context = 0, frame = 1, child = 2, grandchild = 3 };

struct Item {
    FileNode* node = nullptr; // an item's identity is its node's
    Role role = Role::child;
    std::optional<NamedColor> color; // absent: the platform's secondary colour
    PackedCircle circle;             // absolute, in root units
    bool operator==(const Item&) const = default;
};

// On-screen sizes in points.
inline constexpr double childMinimum = 6;      // a smaller child is not drawn
inline constexpr double grandchildHost = 36;   // only a child this large shows its children
inline constexpr double grandchildMinimum = 3; // the first smaller grandchild ends its child's list
inline constexpr int grandchildrenPerChild = 16;
inline constexpr int grandchildBudget = 700; // compared once per child, so a drawing may pass it by 15

// Root units to points: the focus is centred and `scale` points wide per root unit.
struct Camera {
    PackedCircle focus;
    double scale = 1;
    double width = 0;
    double height = 0;
};

struct Disc {
    double x = 0; // centre, points
    double y = 0;
    double radius = 0;
    bool operator==(const Disc&) const = default;
};

struct Scene {
    Camera camera;
    std::vector<Item> items; // context, frame, then each child followed by its grandchildren
};

// Points per root unit: the focus spans 96 % of the shorter side; 1 for a focus of no size.
[[nodiscard]] double scale(double focusRadius, double width, double height);
[[nodiscard]] Camera camera(const PackedCircle& focus, double width, double height);
[[nodiscard]] Disc place(const Camera& camera, const PackedCircle& circle);

// Resets `layout` to `revision`, then lists the items of `current` in a width × height area.
[[nodiscard]] Scene build(BubbleLayout& layout, const FileNode& current, int64_t revision, double width,
                          double height, int budget = grandchildBudget);

// Indices of `items` bottom to top: by role, later items above earlier ones within a role.
[[nodiscard]] std::vector<size_t> paintOrder(const std::vector<Item>& items);

// The child whose circle holds the point (only children take the pointer), or none: the background's.
[[nodiscard]] FileNode* hit(const Scene& scene, double x, double y);

// A child bubble's label: shown above 30 points of radius, the name on two lines above 70.
struct Label {
    bool shown = false;
    int nameLines = 1;
    double nameSize = 10; // points
    double sizeSize = 8.5;
    double maxWidth = 0;
    bool operator==(const Label&) const = default;
};
[[nodiscard]] Label label(double radius);
// The mark badge's symbol size for a child of `radius` points.
[[nodiscard]] double badgeSize(double radius);

// "name — size" and "name, size".
[[nodiscard]] std::string tooltip(const FileNode& node);
[[nodiscard]] std::string accessibleName(const FileNode& node);

} // namespace BubbleMap
