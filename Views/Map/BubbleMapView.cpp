/*
 * Draws the bubble map and turns pointer and accessibility input into calls on the MapModel. The
 * model's signals come back as animations: a change of folder or revision keeps the old picture as
 * ghosts and blends it into the new scene, while hover and marks fade on their own progress
 * values. scene() rebuilds the target scene and stores it in last_, which the transitions and the
 * accessible children read later. paintBubbles does the drawing and relies on two caches, one of
 * disc images shared by the views and one of labels per view.
 */
#include "Views/Map/BubbleMapView.h"

#include "App/Models/MapModel.h"
#include "Core/DiskScanner.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using BubbleMap::Camera;
using BubbleMap::Disc;
using BubbleMap::Role;

namespace {

// Scales the alpha the colour already has: 0.5 times 0.5 gives 0.25.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(std::clamp(c.alphaF() * alpha, 0.0, 1.0)));
    return c;
}

// Each channel is clamped because `t` may run past 1 during an animation, and fromRgbF needs
// values from 0 to 1.
QColor mix(const QColor& a, const QColor& b, double t) {
    auto ch = [t](double x, double y) { return std::clamp(x + (y - x) * t, 0.0, 1.0); };
    return QColor::fromRgbF(float(ch(a.redF(), b.redF())), float(ch(a.greenF(), b.greenF())),
                            float(ch(a.blueF(), b.blueF())), float(ch(a.alphaF(), b.alphaF())));
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

// A `t` beyond 1 can push a shrinking radius below zero, hence the lower bound.
PackedCircle lerp(const PackedCircle& a, const PackedCircle& b, double t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), std::max(0.0, lerp(a.r, b.r, t))};
}

// Zooming in or out by a factor should feel even: the scale moves geometrically.
Camera blend(const Camera& a, const Camera& b, double t) {
    // Width, height and the focus radius come straight from `b`; just the centre and the scale are
    // blended. Halfway between scales 1 and 4 the result is 2, not 2.5. Logarithms need positive
    // input, so otherwise the scale of `b` is used at once.
    Camera c = b;
    c.focus.x = lerp(a.focus.x, b.focus.x, t);
    c.focus.y = lerp(a.focus.y, b.focus.y, t);
    if (a.scale > 0 && b.scale > 0) c.scale = std::exp(lerp(std::log(a.scale), std::log(b.scale), t));
    return c;
}

struct Style {
    QColor fill;
    QColor border = Qt::transparent;
    double borderWidth = 0;
};

// Hover changes children alone. Their border is 2 points wide as soon as hover begins and fades in
// through its alpha. A grandchild ignores `base`: it is a white veil over its parent's colour.
Style styleOf(Role role, const QColor& base, double hover) {
    Style s;
    switch (role) {
    case Role::context:
        s.fill = withAlpha(base, 0.1);
        break;
    case Role::frame:
        s.fill = withAlpha(base, 0.1);
        s.border = withAlpha(base, 0.25);
        s.borderWidth = 1;
        break;
    case Role::child:
        s.fill = withAlpha(base, 0.85 + 0.15 * hover);
        s.border = withAlpha(Qt::white, 0.9 * hover);
        s.borderWidth = hover > 0 ? 2 : 0;
        break;
    case Role::grandchild:
        s.fill = withAlpha(Qt::white, 0.22);
        break;
    }
    return s;
}

Style mix(const Style& a, const Style& b, double t) {
    return {mix(a.fill, b.fill, t), mix(a.border, b.border, t), lerp(a.borderWidth, b.borderWidth, t)};
}

// A stroke that lies entirely inside the circle.
void innerBorder(QPainter& p, const Disc& d, const QColor& color, double width) {
    // A pen straddles its path, so the path is moved inwards by half the width: radius 20 with
    // width 2 is traced at 19 and covers 18 to 20. A disc too small to hold the stroke gets none.
    if (width <= 0 || color.alpha() == 0 || d.radius <= width / 2) return;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, width));
    const double r = d.radius - width / 2;
    p.drawEllipse(QPointF(d.x, d.y), r, r);
}

// White on the light colours (yellow, mint, cyan) reads poorly: a soft dark halo under each label line.
constexpr QPointF labelHalo[] = {{0, 1}, {0.8, 0.6}, {-0.8, 0.6}, {0.8, -0.4}, {-0.8, -0.4}};

QFont labelFont(const QFont& base, double pixels, QFont::Weight weight) {
    QFont f = base;
    // Qt rejects a pixel size of 0 or less, so the rounded value is kept at 1 or above.
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setWeight(weight);
    return f;
}

