/*
 * Builds the tray popup: two meters, the busiest applications and the rows of commands, with the
 * widgets they are drawn by. Signals of the state and the activity model lead to the refresh
 * functions, which rewrite labels and rows; clicks go the other way, to the model, the state or
 * the callbacks in the actions. The activity model may be null, and the panel checks for that
 * before calling it. Application rows are matched by process id and place, so the one under the
 * pointer survives a refresh. The panel is meant to be shown through present(), which sizes and
 * places it and resets the flag by which changeEvent decides to close it.
 */
#include "Views/Shell/MenuBarPanel.h"

#include "App/Models/CleanModel.h"
#include "Views/Activity/ActivityTexts.h"
#include "Views/Activity/AppControls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int panelWidth = 320;
// The upper limit for the list; refreshApps shows fewer when fewer are running.
constexpr size_t shownApps = 7;

// Derived from the widget's own text colour, so fills follow its palette. The given opacity
// replaces whatever opacity that colour had.
QColor faint(const QWidget* w, double alpha = 0.1) {
    QColor c = Theme::foreground(Theme::Level::primary, w->palette());
    c.setAlphaF(alpha);
    return c;
}

void focusRing(QPainter& painter, const QRectF& r, double radius) {
    painter.setPen(QPen(Theme::accent(), 1.5));
    painter.setBrush(Qt::NoBrush);
    // A pen 1.5 wide is centred on its path, so the path moves in by half of that, 0.75, on each
    // side. Otherwise the widget's edge would clip the outer half of the ring.
    painter.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}

// "Lo que más consume": 12 points, semibold, secondary, inset 14 at the sides and 6 above and below.
QLabel* sectionTitle(const QString& text) {
    // Made without a parent; the layout it is added to supplies one.
    auto* title = Form::plainLabel(text, Form::systemFont(12, QFont::DemiBold),
                                   Theme::foreground(Theme::Level::secondary), nullptr);
    title->setContentsMargins(14, 6, 14, 6);
    return title;
}

// A divider line inset 14 at the sides and 5 above and below.
class MenuDivider : public QWidget {
  public:
    // 5 above, 1 for the line and 5 below make 11, which is why the line is drawn at y = 5.
    MenuDivider() { setFixedHeight(11); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(14, 5, width() - 28, 1), faint(this, 0.15));
    }
};

// Gives a group of rows its own side margins, as the panel's column has none. setLayout hands the
// layout to the box and moves widgets already in it there; the box gets its parent when the caller
// adds it to the column.
QWidget* inset(QLayout* content, int side, int bottom = 0) {
    auto* box = new QWidget;
    content->setContentsMargins(side, 0, side, bottom);
    box->setLayout(content);
    return box;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Rows

MenuRow::MenuRow(const QString& symbol, const QString& title, const QString& shortcut, QWidget* parent)
    : QPushButton(title, parent), symbol_(symbol), shortcut_(shortcut) {
    // paintEvent draws the whole row itself, so the button's own frame is not wanted.
    setFlat(true);
    setAutoDefault(true); // Return presses the focused row, as in a menu
    // Focus comes by Tab only, so a mouse click does not leave a focus ring on the row.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Form::systemFont(13));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize MenuRow::sizeHint() const {
    const int line = fontMetrics().height();
    // With a symbol the 24 circle and 6 of air give 30. Without one the text decides, counted as
    // at least 16: a line of 15 gives 24, a line of 17 gives 25.
    const int height = symbol_.isEmpty() ? std::max(line, 16) + 8 : 24 + 6;
    return {200, height};
}

void MenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    if (hover_ || isDown()) {
        painter.setPen(Qt::NoPen);
        // Pressed is stronger than hovered, so a click is visible under the pointer.
        painter.setBrush(faint(this, isDown() ? 0.16 : 0.1));
        painter.drawRoundedRect(frame, 6, 6);
    }
    if (hasFocus()) focusRing(painter, frame, 6);
    double x = 9;
    const QColor ink = Theme::foreground(Theme::Level::primary, palette());
    if (!symbol_.isEmpty()) {
        // Centred in the height: a row of 30 puts the circle at y = 3.
        const QRectF circle(x, (height() - 24) / 2.0, 24, 24);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faint(this));
        painter.drawEllipse(circle);
        const double side = 11;
        Theme::drawSymbol(painter,
                          QRectF(circle.center().x() - side / 2, circle.center().y() - side / 2, side, side),
                          symbol_, ink);
        // The title starts at 9 + 32 = 41 beside a symbol, and at 9 in a row without one.
        x += 24 + 8;
    }
    double right = width() - 9;
    if (!shortcut_.isEmpty()) {
        const QFont small = Form::systemFont(12);
        // The shortcut is measured in its own smaller font; the row's metrics would reserve too
        // much.
        const QFontMetrics m(small);
        const int w = m.horizontalAdvance(shortcut_);
        painter.setFont(small);
        painter.setPen(Theme::foreground(Theme::Level::secondary, palette()));
        painter.drawText(QRectF(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter, shortcut_);
        // Reserves the shortcut and a gap of 8. In a row 310 wide with a shortcut of 50, the title
        // must end at 243 instead of 301.
        right -= w + 8;
    }
    painter.setFont(font());
    painter.setPen(ink);
    // In a row narrower than its fixed parts the difference would be negative; the floor of 0
    // keeps the rectangle and the eliding valid.
    const QRectF words(x, 0, std::max(0.0, right - x), height());
    painter.drawText(words, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(words.width())));
}

