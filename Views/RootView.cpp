/*
 * Builds the main window's content: a sidebar beside the chosen pane, with a floating toast and a
 * permission dialog on top. AppState is the shared source of truth. A click in the sidebar list
 * sets its section, and the resulting signal updates both the list's selection and the pane on the
 * right. Toasts and the permission dialog follow AppState in the same way, while the sidebar's
 * badges and cards are recomputed when the models or the disk figures change. RootView must create
 * its toast before it shows the first pane, because showing a pane raises the toast above it.
 */
#include "Views/RootView.h"

#include "App/Models/CleanModel.h"
#include "App/Models/MapModel.h"
#include "Views/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Item data slots, numbered past Qt::UserRole so they don't collide with Qt's own roles. The first
// holds the Pane as an int, the second the badge text; the delegate and the sidebar must agree on
// both.
constexpr int paneRole = Qt::UserRole + 1;
constexpr int badgeRole = Qt::UserRole + 2;

// The text is shown literally, so a string holding "<b>" keeps its brackets instead of turning
// bold. The colour goes into the label's own palette, which leaves its parent's untouched.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

// A null widget falls back to the default palette instead of being dereferenced.
QColor secondary(const QWidget* w) {
    return Theme::foreground(Theme::Level::secondary, w ? w->palette() : QPalette());
}

// A row's trailing badge, in the secondary style.
class SidebarDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // 30 is a floor, not a fixed height: a hint of 24 becomes 30, while a hint of 36 stays 36, so
    // a larger font isn't cut off.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 30));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The base class paints first, because it fills the row's background and would otherwise
        // cover the badge.
        QStyledItemDelegate::paint(painter, option, index);
        const QString badge = index.data(badgeRole).toString();
        if (badge.isEmpty()) return;
        // The view goes on using this painter for other rows, so the smaller font and the pen set
        // below must be undone.
        painter->save();
        QFont f = option.font;
        f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() * 0.92 : f.pointSizeF());
        painter->setFont(f);
        const bool selected = option.state & QStyle::State_Selected;
        // A selected row has the accent colour behind it, so its badge turns white to match the
        // row's text.
        painter->setPen(selected ? QColor(Qt::white)
                                 : Theme::foreground(Theme::Level::secondary, option.palette));
        painter->drawText(option.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, badge);
        painter->restore();
    }
};

// The disk card's linear bar.
class FractionBar : public QWidget {
  public:
    explicit FractionBar(QWidget* parent) : QWidget(parent) {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Clamping keeps the fill inside the track: 1.2 draws a full bar, and -0.1 draws an empty one.
    void set(double fraction, const QColor& tint) {
        fraction_ = std::clamp(fraction, 0.0, 1.0);
        tint_ = tint;
        update();
    }

  protected:
    // The track is drawn over the full width first, then the fill over its left part. The fill is
    // never narrower than the bar is high, so its rounded ends keep their shape: at 200 px wide
    // and 6 px high, a fraction of 0.01 would give 2 px and is drawn as 6. Zero leaves the bare
    // track.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track = QRectF(rect());
        const double r = track.height() / 2;
        p.setBrush(Theme::foreground(Theme::Level::quaternary, palette()));
        p.drawRoundedRect(track, r, r);
        if (fraction_ <= 0) return;
        p.setBrush(tint_);
        p.drawRoundedRect(QRectF(track.left(), track.top(),
                                 std::max(track.height(), track.width() * fraction_), track.height()),
                          r, r);
    }

  private:
    double fraction_ = 0;
    QColor tint_;
};

