#pragma once
// The clean pane: the overview, and the page of the category on the model's navigation path.
#include "Views/Clean/CategoryDetail.h"

#include <QWidget>

class AppState;
class CleanOverview;
class QStackedLayout;

class CleanView : public QWidget {
    Q_OBJECT
  public:
    // `reveal` shows a location in the file manager; the default asks the desktop's.
    explicit CleanView(AppState& state, QWidget* parent = nullptr, RevealFunction reveal = {});

    [[nodiscard]] CleanOverview* overview() const { return overview_; }
    // The page of the category on the path; null while the overview shows.
    [[nodiscard]] CategoryDetail* detail() const { return detail_; }

  protected:
    // The first visit starts the scan; later visits do not.
    void showEvent(QShowEvent* event) override;

  private:
    void followPath();

    AppState& state_;
    RevealFunction reveal_;
    QStackedLayout* stack_;
    CleanOverview* overview_;
    QWidget* nothing_;
    CategoryDetail* detail_ = nullptr;
};
