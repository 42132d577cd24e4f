#pragma once
// The clean pane's overview: the summary with the total and "Limpiar", and one row per category in the
// three groups.
#include "Core/Cleanup.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <vector>

class AppState;
class PaneHeader;
class Spinner;
class CheckCircle;
class CleanModel;
class IconTile;
class QLabel;

class QPushButton;
class QStackedWidget;
class SizeText;

// One category: the row button that opens it, its selection circle and the chevron.
class CategoryRow : public QWidget {
    Q_OBJECT
  public:
    CategoryRow(AppState& state, CleanCategory category, QWidget* parent = nullptr);
    [[nodiscard]] const CleanCategory& category() const { return category_; }
    void refresh();

  private:
    void open(bool withTap);

    AppState& state_;
    CleanCategory category_;
    QAbstractButton* button_;
    IconTile* tile_;
    QStackedWidget* status_;
    Spinner* spinner_;
    QLabel* nothing_;
    SizeText* size_;
    QLabel* count_;
    CheckCircle* check_;
    QAbstractButton* chevron_;
};

// The row at the top: what can be freed, and the clean button.
class CleanSummary : public QWidget {
    Q_OBJECT
  public:
    CleanSummary(AppState& state, QWidget* parent = nullptr);
    void refresh();
    [[nodiscard]] QPushButton* cleanButton() const { return clean_; }

  signals:
    void cleanRequested();

  private:
    AppState& state_;
    QLabel* heading_;
    SizeText* total_;
    QLabel* count_;
    QPushButton* clean_;
    Spinner* spinner_;
};

class CleanOverview : public QWidget {
    Q_OBJECT
  public:
    explicit CleanOverview(AppState& state, QWidget* parent = nullptr);

    // The confirmation, while it is open.
    [[nodiscard]] QMessageBox* confirmation() const { return confirmation_; }

  private:
    void refresh();
    // Opens the confirmation for the batch selected right now; that batch is what a confirmation cleans.
    void confirm();

    AppState& state_;
    PaneHeader* header_;
    QPushButton* rescan_;
    CleanSummary* summary_;
    std::vector<CategoryRow*> rows_;
    QPointer<QMessageBox> confirmation_;
};