// One numbered step of the permission sheet.
class Step : public QWidget {
  public:
    Step(int number, const QString& markdown, QWidget* parent) : QWidget(parent), number_(number) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* badge = new QWidget(this);
        badge->setFixedSize(20, 20);
        // The badge is a plain QWidget with no paint code of its own; this filter lets the step
        // draw it from eventFilter().
        badge->installEventFilter(this);
        badge_ = badge;
        row->addWidget(badge, 0, Qt::AlignVCenter);
        auto* text = new QLabel(this);
        text->setObjectName(QStringLiteral("stepText"));
        text->setTextFormat(Qt::MarkdownText);
        text->setText(markdown);
        text->setWordWrap(true);
        row->addWidget(text, 1, Qt::AlignVCenter);
    }

  protected:
    // Draws the numbered circle when the badge is due a paint. Returning true ends the handling of
    // that event there, so the badge's own paint handler doesn't run; other events go on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == badge_ && event->type() == QEvent::Paint) {
            QPainter p(badge_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::color(NamedColor::blue));
            p.drawEllipse(QRectF(0, 0, 20, 20));
            p.setPen(Qt::white);
            p.setFont(Theme::font(Theme::TextStyle::caption, QFont::Bold));
            p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QString::number(number_));
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

  private:
    int number_;
    QWidget* badge_ = nullptr;
};

// The rounded box that holds the steps.
class StepsBox : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = Theme::foreground(Theme::Level::quaternary, palette());
        // Halves whatever opacity the quaternary colour has, which makes the box fainter than
        // other uses of that colour.
        fill.setAlphaF(fill.alphaF() * 0.5f);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// Turning autoDefault off keeps the Enter key from picking this button when it sits in a dialog.
// The fixed policy holds it at its hinted size, so a layout with spare room doesn't stretch it.
QPushButton* smallButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(Theme::font(Theme::TextStyle::caption));
    b->setAutoDefault(false);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

SymbolLabel::SymbolLabel(QString symbol, int size, QColor color, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), size_(size), color_(std::move(color)) {
    setFixedSize(size, size);
}

void SymbolLabel::setSymbol(const QString& symbol, const QColor& color) {
    symbol_ = symbol;
    color_ = color;
    update();
}

// Changes the drawing alone: the widget keeps its fixed size, so neighbours in a layout don't move
// while a symbol is animated.
void SymbolLabel::setScale(qreal scale) {
    scale_ = scale;
    update();
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the origin to the centre, scaling and moving back makes the symbol grow evenly on
    // both sides. In a 22 px widget at scale 1.25, the left edge goes from 0 to -2.75 and the
    // right from 22 to 24.75; scaling alone would push it down and to the right.
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(scale_, scale_);
    p.translate(-c);
    Theme::drawSymbol(p, QRectF(rect()), symbol_, color_);
}

// ---------------------------------------------------------------------------------------------------------------
// Sidebar