// Breaks the name at word boundaries, or inside a word that is too long. The last permitted line
// receives all the remaining text and elides it, so a long name ends in an ellipsis instead of
// being cut off silently.
QStringList wrapName(const QString& text, const QFont& font, double width, int maxLines) {
    const QFontMetricsF fm(font);
    if (maxLines <= 1) return {fm.elidedText(text, Qt::ElideRight, width)};
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        // An invalid line means the text is used up, so a short name gives fewer than `maxLines`
        // lines.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int start = line.textStart();
        if (i == maxLines - 1)
            lines << fm.elidedText(text.mid(start), Qt::ElideRight, width);
        else
            lines << text.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// Filled circles are blitted from images made once per colour and size: the raster engine's antialiased
// path costs tens of microseconds per circle whatever its size, more than a map of 900 circles can pay.
class DiscSprites {
  public:
    static constexpr double largest = 1024; // device pixels of radius; larger discs are drawn as paths
    // A disc this large as a path costs milliseconds (the focus's own frame fills most of the map), so it
    // is blitted too, but its images take at most `largeBudget` bytes; past that it is drawn as a path.
    static constexpr double large = 256;
    static constexpr size_t largeBudget = 24 * 1024 * 1024;

    // Draws a disc of `radius` points centred on `centre`, which is first snapped to the device pixel grid
    // (returned, so that borders and labels line up with it).
    QPointF draw(QPainter& p, QPointF centre, double radius, const QColor& color) {
        // Images are made in device pixels, so the radius is converted first; on a display with
        // ratio 2, 40 points become 80 pixels.
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const double r = radius * dpr;
        const bool affordable = r <= large ||
                                images_.count(keyOf(color.rgba(), int(std::lround(r * 2)), dpr)) ||
                                largeBytes_ + imageBytes(int(std::lround(r * 2))) <= largeBudget;
        // The path fallback returns the centre as it was given, because only a blit has to sit on
        // whole pixels. It also takes the zero radius, for which no image is made.
        if (r > largest || r <= 0 || !affordable) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(centre, radius, radius);
            return centre;
        }
        // An image drawn between pixels would be resampled and blurred. Its side is even, so half
        // of it is a whole number of device pixels and the corner lands on the grid along with the
        // centre.
        const QPointF snapped(std::round(centre.x() * dpr) / dpr, std::round(centre.y() * dpr) / dpr);
        // Half a device pixel of radius is below what the eye tells apart, and keeps the set of images small.
        const QImage& image = sprite(color.rgba(), int(std::lround(r * 2)), dpr);
        const double half = image.width() / 2.0 / dpr;
        p.drawImage(QPointF(snapped.x() - half, snapped.y() - half), image);
        return snapped;
    }

  private:
    struct Key;
    static Key keyOf(QRgb color, int halves, qreal dpr) {
        // The ratio is stored in hundredths, 1.25 as 125, so that keys compare and hash as
        // integers.
        return Key{color, halves, int(std::lround(dpr * 100))};
    }
    // The image is always even and leaves a pixel of margin on each side for the soft rim: 7
    // halves are a radius of 3.5, rounded up to 4, giving a side of 10.
    static int sideOf(int halves) { return 2 * int(std::ceil(halves / 2.0)) + 2; }
    // Four bytes per pixel. A radius of 500 pixels needs 1002 × 1002 × 4 = 4,016,016 bytes, so six
    // such discs fit in the large budget.
    static size_t imageBytes(int halves) { return size_t(sideOf(halves)) * size_t(sideOf(halves)) * 4; }

    // The reference points into the map. It survives later insertions, but not the clearing below,
    // so it has to be used before the next call.
    const QImage& sprite(QRgb color, int halves, qreal dpr) {
        const Key key = keyOf(color, halves, dpr);
        if (auto hit = images_.find(key); hit != images_.end()) return hit->second;
        // Past 48 MiB everything is dropped at once and refills as discs are drawn. The test comes
        // before the insertion, so the total may exceed the limit by the last image. Both counters
        // must be reset with the map, or the budgets would count images that no longer exist.
        if (bytes_ > 48 * 1024 * 1024) {
            images_.clear();
            bytes_ = 0;
            largeBytes_ = 0;
        }
        const double r = halves / 2.0;
        const int side = sideOf(halves);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const double c = side / 2.0;
        const int red = qRed(color), green = qGreen(color), blue = qBlue(color), alpha = qAlpha(color);
        // The image format stores premultiplied pixels, so the colour is converted once here and
        // each rim pixel separately below.
        const QRgb solid = qPremultiply(color);
        // Only the rim needs a coverage of its own: inside it the colour is solid, outside transparent.
        const double inner = std::max(0.0, r - 0.5), outer = r + 0.5;
        for (int y = 0; y < side; ++y) {
            // Distances are measured from pixel centres, hence the half.
            const double dy = y + 0.5 - c;
            if (std::abs(dy) >= outer) continue;
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Half the width of the solid core on this row. The −1 marks a row without one: no
            // absolute distance is that small, so all its pixels take the coverage path.
            const double wi = dy * dy < inner * inner ? std::sqrt(inner * inner - dy * dy) : -1;
            const double wo = std::sqrt(outer * outer - dy * dy);
            const int first = std::max(0, int(std::floor(c - wo - 0.5)));
            const int last = std::min(side - 1, int(std::ceil(c + wo - 0.5)));
            for (int x = first; x <= last; ++x) {
                const double dx = x + 0.5 - c;
                if (std::abs(dx) <= wi) {
                    line[x] = solid;
                    continue;
                }
                // Coverage falls from 1 to 0 across one pixel centred on the edge: for a radius of
                // 10, distance 9.5 gives 1, 10 gives 0.5 and 10.5 gives 0.
                const double coverage = std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
                line[x] = qPremultiply(qRgba(red, green, blue, int(std::lround(alpha * coverage))));
            }
        }
        // Makes drawImage treat the image as points; image.width() still returns device pixels,
        // which is why draw() divides by the ratio.
        image.setDevicePixelRatio(dpr);
        bytes_ += size_t(image.sizeInBytes());
        if (r > large) largeBytes_ += size_t(image.sizeInBytes());
        return images_.emplace(key, std::move(image)).first->second;
    }

    struct Key {
        QRgb color;
        int halves;
        int dpr;
        bool operator==(const Key&) const = default;
    };
    // Packs the colour into the upper half and the other two fields into the lower. Overlapping
    // bits would merely cost a collision, as equality compares every field.
    struct Hash {
        size_t operator()(const Key& k) const noexcept {
            return std::hash<uint64_t>()((uint64_t(k.color) << 32) ^ (uint64_t(k.halves) << 8) ^
                                         uint64_t(k.dpr));
        }
    };
    std::unordered_map<Key, QImage, Hash> images_;
    size_t bytes_ = 0;
    size_t largeBytes_ = 0;
};