void MenuRow::enterEvent(QEnterEvent*) {
    hover_ = true;
    // paintEvent reads the flag, so the highlight appears only with a repaint.
    update();
}

void MenuRow::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    // Makes a click flip isChecked(), which the painting and the panel's handler both read.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double r = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? Theme::accent() : faint(this, 0.22));
    painter.drawRoundedRect(track, r, r);
    const double knob = track.height() - 3;
    // The knob keeps 1.5 from the track on every side. With a track from x = 1 that is 36 wide and
    // 20 high, the knob measures 17 and its left edge moves from 2.5 when off to 18.5 when on.
    const double left = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(left, track.top() + 1.5, knob, knob));
    // The ring follows the full rectangle, which lies 1 outside the track, hence the radius larger
    // by 1.
    if (hasFocus()) focusRing(painter, QRectF(rect()), r + 1);
}

void ToggleSwitch::keyPressEvent(QKeyEvent* event) {
    // The base class sees the key only when pressOnReturn did not take it, so one key press is not
    // handled twice.
    if (!pressOnReturn(this, event)) QAbstractButton::keyPressEvent(event);
}

Meter::Meter(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    const QColor secondary = Theme::foreground(Theme::Level::secondary, palette());
    auto* name = Form::plainLabel(label, Form::systemFont(12), secondary, this);
    // Fixed widths for the name here and the percentage below let the bars of stacked meters line
    // up, and keep a bar from moving when the figure gains a digit.
    name->setFixedWidth(58);
    row->addWidget(name);
    bar_ = new LinearBar(Theme::accent(), 5, this);
    row->addWidget(bar_, 1);
    percent_ = Form::plainLabel({}, Form::systemFont(12), secondary, this);
    percent_->setObjectName(QStringLiteral("percent"));
    percent_->setFixedWidth(38);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(percent_);
    setValue(0);
}

void Meter::setValue(double value) {
    // An unchanged value ends here, so frequent refreshes cost no repaint.
    if (value == value_) return;
    value_ = value;
    bar_->setFraction(ActivityTexts::meterValue(value));
    // The warning colour and the percentage are worked out from the value as given, not from the
    // one prepared for the bar.
    bar_->setTint(ActivityTexts::meterIsHigh(value) ? Theme::color(NamedColor::red) : Theme::accent());
    percent_->setText(ActivityTexts::meterPercent(value));
}

QString Meter::percentText() const {
    return percent_->text();
}

QColor Meter::barTint() const {
    return bar_->tint();
}

