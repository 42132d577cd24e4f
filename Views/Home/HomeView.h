#pragma once
// The home pane, "Resumen": the disk ring and the status header, the safe cleanup of the categories selected
// by default, and the recommendations.
#include "Core/Cleanup.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <vector>

class AppState;
class FormSection;
class PaneHeader;
class QPushButton;

class HomeView : public QWidget {
    Q_OBJECT
  public:
    explicit HomeView(AppState& state, QWidget* parent = nullptr);

    // The safe-cleanup confirmation, while it is open.
    [[nodiscard]] QMessageBox* confirmation() const { return confirmation_; }

  private:
    void refresh();
    void refreshRecommendations();
    // Opens the confirmation for every item the safe categories hold right now; that batch is what a
    // confirmation cleans.
    void confirm();

    AppState& state_;
    PaneHeader* header_;
    QPushButton* rescan_;
    QWidget* status_;
    FormSection* safeSection_;
    QWidget* safeRow_;
    FormSection* reviewSection_;
    QPointer<QMessageBox> confirmation_;
};
