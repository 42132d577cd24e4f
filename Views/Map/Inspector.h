#pragma once
// The map pane's inspector column (placeholder, or the current folder's header, size split and largest
// children) and the node menu shared by the bubbles and the inspector's rows.
#include "Views/Map/InspectorItems.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class FileNode;
class MapModel;
class QLabel;
class QMenu;
class QScrollArea;

// The guard's answers for nodes on screen, asked off the main thread once per node and tree revision:
// a list of 200 rows must not resolve 200 paths on every redraw.
class GuardAnswers : public QObject {
    Q_OBJECT
  public:
    using Judge = std::function<bool(const std::string& location)>;
    explicit GuardAnswers(Judge judge = {}, QObject* parent = nullptr); // the real guard when empty

    // The answer for `node` in `revision`, or none yet; asks for the missing ones in one batch.
    [[nodiscard]] std::optional<bool> allowed(const FileNode* node, int revision);
    // Asks for every node without an answer in one background batch.
    void request(const std::vector<const FileNode*>& nodes, int revision);
    [[nodiscard]] const Judge& judge() const { return judge_; }

  signals:
    void answered();

  private:
    void adopt(int revision);
    Judge judge_;
    int revision_ = -1;
    std::unordered_map<const FileNode*, bool> answers_;
    std::unordered_set<const FileNode*> pending_;
};

namespace NodeMenu {

// What the entries do outside the model; the defaults reveal in the file manager, open with the desktop's
// handler and put the path on the clipboard.
struct Actions {
    std::function<void(const std::string& path)> reveal;
    std::function<void(const std::string& path)> openWithDefault;
    std::function<void(const std::string& path)> copyPath;
};
[[nodiscard]] Actions defaultActions();

// The menu of `node`, with the guard's answer the model found off the main thread (`judge` answers instead
// when given). The menu deletes itself when it closes.
QMenu* make(MapModel* model, FileNode* node, QWidget* parent, const Actions& actions = defaultActions(),
            const std::function<bool(const std::string&)>& judge = {});

} // namespace NodeMenu

// The platform's empty-content picture: a large symbol, a title and a description, centred.
class ContentUnavailable : public QWidget {
    Q_OBJECT
  public:
    ContentUnavailable(const QString& symbol, const QString& title, const QString& description,
                       QWidget* parent = nullptr);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString description() const;

  protected:
    QLabel* title_;
    QLabel* description_;
};

// "Sin análisis" before any tree is loaded.
class InspectorPlaceholder : public ContentUnavailable {
    Q_OBJECT
  public:
    explicit InspectorPlaceholder(QWidget* parent = nullptr);
};

class InspectorRows;
class BreakdownBar;
class ElidedLabel;

// The folder inspected: name, size and file count, the split of its size and its largest children.
// Redrawn on every change of the tree, the hover and the marks.
class InspectorPanel : public QWidget {
    Q_OBJECT
  public:
    // `guard` may be shared between panels; the panel makes its own when none is given.
    InspectorPanel(MapModel* model, FileNode* node, GuardAnswers* guard = nullptr, QWidget* parent = nullptr,
                   NodeMenu::Actions actions = NodeMenu::defaultActions());

    [[nodiscard]] FileNode* node() const { return node_; }
    [[nodiscard]] QString titleText() const;
    [[nodiscard]] QString headerText() const;
    // The rows widget (tests drive the pointer through it), a row's place in it and its mark control's.
    [[nodiscard]] QWidget* rowsWidget() const;
    [[nodiscard]] QRect rowRect(int row) const;
    [[nodiscard]] QRect markRect(int row) const;
    [[nodiscard]] std::vector<FileNode*> rowNodes() const;
    // The breakdown's segments as drawn.
    [[nodiscard]] std::vector<KindBreakdown::Segment> segments() const;

  private:
    void refresh();
    MapModel* model_;
    FileNode* node_;
    ElidedLabel* name_;
    QLabel* info_;
    BreakdownBar* breakdown_;
    InspectorRows* rows_;
    QScrollArea* scroll_;
};
