/*
 * Shows the performance pane: launch items, links to two further pages and the maintenance tasks,
 * in a stack with at most one of those pages on top. User actions go to the PerformanceModel, and
 * its signals come back to three functions: rebuildItems() replaces the launch rows, while
 * refreshSummaries() and refreshTasks() update widgets that stay. The first load starts when the
 * pane is shown, not when it is built. push() and pop() keep the path, the open page and the stack
 * in step.
 */
#include "Views/Performance/PerformanceView.h"

#include "App/Models/AppState.h"
#include "App/Models/PerformanceModel.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"
#include "Views/Performance/BackgroundAppsPage.h"
#include "Views/Performance/PerformanceTexts.h"
#include "Views/Performance/PerformanceWidgets.h"
#include "Views/Performance/PrivacyPage.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The symbol follows the height of the caption font less 3, so a height of 15 gives a symbol of
// 12. Its colour is taken from the parent's palette now and is fixed in the pixmap.
QLabel* lockMark(QWidget* parent) {
    auto* lock = new QLabel(parent);
    lock->setObjectName(QStringLiteral("lock"));
    const QFont caption2 = Theme::font(Theme::TextStyle::caption);
    lock->setPixmap(Theme::symbolPixmap(QStringLiteral("lock.fill"), QFontMetrics(caption2).height() - 3,
                                        Theme::foreground(Theme::Level::tertiary, parent->palette()),
                                        parent->devicePixelRatioF()));
    return lock;
}

// The footer line of a section: a secondary text, a flexible space, a link button.
QWidget* footerWithLink(const QString& words, const QString& link, const QString& linkName,
                        std::function<void()> action) {
    auto* footer = new QWidget;
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(4, 0, 4, 0);
    line->setSpacing(12);
    auto* label = Form::label(words, Theme::TextStyle::footnote, Theme::Level::secondary);
    label->setWordWrap(true);
    line->addWidget(label, 1);
    auto* button = new QPushButton(link);
    button->setObjectName(linkName);
    Form::link(button);
    button->setFont(Theme::font(Theme::TextStyle::footnote));
    // The action moves into the handler and lives as long as the button, which is the connection's
    // context. An empty action makes the click do nothing.
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] {
        if (action) action();
    });
    line->addWidget(button, 0, Qt::AlignTop);
    return footer;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// PageRow

PageRow::PageRow(const QString& symbol, NamedColor color, const QString& title, QWidget* parent)
    : QWidget(parent) {
    // The button fills the whole row: the row's own margins are zero and the padding goes into the
    // button's inner layout, so a click on the padding counts too.
    auto* button = new RowButton(this);
    button->setCursor(Qt::PointingHandCursor);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(button);
    button->row()->setContentsMargins(0, 2, 0, 2);
    button->row()->setSpacing(12);
    button->addWidget(new IconTile(symbol, Theme::color(color)));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* name = Form::label(title, Theme::TextStyle::body);
    name->setObjectName(QStringLiteral("title"));
    // Stays empty until setDetail() is called; the view does that from refreshSummaries().
    detail_ = Form::label({}, Theme::TextStyle::caption, Theme::Level::secondary);
    detail_->setObjectName(QStringLiteral("detail"));
    titles->addWidget(name);
    titles->addWidget(detail_);
    button->addLayout(titles);
    button->addStretch(1);
    button->addWidget(new SymbolLabel(QStringLiteral("chevron.right"), 12,
                                      Theme::foreground(Theme::Level::tertiary, palette())));
    // Passes the button's click on as the row's own signal, so that the view need not know about
    // the button inside.
    connect(button, &RowButton::clicked, this, &PageRow::clicked);
}

// The label is reused for every text, so the colour is set in both cases. Without the second one
// the orange would remain after the warning had gone.
void PageRow::setDetail(const QString& detail, bool warning) {
    detail_->setText(detail);
    warning_ = warning;
    if (warning)
        Form::tint(detail_, Theme::color(NamedColor::orange));
    else
        Form::tint(detail_, Theme::Level::secondary);
}