MenuAppRow::MenuAppRow(ActivityModel* model, const AppUsage& app,
                       std::function<void(const AppUsage&)> onForceQuit, std::function<void()> afterActivate,
                       QWidget* parent)
    : QWidget(parent), model_(model), app_(app), onForceQuit_(std::move(onForceQuit)),
      afterActivate_(std::move(afterActivate)) {
    setObjectName(QStringLiteral("appRow"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(26);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 0, 9, 0);
    row->setSpacing(8);
    icon_ = new QLabel(this);
    icon_->setFixedSize(20, 20);
    row->addWidget(icon_);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(Form::systemFont(13));
    // Takes the text's length out of the layout, so a long name cannot widen the row; refresh
    // shortens it instead.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name_, 1);
    row->addSpacing(4);
    value_ = Form::plainLabel({}, Form::systemFont(12), Theme::foreground(Theme::Level::secondary), this);
    value_->setObjectName(QStringLiteral("value"));
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(value_);
    // The callback reads app_ when the button is pressed, so after setApp it passes on the current
    // data and not that of construction.
    actions_ = new AppActions(model_, app_, true, [this] {
        if (onForceQuit_) onForceQuit_(app_);
    });
    actions_->hide();
    row->addWidget(actions_);
    // The sort order decides which figure the row shows, so a change of order has to rewrite it.
    if (model_) connect(model_, &ActivityModel::sortChanged, this, &MenuAppRow::refresh);
    // The buttons stay while the keyboard is on the row or one of them, so Tab can reach them.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] { showActions(); });
    // Comes last because it writes to the icon, name, figure and buttons, which must exist by
    // then.
    refresh();
}

MenuAppRow::~MenuAppRow() {
    // QWidget's own destructor hands the focus on, which would call back into this half-destroyed row.
    disconnect(focusWatch_);
}

QWidget* MenuAppRow::actions() const {
    return actions_;
}

void MenuAppRow::setApp(const AppUsage& app) {
    // Identical data stops here, which spares fetching the icon and shortening the name again.
    if (app == app_) return;
    app_ = app;
    // The buttons were built with the earlier data and have to be told separately.
    actions_->setApp(app_);
    refresh();
}

void MenuAppRow::refresh() {
    // Asks for pixels to match the screen's scale, so the icon stays sharp at 20 by 20.
    icon_->setPixmap(appIcon(app_).pixmap(QSize(20, 20), devicePixelRatioF()));
    if (model_) value_->setText(ActivityTexts::panelValue(app_, model_->sort()));
    const QString name = QString::fromStdString(app_.name);
    // A label that has not been laid out yet has no useful width, so the name is shortened to 120
    // at the least.
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideRight, std::max(name_->width(), 120)));
    name_->setToolTip(name.toHtmlEscaped()); // a tooltip would read markup in the name
    // Only the name fades; the figure stays fully drawn.
    QColor ink = Theme::foreground(Theme::Level::primary, palette());
    // Multiplies instead of setting 0.5, so a text colour that is already translucent is halved as
    // well.
    if (app_.isHidden) ink.setAlphaF(ink.alphaF() * 0.5);
    QPalette p = name_->palette();
    p.setColor(QPalette::WindowText, ink);
    name_->setPalette(p);
    showActions();
}

void MenuAppRow::showActions() {
    QWidget* focus = QApplication::focusWidget();
    // No widget may have the focus at all, hence the null check. isAncestorOf covers the buttons
    // inside the row.
    const bool on = hover_ || (focus && (focus == this || isAncestorOf(focus)));
    actions_->setVisible(on);
    // Figure and buttons take turns in the same place at the right end, so exactly one of them is
    // switched on.
    value_->setVisible(!on);
    // The hover fill and the focus ring are drawn by paintEvent and change along with this.
    update();
}

void MenuAppRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hover_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(faint(this));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    if (hasFocus()) focusRing(painter, QRectF(rect()), 6);
}

void MenuAppRow::enterEvent(QEnterEvent*) {
    hover_ = true;
    showActions();
}

void MenuAppRow::leaveEvent(QEvent*) {
    hover_ = false;
    showActions();
}

void MenuAppRow::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the row cancels the click, as on a button. Other mouse buttons do nothing
    // here; the context menu has its own event.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (model_) model_->activate(app_);
    // Runs after the application was activated; the panel passes a function that hides it.
    if (afterActivate_) afterActivate_();
}

void MenuAppRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (model_) model_->activate(app_);
        if (afterActivate_) afterActivate_();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The caller has to dispose of the menu, as contextMenuEvent does with its attribute.
QMenu* MenuAppRow::menu() {
    return AppMenu::make(
        model_, app_,
        [this] {
            if (onForceQuit_) onForceQuit_(app_);
        },
        this);
}

void MenuAppRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* m = menu();
    // popup() returns while the menu is still open, so it cannot be deleted here; it goes when it
    // closes.
    m->setAttribute(Qt::WA_DeleteOnClose);
    // For a request from the keyboard the pointer may be anywhere, so the menu opens at the middle
    // of the row.
    m->popup(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(rect().center())
                                                            : event->globalPos());
}

