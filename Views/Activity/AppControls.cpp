/*
 * Holds the small controls for acting on a running application and for showing usage: its icon,
 * round buttons, action row, context menu, force-quit alert, sort picker and bar. The action row
 * and the menu send their commands to a weakly held ActivityModel with a copy of the application.
 * Force quit is the exception: they only call back to their owner, which can then ask through
 * forceQuitAlert. The sort picker writes the choice to the model and takes its checked segment
 * back from the model's signal. The painted controls draw themselves with theme colours and call
 * update when their state changes.
 */
#include "Views/Activity/AppControls.h"

#include "Platform/QtReveal.h"
#include "Views/Activity/ActivityTexts.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QButtonGroup>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

QIcon appIcon(const AppUsage& app) {
    // Asked at every paint of a row: one look-up per bundle (main thread only).
    static QHash<QString, QIcon> known;
    // Applications without a bundle share one key, and with it one icon.
    const QString key = app.bundleURL ? QString::fromStdString(*app.bundleURL) : QString();
    if (const auto found = known.constFind(key); found != known.constEnd()) return *found;
    QIcon icon;
    if (app.bundleURL) icon = QtReveal::fileIcon(*app.bundleURL);
    // A desktop without bundle icons draws the bundle as a plain folder, which says nothing of the app.
    if (icon.name().startsWith(QLatin1String("folder")) || icon.name() == QLatin1String("inode-directory"))
        icon = QIcon();
    if (icon.isNull())
        icon = Theme::symbolIcon(QStringLiteral("app"), Theme::foreground(Theme::Level::secondary), 40);
    // The fallback is stored too, so a bundle without a usable icon is not looked up again at the
    // next paint. Entries are kept until the process ends.
    known.insert(key, icon);
    return icon;
}

// Clicks the button on a plain Return and tells whether it did. On false the event is untouched
// and the caller must hand it to the base class, or the button's other keys stop working.
bool pressOnReturn(QAbstractButton* button, QKeyEvent* event) {
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        event->modifiers() != Qt::NoModifier)
        return false;
    button->click();
    event->accept();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Symbol button

SymbolButton::SymbolButton(const QString& title, const QString& symbol, QColor tint, QWidget* parent)
    : QAbstractButton(parent), tint_(std::move(tint)) {
    setFixedSize(22, 22);
    // Focus comes by Tab only: a mouse click neither takes it from another widget nor brings up
    // the ring.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSymbol(title, symbol);
}

void SymbolButton::setSymbol(const QString& title, const QString& symbol) {
    setToolTip(title);
    setAccessibleName(title);
    // The title is not painted, so only a new symbol calls for a repaint; a refresh with the same
    // hidden flag costs none.
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in from each edge keeps the smoothed outline inside the widget: 22 pixels leave
    // a circle 21 across.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (hover_ || isDown()) {
        QColor fill = Theme::foreground(Theme::Level::primary, palette());
        // A pressed button is usually hovered as well, so the pressed state is tested first and
        // gets the stronger fill.
        fill.setAlphaF(isDown() ? 0.16 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
    }
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen's width, so the outer edge of the ring falls on the circle and
        // is not cut off.
        painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    // The symbol at 11 points in a 22-point frame.
    const double side = 11;
    // (22 - 11) / 2 leaves 5.5 on each side.
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    Theme::drawSymbol(painter, box, symbol_, tint_);
}

void SymbolButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void SymbolButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void SymbolButton::keyPressEvent(QKeyEvent* event) {
    if (!pressOnReturn(this, event)) QAbstractButton::keyPressEvent(event);
}

// Limits clicks to the round shape. Adding 0.5 measures from the middle of the pixel, and the
// centre is (11, 11): the corner pixel (0, 0) gives 110.25 + 110.25 = 220.5, above 121, and
// misses, while (0, 11) gives 110.5 and hits.
bool SymbolButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 11.0 * 11.0;
}

// ---------------------------------------------------------------------------------------------------------------
// Actions and menu