QString PageRow::detail() const {
    return detail_->text();
}

// ---------------------------------------------------------------------------------------------------------------
// LaunchItemRow

LaunchItemRow::LaunchItemRow(AppState& state, LaunchItem item, PerformanceActions actions,
                             std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), state_(state), item_(std::move(item)), actions_(std::move(actions)),
      onRemove_(std::move(onRemove)) {
    // The row shows the item as it was when the row was built and has no way to refresh itself. A
    // change in the model reaches the screen when rebuildItems() replaces the row.
    setObjectName(QStringLiteral("launch:") + text(item_.url));
    setToolTip(Form::plainToolTip(PerformanceTexts::launchTooltip(item_)));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    line->addWidget(new AppIcon(item_.appURL, QStringLiteral("gearshape.2.fill"), this));

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* name = Form::label(text(item_.name), Theme::TextStyle::body);
    name->setObjectName(QStringLiteral("name"));
    // A name read from the system must not be taken for rich text, which a QLabel would otherwise
    // detect from tags in it.
    name->setTextFormat(Qt::PlainText);
    nameLine->addWidget(name);
    if (item_.needsAdmin()) nameLine->addWidget(lockMark(this));
    nameLine->addStretch(1);
    titles->addLayout(nameLine);
    // Cut in the middle, so that both the scope at the start and the end of the label, often the
    // part that tells similar items apart, remain readable.
    auto* scope = new ElidedLabel(PerformanceTexts::scopeLine(item_), Qt::ElideMiddle);
    scope->setObjectName(QStringLiteral("scope"));
    scope->setFont(Theme::font(Theme::TextStyle::caption));
    Form::tint(scope, Theme::Level::secondary);
    titles->addWidget(scope);
    line->addLayout(titles, 1);

    // Both flags are needed: an item that is enabled but not loaded shows no mark, and neither
    // does one that is still loaded after being disabled.
    if (item_.isEnabled && item_.isLoaded) {
        auto* running = Form::label(QStringLiteral("En marcha"), Theme::TextStyle::caption);
        running->setObjectName(QStringLiteral("running"));
        Form::tint(running, Theme::color(NamedColor::green));
        line->addWidget(running);
    }
    auto* toggle = new Switch(this);
    toggle->setObjectName(QStringLiteral("switch"));
    toggle->setOn(item_.isEnabled);
    toggle->setToolTip(item_.isEnabled ? QStringLiteral("Desactivar") : QStringLiteral("Activar"));
    line->addWidget(toggle);
    // Asks for the opposite of the item's stored state, not for what the switch shows, so the
    // request does not depend on how the switch moves when clicked.
    connect(toggle, &Switch::clicked, this,
            [this] { state_.performance()->toggle(item_, !item_.isEnabled); });
}

QMenu* LaunchItemRow::contextMenu() {
    // A new menu is made for each call and deletes itself on closing. It is also a child of the
    // row, so it goes with the row if that is destroyed first.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor iconColor = menu->palette().color(QPalette::Text);
    for (const auto& entry : PerformanceTexts::launchMenu(item_)) {
        // Has to come before addAction(), since a divider has no text or symbol; its case in the
        // switch below only completes the enum.
        if (entry.action == PerformanceTexts::LaunchAction::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(Theme::symbolIcon(entry.symbol, iconColor), entry.text);
        switch (entry.action) {
        case PerformanceTexts::LaunchAction::reveal:
            // The function and the path are copied into the handler, so it reads nothing from the
            // row.
            connect(action, &QAction::triggered, menu, [reveal = actions_.reveal, url = item_.url] {
                if (reveal) reveal(url);
            });
            break;
        case PerformanceTexts::LaunchAction::copyProgram:
            connect(action, &QAction::triggered, menu, [copy = actions_.copy, program = item_.program] {
                if (copy) copy(program);
            });
            break;
        case PerformanceTexts::LaunchAction::remove:
            // This one does read a member of the row, so the row itself is the context and the
            // connection ends with it.
            connect(action, &QAction::triggered, this, [this] {
                if (onRemove_) onRemove_();
            });
            break;
        case PerformanceTexts::LaunchAction::divider:
            break;
        }
    }
    return menu;
}

void LaunchItemRow::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once and leaves the menu open, so the menu has to free itself on closing,
    // as contextMenu() arranged.
    contextMenu()->popup(event->globalPos());
}