// ---------------------------------------------------------------------------------------------------------------
// Panel

MenuBarPanel::MenuBarPanel(AppState& state, MenuBarPanelActions actions, QWidget* parent)
    : QFrame(parent, Qt::Popup), state_(state), model_(state.activity()), actions_(std::move(actions)) {
    setFrameShape(QFrame::StyledPanel);
    setObjectName(QStringLiteral("trayPanel"));
    // With the width fixed, adjustSize changes the height alone.
    setFixedWidth(panelWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 8);
    header->addWidget(Form::plainLabel(QStringLiteral("Quon"), Form::systemFont(13, QFont::Bold),
                                       Theme::foreground(Theme::Level::primary), this));
    header->addStretch(1);
    available_ = Form::plainLabel({}, Form::systemFont(12), Theme::foreground(Theme::Level::secondary), this);
    available_->setObjectName(QStringLiteral("available"));
    header->addWidget(available_);
    column->addLayout(header);

    // 2. Meters.
    auto* meters = new QVBoxLayout;
    meters->setContentsMargins(14, 0, 14, 6);
    meters->setSpacing(6);
    disk_ = new Meter(QStringLiteral("Disco"), this);
    disk_->setObjectName(QStringLiteral("diskMeter"));
    memory_ = new Meter(QStringLiteral("Memoria"), this);
    memory_->setObjectName(QStringLiteral("memoryMeter"));
    meters->addWidget(disk_);
    meters->addWidget(memory_);
    column->addLayout(meters);
    column->addWidget(new MenuDivider);

    // 4. Section heading with the picker.
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 14, 0);
    heading->addWidget(sectionTitle(QStringLiteral("Lo que más consume")));
    heading->addStretch(1);
    auto* picker = new SortPicker(model_, true, this);
    picker->setFixedWidth(130);
    heading->addWidget(picker);
    column->addLayout(heading);

    // 5. The busiest applications.
    appList_ = new QVBoxLayout;
    appList_->setSpacing(0);
    // The inset of 5 and the row's own margin of 9 add up to 14, the margin of the header and the
    // meters, so the texts line up.
    column->addWidget(inset(appList_, 5));
    column->addWidget(new MenuDivider);

    // 7. Clean up, minimise, hide.
    auto* commands = new QVBoxLayout;
    commands->setSpacing(0);
    // Has no title yet: it depends on the scan and is written by refreshCleanup at the end of the
    // constructor.
    cleanup_ = new MenuRow(QStringLiteral("bubbles.and.sparkles"), {}, {}, this);
    cleanup_->setObjectName(QStringLiteral("cleanup"));
    auto* minimizeAll = new MenuRow(QStringLiteral("rectangle.stack.badge.minus"),
                                    QStringLiteral("Minimizar todas las ventanas"), {}, this);
    minimizeAll->setObjectName(QStringLiteral("minimizeAll"));
    auto* hideAll =
        new MenuRow(QStringLiteral("eye.slash"), QStringLiteral("Ocultar todas las apps"), {}, this);
    hideAll->setObjectName(QStringLiteral("hideAll"));
    for (auto* r : {cleanup_, minimizeAll, hideAll})
        commands->addWidget(r);
    column->addWidget(inset(commands, 5));
    column->addWidget(new MenuDivider);

    // 9. The program's own commands.
    auto* program = new QVBoxLayout;
    program->setSpacing(0);
    auto* open = new MenuRow({}, QStringLiteral("Abrir Quon"), {}, this);
    open->setObjectName(QStringLiteral("openMain"));
    auto* updates = new MenuRow({}, QStringLiteral("Buscar actualizaciones…"), {}, this);
    updates->setObjectName(QStringLiteral("checkForUpdates"));
    auto* notes = new MenuRow({}, OpenChangelogButton::label(), {}, this);
    notes->setObjectName(QStringLiteral("openChangelog"));
    auto* toggle = new QWidget(this);
    auto* toggleLine = new QHBoxLayout(toggle);
    // The same 9 at the sides at which a MenuRow without a symbol begins its title, so this line
    // is flush with its neighbours.
    toggleLine->setContentsMargins(9, 3, 9, 3);
    toggleLine->addWidget(Form::plainLabel(QStringLiteral("Abrir al iniciar sesión"), Form::systemFont(13),
                                           Theme::foreground(Theme::Level::primary), toggle));
    toggleLine->addStretch(1);
    launchAtLogin_ = new ToggleSwitch(toggle);
    launchAtLogin_->setObjectName(QStringLiteral("launchAtLogin"));
    launchAtLogin_->setAccessibleName(QStringLiteral("Abrir al iniciar sesión"));
    toggleLine->addWidget(launchAtLogin_);
    // One sequence serves both the text in the row and the action below, so what is shown and what
    // works agree. Qt maps CTRL to Command on macOS.
    const QKeySequence quitKeys(Qt::CTRL | Qt::Key_Q);
    auto* quit =
        new MenuRow({}, QStringLiteral("Salir de Quon"), quitKeys.toString(QKeySequence::NativeText), this);
    quit->setObjectName(QStringLiteral("quit"));
    // The type is spelled out because the list mixes MenuRow and plain QWidget pointers, from
    // which auto could not deduce one.
    for (QWidget* r : std::initializer_list<QWidget*>{open, updates, notes, toggle, quit})
        program->addWidget(r);
    column->addWidget(inset(program, 5, 6));

    // Command-Q of the panel is the row's click.
    auto* quitShortcut = new QAction(this);
    quitShortcut->setShortcut(quitKeys);
    // Limits the key to the panel and the widgets inside it, so it does not act in the program's
    // other windows.
    quitShortcut->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(quitShortcut);
    connect(quitShortcut, &QAction::triggered, quit, &QAbstractButton::click);

    connect(cleanup_, &QAbstractButton::clicked, this, &MenuBarPanel::openMain);
    connect(open, &QAbstractButton::clicked, this, &MenuBarPanel::openMain);
    connect(minimizeAll, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->minimizeAll();
    });
    connect(hideAll, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->hideAll();
    });
    connect(updates, &QAbstractButton::clicked, this, [this] {
        // The popup goes first, so it is not in front of what the callback opens.
        hide();
        if (actions_.checkForUpdates) actions_.checkForUpdates();
    });
    connect(notes, &QAbstractButton::clicked, this, [this] {
        hide();
        OpenChangelogButton::open(actions_.openWindow);
    });
    // clicked follows a click but not setChecked, so writing the state back below does not call
    // this handler again.
    connect(launchAtLogin_, &QAbstractButton::clicked, this, [this](bool on) {
        if (model_) model_->setLaunchAtLogin(on);
        // The switch shows what the model now says, whatever the click asked for.
        if (model_) launchAtLogin_->setChecked(model_->launchAtLogin());
    });
    connect(quit, &QAbstractButton::clicked, this, [this] {
        hide();
        // Without a callback the program quits by itself, queued so that this click is finished
        // before the event loop ends.
        if (actions_.quit)
            actions_.quit();
        else
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });

    connect(&state_, &AppState::diskChanged, this, &MenuBarPanel::refreshHeader);
    connect(&state_, &AppState::safeSizeChanged, this, &MenuBarPanel::refreshCleanup);
    connect(state_.clean(), &CleanModel::hasScannedChanged, this, &MenuBarPanel::refreshCleanup);
    if (model_) {
        connect(model_, &ActivityModel::appsChanged, this, &MenuBarPanel::refreshApps);
        connect(model_, &ActivityModel::sortChanged, this, &MenuBarPanel::refreshApps);
        connect(model_, &ActivityModel::memoryUsedChanged, this, &MenuBarPanel::refreshHeader);
        connect(model_, &ActivityModel::memoryTotalChanged, this, &MenuBarPanel::refreshHeader);
        connect(model_, &ActivityModel::launchAtLoginChanged, this,
                [this] { launchAtLogin_->setChecked(model_->launchAtLogin()); });
        // The signal reports later changes only, so the starting state is read once here.
        launchAtLogin_->setChecked(model_->launchAtLogin());
    }
    // Fills in what was created empty above; until the first signal nothing else would.
    refreshHeader();
    refreshCleanup();
    refreshApps();
}