DiscSprites& sprites() {
    static DiscSprites cache; // painting happens on the main thread only
    return cache;
}

// Starts fast and slows towards the end: the first control point lies on the start, the second at
// (0.58, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Assistive technology sees the child bubbles only, each as a button.

class BubbleAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    // The node is not owned. Each use of its contents goes through isValid() first.
    BubbleAccessible(BubbleMapView* view, FileNode* node) : view_(view), node_(node) {}

    // Looks the node up by address in the last scene without reading it, so a bubble that has left
    // the map reports itself invalid. The QPointer covers a view that has been destroyed.
    bool isValid() const override {
        if (!view_) return false;
        const auto& items = view_->last_.items;
        return std::any_of(items.begin(), items.end(), [this](const BubbleMapView::Item& i) {
            return i.node == node_ && i.role == Role::child;
        });
    }
    // A bubble is not a QObject, so Qt cannot find its interface through an object; the map's
    // interface creates and registers it by hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(view_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        return QString::fromStdString(BubbleMap::accessibleName(*node_));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        for (const auto& item : view_->last_.items) {
            if (item.node != node_ || item.role != Role::child) continue;
            const Disc d = BubbleMap::place(view_->last_.camera, item.circle);
            // Scene coordinates start at the contents rectangle, so its corner is added before
            // mapping to the screen.
            const QPoint topLeft = view_->mapToGlobal(view_->contentsRect().topLeft() +
                                                      QPoint(int(d.x - d.radius), int(d.y - d.radius)));
            return {topLeft, QSize(int(2 * d.radius), int(2 * d.radius))};
        }
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }
    // Qt asks for the action interface through this call; without it a bubble would have a name
    // but could not be pressed.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Takes the same path as a click: a folder that can be entered is opened, anything else
        // has its mark toggled.
        if (name == pressAction() && isValid()) view_->press(node_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<BubbleMapView> view_;
    FileNode* node_;
};

class BubbleMapAccessible : public QAccessibleWidget {
  public:
    explicit BubbleMapAccessible(BubbleMapView* view) : QAccessibleWidget(view, QAccessible::Client) {}

    // Counts the children in the last scene built, so it is 0 until one has been.
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto list = children();
        if (index < 0 || index >= int(list.size())) return nullptr;
        auto* view = static_cast<BubbleMapView*>(widget());
        FileNode* node = list[size_t(index)];
        auto& ids = view->accessibleIds_;
        // A node keeps one interface for as long as its id is stored, so repeated queries return
        // the same pointer. indexOfChild depends on that identity.
        if (auto hit = ids.find(node); hit != ids.end()) return QAccessible::accessibleInterface(hit->second);
        auto* iface = new BubbleAccessible(view, node);
        // Registering hands the interface to Qt's cache, which owns it from then on; the stored id
        // is what forgetAccessibleChildren needs to delete it.
        ids[node] = QAccessible::registerAccessibleInterface(iface);
        return iface;
    }
    // Compares pointers obtained through child(), which creates the interfaces of the bubbles it
    // passes on the way.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto list = children();
        for (int i = 0; i < int(list.size()); ++i)
            if (this->child(i) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        auto* view = static_cast<BubbleMapView*>(widget());
        // From screen to widget coordinates, then to the contents rectangle in which hit() works.
        const QPoint local = view->mapFromGlobal(QPoint(x, y)) - view->contentsRect().topLeft();
        FileNode* node = BubbleMap::hit(view->last_, local.x(), local.y());
        const auto list = children();
        for (int i = 0; i < int(list.size()); ++i)
            if (list[size_t(i)] == node) return child(i);
        return nullptr;
    }

  private:
    [[nodiscard]] std::vector<FileNode*> children() const {
        std::vector<FileNode*> list;
        for (const auto& item : static_cast<BubbleMapView*>(widget())->last_.items)
            if (item.role == Role::child) list.push_back(item.node);
        return list;
    }
};