// ---------------------------------------------------------------------------------------------------------------
// MaintenanceRow

MaintenanceRow::MaintenanceRow(AppState& state, MaintenanceTask task, QWidget* parent)
    : QWidget(parent), state_(state), task_(std::move(task)) {
    // Unlike the launch rows, this one lives as long as the view's section: the constructor sets
    // what is fixed in the task, and refresh() updates what changes.
    setObjectName(QStringLiteral("task:") + text(task_.id));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(12);
    // Held at the top, because the detail and the caution can wrap and make the row much taller
    // than the tile.
    line->addWidget(new IconTile(text(task_.symbol), Theme::color(task_.color)), 0, Qt::AlignTop);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto* title = Form::label(text(task_.title), Theme::TextStyle::body);
    title->setObjectName(QStringLiteral("title"));
    titleLine->addWidget(title);
    if (task_.needsAdmin) titleLine->addWidget(lockMark(this));
    titleLine->addStretch(1);
    titles->addLayout(titleLine);
    detail_ = Form::label({}, Theme::TextStyle::caption, Theme::Level::secondary);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setWordWrap(true);
    titles->addWidget(detail_);
    // Only a task with a caution gets this label. It is part of the task itself, so refresh() has
    // no need to touch it.
    if (task_.caution) {
        auto* caution = Form::label(text(*task_.caution), Theme::TextStyle::caption);
        caution->setObjectName(QStringLiteral("caution"));
        caution->setWordWrap(true);
        Form::tint(caution, Theme::color(NamedColor::orange));
        titles->addWidget(caution);
    }
    line->addLayout(titles, 1);

    outcome_ = new QWidget(this);
    outcome_->setObjectName(QStringLiteral("outcome"));
    auto* outcomeLine = new QHBoxLayout(outcome_);
    outcomeLine->setContentsMargins(0, 0, 0, 0);
    outcomeLine->setSpacing(4);
    outcomeIcon_ = new QLabel(outcome_);
    outcomeText_ = Form::label({}, Theme::TextStyle::caption);
    outcomeText_->setObjectName(QStringLiteral("outcomeText"));
    outcomeText_->setTextFormat(Qt::PlainText);
    outcomeLine->addWidget(outcomeIcon_);
    outcomeLine->addWidget(outcomeText_);
    // The outcome starts both transparent and hidden: hidden so that it takes no room in the row,
    // transparent so that the first outcome can fade in. refresh() relies on this effect being
    // installed.
    auto* fade = new QGraphicsOpacityEffect(outcome_);
    fade->setOpacity(0);
    outcome_->setGraphicsEffect(fade);
    outcome_->hide();
    line->addWidget(outcome_);

    run_ = new QPushButton(QStringLiteral("Ejecutar"), this);
    run_->setObjectName(QStringLiteral("run"));
    Form::glass(run_);
    // The width is fixed at 80 because the text is emptied while the task runs. A button sized by
    // its text would shrink and shift the row.
    run_->setFixedWidth(64 + 16);
    spinner_ = Spinner::inside(run_, 14);
    spinner_->setColor(run_->palette().color(QPalette::ButtonText));
    line->addWidget(run_);
    connect(run_, &QPushButton::clicked, this, [this] { state_.performance()->run(task_); });
    // Must come last, since it uses the labels, the button, the spinner and the effect created
    // above. It also picks up a task that was already running or finished before this row existed.
    refresh();
}

