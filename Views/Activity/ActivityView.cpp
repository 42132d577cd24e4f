/*
 * Builds the activity pane and keeps it in step with ActivityModel. A change of the application
 * list refreshes rows and tiles, a change of sort only the rows, a change of memory only the
 * tiles. Activation and the context menu carry a process id, which is looked up in the model's
 * current list before anything is done. Force quit works on a copy of the application and reaches
 * the model only through the confirmation. The model is held by a weak pointer, so the pane stays
 * usable, but idle, without one.
 */
#include "Views/Activity/ActivityView.h"

#include "App/Models/AppState.h"
#include "Views/Activity/ActivityTable.h"
#include "Views/Activity/ActivityTexts.h"
#include "Views/Activity/AppControls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------------------------
// Tile

StatTile::StatTile(const QString& title, QColor tint, bool hasBar, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto* caption = Form::label(title, Theme::TextStyle::caption, Theme::Level::secondary);
    caption->setObjectName(QStringLiteral("title"));
    column->addWidget(caption);
    value_ = Form::label({}, Theme::TextStyle::title3, Theme::Level::primary, QFont::DemiBold);
    value_->setObjectName(QStringLiteral("value"));
    column->addWidget(value_);
    if (hasBar) {
        bar_ = new LinearBar(tint, 4, this);
        column->addWidget(bar_);
    } else {
        // A widget, not a spacer: the layout puts its spacing only between widgets.
        auto* room = new QWidget(this);
        room->setFixedHeight(4);
        column->addWidget(room);
    }
    column->addStretch(1);
    // The row gives every tile its full height, so the three line up whatever each one holds.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void StatTile::set(const QString& value, std::optional<double> fraction) {
    value_->setText(value);
    // A tile without a bar and a call without a fraction both leave this step out; the count tile
    // does both.
    if (bar_ && fraction) bar_->setFraction(*fraction);
}

QString StatTile::value() const {
    return value_->text();
}

void StatTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is read from the palette at each paint, so the card follows a palette change
    // without being told.
    QColor fill = Theme::foreground(Theme::Level::primary, palette());
    fill.setAlphaF(0.05);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(card, fill);
}

// ---------------------------------------------------------------------------------------------------------------
// Pane

