#pragma once
// The map model's current folder drawn as nested bubbles: the siblings faintly around it, its children with
// their own largest children inside, labels, hover shared with the inspector, mark badges; clicks open a
// folder, mark an item or go up. Owns the packed-layout cache, emptied on every new tree revision.
#include "Core/CirclePack.h"
#include "Views/Map/BubbleItems.h"
#include "Views/Map/Inspector.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QStaticText>
#include <QStringList>
#include <QWidget>
#include <set>
#include <unordered_map>
#include <vector>

class FileNode;
class MapModel;
class QVariantAnimation;

class BubbleMapView : public QWidget {
    Q_OBJECT
  public:
    using Role = BubbleMap::Role;
    using Item = BubbleMap::Item;

    explicit BubbleMapView(MapModel* model, QWidget* parent = nullptr,
                           NodeMenu::Actions actions = NodeMenu::defaultActions());
    ~BubbleMapView() override;

    // What a drawing at the present size shows (the item list is rebuilt on every drawing).
    [[nodiscard]] BubbleMap::Scene scene();
    [[nodiscard]] BubbleLayout& layout() { return layout_; }
    // A folder change, a new revision, a hover or a mark is still moving.
    [[nodiscard]] bool isAnimating() const;
    // Paints a settled scene, as paintEvent does once every animation has ended.
    void paintScene(QPainter& painter, const BubbleMap::Scene& scene);
    // Bytes the settled labels' images hold now.
    [[nodiscard]] qsizetype labelImageBytes() const { return labelBytes_; }

    [[nodiscard]] QSize sizeHint() const override { return {600, 600}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {120, 120}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    friend class BubbleMapAccessible;
    friend class BubbleAccessible;
    struct LabelLines {
        int pixels = 0;
        int width = 0;
        QStringList lines;
        QString size;
        // Laid out once per font and width: a painting only places them.
        QFont nameFont, sizeFont;
        std::vector<QStaticText> nameTexts;
        QStaticText sizeText;
        double nameHeight = 0, sizeHeight = 0;
        double widest = 0; // of the lines
        // The lines with their halo, drawn once at a device pixel ratio.
        QImage image;
        double imageRatio = 0;
        uint64_t drawnIn = 0;     // the painting that last drew the image
        bool seenSettled = false; // drawn once at rest, without an image
    };

    // A drawn bubble as it was before a change; the node is kept as an identity only.
    struct Ghost {
        const FileNode* node;
        Role role;
        QColor color;
        PackedCircle circle;
        QString name;
        QString size;
    };
    struct Drawn; // one bubble of a frame being painted

    void startTransition(bool zoom);
    void hoverChanged();
    void marksChanged();
    // The child bubble under a point of the widget (the scene sits inside the contents margins).
    [[nodiscard]] FileNode* bubbleAt(const QPointF& widgetPos);
    void pointerAt(const QPointF& pos);
    void press(FileNode* child);
    [[nodiscard]] QColor baseColor(const Item& item) const;
    [[nodiscard]] double hoverAmount(const FileNode* node) const;
    [[nodiscard]] double markAmount(const FileNode* node) const;
    void paintBubbles(QPainter& painter, const BubbleMap::Scene& scene, double progress);
    void forgetAccessibleChildren();

    MapModel* model_;
    NodeMenu::Actions actions_;
    BubbleLayout layout_;
    BubbleMap::Scene last_;                                  // the target of the last drawing
    std::unordered_map<const FileNode*, LabelLines> labels_; // per revision
    int64_t labelsRevision_ = -1;
    static constexpr qsizetype labelBudget = 16 << 20; // bytes of label images
    qsizetype labelBytes_ = 0;
    uint64_t frame_ = 0;

    std::vector<Ghost> from_;
    std::unordered_map<const FileNode*, size_t> fromIndex_;
    BubbleMap::Camera fromCamera_;
    double progress_ = 1; // of the folder or tree change, 0 to 1 (a spring may overshoot)
    QPointer<QVariantAnimation> transition_;

    FileNode* pointerChild_ = nullptr;
    const FileNode* hoverIn_ = nullptr;
    const FileNode* hoverOut_ = nullptr;
    const FileNode* hoverShown_ = nullptr;
    double hoverProgress_ = 1;
    QPointer<QVariantAnimation> hoverAnimation_;

    std::set<const FileNode*> marksShown_;
    std::set<const FileNode*> marksIn_;
    std::set<const FileNode*> marksOut_;
    double markProgress_ = 1;
    QPointer<QVariantAnimation> markAnimation_;

    // Child interfaces handed out to assistive technology, dropped whenever the bubbles change.
    std::unordered_map<const FileNode*, unsigned> accessibleIds_;
};