Sidebar::Sidebar(AppState& state, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("sidebar"));
    setAutoFillBackground(true);
    QPalette p = palette();
    // A factor of 104 makes the window colour slightly darker, which sets the sidebar apart from
    // the pane. The same palette is read again below, so the list's base colour matches it.
    p.setColor(QPalette::Window, p.color(QPalette::Window).darker(104));
    setPalette(p);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("sidebarList"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setIconSize(QSize(18, 18));
    // The view doesn't take ownership of its delegate, so the list is passed as parent to have it
    // freed along with the list.
    list_->setItemDelegate(new SidebarDelegate(list_));
    list_->setSpacing(1);
    QPalette lp = list_->palette();
    lp.setColor(QPalette::Base, p.color(QPalette::Window));
    list_->setPalette(lp);
    // Rows inset from the edges with rounded selections, as a sidebar draws them.
    list_->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; border: none; padding: 8px 8px; outline: 0; }"
                       "QListWidget::item { padding: 3px 6px; border-radius: 6px; }"
                       "QListWidget::item:selected { background: %1; color: white; }")
            .arg(Theme::accent().name()));
    for (Pane pane : allPanes) {
        QIcon icon = Theme::symbolIcon(symbol(pane), Theme::accent(), 36);
        // Adds white pixmaps for the selected state, since an accent-coloured symbol would vanish
        // on the accent-coloured selection. One is made for each of two pixel ratios, 1 and 2, so
        // ordinary and high-density screens both have a match.
        for (qreal dpr : {1.0, 2.0})
            icon.addPixmap(Theme::symbolPixmap(symbol(pane), 36, Qt::white, dpr), QIcon::Selected);
        // Passing the list to the constructor also appends the item, so the rows follow the order
        // of allPanes.
        auto* item = new QListWidgetItem(icon, title(pane), list_);
        item->setData(paneRole, int(pane));
    }
    column->addWidget(list_, 1);

    auto* inset = new QVBoxLayout;
    inset->setContentsMargins(12, 12, 12, 12);
    inset->setSpacing(10);
    fullDiskAccessCard_ = new FullDiskAccessCard(state_, std::move(openSettings), this);
    diskCard_ = new DiskCard(state_, this);
    inset->addWidget(fullDiskAccessCard_);
    inset->addWidget(diskCard_);
    column->addLayout(inset);

    // Carries the user's choice into AppState and nothing more. The pane itself changes when
    // RootView receives sectionChanged, so a section set from elsewhere takes the same route.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = list_->selectedItems();
        if (selected.isEmpty()) {
            // An emptied selection is ignored: one pane always stays chosen.
            showSection();
            return;
        }
        state_.setSection(Pane(selected.front()->data(paneRole).toInt()));
    });
    connect(&state_, &AppState::sectionChanged, this, &Sidebar::showSection);
    connect(&state_, &AppState::hasFullDiskAccessChanged, this,
            [this] { fullDiskAccessCard_->setVisible(!state_.hasFullDiskAccess()); });
    // The map badge depends on the marked entries and the clean badge on the selected total. That
    // total can shift when the items change as well as when the selection does, hence the two
    // connections to the clean model.
    connect(state_.map(), &MapModel::markedChanged, this, &Sidebar::updateBadges);
    connect(state_.clean(), &CleanModel::selectedChanged, this, &Sidebar::updateBadges);
    connect(state_.clean(), &CleanModel::itemsChanged, this, &Sidebar::updateBadges);

    // The signals above report later changes only, so the starting state has to be applied by hand
    // here.
    fullDiskAccessCard_->setVisible(!state_.hasFullDiskAccess());
    showSection();
    updateBadges();
}

// Decides a badge from plain numbers, without touching the widgets. Three marked entries give "3"
// on the map row and none give no badge; the clean row shows a size from 1 byte upwards, so zero
// or a negative total shows nothing.
std::optional<QString> Sidebar::badge(Pane pane, size_t markedCount, int64_t totalSelected) {
    switch (pane) {
    case Pane::map:
        if (markedCount != 0) return QString::number(markedCount);
        return std::nullopt;
    case Pane::clean:
        if (totalSelected >= 1) return Theme::bytes(totalSelected);
        return std::nullopt;
    // These panes are listed instead of using a default label, so a compiler can warn when a new
    // pane has no case. The return after the switch covers values outside the listed ones.
    case Pane::home:
    case Pane::apps:
    case Pane::activity:
    case Pane::performance:
        return std::nullopt;
    }
    return std::nullopt;
}

// Reads the text stored on the row rather than working it out again, so it tells what
// updateBadges() last wrote. An empty text and a pane without a row both come back as no badge.
std::optional<QString> Sidebar::shownBadge(Pane pane) const {
    for (int i = 0; i < list_->count(); ++i) {
        const QListWidgetItem* item = list_->item(i);
        if (Pane(item->data(paneRole).toInt()) != pane) continue;
        const QString text = item->data(badgeRole).toString();
        if (text.isEmpty()) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

void Sidebar::showSection() {
    // Without the blocker, selecting the row would emit itemSelectionChanged and send the section
    // straight back to AppState. It is released when the function returns.
    const QSignalBlocker blocker(list_);
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (Pane(item->data(paneRole).toInt()) == state_.section()) {
            list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            break;
        }
    }
    list_->viewport()->update();
}

void Sidebar::updateBadges() {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const auto text = badge(Pane(item->data(paneRole).toInt()), state_.map()->marked().size(),
                                state_.clean()->totalSelected());
        // No badge is stored as an empty string, which overwrites an earlier text and makes the
        // delegate stop after the normal row painting.
        item->setData(badgeRole, text.value_or(QString()));
    }
}

