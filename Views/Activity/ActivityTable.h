#pragma once
// The activity pane's table: one row per running application, kept by process id, so that a refresh moves,
// adds and drops rows and the selection and persistent indexes follow the application, not the row number.
#include "App/Models/ActivityModel.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>
#include <optional>
#include <vector>

class ActivityRows : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { app, cpu, memory, actions };
    static constexpr int columns = 4;
    static constexpr int pidRole = Qt::UserRole + 1;
    static constexpr int hiddenRole = Qt::UserRole + 2;

    explicit ActivityRows(ActivityModel* model, QObject* parent = nullptr);

    // The new list in table order: rows gone are removed, the rest move, new ones are inserted in place.
    void setRows(std::vector<AppUsage> rows);
    [[nodiscard]] const std::vector<AppUsage>& rows() const { return rows_; }
    [[nodiscard]] std::optional<int> rowOf(int32_t pid) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QPointer<ActivityModel> model_;
    std::vector<AppUsage> rows_;
};

// The "App" cell: icon, name and "Oculta", the whole cell dimmed for a hidden application.
class AppCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The table itself: double-click or Return on a row is its primary action; the context menu asks the
// owner for a menu of the clicked row (or the current one, from the keyboard).
class ActivityTable : public QTableView {
    Q_OBJECT
  public:
    explicit ActivityTable(QWidget* parent = nullptr);

  signals:
    void primaryAction(int32_t pid);
    void menuRequested(int32_t pid, QPoint globalPos);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    [[nodiscard]] std::optional<int32_t> pidAt(const QModelIndex& index) const;
};
