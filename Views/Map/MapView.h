#pragma once
// The map pane: the invitation to a first scan, the scan's progress, or the path bar above the bubble map of
// the folder shown; its title and subtitle, its toolbar, the inspector column, the bar of marked items and
// the confirmation before they are deleted. Every action is an operation of the map model.
#include "App/Models/MapModel.h"
#include "Core/Format.h"
#include "Views/Common/Form.h"
#include "Views/Map/Inspector.h"

#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AppState;
class BubbleMapView;
class ContentUnavailable;
class QHBoxLayout;
class QLabel;
class QMessageBox;
class QSplitter;
class QVariantAnimation;
class SizeText;

namespace MapTexts {

enum class Screen { empty, scanning, map };
[[nodiscard]] Screen screen(const MapModel& model);
// "Analizando…", the shown folder's name, or "Mapa".
[[nodiscard]] QString title(const MapModel& model);
// "1.234 elementos · 2 GB" while scanning, "2 GB · 1.234 archivos" for the folder shown, else empty;
// digits grouped by `locale`, the words plural for every count.
[[nodiscard]] QString subtitle(const MapModel& model, const QLocale& locale = QLocale());
// "1.234 elementos analizados".
[[nodiscard]] QString scannedCount(int64_t files, const QLocale& locale = QLocale());
// Every occurrence of the home folder's path replaced by "~".
[[nodiscard]] QString scanningPath(const std::string& path, const std::string& home);
// "Atrás" goes up only from below the root, and never while scanning.
[[nodiscard]] bool canGoBack(const MapModel& model);

} // namespace MapTexts

// What the pane calls outside the program; tests pass their own.
struct MapViewServices {
    // The folder picked in the system's folder dialog with the prompt "Analizar"; none when cancelled.
    std::function<std::optional<std::string>(QWidget* parent)> chooseFolder;
    NodeMenu::Actions actions = NodeMenu::defaultActions();
    GuardAnswers::Judge judge; // the real guard when empty
};
// The folder chooser, opening in `start` (the home folder), never in the working directory.
[[nodiscard]] std::optional<std::string> chooseFolderWithDialog(QWidget* parent,
                                                                const std::string& start = Home::url());

// The chain from the scan root down to the folder shown; pressing a crumb calls `onSelect` with its node.
class PathBar : public QWidget {
    Q_OBJECT
  public:
    explicit PathBar(std::function<void(FileNode*)> onSelect, QWidget* parent = nullptr);
    void setPath(std::vector<FileNode*> path);
    [[nodiscard]] const std::vector<FileNode*>& path() const { return path_; }
    [[nodiscard]] QToolButton* crumb(int index) const;
    [[nodiscard]] int chevronCount() const { return chevrons_; }

  private:
    std::function<void(FileNode*)> onSelect_;
    std::vector<FileNode*> path_;
    std::vector<QToolButton*> crumbs_;
    int chevrons_ = 0;
    QHBoxLayout* row_;
};

// What to scan: the home folder, the whole disk or a chosen folder.
class ScopeMenu : public QToolButton {
    Q_OBJECT
  public:
    ScopeMenu(MapModel* model, std::function<std::optional<std::string>(QWidget*)> chooseFolder,
              QWidget* parent = nullptr);
    // Runs the folder dialog; a chosen folder is scanned, a cancelled dialog changes nothing.
    void pickFolder();

  private:
    void refresh();
    MapModel* model_;
    std::function<std::optional<std::string>(QWidget*)> chooseFolder_;
};

class MapEmptyState : public QWidget {
    Q_OBJECT
  public:
    explicit MapEmptyState(MapModel* model, QWidget* parent = nullptr);
    [[nodiscard]] QPushButton* homeButton() const { return home_; }
    [[nodiscard]] QPushButton* diskButton() const { return disk_; }
    [[nodiscard]] ContentUnavailable* content() const { return content_; }

  private:
    ContentUnavailable* content_;
    QPushButton* home_;
    QPushButton* disk_;
};

