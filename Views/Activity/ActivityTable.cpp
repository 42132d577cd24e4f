/*
 * Shows running apps with their CPU and memory figures in a table whose rows are identified by
 * pid, not by position. A new list enters through setRows, which turns the difference from the old
 * one into row removals, one reordering, insertions and data changes, so selection and persistent
 * indexes survive a refresh. Views and the app cell's delegate read everything back through
 * data(), with two custom roles for the pid and the hidden flag. The table view turns keys, double
 * clicks and context menus into signals that carry a pid, which stays meaningful when rows move.
 */
#include "Views/Activity/ActivityTable.h"

#include "Views/Activity/ActivityTexts.h"
#include "Views/Activity/AppControls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Theme.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>

#include <unordered_map>
#include <unordered_set>

ActivityRows::ActivityRows(ActivityModel* model, QObject* parent)
    : QAbstractTableModel(parent), model_(model) {}

// Linear search; the number returned holds only until the next setRows, which may move or remove
// the row.
std::optional<int> ActivityRows::rowOf(int32_t pid) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].pid == pid) return int(i);
    return std::nullopt;
}

// Turns rows_ into `next` step by step, each announced to the views. The order matters: removal
// leaves only shared pids, reordering puts those in their final sequence, and only then can
// insertion use positions of `next` directly. From pids 1, 2, 3 to 3, 4, 1: 2 goes, leaving 1, 3;
// the layout change gives 3, 1; 4 is inserted at row 1.
void ActivityRows::setRows(std::vector<AppUsage> next) {
    // A pid is a row's identity: should one come twice, the first stands.
    std::unordered_set<int32_t> nextPids;
    // The filter also fills nextPids, which the removal loop needs: 7, 9, 7 becomes 7, 9 with both
    // pids in the set.
    std::erase_if(next, [&](const AppUsage& a) { return !nextPids.insert(a.pid).second; });
    // Gone: removed from the bottom up, so the row numbers above stay valid.
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        if (nextPids.contains(rows_[size_t(i)].pid)) continue;
        beginRemoveRows({}, i, i);
        rows_.erase(rows_.begin() + i);
        endRemoveRows();
    }
    // Kept: moved into their new order in one layout change that carries the persistent indexes along.
    std::unordered_set<int32_t> kept;
    for (const auto& a : rows_)
        kept.insert(a.pid);
    // The shared pids with their new figures, in the order of `next`. Since pids are unique on
    // both sides, it has exactly as many entries as rows_ has now, which makes the index
    // comparison below stay in range.
    std::vector<AppUsage> survivors;
    for (const auto& a : next)
        if (kept.contains(a.pid)) survivors.push_back(a);
    bool moved = false;
    for (size_t i = 0; i < survivors.size(); ++i)
        if (survivors[i].pid != rows_[i].pid) moved = true;
    if (moved) {
        // Must come before rows_ changes: views may turn what they remember into persistent
        // indexes on this signal, and the list taken next has to include those.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Every row's buttons hold a persistent index, so map by pid in one pass.
        const QModelIndexList before = persistentIndexList();
        // Pids are noted while the old row numbers still match rows_; after the assignment they
        // would name other apps.
        std::vector<int32_t> pids;
        for (const QModelIndex& index : before)
            pids.push_back(rows_[size_t(index.row())].pid);
        rows_ = survivors;
        std::unordered_map<int32_t, int> rowOfPid;
        for (size_t i = 0; i < rows_.size(); ++i)
            rowOfPid.emplace(rows_[i].pid, int(i));
        // Runs parallel to `before`: entry i is the new place of entry i, in the same column.
        QModelIndexList after;
        for (size_t i = 0; i < pids.size(); ++i) {
            const auto row = rowOfPid.find(pids[i]);
            after.push_back(row != rowOfPid.end() ? index(row->second, before[qsizetype(i)].column())
                                                  : QModelIndex());
        }
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // New: inserted in list order, so every row above an insertion already has its final place.
    for (size_t j = 0; j < next.size(); ++j) {
        if (kept.contains(next[j].pid)) continue;
        // The begin and end calls must enclose the change to rows_, with the row number it will
        // have afterwards. Position j is never past the end, because the j rows before it are
        // already in place.
        beginInsertRows({}, int(j), int(j));
        rows_.insert(rows_.begin() + qsizetype(j), next[j]);
        endInsertRows();
    }
    // Figures and flags.
    for (size_t i = 0; i < next.size(); ++i) {
        // rows_ and `next` now have the same pids at the same positions, so a difference is one of
        // content; unchanged rows cause no repaint.
        if (rows_[i] == next[i]) continue;
        rows_[i] = next[i];
        emit dataChanged(index(int(i), 0), index(int(i), columns - 1));
    }
}

