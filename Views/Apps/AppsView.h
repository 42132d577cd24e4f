#pragma once
// The apps pane: the list of installed applications with its search and sort, and beside it the selected
// application's detail or a placeholder. Everything shown is read from the apps model; every change the
// user makes goes to it.
#include "Views/Apps/AppDetail.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <vector>

class AppState;
class PaneHeader;
class QLineEdit;
class QStackedLayout;
class QToolButton;
class Spinner;

// The rows of the list: the model's visible applications.
class AppListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { idRole = Qt::UserRole + 1, usedRole, sizeRole };

    AppListModel(AppsViewServices services, QObject* parent = nullptr);
    // The new rows; when the same applications stay in the same order only their data changes.
    void setRows(std::vector<InstalledApp> rows);
    [[nodiscard]] const std::vector<InstalledApp>& rows() const { return rows_; }
    // The row of the application with this id, or -1.
    [[nodiscard]] int rowOf(const std::string& id) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the name; decoration: the icon; usedRole: "Usada …" or empty; sizeRole: the size or empty.
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

  private:
    AppsViewServices services_;
    std::vector<InstalledApp> rows_;
    mutable QHash<QString, QIcon> icons_; // the desktop's icon of each bundle, asked once
};

// One line of the list: the icon at 32 points, the name with its last use below, the size when measured.
class AppRow : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list; a press on its empty part clears the selection.
class AppList : public QListView {
    Q_OBJECT
  public:
    using QListView::QListView;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class AppsView : public QWidget {
    Q_OBJECT
  public:
    explicit AppsView(AppState& state, AppsViewServices services = {}, QWidget* parent = nullptr);

    [[nodiscard]] PaneHeader* header() const { return header_; }
    [[nodiscard]] AppList* list() const { return list_; }
    [[nodiscard]] AppListModel* rows() const { return rows_; }
    [[nodiscard]] QLineEdit* searchField() const { return search_; }
    [[nodiscard]] QToolButton* sortButton() const { return sort_; }
    // The selected application's detail; null while the placeholder shows.
    [[nodiscard]] AppDetail* detail() const { return detail_; }
    [[nodiscard]] QWidget* placeholder() const { return placeholder_; }

  protected:
    // Coming on screen loads the list, which the model does only while it is empty and not loading.
    void showEvent(QShowEvent* event) override;

  private:
    void refreshList();
    void refreshHeader();
    void refreshSort();
    // Shows the model's selection in the list without telling the model anything.
    void showSelection();
    void followSelection();

    AppState& state_;
    AppsViewServices services_;
    PaneHeader* header_;
    QLineEdit* search_;
    QToolButton* sort_;
    AppList* list_;
    AppListModel* rows_;
    Spinner* spinner_;
    QStackedLayout* column_;
    QWidget* placeholder_;
    AppDetail* detail_ = nullptr;
    bool showing_ = false; // the list's selection is being set from the model
};