class ScanningView : public QWidget {
    Q_OBJECT
  public:
    ScanningView(MapModel* model, QWidget* parent = nullptr);
    [[nodiscard]] QString countText() const;
    [[nodiscard]] QString pathText() const;
    [[nodiscard]] int64_t bytesShown() const;

  private:
    void refresh();
    MapModel* model_;
    SizeText* bytes_;
    QLabel* count_;
    QLabel* path_;
};

// The floating bar while items are marked.
class SelectionBar : public QWidget {
    Q_OBJECT
  public:
    SelectionBar(std::function<void()> onClear, std::function<void()> onDelete, QWidget* parent = nullptr);
    void set(int64_t count, int64_t size, bool busy);
    [[nodiscard]] QString countText() const;
    [[nodiscard]] int64_t size() const;
    [[nodiscard]] QPushButton* clearButton() const { return clear_; }
    [[nodiscard]] QPushButton* deleteButton() const { return delete_; }
    [[nodiscard]] bool busy() const { return busy_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SizeText* size_;
    QLabel* count_;
    QPushButton* clear_;
    QPushButton* delete_;
    Spinner* spinner_;
    bool busy_ = false;
};

class MapView : public QWidget {
    Q_OBJECT
  public:
    MapView(AppState& state, QWidget* parent = nullptr);
    explicit MapView(MapModel* model, MapViewServices services = {}, QWidget* parent = nullptr);
    ~MapView() override;

    [[nodiscard]] MapTexts::Screen screen() const { return screen_; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] bool showsInspector() const { return showInspector_; }
    [[nodiscard]] bool isConfirming() const { return bool(confirmation_); }

    // The parts, for tests and pictures.
    [[nodiscard]] QToolButton* backButton() const { return back_; }
    [[nodiscard]] ScopeMenu* scopeMenu() const { return scope_; }
    [[nodiscard]] QToolButton* scanButton() const { return scan_; }
    [[nodiscard]] QToolButton* inspectorButton() const { return inspectorToggle_; }
    [[nodiscard]] MapEmptyState* emptyState() const { return empty_; }
    [[nodiscard]] ScanningView* scanningView() const { return scanning_; }
    [[nodiscard]] PathBar* pathBar() const { return pathBar_; }
    [[nodiscard]] BubbleMapView* bubbleMap() const { return bubbles_; }
    [[nodiscard]] QWidget* inspectorColumn() const { return inspector_; }
    [[nodiscard]] InspectorPanel* inspectorPanel() const { return panel_; }
    [[nodiscard]] InspectorPlaceholder* inspectorPlaceholder() const { return placeholder_; }
    [[nodiscard]] SelectionBar* selectionBar() const { return selection_; }
    [[nodiscard]] QMessageBox* confirmation() const { return confirmation_; }

  signals:
    void titleChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build();
    void sync();
    void syncInspector();
    void syncSelection();
    void placeSelection(double shown);
    void retire(QWidget* widget);
    void clearMarks();
    void confirmDeletion();

    MapModel* model_;
    MapViewServices services_;
    GuardAnswers* guard_;
    MapTexts::Screen screen_ = MapTexts::Screen::empty;
    bool showInspector_ = true;

    PaneHeader* header_ = nullptr;
    QToolButton* back_ = nullptr;
    ScopeMenu* scope_ = nullptr;
    QToolButton* scan_ = nullptr;
    QToolButton* inspectorToggle_ = nullptr;
    QSplitter* split_ = nullptr;
    QWidget* contentHost_ = nullptr;
    MapEmptyState* empty_ = nullptr;
    ScanningView* scanning_ = nullptr;
    QWidget* mapPage_ = nullptr;
    PathBar* pathBar_ = nullptr;
    BubbleMapView* bubbles_ = nullptr;
    QWidget* inspector_ = nullptr;
    InspectorPanel* panel_ = nullptr;
    FileNode* panelNode_ = nullptr;
    InspectorPlaceholder* placeholder_ = nullptr;
    SelectionBar* selection_ = nullptr;
    double selectionShown_ = 0; // 0 = below the bottom edge and clear, 1 = in place
    bool selectionWanted_ = false;
    QPointer<QVariantAnimation> selectionMotion_;
    QPointer<QMessageBox> confirmation_;
};