// Brings the row to the model's present state and can be called at any time, even when nothing
// about this task has changed. The one thing it remembers between calls is whether an outcome was
// there, which decides about fading.
void MaintenanceRow::refresh() {
    const PerformanceModel* model = state_.performance();
    detail_->setText(PerformanceTexts::maintenanceDetail(task_, model->snapshotCount()));
    // The model keeps the running tasks by id. While this one is among them the button is
    // disabled, so it cannot be started a second time from here, and the spinner stands where the
    // text was.
    const bool running = model->running().contains(task_.id);
    run_->setText(running ? QString() : QStringLiteral("Ejecutar"));
    spinner_->setVisible(running);
    run_->setEnabled(!running);

    const auto found = model->outcomes().find(task_.id);
    const bool has = found != model->outcomes().end();
    // The cast is unchecked. It holds because the constructor gives outcome_ an effect of exactly
    // this type.
    auto* fade = static_cast<QGraphicsOpacityEffect*>(outcome_->graphicsEffect());
    if (has) {
        const auto& outcome = found->second;
        // A failure is drawn in the secondary colour, not in a warning one; the cross in place of
        // the tick is what tells the two apart.
        const QColor color = outcome.ok ? Theme::color(NamedColor::green)
                                        : Theme::foreground(Theme::Level::secondary, palette());
        outcomeIcon_->setPixmap(Theme::symbolPixmap(outcome.ok ? QStringLiteral("checkmark.circle.fill")
                                                               : QStringLiteral("xmark.circle.fill"),
                                                    12, color, devicePixelRatioF()));
        // One line: a tool's last line can be very long, so it is cut to a width here and shown whole as
        // tooltip.
        const QString message = text(outcome.message.substr(0, 1000));
        // Both texts start from at most the first 1000 bytes of the message. The label is then cut
        // to 260 pixels, while the tooltip gets everything that was kept.
        outcomeText_->setText(outcomeText_->fontMetrics().elidedText(message, Qt::ElideRight, 260));
        Form::tint(outcomeText_, color);
        outcome_->setToolTip(Form::plainToolTip(message));
        outcome_->show();
        // Fades in only when there was no outcome before. One that replaces another changes the
        // text in place, without blinking.
        if (!hadOutcome_) Animation::animate(fade, "opacity", 1.0, Animation::snappyUI());
    } else if (hadOutcome_) {
        auto* out = Animation::animate(fade, "opacity", 0.0, Animation::snappyUI());
        // Hiding waits for the end of the fade, or the text would vanish at once. The model is
        // asked again at that point, because a new outcome may have arrived meanwhile and must not
        // be hidden by the old fade.
        connect(out, &QAbstractAnimation::finished, outcome_, [this] {
            if (!state_.performance()->outcomes().contains(task_.id)) outcome_->hide();
        });
    }
    // Set at the very end, since both branches above compare with the value from the previous
    // call.
    hadOutcome_ = has;
}

// ---------------------------------------------------------------------------------------------------------------
// PerformanceView

