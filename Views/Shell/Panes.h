#pragma once
// The detail column's one place that turns a pane into its root view. Each pane's view is made new when the
// pane is chosen and dropped when another is, so a pane's local state starts afresh each time.
#include "App/Models/AppState.h"

#include <QWidget>
#include <functional>

// What the detail column calls; tests pass their own.
using PaneFactory = std::function<QWidget*(Pane pane, AppState& state, QWidget* parent)>;

// The root view of `pane`.
[[nodiscard]] QWidget* makePaneView(Pane pane, AppState& state, QWidget* parent = nullptr);

// The page of a pane whose view is not there yet: its title, nothing else.
class EmptyPane : public QWidget {
    Q_OBJECT
  public:
    explicit EmptyPane(Pane pane, QWidget* parent = nullptr);
    [[nodiscard]] Pane pane() const { return pane_; }

  private:
    Pane pane_;
};