// ---------------------------------------------------------------------------------------------------------------
// DiskCard

DiskCard::DiskCard(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("diskCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new SymbolLabel(QStringLiteral("internaldrive"), 15, secondary(this), this), 0,
                     Qt::AlignVCenter);
    title->addWidget(label(QStringLiteral("Macintosh HD"),
                           Theme::font(Theme::TextStyle::callout, QFont::Medium),
                           palette().color(QPalette::WindowText), this),
                     0, Qt::AlignVCenter);
    title->addStretch(1);
    column->addLayout(title);

    auto* bar = new FractionBar(this);
    bar_ = bar;
    column->addWidget(bar_);
    figures_ = label({}, Theme::font(Theme::TextStyle::caption), secondary(this), this);
    figures_->setObjectName(QStringLiteral("diskFigures"));
    column->addWidget(figures_);
    freed_ = label({}, Theme::font(Theme::TextStyle::caption, QFont::Medium), Theme::color(NamedColor::green),
                   this);
    freed_->setObjectName(QStringLiteral("freedToday"));
    column->addWidget(freed_);

    // One refresh() serves both signals: it rereads the disk and the freed total together, so the
    // card's lines are updated in one go whichever of them changed.
    connect(&state_, &AppState::diskChanged, this, &DiskCard::refresh);
    connect(&state_, &AppState::totalFreedThisSessionChanged, this, &DiskCard::refresh);
    refresh();
}

// The limits are inclusive and tested from the highest down: 0.9 is red, 0.89 and 0.75 are orange,
// and 0.74 keeps the accent colour. Swapping the tests would turn a nearly full disk orange.
QColor DiskCard::tint(double fraction) {
    if (fraction >= 0.9) return Theme::color(NamedColor::red);
    if (fraction >= 0.75) return Theme::color(NamedColor::orange);
    return Theme::accent();
}

QString DiskCard::figures(const DiskInfo& disk) {
    return Theme::bytes(disk.available) + QStringLiteral(" disponibles de ") + Theme::bytes(disk.total);
}

// Anything below 1 byte gives no line, and refresh() then hides the label instead of showing a
// zero.
std::optional<QString> DiskCard::freedLine(int64_t totalFreed) {
    if (totalFreed < 1) return std::nullopt;
    return QStringLiteral("Liberado hoy: ") + Theme::bytes(totalFreed);
}

void DiskCard::refresh() {
    const DiskInfo& disk = state_.disk();
    // The cast relies on the constructor having stored a FractionBar in bar_. Another kind of
    // widget there would make this undefined behaviour.
    static_cast<FractionBar*>(bar_)->set(disk.fraction(), tint(disk.fraction()));
    figures_->setText(figures(disk));
    const auto freed = freedLine(state_.totalFreedThisSession());
    freed_->setText(freed.value_or(QString()));
    // A hidden label takes no room in the layout, so the card closes up when nothing has been
    // freed.
    freed_->setVisible(freed.has_value());
}

// ---------------------------------------------------------------------------------------------------------------
// FullDiskAccessCard

FullDiskAccessCard::FullDiskAccessCard(AppState& state, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("fullDiskAccessCard"));
    const QColor orange = Theme::color(NamedColor::orange);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(5);
    heading->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.lock.fill"), 14, orange, this), 0,
                       Qt::AlignVCenter);
    heading->addWidget(label(QStringLiteral("Acceso total al disco"),
                             Theme::font(Theme::TextStyle::callout, QFont::DemiBold), orange, this),
                       0, Qt::AlignVCenter);
    heading->addStretch(1);
    column->addLayout(heading);

    auto* text = label(QStringLiteral("Necesario para ver la Papelera, Mail y datos de algunas apps."),
                       Theme::font(Theme::TextStyle::caption), secondary(this), this);
    text->setWordWrap(true);
    column->addWidget(text);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    auto* open = smallButton(QStringLiteral("Abrir Ajustes"), this);
    open->setObjectName(QStringLiteral("openSettings"));
    auto* check = smallButton(QStringLiteral("Comprobar"), this);
    check->setObjectName(QStringLiteral("check"));
    buttons->addWidget(open);
    buttons->addWidget(check);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The button's handler owns the callback. It is tested first because calling an empty
    // std::function throws.
    connect(open, &QPushButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings) openSettings();
    });
    // The card doesn't hide itself after the check. The sidebar does that when AppState reports a
    // change in full disk access.
    connect(check, &QPushButton::clicked, &state, [&state] { state.refreshDisk(); });
}

void FullDiskAccessCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = Theme::color(NamedColor::orange);
    fill.setAlphaF(0.1f);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// ---------------------------------------------------------------------------------------------------------------
// ToastView

ToastView::ToastView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("toast"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 11, 18, 11);
    row->setSpacing(10);
    symbol_ =
        new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 22, Theme::color(NamedColor::green), this);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    headline_ =
        label({}, Theme::font(Theme::TextStyle::headline), palette().color(QPalette::WindowText), this);
    headline_->setObjectName(QStringLiteral("toastHeadline"));
    failures_ = label({}, Theme::font(Theme::TextStyle::caption), secondary(this), this);
    failures_->setObjectName(QStringLiteral("toastFailures"));
    column->addWidget(headline_);
    column->addWidget(failures_);
    row->addLayout(column);
    // Stays hidden until RootView::followToast() has filled and positioned it.
    hide();
}

// Looks at the freed bytes alone, so a toast that freed nothing but has failures still gets the
// "nothing" headline; the failures go on the line below.
QString ToastView::headline(const Toast& toast) {
    if (toast.freed >= 1) return Theme::bytes(toast.freed) + QStringLiteral(" liberados");
    return QStringLiteral("Nada que liberar");
}

// One failure needs its own wording because noun and verb are singular in Spanish. Three gives "3
// elementos no se pudieron borrar", and zero gives no line.
std::optional<QString> ToastView::failureLine(const Toast& toast) {
    if (toast.failures < 1) return std::nullopt;
    if (toast.failures == 1) return QStringLiteral("1 elemento no se pudo borrar");
    return QString::number(toast.failures) + QStringLiteral(" elementos no se pudieron borrar");
}

QString ToastView::symbolName(const Toast& toast) {
    return toast.failures == 0 ? QStringLiteral("checkmark.circle.fill")
                               : QStringLiteral("exclamationmark.triangle.fill");
}