PerformanceView::PerformanceView(AppState& state, QWidget* parent, PerformanceActions actions)
    : QWidget(parent), state_(state), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("performanceView"));
    stack_ = new QStackedLayout(this);
    // The root page stays in the stack for the life of the view. The other pages are put beside it
    // by push() and destroyed by pop().
    root_ = new QWidget(this);
    stack_->addWidget(root_);
    auto* column = new QVBoxLayout(root_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new PaneHeader(QStringLiteral("Rendimiento"), root_);
    auto* refresh = new QPushButton(QStringLiteral("Actualizar"), root_);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setIcon(
        Theme::symbolIcon(QStringLiteral("arrow.clockwise"), refresh->palette().color(QPalette::ButtonText)));
    refresh->setToolTip(QStringLiteral("Actualizar"));
    Form::glass(refresh);
    header_->addTrailing(refresh);
    column->addWidget(header_);
    auto* page = new FormPage(root_);
    column->addWidget(page, 1);

    launch_ = page->addSection();
    launch_->setObjectName(QStringLiteral("launchSection"));
    launch_->setHeader(QStringLiteral("Se abren solos"));
    PerformanceLayout::addFooter(
        launch_, footerWithLink(QStringLiteral("Agentes y servicios que macOS arranca al iniciar sesión. "
                                               "Desactivar no borra nada y se puede deshacer."),
                                QStringLiteral("Ítems de inicio en Ajustes…"),
                                QStringLiteral("loginItemsLink"), [open = actions_.openLoginItemsSettings] {
                                    if (open) open();
                                }));

    auto* pages = page->addSection();
    pages->setObjectName(QStringLiteral("pagesSection"));
    background_ = new PageRow(QStringLiteral("clock.arrow.2.circlepath"), NamedColor::blue,
                              QStringLiteral("Permitidas en segundo plano"));
    background_->setObjectName(QStringLiteral("backgroundLink"));
    privacy_ = new PageRow(QStringLiteral("hand.raised.fill"), NamedColor::indigo,
                           QStringLiteral("Permisos de privacidad"));
    privacy_->setObjectName(QStringLiteral("privacyLink"));
    pages->addRow(background_);
    pages->addRow(privacy_);
    connect(background_, &PageRow::clicked, this, [this] { push(Page::background); });
    connect(privacy_, &PageRow::clicked, this, [this] { push(Page::privacy); });

    auto* maintenance = page->addSection();
    maintenance->setObjectName(QStringLiteral("maintenanceSection"));
    maintenance->setHeader(QStringLiteral("Mantenimiento"));
    // The rows are made once, from the catalog, and tasks_ keeps plain pointers to them. Clearing
    // this section without emptying tasks_ would leave refreshTasks() with dangling pointers.
    for (const auto& task : MaintenanceCatalog::all()) {
        auto* row = new MaintenanceRow(state_, task);
        tasks_.push_back(row);
        maintenance->addRow(row);
    }
    maintenance->setFooter(QStringLiteral("Las tareas marcadas con 🔒 piden tu contraseña de administrador."));

    PerformanceModel* model = state_.performance();
    connect(refresh, &QPushButton::clicked, model, &PerformanceModel::load);
    connect(model, &PerformanceModel::itemsChanged, this, &PerformanceView::rebuildItems);
    // The loading state needs the same function as the items, because the searching row depends on
    // both.
    connect(model, &PerformanceModel::isLoadingChanged, this, &PerformanceView::rebuildItems);
    // Four signals of one type lead to the same function, which reads everything afresh, so it
    // does not matter which of them arrived or in what order.
    for (auto signal : {&PerformanceModel::backgroundAppsChanged, &PerformanceModel::backgroundLoadedChanged,
                        &PerformanceModel::backgroundResetPendingChanged, &PerformanceModel::privacyChanged})
        connect(model, signal, this, &PerformanceView::refreshSummaries);
    connect(&state_, &AppState::hasFullDiskAccessChanged, this, &PerformanceView::refreshSummaries);
    for (auto signal : {&PerformanceModel::runningChanged, &PerformanceModel::outcomesChanged,
                        &PerformanceModel::snapshotCountChanged})
        connect(model, signal, this, &PerformanceView::refreshTasks);
    // Draws the state the model already has, as the signals report later changes only. The task
    // rows are not refreshed here because each did so in its own constructor.
    rebuildItems();
    refreshSummaries();
}

// Loads only if there are no items, so coming back to the pane keeps the list without a new
// search. A reload of a filled list is left to the button in the header.
void PerformanceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (state_.performance()->items().empty()) state_.performance()->load();
}

