#pragma once
// One category's page: its items, ticked one by one or all at once, revealed in the file manager, and the
// ticked ones cleaned after confirmation.
#include "Core/Cleanup.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class AppState;
class FormSection;
class PaneHeader;
class Spinner;
class CheckCircle;
class QLabel;

class QPushButton;
class QToolButton;
class SizeText;

// Shows a location selected in the file manager.
using RevealFunction = std::function<void(const std::string& location)>;

class ItemRow : public QWidget {
    Q_OBJECT
  public:
    ItemRow(AppState& state, CleanItem item, RevealFunction reveal, QWidget* parent = nullptr);
    [[nodiscard]] const CleanItem& item() const { return item_; }
    void refresh();

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setHover(bool hover);
    // The Finder button shows while the pointer is over the row or the keyboard is in it.
    void showReveal();

    AppState& state_;
    CleanItem item_;
    CheckCircle* check_;
    QToolButton* reveal_ = nullptr;
    bool hover_ = false;
};

class CategoryDetail : public QWidget {
    Q_OBJECT
  public:
    CategoryDetail(AppState& state, CleanCategory category, RevealFunction reveal, QWidget* parent = nullptr);

    [[nodiscard]] const CleanCategory& category() const { return category_; }
    // The category's items that are selected, in list order.
    [[nodiscard]] std::vector<CleanItem> chosen() const;
    [[nodiscard]] QMessageBox* confirmation() const { return confirmation_; }

  private:
    void refresh();
    void rebuildRows();
    // Opens the confirmation for the items chosen right now; those are what a confirmation cleans.
    void confirm();

    AppState& state_;
    CleanCategory category_;
    RevealFunction reveal_;
    PaneHeader* header_;
    QPushButton* clean_;
    Spinner* spinner_;
    SizeText* chosenSize_;
    QLabel* ofSize_;
    QLabel* count_;
    QPushButton* markAll_;
    FormSection* list_;
    std::vector<ItemRow*> rows_;
    std::vector<CleanItem> shown_; // the list the rows were built from
    QPointer<QMessageBox> confirmation_;
};
