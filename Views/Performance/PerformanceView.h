/*
 * Declares the performance pane and the three kinds of row it uses: a link row that only reports
 * clicks through a signal, a row for a launch item and a row for a maintenance task. The view and
 * the latter two rows hold AppState by reference, so the state must outlive them. Navigation is
 * kept as a vector of pages next to a stacked layout, and deleting a launch item passes through a
 * pending item and its alert.
 */
#pragma once
// The performance pane: launch items with their switches, the links to the background-apps and privacy
// pages, and the maintenance tasks. The pages are pushed on the pane's own stack.
#include "Core/Performance/LaunchItems.h"
#include "Core/Performance/Maintenance.h"
#include "Views/Performance/PerformanceActions.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

// Forward declarations are enough because these types appear here only as pointers or references;
// code that calls into them needs their headers.
class AppState;
class FormSection;
class IconTile;
class PaneHeader;
class QLabel;
class QMenu;
class QPushButton;
class QStackedLayout;
class Spinner;
class Switch;

// A link to one of the two pages.
class PageRow : public QWidget {
    Q_OBJECT
  public:
    PageRow(const QString& symbol, NamedColor color, const QString& title, QWidget* parent = nullptr);
    void setDetail(const QString& detail, bool warning);
    [[nodiscard]] QString detail() const;
    [[nodiscard]] bool warning() const { return warning_; }

  signals:
    void clicked();

  private:
    QLabel* detail_;
    bool warning_ = false;
};

class LaunchItemRow : public QWidget {
    Q_OBJECT
  public:
    LaunchItemRow(AppState& state, LaunchItem item, PerformanceActions actions,
                  std::function<void()> onRemove, QWidget* parent = nullptr);
    [[nodiscard]] const LaunchItem& item() const { return item_; }
    // The context menu as it opens now.
    [[nodiscard]] QMenu* contextMenu();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    AppState& state_;
    // The row's own copy, so the reference from item() lives as long as the row, whatever happens
    // to the list the item came from.
    LaunchItem item_;
    PerformanceActions actions_;
    std::function<void()> onRemove_;
};

class MaintenanceRow : public QWidget {
    Q_OBJECT
  public:
    MaintenanceRow(AppState& state, MaintenanceTask task, QWidget* parent = nullptr);
    [[nodiscard]] const MaintenanceTask& task() const { return task_; }
    void refresh();

  private:
    AppState& state_;
    MaintenanceTask task_;
    QLabel* detail_;
    QWidget* outcome_;
    QLabel* outcomeIcon_;
    QLabel* outcomeText_;
    QPushButton* run_;
    Spinner* spinner_;
    bool hadOutcome_ = false;
};

class PerformanceView : public QWidget {
    Q_OBJECT
  public:
    enum class Page { background, privacy };

    // Since `actions` comes after `parent`, a caller that supplies its own actions must pass a
    // parent too, even a null one.
    explicit PerformanceView(AppState& state, QWidget* parent = nullptr,
                             PerformanceActions actions = PerformanceActions::system());

    [[nodiscard]] const std::vector<Page>& path() const { return path_; }
    void push(Page page);
    void pop();
    [[nodiscard]] QWidget* currentPage() const { return page_; }
    // The launch item whose deletion awaits confirmation, and its alert.
    [[nodiscard]] const std::optional<LaunchItem>& removing() const { return removing_; }
    [[nodiscard]] QMessageBox* confirmation() const { return confirmation_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void rebuildItems();
    void refreshSummaries();
    void refreshTasks();
    void askRemove(const LaunchItem& item);

    AppState& state_;
    PerformanceActions actions_;
    QStackedLayout* stack_;
    QWidget* root_;
    PaneHeader* header_;
    FormSection* launch_;
    PageRow* background_;
    PageRow* privacy_;
    // The vector does not own the rows: clearing it deletes no widget.
    std::vector<MaintenanceRow*> tasks_;
    std::vector<Page> path_;
    // Starts null, so a caller of currentPage() must be ready for null.
    QWidget* page_ = nullptr;
    std::optional<LaunchItem> removing_;
    // Turns null by itself when the box is destroyed, so confirmation() cannot return a dangling
    // pointer.
    QPointer<QMessageBox> confirmation_;
};