void PerformanceView::rebuildItems() {
    const PerformanceModel* model = state_.performance();
    header_->setSubtitle(PerformanceTexts::subtitle(model->items()));
    launch_->clearRows();
    // The searching row appears only while there is nothing else to show. During a reload the
    // items already known stay visible until the new ones arrive.
    if (model->isLoading() && model->items().empty()) {
        auto* searching = new QWidget;
        searching->setObjectName(QStringLiteral("searching"));
        auto* line = new QHBoxLayout(searching);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(8);
        line->addWidget(new Spinner(14));
        line->addWidget(
            Form::label(QStringLiteral("Buscando…"), Theme::TextStyle::body, Theme::Level::secondary));
        line->addStretch(1);
        launch_->addRow(searching);
    }
    // The callback holds its own copy of the item, because the model's list may have been replaced
    // by the time the menu entry is chosen.
    for (const auto& item : model->items())
        launch_->addRow(new LaunchItemRow(state_, item, actions_, [this, item] { askRemove(item); }));
}

// Updates the two links in place. Their orange colour depends on orphans alone, so denied
// permissions are counted in the text but do not colour it.
void PerformanceView::refreshSummaries() {
    const PerformanceModel* model = state_.performance();
    const auto orphaned = model->orphanedBackground();
    background_->setDetail(PerformanceTexts::backgroundSummary(model->backgroundResetPending(),
                                                               model->backgroundLoaded(),
                                                               model->backgroundApps(), int(orphaned.size())),
                           !orphaned.empty());
    const auto& clients = model->privacy();
    const bool orphan =
        std::any_of(clients.begin(), clients.end(), [](const PrivacyClient& c) { return c.isOrphan(); });
    privacy_->setDetail(PerformanceTexts::privacySummary(state_.hasFullDiskAccess(), clients), orphan);
}

void PerformanceView::refreshTasks() {
    for (auto* row : tasks_)
        row->refresh();
}

void PerformanceView::askRemove(const LaunchItem& item) {
    // While one question is open a second request is dropped, so removing_ and the box on screen
    // are about the same item.
    if (confirmation_) return;
    // Holds the item in question until the box is finished, which happens for either answer. The
    // deletion uses the callback's own copy instead, so it works whether removing_ is reset before
    // or after it runs.
    removing_ = item;
    // The answer may come after the model has gone; the guarded pointer is then null and nothing
    // is removed.
    QPointer<PerformanceModel> model(state_.performance());
    confirmation_ =
        confirmAction(this, PerformanceTexts::deleteTitle(item), PerformanceTexts::deleteMessage(),
                      QStringLiteral("Eliminar"), [model, item] {
                          if (model) model->remove(item);
                      });
    connect(confirmation_, &QMessageBox::finished, this, [this] { removing_.reset(); });
}

void PerformanceView::push(Page page) {
    if (!path_.empty()) return; // the pages lead nowhere further
    path_.push_back(page);
    // The page is made a child of this view, so the callback's pointer to the view stays good for
    // as long as the page can use it.
    auto back = [this] { pop(); };
    if (page == Page::background)
        page_ = new BackgroundAppsPage(state_, actions_, back, this);
    else
        page_ = new PrivacyPage(state_, actions_, back, this);
    // The page has to be in the stack before it can become the current one. The root page is kept
    // and only covered, so its rows and connections stay alive.
    stack_->addWidget(page_);
    stack_->setCurrentWidget(page_);
}

void PerformanceView::pop() {
    // Makes a repeated call harmless: once the path is empty there is no page left to close.
    if (path_.empty()) return;
    path_.pop_back();
    // The root page is made current first, so that removing the other page does not leave the
    // stack to choose what to show.
    stack_->setCurrentWidget(root_);
    if (page_) {
        // Leaving the stack does not end the page: it is still a child of this view, so it is also
        // hidden until its deferred deletion takes place. The pointer is cleared at once, so
        // nothing reaches the page in between.
        stack_->removeWidget(page_);
        page_->hide();
        page_->deleteLater(); // it may be running the very click that went back
        page_ = nullptr;
    }
    refreshSummaries();
}