namespace {
// Qt offers class names to its factories; null means this one does not handle the class. The key
// match is what permits the cast.
QAccessibleInterface* accessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String("BubbleMapView") && object && object->isWidgetType())
        return new BubbleMapAccessible(static_cast<BubbleMapView*>(object));
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------

struct BubbleMapView::Drawn {
    // Read only for live bubbles. For a leaving one it serves as a key to the hover and mark state
    // and is not dereferenced, since the node may no longer exist.
    const FileNode* node;
    Role role;      // the stacking role
    Role fromRole;  // equal to role unless the bubble changes role during a transition
    double roleMix; // 1 = all `role`
    PackedCircle circle;
    QColor base;
    QColor fromBase;
    double opacity;
    bool leaving;
    // Points into the ghosts in from_, which stay unchanged while a frame is painted; a Drawn does
    // not outlive that frame.
    const QString* name; // the label of a leaving child; live bubbles read their node
    const QString* size;
};

BubbleMapView::BubbleMapView(MapModel* model, QWidget* parent, NodeMenu::Actions actions)
    : QWidget(parent), model_(model), actions_(std::move(actions)) {
    // The static initialiser runs once per process, so several views do not install the factory
    // repeatedly.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The present hover and marks are taken over as already shown, so a new view starts with them
    // in place instead of animating them in.
    hoverShown_ = model_->hovered();
    marksShown_.insert(model_->marked().begin(), model_->marked().end());

    connect(model_, &MapModel::currentChanged, this, [this] {
        // Forgotten so that the next pointer move counts as entering a bubble of the new folder,
        // even if the pointer has hardly moved.
        pointerChild_ = nullptr;
        forgetAccessibleChildren();
        startTransition(true);
    });
    connect(model_, &MapModel::revisionChanged, this, [this] {
        // The stored interfaces stand for bubbles of the previous tree state; they are created
        // again when next asked for.
        forgetAccessibleChildren();
        startTransition(false);
    });
    connect(model_, &MapModel::hoveredChanged, this, &BubbleMapView::hoverChanged);
    connect(model_, &MapModel::markedChanged, this, &BubbleMapView::marksChanged);
}

// The interfaces live in Qt's global cache, not in the widget's child list, so they must be
// deleted explicitly.
BubbleMapView::~BubbleMapView() {
    forgetAccessibleChildren();
}

void BubbleMapView::forgetAccessibleChildren() {
    for (const auto& [node, id] : accessibleIds_)
        QAccessible::deleteAccessibleInterface(id);
    // The ids are dead once their interfaces are deleted; keeping them would make child() look up
    // interfaces that no longer exist.
    accessibleIds_.clear();
}

BubbleMap::Scene BubbleMapView::scene() {
    // With no current folder an empty scene is returned and last_ is left as it was.
    FileNode* current = model_->current();
    if (!current) return {};
    // Laid out inside the contents margins; painted over the whole widget, so the parent's circles around the
    // focus run on into the margins and only the widget's own edge cuts them.
    last_ = BubbleMap::build(layout_, *current, model_->revision(), contentsRect().width(),
                             contentsRect().height());
    return last_;
}

bool BubbleMapView::isAnimating() const {
    return transition_ || hoverAnimation_ || markAnimation_;
}

// An absent colour is looked up in the palette each time, so it follows a change of palette.
QColor BubbleMapView::baseColor(const Item& item) const {
    return item.color ? Theme::color(*item.color) : Theme::foreground(Theme::Level::secondary, palette());
}

// With the fade at 0.3, the bubble being entered has 0.3 and the one being left 0.7; all others
// have 0.
double BubbleMapView::hoverAmount(const FileNode* node) const {
    if (!hoverAnimation_) return node == hoverShown_ ? 1 : 0;
    if (node == hoverIn_) return hoverProgress_;
    if (node == hoverOut_) return 1 - hoverProgress_;
    return 0;
}