AppActions::AppActions(ActivityModel* model, AppUsage app, bool compact, std::function<void()> onForceQuit,
                       QWidget* parent)
    : QWidget(parent), model_(model), app_(std::move(app)) {
    setObjectName(QStringLiteral("appActions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(compact ? 2 : 4);
    const QColor secondary = Theme::foreground(Theme::Level::secondary, palette());
    auto* minimize =
        new SymbolButton(QStringLiteral("Minimizar ventanas"), QStringLiteral("minus"), secondary);
    minimize->setObjectName(QStringLiteral("minimize"));
    hide_ = new SymbolButton(ActivityTexts::hideTitle(app_.isHidden),
                             ActivityTexts::hideSymbol(app_.isHidden), secondary);
    hide_->setObjectName(QStringLiteral("hide"));
    auto* quit = new SymbolButton(QStringLiteral("Salir"), QStringLiteral("xmark"), secondary);
    quit->setObjectName(QStringLiteral("quit"));
    auto* force = new SymbolButton(QStringLiteral("Forzar salida"), QStringLiteral("exclamationmark.octagon"),
                                   Theme::color(NamedColor::red));
    force->setObjectName(QStringLiteral("forceQuit"));
    // The buttons were made without a parent; adding them to this widget's layout makes them its
    // children.
    for (auto* b : {minimize, hide_, quit, force})
        row->addWidget(b);

    // The handlers read app_ when clicked, not when connected, so they act on whatever setApp
    // stored last.
    connect(minimize, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->minimize(app_);
    });
    connect(hide_, &QAbstractButton::clicked, this, [this] {
        if (!model_) return;
        // The same flag chose the button's title, so the click does what the title says even if
        // the application has changed since the last refresh.
        if (app_.isHidden)
            model_->unhide(app_);
        else
            model_->hide(app_);
    });
    connect(quit, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->quit(app_);
    });
    connect(force, &QAbstractButton::clicked, this, [onForceQuit = std::move(onForceQuit)] {
        if (onForceQuit) onForceQuit();
    });
}

// Updates the copy the handlers use and the one button that depends on it. The widgets stay, so
// focus and hover survive a refresh.
void AppActions::setApp(const AppUsage& app) {
    app_ = app;
    hide_->setSymbol(ActivityTexts::hideTitle(app_.isHidden), ActivityTexts::hideSymbol(app_.isHidden));
}

namespace AppMenu {

// Builds the menu for the application as it is now: title, symbol and action of the hide entry are
// fixed by this copy, and later changes in the model do not reach an open menu. The caller shows
// the menu and sees to its deletion.
QMenu* make(ActivityModel* model, const AppUsage& app, std::function<void()> onForceQuit, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("appMenu"));
    const QColor ink = menu->palette().color(QPalette::Text);
    // The menu can outlive the model; its entries then do nothing.
    QPointer<ActivityModel> target(model);
    auto add = [&](const QString& symbol, const QString& title, std::function<void(ActivityModel&)> act,
                   const QColor& color) {
        QAction* action = menu->addAction(Theme::symbolIcon(symbol, color), title);
        // The connection has the menu as its context and ends with it. The weak pointer and the
        // action are captured by value because the locals of make are gone when an entry is
        // chosen.
        QObject::connect(action, &QAction::triggered, menu, [target, act = std::move(act)] {
            if (target) act(*target);
        });
        return action;
    };
    add(
        QStringLiteral("macwindow"), QStringLiteral("Traer al frente"),
        [app](ActivityModel& m) { m.activate(app); }, ink);
    add(
        QStringLiteral("minus"), QStringLiteral("Minimizar ventanas"),
        [app](ActivityModel& m) { m.minimize(app); }, ink);
    add(
        ActivityTexts::hideSymbol(app.isHidden), ActivityTexts::hideTitle(app.isHidden),
        [app](ActivityModel& m) {
            if (app.isHidden)
                m.unhide(app);
            else
                m.hide(app);
        },
        ink);
    menu->addSeparator();
    add(
        QStringLiteral("xmark"), QStringLiteral("Salir"), [app](ActivityModel& m) { m.quit(app); }, ink);
    // Not made through add: this entry needs the callback, not the model, and the callback decides
    // whether to ask first.
    QAction* force = menu->addAction(
        Theme::symbolIcon(QStringLiteral("exclamationmark.octagon"), Theme::color(NamedColor::red)),
        QStringLiteral("Forzar salida…"));
    QObject::connect(force, &QAction::triggered, menu, [onForceQuit = std::move(onForceQuit)] {
        if (onForceQuit) onForceQuit();
    });
    return menu;
}

} // namespace AppMenu

// Shows the question and returns at once; the answer arrives later through perform. The box
// deletes itself on closing, so a caller that keeps the pointer should hold it in a QPointer.
QMessageBox* forceQuitAlert(QWidget* parent, const std::optional<AppUsage>& target,
                            std::function<void(const AppUsage&)> perform) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("forceQuitAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Quon"));
    // The name comes from the application's own window: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(ActivityTexts::forceQuitTitle(target ? std::optional(QString::fromStdString(target->name))
                                                      : std::nullopt));
    box->setInformativeText(ActivityTexts::forceQuitMessage());
    QPushButton* confirm = box->addButton(QStringLiteral("Forzar salida"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    cancel->setObjectName(QStringLiteral("cancel"));
    // Return and Escape both lead to cancelling, so unsaved work is lost only when the other
    // button is picked on purpose.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // The target is captured by value: ActivityView clears its own copy when the dialog finishes,
    // and perform must not depend on which happens first. Without a target, confirming only closes
    // the box.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [confirm, target, perform = std::move(perform)](QAbstractButton* b) {
                         if (b == confirm && target && perform) perform(*target);
                     });
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    // With no parent window to appear over, the box has to bring itself to the front.
    if (!parent) {
        box->raise();
        box->activateWindow();
    }
    return box;
}