int ActivityRows::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int ActivityRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant ActivityRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const AppUsage& a = rows_[size_t(index.row())];
    // Both custom roles are answered before the column is looked at, so any cell of a row can
    // supply them.
    if (role == pidRole) return a.pid;
    if (role == hiddenRole) return a.isHidden;
    switch (index.column()) {
    case Column::app:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QString::fromStdString(a.name);
        if (role == Qt::DecorationRole) return appIcon(a);
        break;
    case Column::cpu:
        if (role == Qt::DisplayRole) return ActivityTexts::percentOneDecimal(a.cpu);
        if (role == Qt::ForegroundRole)
            return ActivityTexts::isBusy(a.cpu) ? Theme::color(NamedColor::orange)
                                                : Theme::foreground(Theme::Level::primary);
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Column::memory:
        if (role == Qt::DisplayRole) return Theme::bytes(a.memory);
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return {};
}

QVariant ActivityRows::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case Column::app:
            return QStringLiteral("App");
        case Column::cpu:
            return QStringLiteral("CPU");
        case Column::memory:
            return QStringLiteral("Memoria");
        default:
            return QString();
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int((section == Column::cpu || section == Column::memory ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    return {};
}

// ---------------------------------------------------------------------------------------------------------------
// App cell

void AppCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    // Paints in two layers: the style draws background and selection from a copy of the option,
    // then icon, name and caption go on top.
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // The row's background and selection as the style draws them, without its own text and icon.
    base.text.clear();
    base.icon = QIcon();
    base.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (style) style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    const bool hidden = index.data(ActivityRows::hiddenRole).toBool();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Set after the background is drawn, so only the icon and texts fade, not the selection;
    // restore() ends it.
    if (hidden) painter->setOpacity(0.6);
    QRect r = option.rect.adjusted(8, 0, -4, 0);
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    // The +1 offsets the rounding down of center(): in a row 30 high starting at y 0, the center
    // is 14, so the icon starts at 5 and leaves 5 pixels above and below.
    const QRect iconBox(r.left(), r.center().y() - 10 + 1, 20, 20);
    icon.paint(painter, iconBox);
    // right() is the last pixel inside the box, hence +1 before the gap of 8.
    r.setLeft(iconBox.right() + 1 + 8);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;
    const QColor ink = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
    QFont nameFont = option.font;
    painter->setFont(nameFont);
    painter->setPen(ink);
    const QString name = index.data(Qt::DisplayRole).toString();
    QString caption;
    int captionWidth = 0;
    QFont captionFont = Theme::font(Theme::TextStyle::caption);
    if (hidden) {
        caption = QStringLiteral("Oculta");
        // The caption's width plus its gap is reserved before the name is elided. With 200 pixels
        // and a caption of 40, the name gets at most 152, and the caption starts no later than 160
        // and still fits.
        captionWidth = QFontMetrics(captionFont).horizontalAdvance(caption) + 8;
    }
    const QFontMetrics metrics(nameFont);
    const QString shown = metrics.elidedText(name, Qt::ElideRight, std::max(0, r.width() - captionWidth));
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (hidden) {
        QRect c = r;
        c.setLeft(r.left() + metrics.horizontalAdvance(shown) + 8);
        painter->setFont(captionFont);
        painter->setPen(selected ? ink : Theme::foreground(Theme::Level::secondary, pal));
        painter->drawText(c, Qt::AlignLeft | Qt::AlignVCenter, caption);
    }
    painter->restore();
}

QSize AppCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The 40 matches what paint() uses around the name: 8 before the icon, 20 for it, 8 after it
    // and 4 at the right edge.
    return {size.width() + 40, std::max(size.height(), 30)};
}

// ---------------------------------------------------------------------------------------------------------------
// Table

ActivityTable::ActivityTable(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("activityTable"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the table for the next control; the arrows move between rows.
    setTabKeyNavigation(false);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Same height as the minimum in the delegate's sizeHint; rows are fixed, so contents don't
    // resize them.
    verticalHeader()->setDefaultSectionSize(30);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    // The view does not take ownership of a delegate; the parent given here deletes it with the
    // table.
    setItemDelegateForColumn(ActivityRows::app, new AppCellDelegate(this));
}

std::optional<int32_t> ActivityTable::pidAt(const QModelIndex& index) const {
    if (!index.isValid()) return std::nullopt;
    // Callers may pass a cell of any column; an invalid index, as from a click below the last row,
    // gives no pid.
    return index.sibling(index.row(), 0).data(ActivityRows::pidRole).value<int32_t>();
}

void ActivityTable::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // With no current row nothing is emitted, yet the key press is still consumed.
        if (const auto pid = pidAt(currentIndex())) emit primaryAction(*pid);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ActivityTable::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    if (const auto pid = pidAt(indexAt(event->position().toPoint()))) emit primaryAction(*pid);
}

void ActivityTable::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard the menu is the current row's, shown at that row.
    QModelIndex index;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        index = currentIndex();
        // visualRect is in viewport coordinates, so the viewport does the mapping, not the table,
        // whose origin differs by the header.
        if (index.isValid()) at = viewport()->mapToGlobal(visualRect(index).center());
    } else {
        index = indexAt(event->pos()); // viewport coordinates, as the scroll area hands it on
    }
    const auto pid = pidAt(index);
    if (!pid) return;
    emit menuRequested(*pid, at);
    event->accept();
}