void MenuBarPanel::refreshHeader() {
    const DiskInfo& disk = state_.disk();
    available_->setText(Theme::bytes(disk.available) + QStringLiteral(" disponibles"));
    disk_->setValue(disk.fraction());
    // Without a model the memory meter stays as it was built.
    if (model_) memory_->setValue(ActivityTexts::memoryFraction(model_->memoryUsed(), model_->memoryTotal()));
}

void MenuBarPanel::refreshCleanup() {
    // The title rests on both the scan state and the size, so either signal leads here and both
    // are read afresh.
    cleanup_->setText(ActivityTexts::cleanupTitle(state_.clean()->hasScanned(), state_.safeSize()));
}

void MenuBarPanel::refreshApps() {
    std::vector<AppUsage> busiest = model_ ? model_->sorted() : std::vector<AppUsage>{};
    // Keeps the front of the model's order: of 12 applications the last 5 are dropped.
    if (busiest.size() > shownApps) busiest.resize(shownApps);
    // A row stays with its application (and its pointer and focus state) while it keeps its place.
    for (size_t i = 0; i < busiest.size(); ++i) {
        // Matches by place as well as process. If the rows show processes 10, 20, 30 and the new
        // order is 10, 30, 20, the first row is updated and the other two are replaced.
        if (i < appRows_.size() && appRows_[i]->app().pid == busiest[i].pid) {
            appRows_[i]->setApp(busiest[i]);
            continue;
        }
        const AppUsage app = busiest[i];
        auto* row = new MenuAppRow(
            model_, app, [this](const AppUsage& target) { askForceQuit(target); }, [this] { hide(); }, this);
        if (i < appRows_.size()) {
            QWidget* old = appRows_[i];
            appList_->replaceWidget(old, row);
            old->hide();
            // A refresh may be set off from one of the row's own events, so the row must outlive
            // this call. Hiding it at once keeps it from showing beside its successor.
            old->deleteLater();
            appRows_[i] = row;
        } else {
            appList_->addWidget(row);
            appRows_.push_back(row);
        }
    }
    // Trims from the end: going from 7 rows to 4 removes the last three, and the rows before them
    // keep their places.
    while (appRows_.size() > busiest.size()) {
        QWidget* old = appRows_.back();
        appList_->removeWidget(old);
        old->hide();
        old->deleteLater();
        appRows_.pop_back();
    }
    // The panel's height follows its rows.
    if (isVisible()) QMetaObject::invokeMethod(this, &QWidget::adjustSize, Qt::QueuedConnection);
}

