#pragma once
// The activity pane: the processor, memory and application-count tiles above the table of running
// applications, with their actions, the context menu and the force-quit confirmation.
#include "App/Models/ActivityModel.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <set>

class AppState;
class ActivityRows;
class ActivityTable;
class LinearBar;
class PaneHeader;
class QLabel;
class QMenu;
class QPushButton;
class SortPicker;

// One summary tile: a caption, a large value and a bar (or the bar's height of empty space).
class StatTile : public QWidget {
    Q_OBJECT
  public:
    StatTile(const QString& title, QColor tint, bool hasBar, QWidget* parent = nullptr);
    void set(const QString& value, std::optional<double> fraction);
    [[nodiscard]] QString value() const;
    [[nodiscard]] LinearBar* bar() const { return bar_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* value_;
    LinearBar* bar_ = nullptr;
};

class ActivityView : public QWidget {
    Q_OBJECT
  public:
    // `activeProcessors` is read each time the tiles are drawn; tests give their own count.
    explicit ActivityView(AppState& state, std::function<int()> activeProcessors = {},
                          QWidget* parent = nullptr);

    [[nodiscard]] ActivityTable* table() const { return table_; }
    [[nodiscard]] ActivityRows* rows() const { return rows_; }
    // The selected row's process id.
    [[nodiscard]] std::optional<int32_t> selection() const;
    [[nodiscard]] const std::optional<AppUsage>& forceQuitTarget() const { return forceQuitTarget_; }
    [[nodiscard]] QMessageBox* confirmation() const { return confirmation_; }

    // The context menu of the rows `pids` name: the first one's application as the model lists it now;
    // no entries when it is gone or the set is empty.
    QMenu* menuFor(const std::vector<int32_t>& pids);
    // Double-click or Return: brings the first one's application to the front, when it is still listed.
    void primaryAction(const std::vector<int32_t>& pids);
    // Opens the force-quit confirmation for this copy of the application.
    void askForceQuit(const AppUsage& app);

  private:
    void refreshTiles();
    void refreshRows();
    [[nodiscard]] std::optional<AppUsage> lookup(const std::vector<int32_t>& pids) const;

    AppState& state_;
    QPointer<ActivityModel> model_;
    std::function<int()> activeProcessors_;
    PaneHeader* header_;
    StatTile* cpu_;
    StatTile* memory_;
    StatTile* count_;
    ActivityTable* table_;
    ActivityRows* rows_;
    std::optional<AppUsage> forceQuitTarget_;
    QPointer<QMessageBox> confirmation_;
};