void ToastView::setToast(const Toast& toast) {
    // Compared before toast_ is overwritten on the next line; afterwards the ids would always
    // match. A toast that returns with the same id gets its new texts without another bounce.
    const bool isNew = !toast_ || toast_->id != toast.id;
    toast_ = toast;
    symbol_->setSymbol(symbolName(toast), toast.failures == 0 ? Theme::color(NamedColor::green)
                                                              : Theme::color(NamedColor::orange));
    headline_->setText(headline(toast));
    const auto failures = failureLine(toast);
    failures_->setText(failures.value_or(QString()));
    failures_->setVisible(failures.has_value());
    // Makes the layout take in the new texts and the shown or hidden failure line now, so the size
    // hint read next is current.
    layout()->activate();
    resize(sizeHint()); // adjustSize() of a hidden child keeps a stale width
    if (isNew) {
        // Every new toast bounces its symbol.
        auto* bounce = new QPropertyAnimation(symbol_, "scale", symbol_);
        bounce->setDuration(Animation::snappyUI().durationMs());
        // The symbol starts at its natural size, reaches 1.25 times that at 35% of the animation's
        // progress and returns to 1, so a completed bounce leaves no leftover scaling.
        bounce->setKeyValueAt(0, 1.0);
        bounce->setKeyValueAt(0.35, 1.25);
        bounce->setKeyValueAt(1, 1.0);
        bounce->setEasingCurve(QEasingCurve::OutQuad);
        bounce->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1 px outline, which is centred on the path, inside the
    // widget. With a radius of half the height the ends become semicircles: a 46 px toast gives a
    // 45 px shape with a radius of 22.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor glass = palette().color(QPalette::Base);
    glass.setAlphaF(0.94f);
    p.setBrush(glass);
    p.setPen(QPen(Theme::foreground(Theme::Level::quaternary, palette()), 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// ---------------------------------------------------------------------------------------------------------------
// PermissionSheet

PermissionSheet::PermissionSheet(AppState& state, std::function<void()> openSettings, int pollMilliseconds,
                                 QWidget* parent)
    : QDialog(parent), state_(state), wait_(new QTimer(this)) {
    setObjectName(QStringLiteral("permissionSheet"));
    setWindowTitle(QStringLiteral("Quon"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(440);
    // The timer fires once and check() starts it again, so the next wait begins after a check has
    // ended and slow checks can't pile up.
    wait_->setSingleShot(true);
    wait_->setInterval(pollMilliseconds);
    connect(wait_, &QTimer::timeout, this, &PermissionSheet::check);
    // QDialog emits finished after accept() and reject() alike, so closed() does the tidying up
    // whether access was found or the user declined.
    connect(this, &QDialog::finished, this, &PermissionSheet::closed);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    column->addSpacing(8);
    column->addWidget(
        new SymbolLabel(QStringLiteral("lock.shield.fill"), 54, Theme::color(NamedColor::blue), this), 0,
        Qt::AlignHCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto* title = label(QStringLiteral("Dale a Quon acceso al disco"),
                        Theme::font(Theme::TextStyle::title2, QFont::DemiBold),
                        palette().color(QPalette::WindowText), this);
    title->setAlignment(Qt::AlignHCenter);
    titles->addWidget(title);
    auto* body = label(
        QStringLiteral("Con un solo permiso, macOS deja de preguntarte carpeta por carpeta y Quon puede "
                       "revisar la Papelera, Descargas, Mail y los datos que dejan las apps."),
        font(), secondary(this), this);
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    titles->addWidget(body);
    column->addLayout(titles);

    auto* steps = new StepsBox(this);
    auto* stepsColumn = new QVBoxLayout(steps);
    stepsColumn->setContentsMargins(14, 14, 14, 14);
    stepsColumn->setSpacing(10);
    stepsColumn->addWidget(new Step(1, QStringLiteral("Pulsa «Abrir Ajustes»."), steps));
    stepsColumn->addWidget(new Step(2, QStringLiteral("Activa **Quon** en Acceso total al disco."), steps));
    stepsColumn->addWidget(new Step(3, QStringLiteral("Vuelve aquí: Quon lo detecta solo."), steps));
    column->addWidget(steps);

    auto* privacy = new QHBoxLayout;
    privacy->setSpacing(5);
    privacy->addStretch(1);
    privacy->addWidget(new SymbolLabel(QStringLiteral("hand.raised.fill"), 12, secondary(this), this), 0,
                       Qt::AlignVCenter);
    privacy->addWidget(label(QStringLiteral("Quon nunca envía nada fuera de tu Mac."),
                             Theme::font(Theme::TextStyle::caption), secondary(this), this),
                       0, Qt::AlignVCenter);
    privacy->addStretch(1);
    column->addLayout(privacy);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* notNow = new QPushButton(QStringLiteral("Ahora no"), this);
    notNow->setObjectName(QStringLiteral("notNow"));
    // Only the settings button should answer the Enter key, so this one gives up the automatic
    // default that buttons in a dialog normally have.
    notNow->setAutoDefault(false);
    auto* open = new QPushButton(QStringLiteral("Abrir Ajustes"), this);
    open->setObjectName(QStringLiteral("openSettings"));
    open->setDefault(true);
    for (auto* b : {notNow, open}) {
        b->setMinimumHeight(30);
        b->setMinimumWidth(120);
    }
    buttons->addWidget(notNow);
    buttons->addWidget(open);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(notNow, &QPushButton::clicked, this, &QDialog::reject);
    connect(open, &QPushButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings) openSettings();
    });
    open->setFocus();
}

void PermissionSheet::showEvent(QShowEvent* event) {
    // The height its wrapped lines take at the sheet's width; the size hint guesses another width.
    if (layout()->hasHeightForWidth()) setFixedHeight(heightForWidth(width()));
    // The height is fixed before the base class handles the event, and it is worked out again on
    // later shows. The polling start below it is guarded by started_, so a repeated show event
    // doesn't restart the wait. The first check comes after one full interval, not at once.
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    wait_->start();
}

// One polling round: refresh, then either close with success or wait again. Visibility is tested
// after the refresh, because the sheet may have been closed by then and must not start the timer
// again.
void PermissionSheet::check() {
    state_.refreshDisk();
    if (!isVisible()) return; // closed meanwhile
    if (state_.hasFullDiskAccess()) {
        accept();
        return;
    }
    wait_->start();
}

void PermissionSheet::closed() {
    // Read before stop(), which would make it false. When check() accepts the sheet, the one-shot
    // timer has already fired, so there is no second refresh; when the user declines between two
    // checks, it is still active and one more follows.
    const bool waiting = wait_->isActive();
    wait_->stop();
    // The dialog is already hidden when finished is emitted, so RootView::followPermissions(),
    // reacting to this change, finds no visible sheet to reject a second time.
    state_.setShowPermissions(false);
    // The cancelled wait still ends in one last look at the figures.
    if (waiting) state_.refreshDisk();
    // Deletion waits for the event loop, since this runs inside a signal sent by the sheet itself.
    deleteLater();
}

// ---------------------------------------------------------------------------------------------------------------
// RootView

RootView::RootView(AppState& state, RootViewServices services, QWidget* parent)
    : QWidget(parent), state_(state), services_(std::move(services)) {
    setObjectName(QStringLiteral("rootView"));
    setMinimumSize(960, 620);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    // The callback is copied, not moved, because followPermissions() needs it again for the sheet.
    sidebar_ = new Sidebar(state_, services_.openSettings, split);
    sidebar_->setMinimumWidth(210);
    sidebar_->setMaximumWidth(280);
    detail_ = new QWidget(split);
    detail_->setObjectName(QStringLiteral("detail"));
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    split->addWidget(sidebar_);
    split->addWidget(detail_);
    // Extra width goes to the detail side as the window grows, while the sidebar stays within its
    // limits of 210 and 280.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({230, 1050});
    layout->addWidget(split);

    // The toast is a child of the detail area but not in its layout, so it floats over the pane
    // and has to be positioned by hand.
    toast_ = new ToastView(detail_);
    // Full transparency marks the toast as not yet on screen, which is how followToast() knows to
    // start it above the top edge.
    auto* fade = new QGraphicsOpacityEffect(toast_);
    fade->setOpacity(0);
    toast_->setGraphicsEffect(fade);
    detail_->installEventFilter(this);

    connect(&state_, &AppState::sectionChanged, this, &RootView::showPane);
    connect(&state_, &AppState::toastChanged, this, &RootView::followToast);
    connect(&state_, &AppState::showPermissionsChanged, this, &RootView::followPermissions);
    showPane();
    // A toast set before this view existed sent its signal with nobody here to hear it, so it is
    // picked up now. A pending permission request is handled in showEvent() instead, because its
    // sheet needs a visible window.
    if (state_.toast()) followToast();
}

RootView::~RootView() = default;

void RootView::showPane() {
    // The same section doesn't rebuild its pane. Testing pane_ as well lets the first call through
    // even if paneShown_ already equals the section.
    if (paneShown_ == state_.section() && pane_) return;
    if (pane_) {
        // Dropped later: the change may come from inside the old pane's own handler.
        pane_->hide();
        // Taken out of the layout at once, so the new pane gets the whole area while the old one
        // waits to be deleted.
        detailLayout_->removeWidget(pane_);
        pane_->deleteLater();
    }
    paneShown_ = state_.section();
    // The factory must be set and must return a widget, as the result is placed and shown straight
    // away. detail_ is handed over as its parent.
    pane_ = services_.panes(state_.section(), state_, detail_);
    detailLayout_->addWidget(pane_);
    pane_->show();
    // A newly added pane is stacked above its older siblings and would cover the toast.
    toast_->raise();
}

// Brings the toast in, swaps its content in place or sends it away, depending on what AppState
// holds and on how far an earlier motion got.
void RootView::followToast() {
    auto* fade = static_cast<QGraphicsOpacityEffect*>(toast_->graphicsEffect());
    // An animation stopped midway doesn't emit finished, so an interrupted exit can't hide the
    // toast that is about to return.
    if (toastMotion_) toastMotion_->stop(); // deletes itself
    const auto& toast = state_.toast();
    const int shownY = 12;
    if (!toast && !toast_->isVisible()) return;
    if (toast) {
        // Must be read before setToast(), which fills in the toast and so changes one of these
        // conditions. Full opacity is required: a toast caught at 0.4 while leaving isn't settled
        // and is animated back in.
        const bool settled = toast_->isVisible() && toast_->toast() && fade->opacity() >= 1;
        toast_->setToast(*toast);
        toast_->show();
        toast_->raise();
        // Computed after setToast(), which may have changed the width. In a 1050 px area, a 250 px
        // toast lands at x = 400.
        const int x = (detail_->width() - toast_->width()) / 2;
        if (settled) {
            toast_->move(x, shownY); // replaced in place
            return;
        }
        // A fully transparent toast starts just above the top edge. One that is partly visible
        // stays where it is, so it turns round without a jump.
        if (fade->opacity() <= 0) toast_->move(x, -toast_->height());
    }
    // In: slides from the top edge while it fades in. Out: the same way in reverse.
    const Spring& spring = toast ? Animation::emphasis() : Animation::snappyUI();
    auto* group = new QParallelAnimationGroup(toast_);
    auto* motion = new QPropertyAnimation(toast_, "pos", group);
    // Neither animation sets a start value, so each begins from the current position or opacity.
    // This lets an interrupted motion continue smoothly in the other direction.
    motion->setEndValue(toast ? QPoint((detail_->width() - toast_->width()) / 2, shownY)
                              : QPoint(toast_->x(), -toast_->height()));
    motion->setDuration(spring.durationMs());
    motion->setEasingCurve(spring.easing());
    auto* opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setEndValue(toast ? 1.0 : 0.0);
    opacity->setDuration(spring.durationMs());
    opacity->setEasingCurve(QEasingCurve::OutCubic);
    group->addAnimation(motion);
    group->addAnimation(opacity);
    // On the way out the toast is hidden once both animations are done; hiding it earlier would
    // cut the fade short.
    if (!toast) connect(group, &QAbstractAnimation::finished, toast_, &QWidget::hide);
    toastMotion_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Centres the toast again and leaves its height alone. If the area shrinks from 1050 to 850 px, a
// 250 px toast moves from x = 400 to x = 300.
void RootView::placeToast() {
    if (!toast_->isVisible()) return;
    toast_->move((detail_->width() - toast_->width()) / 2, toast_->y());
}

// Watches the detail area because dragging the splitter resizes it without resizing this view. The
// event is passed on, so the area still handles its own resize.
bool RootView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == detail_ && event->type() == QEvent::Resize) placeToast();
    return QWidget::eventFilter(watched, event);
}

void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the window itself is up.
    QTimer::singleShot(0, this, &RootView::followPermissions);
}

void RootView::followPermissions() {
    if (state_.showPermissions()) {
        // An existing sheet isn't doubled by a repeated request. While this view is hidden the
        // request simply stays in AppState, and showEvent() calls here again.
        if (sheet_ || !isVisible()) return;
        sheet_ =
            new PermissionSheet(state_, services_.openSettings, services_.permissionPollMilliseconds, this);
        // open() returns at once, unlike exec(), so the result arrives through the sheet's own
        // signals.
        sheet_->open();
        return;
    }
    if (sheet_ && sheet_->isVisible()) sheet_->reject();
}

// Closes the sheet without changing the request in AppState here; PermissionSheet::closed() clears
// it as the dialog finishes. Does nothing when no sheet is showing.
void RootView::dismissSheet() {
    if (sheet_ && sheet_->isVisible()) sheet_->reject();
}