void MenuBarPanel::openMain() {
    hide();
    // Chosen before the window is asked for, so it opens on the home pane instead of switching to
    // it afterwards.
    state_.setSection(Pane::home);
    // The main window's showing makes the program a regular one again and brings it to the front.
    if (actions_.openWindow) actions_.openWindow(QStringLiteral("main"));
}

void MenuBarPanel::askForceQuit(const AppUsage& app) {
    // Asked at once from the click, in a window of its own in front: the panel closes as it loses focus.
    hide();
    // Becomes null if the model is destroyed while the question is open, so a late answer does
    // nothing. The callback does not hold the panel either.
    QPointer<ActivityModel> model = model_;
    confirmation_ = forceQuitAlert(nullptr, app, [model](const AppUsage& target) {
        if (model) model->forceQuit(target);
    });
}

void MenuBarPanel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    // Like a menu: once it had the focus, losing it closes the panel.
    if (isActiveWindow())
        wasActive_ = true;
    else if (wasActive_ && isVisible())
        hide();
}

void MenuBarPanel::present(const QRect& icon) {
    state_.refreshDisk();
    // The flag must not survive from the last showing: still set, an activation change before the
    // panel has the focus would close it at once.
    wasActive_ = false;
    // The placing below uses the panel's height, so the size has to be settled first.
    adjustSize();
    QPoint at = QCursor::pos();
    // Centred under the icon with a small gap: an icon centred at x = 1000 puts a panel 320 wide
    // at 840. Without a valid rectangle the pointer's position stands in.
    if (icon.isValid()) at = QPoint(icon.center().x() - width() / 2, icon.bottom() + 4);
    // A point outside all screens gives null, and then the primary screen is used; without that
    // one either, the position is left as it is.
    if (const QScreen* screen = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at)
                                                              : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Flips above when there is no room below: at y = 1050 with a height of 500 and an area
        // ending at 1079 it moves to 542. The area's top is the limit.
        if (at.y() + height() > area.bottom()) at.setY(std::max(area.top(), at.y() - height() - 8));
        // std::clamp needs its lower bound not to exceed the upper one; the inner max ensures that
        // on a screen narrower than the panel.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    // Moved while still hidden, so it does not appear in its old place first. Activation has to
    // follow showing, and it is what sets wasActive_ in changeEvent.
    move(at);
    show();
    activateWindow();
}