// ---------------------------------------------------------------------------------------------------------------
// Sort picker

namespace {

// One segment of the picker: the selected one on a raised fill, focus as an accent ring.
class Segment : public QAbstractButton {
  public:
    Segment(const QString& text, bool small, QWidget* parent) : QAbstractButton(parent) {
        setText(text);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(Form::systemFont(small ? 11 : 12, QFont::Medium));
        // sizeHint reads this height back, so it must be set before a layout asks.
        setFixedHeight(small ? 20 : 24);
    }
    [[nodiscard]] QSize sizeHint() const override {
        // The 24 extra pixels give 12 on each side of the text: a text 40 wide asks for 64.
        return {fontMetrics().horizontalAdvance(text()) + 24, height()};
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!pressOnReturn(this, event)) QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 2-pixel inset leaves the picker's track visible around the raised fill: a segment 24
        // high gets a fill of 20.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette().color(QPalette::Base));
            painter.drawRoundedRect(r, 5, 5);
        }
        if (hasFocus()) {
            painter.setPen(QPen(Theme::accent(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(r, 5, 5);
        }
        painter.setPen(Theme::foreground(Theme::Level::primary, palette()));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SortPicker::SortPicker(ActivityModel* model, bool small, QWidget* parent)
    : QWidget(parent), model_(model), group_(new QButtonGroup(this)) {
    setObjectName(QStringLiteral("sortPicker"));
    setToolTip(QStringLiteral("Ordenar"));
    setAccessibleName(QStringLiteral("Ordenar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Checking one segment unchecks the other, and a click on the checked one cannot leave the
    // group with none.
    group_->setExclusive(true);
    for (auto sort : {ActivityModel::Sort::cpu, ActivityModel::Sort::memory}) {
        auto* segment = new Segment(ActivityModel::rawValue(sort), small, this);
        // The enum value doubles as the button's id, which lets a click be cast back to a sort and
        // lets segment find the button for one.
        group_->addButton(segment, int(sort));
        row->addWidget(segment, 1);
    }
    setAutoFillBackground(false);
    // idClicked follows clicks, not setChecked, so refresh can check a segment without sending the
    // sort back to the model.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (model_) model_->setSort(ActivityModel::Sort(id));
    });
    if (model_) connect(model_, &ActivityModel::sortChanged, this, &SortPicker::refresh);
    refresh();
}

QAbstractButton* SortPicker::segment(ActivityModel::Sort sort) const {
    return group_->button(int(sort));
}

void SortPicker::refresh() {
    if (!model_) return;
    // Exclusivity clears the previous segment. A sort that has no segment leaves the picker as it
    // was.
    if (QAbstractButton* b = segment(model_->sort())) b->setChecked(true);
}

void SortPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track = Theme::foreground(Theme::Level::primary, palette());
    track.setAlphaF(0.09);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    // A parent paints before its children, so the segments appear on top of this track.
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
}

// ---------------------------------------------------------------------------------------------------------------
// Bar

LinearBar::LinearBar(QColor tint, int thickness, QWidget* parent)
    : QWidget(parent), tint_(std::move(tint)), thickness_(thickness) {
    setObjectName(QStringLiteral("bar"));
    setFixedHeight(thickness_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearBar::setFraction(double fraction) {
    // Above 1 is held to 1 and below 0 to 0. NaN has to be caught first because clamp would let it
    // through; infinity takes the same way and gives 0, not a full bar.
    const double held = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // An unchanged value causes no repaint, which matters as the figures are set at every refresh.
    if (held == fraction_) return;
    fraction_ = held;
    update();
}

void LinearBar::setTint(const QColor& tint) {
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

void LinearBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    const double radius = track.height() / 2;
    QColor back = Theme::foreground(Theme::Level::primary, palette());
    back.setAlphaF(0.1);
    painter.setBrush(back);
    painter.drawRoundedRect(track, radius, radius);
    // Zero must stop here, or the minimum width below would draw a dot for it.
    if (fraction_ <= 0) return;
    QRectF fill = track;
    // The fill is at least as wide as it is high, so its rounded ends keep their shape. On a bar
    // 200 by 4, a fraction of 0.5 fills 100 pixels, while 0.005 would be 1 and is drawn as a dot 4
    // wide.
    fill.setWidth(std::max(track.height(), track.width() * fraction_));
    painter.setBrush(tint_);
    painter.drawRoundedRect(fill, radius, radius);
}