// A mark that is neither arriving nor leaving falls through to the shown set, so it stays at 1
// while others animate.
double BubbleMapView::markAmount(const FileNode* node) const {
    if (markAnimation_) {
        if (marksIn_.contains(node)) return markProgress_;
        if (marksOut_.contains(node)) return 1 - markProgress_;
    }
    return marksShown_.contains(node) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Changes

void BubbleMapView::startTransition(bool zoom) {
    // The camera on screen must be worked out before progress_ is reset below. If a transition is
    // interrupted, the new one then starts from the view reached so far instead of jumping to the
    // old target.
    const bool running = bool(transition_);
    const Camera shown =
        running && !last_.items.empty() ? blend(fromCamera_, last_.camera, progress_) : last_.camera;
    if (transition_) transition_->stop();
    // Stopping an animation before its end does not emit finished(), so the state its handler
    // would clear is cleared here.
    from_.clear();
    fromIndex_.clear();
    progress_ = 1;
    // With nothing visible to blend from, the new state applies at once: empty ghosts and a
    // progress of 1 make the next painting a settled one.
    if (!isVisible() || last_.items.empty()) {
        update();
        return;
    }
    // The picture on screen, kept by value: the bubbles that leave fade out from where they were.
    from_.reserve(last_.items.size());
    for (const auto& item : last_.items) {
        // Colour, circle and label text are copied, because the node may be gone by the time a
        // leaving bubble is painted. Other roles carry no label and keep empty strings.
        Ghost g{item.node, item.role, baseColor(item), item.circle, {}, {}};
        if (item.role == Role::child) {
            g.name = QString::fromStdString(item.node->name);
            g.size = Theme::bytes(item.node->size);
        }
        // Lets paintBubbles pair a node of the new scene with its old appearance; ghosts left
        // without a partner fade out.
        fromIndex_[item.node] = from_.size();
        from_.push_back(std::move(g));
    }
    fromCamera_ = shown;
    progress_ = 0;

    // Entering or leaving a folder uses the zoom motion, a changed tree the reflow motion.
    auto* animation = Animation::make(this, zoom ? Animation::zoom() : Animation::reflow());
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
    // Without ghosts the next painting counts as settled, and only then may labels be turned into
    // images.
    connect(animation, &QVariantAnimation::finished, this, [this] {
        from_.clear();
        fromIndex_.clear();
        progress_ = 1;
        update();
    });
    transition_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    update();
}

void BubbleMapView::hoverChanged() {
    const FileNode* now = model_->hovered();
    // Avoids restarting the fade when the hover is reported again for the same node.
    if (now == hoverShown_) return;
    // The old hover has to be saved before hoverShown_ is overwritten, or the bubble being left
    // would lose its highlight without a fade.
    hoverOut_ = hoverShown_;
    hoverIn_ = now;
    hoverShown_ = now;
    if (hoverAnimation_) hoverAnimation_->stop();
    // A hidden view skips the fade; hoverShown_ already holds the final state.
    if (!isVisible()) {
        update();
        return;
    }
    hoverProgress_ = 0;
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(150);
    animation->setEasingCurve(easeOut());
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hoverProgress_ = v.toDouble();
        update();
    });
    hoverAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void BubbleMapView::marksChanged() {
    // Both sets are ordered by pointer, as set_difference requires. With A and B shown and B and C
    // marked now, C goes in, A goes out, and B appears in neither and stays as it is.
    std::set<const FileNode*> now(model_->marked().begin(), model_->marked().end());
    std::set<const FileNode*> in, out;
    std::set_difference(now.begin(), now.end(), marksShown_.begin(), marksShown_.end(),
                        std::inserter(in, in.end()));
    std::set_difference(marksShown_.begin(), marksShown_.end(), now.begin(), now.end(),
                        std::inserter(out, out.end()));
    // Replaced only after both differences have been taken, as they read the old set.
    marksShown_ = std::move(now);
    if (markAnimation_) markAnimation_->stop();
    marksIn_ = std::move(in);
    marksOut_ = std::move(out);
    if (!isVisible()) {
        update();
        return;
    }
    // Both directions run on this one value: arriving marks follow it, departing ones its
    // complement.
    markProgress_ = 0;
    auto* animation = Animation::make(this, Animation::snappyUI());
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        markProgress_ = v.toDouble();
        update();
    });
    markAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---------------------------------------------------------------------------------------------------------------
// Pointer

FileNode* BubbleMapView::bubbleAt(const QPointF& widgetPos) {
    if (!model_->current()) return nullptr;
    // Undoes the shift paintEvent applies for the contents margins.
    const QPointF pos = widgetPos - QPointF(contentsRect().topLeft());
    // The scene is rebuilt first, so a click after a model change is tested against the new folder
    // even if no painting has happened yet. During a transition this is the target layout, not the
    // bubbles in mid-flight.
    return BubbleMap::hit(scene(), pos.x(), pos.y());
}

void BubbleMapView::pointerAt(const QPointF& pos) {
    FileNode* child = bubbleAt(pos);
    // Moving within one bubble, or across the background, leaves the model alone.
    if (child == pointerChild_) return;
    FileNode* left = pointerChild_;
    pointerChild_ = child;
    // Enter first: a leave only clears a hover that is still its own.
    if (child)
        model_->setHovered(child);
    else if (left && model_->hovered() == left)
        model_->setHovered(nullptr);
}

void BubbleMapView::press(FileNode* child) {
    // No child under the pointer means the background, where a press leads to the parent folder.
    if (!child) return model_->goUp();
    if (child->canDrill())
        model_->open(child);
    else
        model_->toggleMark(child);
}

void BubbleMapView::mouseMoveEvent(QMouseEvent* event) {
    pointerAt(event->position());
}