ActivityView::ActivityView(AppState& state, std::function<int()> activeProcessors, QWidget* parent)
    : QWidget(parent), state_(state), model_(state.activity()),
      activeProcessors_(activeProcessors ? std::move(activeProcessors)
                                         : [] { return ActivityTexts::activeProcessors(); }) {
    // activeProcessors_ is callable from here on: an empty argument was replaced by the system's
    // count, so refreshTiles calls it unchecked.
    setObjectName(QStringLiteral("activityView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new PaneHeader(QStringLiteral("Actividad"), this);
    header_->setSubtitle(QStringLiteral("Lo que más consume ahora"));
    header_->addTrailing(new SortPicker(model_, false, this));
    const QColor ink = palette().color(QPalette::ButtonText);
    auto* minimizeAll = new QPushButton(Theme::symbolIcon(QStringLiteral("rectangle.stack.badge.minus"), ink),
                                        QStringLiteral("Minimizar todo"), this);
    minimizeAll->setObjectName(QStringLiteral("minimizeAll"));
    minimizeAll->setToolTip(QStringLiteral("Minimizar las ventanas de todas las apps"));
    auto* hideAll = new QPushButton(Theme::symbolIcon(QStringLiteral("eye.slash"), ink),
                                    QStringLiteral("Ocultar todo"), this);
    hideAll->setObjectName(QStringLiteral("hideAll"));
    hideAll->setToolTip(QStringLiteral("Ocultar todas las apps"));
    for (auto* b : {minimizeAll, hideAll}) {
        Form::glass(b);
        header_->addTrailing(b);
    }
    column->addWidget(header_);

    auto* tiles = new QHBoxLayout;
    tiles->setContentsMargins(16, 16, 16, 16);
    tiles->setSpacing(12);
    cpu_ = new StatTile(QStringLiteral("CPU"), Theme::accent(), true, this);
    cpu_->setObjectName(QStringLiteral("cpuTile"));
    memory_ = new StatTile(QStringLiteral("Memoria"), Theme::accent(), true, this);
    memory_->setObjectName(QStringLiteral("memoryTile"));
    count_ = new StatTile(QStringLiteral("Apps abiertas"), Theme::color(NamedColor::green), false, this);
    count_->setObjectName(QStringLiteral("countTile"));
    // Equal stretch factors share the row's width among the tiles.
    for (auto* t : {cpu_, memory_, count_})
        tiles->addWidget(t, 1);
    column->addLayout(tiles);

    table_ = new ActivityTable(this);
    rows_ = new ActivityRows(model_, this);
    table_->setModel(rows_);
    // The header has sections only once the model is set, so these per-column settings must come
    // after setModel. The name column takes what the other three leave, which is the width less
    // 330 pixels.
    QHeaderView* top = table_->horizontalHeader();
    top->setSectionResizeMode(ActivityRows::app, QHeaderView::Stretch);
    top->setSectionResizeMode(ActivityRows::cpu, QHeaderView::Fixed);
    top->setSectionResizeMode(ActivityRows::memory, QHeaderView::Fixed);
    top->setSectionResizeMode(ActivityRows::actions, QHeaderView::Fixed);
    top->resizeSection(ActivityRows::cpu, 80);
    top->resizeSection(ActivityRows::memory, 100);
    top->resizeSection(ActivityRows::actions, 150);
    column->addWidget(table_, 1);

    connect(minimizeAll, &QPushButton::clicked, this, [this] {
        if (model_) model_->minimizeAll();
    });
    connect(hideAll, &QPushButton::clicked, this, [this] {
        if (model_) model_->hideAll();
    });
    connect(table_, &ActivityTable::primaryAction, this, [this](int32_t pid) { primaryAction({pid}); });
    connect(table_, &ActivityTable::menuRequested, this, [this](int32_t pid, QPoint at) {
        // popup returns at once, so the menu must outlive this function and deletes itself on
        // closing. An empty menu is never shown and so never closes; it has to be deleted here.
        QMenu* menu = menuFor({pid});
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (menu->isEmpty()) {
            menu->deleteLater();
            return;
        }
        menu->popup(at);
    });
    if (model_) {
        connect(model_, &ActivityModel::appsChanged, this, [this] {
            refreshRows();
            refreshTiles();
        });
        connect(model_, &ActivityModel::sortChanged, this, &ActivityView::refreshRows);
        connect(model_, &ActivityModel::memoryUsedChanged, this, &ActivityView::refreshTiles);
        connect(model_, &ActivityModel::memoryTotalChanged, this, &ActivityView::refreshTiles);
    }
    // The signals report only later changes, so the first fill is done by hand.
    refreshRows();
    refreshTiles();
}

// Reads the process id through the row's pidRole, so the answer stays right after rows have moved.
// The table must already have its model, since the selection model comes with it.
std::optional<int32_t> ActivityView::selection() const {
    const QModelIndexList picked = table_->selectionModel()->selectedRows();
    if (picked.isEmpty()) return std::nullopt;
    return picked.first().data(ActivityRows::pidRole).value<int32_t>();
}

void ActivityView::refreshTiles() {
    if (!model_) return;
    // The text shows the raw sum and the bar its share of all processors: a total of 200 on 8
    // processors reads "200 %" over a bar a quarter full.
    const double total = model_->totalCPU();
    cpu_->set(ActivityTexts::percentWhole(total),
              ActivityTexts::processorFraction(total, activeProcessors_()));
    memory_->set(ActivityTexts::memoryText(model_->memoryUsed(), model_->memoryTotal()),
                 ActivityTexts::memoryFraction(model_->memoryUsed(), model_->memoryTotal()));
    count_->set(QString::number(model_->apps().size()), std::nullopt);
}

// Works in three stages: note an anchor row and its height on screen, bring rows and buttons up to
// date, then scroll until the anchor is back at that height. The anchor has to be measured before
// setRows, because the old positions are lost afterwards.
void ActivityView::refreshRows() {
    if (!model_) return;
    // The row that anchors the scroll position: the selected one when on screen, else the topmost shown.
    QScrollBar* scroll = table_->verticalScrollBar();
    std::optional<int32_t> anchor;
    int anchorTop = 0;
    if (const auto picked = selection()) {
        if (const auto row = rows_->rowOf(*picked)) {
            const QRect r = table_->visualRect(rows_->index(*row, 0));
            // A partly visible row is good enough. In a viewport 400 pixels high, a row from -10
            // to 20 counts, while one that starts at 400 does not.
            if (r.isValid() && r.bottom() >= 0 && r.top() < table_->viewport()->height()) {
                anchor = picked;
                anchorTop = r.top();
            }
        }
    }
    if (!anchor) {
        // The point lies just inside the top left corner. An empty table gives an invalid index,
        // hence no anchor, and the scroll bar is then left alone.
        const QModelIndex top = table_->indexAt(QPoint(1, 1));
        if (top.isValid()) {
            anchor = top.data(ActivityRows::pidRole).value<int32_t>();
            anchorTop = table_->visualRect(top).top();
        }
    }

    // Kept apart from the anchor: a selected row scrolled out of sight is not the anchor, yet its
    // selection must still be cleared when its application goes.
    const std::optional<int32_t> picked = selection();
    rows_->setRows(model_->sorted());
    // The selection is the application's: when it has gone, no neighbour takes its place.
    if (picked && !rows_->rowOf(*picked)) table_->clearSelection();

    // New rows get their buttons; kept ones learn the new flags.
    for (int row = 0; row < rows_->rowCount(); ++row) {
        const QModelIndex cell = rows_->index(row, ActivityRows::actions);
        const AppUsage& app = rows_->rows()[size_t(row)];
        // A cell widget stays with its row when the model moves it, so a kept application is
        // updated in place instead of getting new buttons under the pointer.
        if (QWidget* holder = table_->indexWidget(cell)) {
            if (auto* actions = holder->findChild<AppActions*>()) actions->setApp(app);
            continue;
        }
        auto* holder = new QWidget;
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(6, 0, 6, 0);
        const int32_t pid = app.pid;
        // The callback keeps the process id, not the row or the usage record, as both are out of
        // date after the next refresh. It finds the row at the moment of the click and does
        // nothing when the application has left the table.
        auto* actions = new AppActions(model_, app, false, [this, pid] {
            if (const auto row = rows_->rowOf(pid)) askForceQuit(rows_->rows()[size_t(*row)]);
        });
        line->addWidget(actions);
        line->addStretch(1);
        // The table takes ownership of the holder here, which is why it was made without a parent,
        // and deletes it when its row goes.
        table_->setIndexWidget(cell, holder);
    }
    if (anchor) {
        if (const auto row = rows_->rowOf(*anchor)) {
            // The view may put off its layout after a model change; forcing it now makes
            // visualRect answer for the new order.
            table_->doItemsLayout();
            const int now = table_->visualRect(rows_->index(*row, 0)).top();
            // An anchor that was at 60 and is now at 140 moves a scroll value of 200 to 280. Both
            // distances are in pixels, so this needs a table that scrolls by pixel, not by item.
            scroll->setValue(scroll->value() + now - anchorTop);
        }
    }
}

// Only the first id is used. The result is a copy, so it stays valid when the model replaces its
// list.
std::optional<AppUsage> ActivityView::lookup(const std::vector<int32_t>& pids) const {
    if (pids.empty() || !model_) return std::nullopt;
    for (const auto& a : model_->apps())
        if (a.pid == pids.front()) return a;
    return std::nullopt;
}

QMenu* ActivityView::menuFor(const std::vector<int32_t>& pids) {
    if (const auto app = lookup(pids)) {
        // The callback owns this copy, so the confirmation can still name the application if it
        // leaves the list while the menu is open.
        const AppUsage copy = *app;
        return AppMenu::make(
            model_, copy, [this, copy] { askForceQuit(copy); }, this);
    }
    auto* empty = new QMenu(this);
    empty->setObjectName(QStringLiteral("appMenu"));
    return empty;
}

void ActivityView::primaryAction(const std::vector<int32_t>& pids) {
    // lookup finds nothing when the model is gone, so model_ needs no check of its own here.
    if (const auto app = lookup(pids)) model_->activate(*app);
}

void ActivityView::askForceQuit(const AppUsage& app) {
    // One confirmation at a time: further requests are dropped while it exists. The box deletes
    // itself on closing, which resets this weak pointer and lets the next request through.
    if (confirmation_) return;
    forceQuitTarget_ = app;
    // The callback holds the model weakly, so confirming after the model has been destroyed does
    // nothing.
    QPointer<ActivityModel> model = model_;
    confirmation_ = forceQuitAlert(this, forceQuitTarget_, [model](const AppUsage& target) {
        if (model) model->forceQuit(target);
    });
    // Closing it in any way clears the target.
    connect(confirmation_, &QDialog::finished, this, [this] { forceQuitTarget_.reset(); });
}