void BubbleMapView::leaveEvent(QEvent*) {
    FileNode* left = pointerChild_;
    pointerChild_ = nullptr;
    // The hover lives in the model and may have moved on to another node; it is cleared only if it
    // is still the one set from here.
    if (left && model_->hovered() == left) model_->setHovered(nullptr);
}

void BubbleMapView::mousePressEvent(QMouseEvent* event) {
    // Other buttons, and any press while there is no folder, get the widget's default handling.
    if (event->button() != Qt::LeftButton || !model_->current()) return QWidget::mousePressEvent(event);
    press(bubbleAt(event->position()));
}

void BubbleMapView::contextMenuEvent(QContextMenuEvent* event) {
    if (!model_->current()) return;
    // The background has no menu. popup() returns at once and does not wait for a choice.
    if (FileNode* child = bubbleAt(event->pos()))
        NodeMenu::make(model_, child, this, actions_)->popup(event->globalPos());
}

bool BubbleMapView::event(QEvent* e) {
    // Each bubble needs its own text, so the event is answered here and reported as handled; over
    // the background an open tooltip is hidden.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        FileNode* child = bubbleAt(help->pos());
        if (child)
            QToolTip::showText(help->globalPos(), QString::fromStdString(BubbleMap::tooltip(*child)), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void BubbleMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A repaint is enough, because scene() reads the size of the contents rectangle each time it
    // runs.
    update();
}

// ---------------------------------------------------------------------------------------------------------------
// Painting

void BubbleMapView::paintEvent(QPaintEvent*) {
    if (!model_->current()) return;
    QPainter painter(this);
    const BubbleMap::Scene target = scene();
    // Moves the origin without clipping, so circles can still reach into the margins.
    painter.translate(contentsRect().topLeft());
    paintBubbles(painter, target, transition_ ? progress_ : 1);
}

void BubbleMapView::paintScene(QPainter& painter, const BubbleMap::Scene& scene) {
    // Stored so that hit tests by assistive technology and the accessible children refer to the
    // scene just painted. With a `t` of 1 it is drawn settled, whatever transition is running.
    last_ = scene;
    paintBubbles(painter, scene, 1);
}

void BubbleMapView::paintBubbles(QPainter& painter, const BubbleMap::Scene& scene, double t) {
    // Labels are keyed by node address and hold its name and size, so they are valid for one
    // revision of the tree only.
    if (layout_.revision() != labelsRevision_) {
        labels_.clear();
        labelBytes_ = 0;
        labelsRevision_ = layout_.revision();
    }
    // Stamps the label images used in this painting, so that the clean-up at the end can tell them
    // from the rest.
    ++frame_;
    const bool moving = !from_.empty() && t < 1;
    const Camera camera = moving ? blend(fromCamera_, scene.camera, t) : scene.camera;
    // Geometry may follow a `t` beyond 1, but an opacity may not.
    const double fade = std::clamp(t, 0.0, 1.0);

    std::vector<Drawn> drawn;
    drawn.reserve(scene.items.size() + (moving ? from_.size() : 0));
    // One flag per ghost: set when its node is still in the scene, in which case the two are drawn
    // as one moving bubble.
    std::vector<char> kept(moving ? from_.size() : 0, 0);
    for (const auto& item : scene.items) {
        const QColor base = baseColor(item);
        Drawn d{item.node, item.role, item.role, 1, item.circle, base, base, 1, false, nullptr, nullptr};
        if (moving) {
            if (auto hit = fromIndex_.find(item.node); hit != fromIndex_.end()) {
                const Ghost& g = from_[hit->second];
                kept[hit->second] = 1;
                d.fromRole = g.role;
                d.roleMix = t;
                d.circle = lerp(g.circle, item.circle, t);
                d.fromBase = g.color;
            } else {
                // A bubble without a ghost is new: it appears at its final circle and fades in.
                d.opacity = fade;
            }
        }
        drawn.push_back(d);
    }
    if (moving) {
        for (size_t i = 0; i < from_.size(); ++i) {
            if (kept[i]) continue;
            const Ghost& g = from_[i];
            // Leaving bubbles keep their old circle; any movement they show comes from the camera.
            drawn.push_back({g.node, g.role, g.role, 1, g.circle, g.color, g.color, 1 - fade, true,
                             g.role == Role::child ? &g.name : nullptr,
                             g.role == Role::child ? &g.size : nullptr});
        }
    }
    // Bottom to top by role; leaving bubbles were appended last, so put them under their role's others.
    std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
        // Between two bubbles of one role that are both leaving or both live, the stable sort
        // keeps the scene's order.
        if (int(a.role) != int(b.role)) return int(a.role) < int(b.role);
        return a.leaving && !b.leaving;
    });

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont base = font();
    const QColor red = Theme::color(NamedColor::red);

    for (const Drawn& b : drawn) {
        if (b.opacity <= 0) continue;
        Disc disc = BubbleMap::place(camera, b.circle);
        // A disc this small would not be visible, so it is skipped before any image or style is
        // made.
        if (disc.radius <= 0.25) continue;
        const bool wasChild = b.fromRole == Role::child, isChild = b.role == Role::child;
        const double hover = hoverAmount(b.node);
        Style style = styleOf(b.role, b.base, isChild ? hover : 0);
        if (b.roleMix < 1)
            style = mix(styleOf(b.fromRole, b.fromBase, wasChild ? hover : 0), style, b.roleMix);
        // How much of a child the bubble is just now, which controls its label and mark. A child
        // turning into the frame has 0.75 at a mix of 0.25, a grandchild turning into a child
        // 0.25, and a child that stays one always 1.
        const double childness = (isChild ? b.roleMix : 0) + (wasChild ? 1 - b.roleMix : 0);

        painter.setOpacity(b.opacity);
        const QPointF at = sprites().draw(painter, QPointF(disc.x, disc.y), disc.radius, style.fill);
        // Border, badge and label use the snapped centre, or they could sit a fraction of a pixel
        // off the disc.
        disc = Disc{at.x(), at.y(), disc.radius};
        innerBorder(painter, disc, style.border, style.borderWidth);
        if (childness <= 0) continue;

        // A mark shows only on a child of the focus.
        const double marked = markAmount(b.node) * childness;
        if (marked > 0) {
            innerBorder(painter, disc, withAlpha(red, marked), 3);
            // The badge grows with the mark's progress; the tiny lower bound keeps its size above
            // zero.
            const double side = BubbleMap::badgeSize(disc.radius) * std::max(1e-5, markAmount(b.node));
            const QPointF centre(disc.x, disc.y - 0.55 * disc.radius);
            // Blended with the bubble's own opacity, so the badge of a leaving bubble fades with
            // it; set back once the badge is drawn.
            painter.setOpacity(b.opacity * std::clamp(marked, 0.0, 1.0));
            painter.setPen(QPen(Qt::white, std::max(1.0, side * 0.08)));
            painter.setBrush(red);
            painter.drawEllipse(centre, side / 2, side / 2);
            Theme::drawSymbol(
                painter, QRectF(centre.x() - side * 0.3, centre.y() - side * 0.3, side * 0.6, side * 0.6),
                QStringLiteral("checkmark"), Qt::white);
            painter.setOpacity(b.opacity);
        }

        // Uses the radius on screen in this frame, so labels appear and vanish as bubbles pass the
        // limit during a zoom.
        const BubbleMap::Label label = BubbleMap::label(disc.radius);
        if (!label.shown) continue;
        const double left = disc.x - label.maxWidth / 2;
        if (b.leaving) {
            // A bubble on its way out is drawn for a few frames only: no layout is kept for it.
            const QFont nameFont = labelFont(base, label.nameSize, QFont::DemiBold);
            const QFont sizeFont = labelFont(base, label.sizeSize, QFont::Normal);
            const QStringList nameLines = wrapName(*b.name, nameFont, label.maxWidth, label.nameLines);
            const QFontMetricsF nm(nameFont), sm(sizeFont);
            // The height of all the lines with a gap of 1 point between name and size, used to
            // centre the text vertically.
            const double block = nameLines.size() * nm.height() + 1 + sm.height();
            double y = disc.y - block / 2;
            painter.setOpacity(b.opacity * std::min(1.0, childness));
            auto text = [&](const QRectF& box, const QString& line, const QColor& ink) {
                painter.setPen(QColor(0, 0, 0, 46));
                // The halo is the same text drawn five times in faint black at small offsets,
                // before the line itself.
                for (const QPointF& offset : labelHalo)
                    painter.drawText(box.translated(offset), Qt::AlignHCenter | Qt::AlignVCenter, line);
                painter.setPen(ink);
                painter.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, line);
            };
            painter.setFont(nameFont);
            for (const QString& line : nameLines) {
                text(QRectF(left, y, label.maxWidth, nm.height()), line, Qt::white);
                y += nm.height();
            }
            y += 1;
            painter.setFont(sizeFont);
            text(QRectF(left, y, label.maxWidth, sm.height()), *b.size, withAlpha(Qt::white, 0.85));
            continue;
        }
        // Creates an empty entry on first use; its missing texts make the test below prepare it.
        LabelLines& cached = labels_[b.node];
        const int px = std::max(1, int(std::lround(label.nameSize))), w = int(label.maxWidth);
        // Compared as whole numbers, so tiny changes of radius reuse the layout: a radius of 60
        // gives a font of 12 pixels and a width of 90.
        if (cached.pixels != px || cached.width != w || cached.nameTexts.empty()) {
            cached.pixels = px;
            cached.width = w;
            cached.nameFont = labelFont(base, label.nameSize, QFont::DemiBold);
            cached.sizeFont = labelFont(base, label.sizeSize, QFont::Normal);
            cached.lines = wrapName(QString::fromStdString(b.node->name), cached.nameFont, label.maxWidth,
                                    label.nameLines);
            cached.size = Theme::bytes(b.node->size);
            cached.nameHeight = QFontMetricsF(cached.nameFont).height();
            cached.sizeHeight = QFontMetricsF(cached.sizeFont).height();
            const auto prepared = [](const QString& text, const QFont& font) {
                QStaticText t(text);
                // A file name may contain markup characters; as plain text they are shown
                // literally.
                t.setTextFormat(Qt::PlainText);
                t.setPerformanceHint(QStaticText::AggressiveCaching);
                // Prepared with the font it is later drawn in, because drawing with another one
                // would force a new layout.
                t.prepare(QTransform(), font);
                return t;
            };
            cached.nameTexts.clear();
            for (const QString& line : cached.lines)
                cached.nameTexts.push_back(prepared(line, cached.nameFont));
            cached.sizeText = prepared(cached.size, cached.sizeFont);
            cached.widest = cached.sizeText.size().width();
            for (const QStaticText& line : cached.nameTexts)
                cached.widest = std::max(cached.widest, line.size().width());
            // The old image shows the old layout. Its bytes are subtracted before it is dropped,
            // so the total stays exact; a null image counts as 0.
            labelBytes_ -= cached.image.sizeInBytes();
            cached.image = QImage();
            cached.seenSettled = false;
        }
        const double block = double(cached.nameTexts.size()) * cached.nameHeight + 1 + cached.sizeHeight;
        // The lines centred across `width` from `x`, each within its own line height, as drawText would,
        // over its halo.
        const auto lines = [&](QPainter& p, double x, double top, double width) {
            const auto place = [&](const QStaticText& text, double lineTop, double height,
                                   const QColor& ink) {
                const QSizeF size = text.size();
                const QPointF at(x + (width - size.width()) / 2, lineTop + (height - size.height()) / 2);
                p.setPen(QColor(0, 0, 0, 46));
                for (const QPointF& offset : labelHalo)
                    p.drawStaticText(at + offset, text);
                p.setPen(ink);
                p.drawStaticText(at, text);
            };
            double y = top;
            p.setFont(cached.nameFont);
            for (const QStaticText& line : cached.nameTexts) {
                place(line, y, cached.nameHeight, Qt::white);
                y += cached.nameHeight;
            }
            y += 1;
            p.setFont(cached.sizeFont);
            place(cached.sizeText, y, cached.sizeHeight, withAlpha(Qt::white, 0.85));
        };
        const double top = disc.y - block / 2;
        painter.setOpacity(b.opacity * std::min(1.0, childness));
        if (moving) { // a size seen for one frame only: not worth an image
            lines(painter, left, top, label.maxWidth);
            continue;
        }
        // A label drawn settled again is one image as wide as its widest line: six draws per line cost more
        // than the rest of the map.
        const double ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
        constexpr double pad = 3; // the halo and any overhang of the glyphs
        const double widest = cached.widest;
        // A settled label goes through three stages: the first painting draws the text, the second
        // makes the image, later ones blit it. A changed pixel ratio, as after a move to another
        // screen, makes a new image at once.
        if (cached.image.isNull() || cached.imageRatio != ratio) {
            if (!cached.seenSettled) { // a folder's first drawing costs no more than without images
                cached.seenSettled = true;
                lines(painter, left, top, label.maxWidth);
                continue;
            }
            // Accounts for an image made at another ratio, which is about to be replaced.
            labelBytes_ -= cached.image.sizeInBytes();
            const QSize pixels(int(std::ceil((widest + 2 * pad) * ratio)),
                               int(std::ceil((block + 2 * pad) * ratio)));
            cached.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            cached.image.setDevicePixelRatio(ratio);
            cached.image.fill(Qt::transparent);
            cached.imageRatio = ratio;
            labelBytes_ += cached.image.sizeInBytes();
            // Draws at full opacity, since the outer painter applies the bubble's opacity when
            // blitting. It ends with this block, before the image is used as a source.
            QPainter p(&cached.image);
            p.setRenderHint(QPainter::TextAntialiasing);
            lines(p, pad, pad, widest);
        }
        // Marks the image as used in this frame, which protects it from the clean-up below.
        cached.drawnIn = frame_;
        // On whole device pixels, where the text itself would land.
        const auto snap = [ratio](double v) { return std::round(v * ratio) / ratio; };
        // The image is narrower than the label's box, so it is moved in to stay centred: with a
        // box of 90 and a widest line of 60, it starts 15 − 3 = 12 points from the left edge.
        painter.drawImage(QPointF(snap(left + (label.maxWidth - widest) / 2 - pad), snap(top - pad)),
                          cached.image);
    }
    // Folders visited within one revision keep their layouts; past the budget only the images this frame
    // drew stay.
    if (labelBytes_ > labelBudget) {
        for (auto& [node, cached] : labels_) {
            // Images drawn in this frame stay even if they alone exceed the budget. The dropped
            // ones keep their texts and their seenSettled flag, so the next settled painting makes
            // the image again straight away.
            if (cached.drawnIn == frame_ || cached.image.isNull()) continue;
            labelBytes_ -= cached.image.sizeInBytes();
            cached.image = QImage();
        }
    }
    // The painter may belong to the caller of paintScene, so the last bubble's opacity must not
    // stay on it.
    painter.setOpacity(1);
}
