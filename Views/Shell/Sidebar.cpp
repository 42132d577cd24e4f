/*
 * Builds the navigation column: a list with one row per pane, and below it a card about Full Disk
 * Access and a card with the disk's space. AppState is the shared source that everything follows.
 * Selecting a row writes the section into it, and its signals come back to move the selection,
 * refill the badges, refresh the disk card and show or hide the access card. Rows keep their pane
 * and badge text as item data, which the delegate reads while painting. The widgets hold AppState
 * by reference, so it has to outlive them.
 */
#include "Views/Shell/Sidebar.h"

#include "App/Models/CleanModel.h"
#include "App/Models/MapModel.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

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

#include <cmath>

namespace {

// Numbered above Qt::UserRole so they cannot collide with the roles Qt uses for a row's text and
// icon. This one holds the Pane as an int.
constexpr int paneRole = Qt::UserRole + 1;
// Holds the badge as text; an empty string means the row has none.
constexpr int badgeRole = Qt::UserRole + 2;

// A row's trailing badge, in the secondary style.
class SidebarDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Keeps the style's size but puts a floor of 30 under the height: a hint of 24 becomes 30,
    // while 36 stays 36.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 30));
        return size;
    }

    // The base class paints background, icon and title first, so the badge lands on top of them.
    // The title is not shortened to make room for it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QString badge = index.data(badgeRole).toString();
        if (badge.isEmpty()) return;
        // The view paints its rows with one painter, so the font and pen changed here must not
        // leak into the next row.
        painter->save();
        QFont f = option.font;
        // A 10 point row font gives a 9.2 point badge. The factor applies only to a positive point
        // size, since pointSizeF() is -1 for a font sized in pixels.
        f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() * 0.92 : f.pointSizeF());
        painter->setFont(f);
        // The selected row is filled with the accent colour, where the secondary text colour would
        // be hard to read.
        const bool selected = option.state & QStyle::State_Selected;
        painter->setPen(selected ? QColor(Qt::white)
                                 : Theme::foreground(Theme::Level::secondary, option.palette));
        painter->drawText(option.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, badge);
        painter->restore();
    }
};

// The disk card's linear bar.
class FractionBar : public QWidget {
  public:
    // The height is fixed at 6 while the width stretches with the card, so the fill has to be
    // worked out from the current width at each paint.
    explicit FractionBar(QWidget* parent) : QWidget(parent) {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Clamps first, so an out-of-range fraction can neither overrun the track nor draw backwards.
    // On a 200 pixel bar, going from 0.500 to 0.501 stays at 200 half pixels and is not repainted;
    // 0.502 rounds to 201 and is.
    void set(double fraction, const QColor& tint) {
        fraction = std::clamp(fraction, 0.0, 1.0);
        // A change below half a pixel of the fill draws nothing new: no repaint.
        const bool same =
            tint == tint_ && std::lround(fraction * width() * 2) == std::lround(fraction_ * width() * 2);
        // Stored even when no repaint is asked for, so a paint for another reason, such as a
        // resize, uses the newest values. Because rounded positions are compared, many tiny steps
        // still repaint once they add up to a new half pixel.
        fraction_ = fraction;
        tint_ = tint;
        if (!same) update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track = QRectF(rect());
        const double r = track.height() / 2;
        p.setBrush(Theme::foreground(Theme::Level::quaternary, palette()));
        p.drawRoundedRect(track, r, r);
        // Without this return, the minimum width below would show a dot for an empty bar.
        if (fraction_ <= 0) return;
        p.setBrush(tint_);
        // The fill is never narrower than it is high, so its rounded ends keep their shape: 0.01
        // of 200 pixels would be 2, and is drawn 6 wide.
        p.drawRoundedRect(QRectF(track.left(), track.top(),
                                 std::max(track.height(), track.width() * fraction_), track.height()),
                          r, r);
    }

  private:
    double fraction_ = 0;
    QColor tint_;
};

// The parent owns the button. Auto-default is off so that Return inside a dialog does not press
// it, and the fixed policy keeps it at its natural size.
QPushButton* smallButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(Theme::font(Theme::TextStyle::caption));
    b->setAutoDefault(false);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Sidebar

Sidebar::Sidebar(AppState& state, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("sidebar"));
    // A plain child widget does not paint its own background unless told to, and the darker Window
    // colour set next would not show.
    setAutoFillBackground(true);
    QPalette p = palette();
    // A factor of 104 divides the colour's brightness by 1.04, just enough to set the column apart
    // from the detail side.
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
    list_->setItemDelegate(new SidebarDelegate(list_));
    list_->setSpacing(1);
    QPalette lp = list_->palette();
    lp.setColor(QPalette::Base, p.color(QPalette::Window));
    list_->setPalette(lp);
    // Rows inset from the edges with rounded selections, as a sidebar draws them.
    list_->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; border: none; padding: 8px 8px; outline: 0; }"
                       "QListWidget::item { padding: 3px 6px; border-radius: 6px; }"
                       "QListWidget::item:selected { background: %1; color: white; }"
                       // The keyboard's place: a ring inside the chosen row while the list has the focus.
                       "QListWidget::item:selected:focus { border: 2px solid %2; padding: 1px 4px; }")
            .arg(Theme::accent().name(), Theme::accent().lighter(165).name()));
    for (Pane pane : allPanes) {
        // Drawn at 36, twice the 18 pixel icon size set above, so the icon has detail to spare on
        // dense screens.
        QIcon icon = Theme::symbolIcon(symbol(pane), Theme::accent(), 36);
        // Adds white versions for the selected state at both pixel ratios; the accent-coloured
        // icon would disappear against the accent-coloured selection.
        for (qreal dpr : {1.0, 2.0})
            icon.addPixmap(Theme::symbolPixmap(symbol(pane), 36, Qt::white, dpr), QIcon::Selected);
        // Passing the list as parent appends the row and hands over its ownership, so rows follow
        // the order of allPanes.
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

    // Connected after the rows are filled, so building the list cannot change the section. A
    // selection goes through setSection(), and the view follows by way of sectionChanged and
    // showSection().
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
    // The map's badge depends on the marked set alone. The clean pane's total is read again both
    // when the selection changes and when the items do.
    connect(state_.map(), &MapModel::markedChanged, this, &Sidebar::updateBadges);
    connect(state_.clean(), &CleanModel::selectedChanged, this, &Sidebar::updateBadges);
    connect(state_.clean(), &CleanModel::itemsChanged, this, &Sidebar::updateBadges);

    // The signals report only later changes, so the starting state is applied once by hand.
    fullDiskAccessCard_->setVisible(!state_.hasFullDiskAccess());
    showSection();
    updateBadges();
}

// Depends only on its arguments, so it can be checked without a window. Three marked items give
// "3" on the map row; zero gives no badge rather than "0". The switch names each pane and has no
// default, which lets the compiler warn when a new pane is not handled.
std::optional<QString> Sidebar::badge(Pane pane, size_t markedCount, int64_t totalSelected) {
    switch (pane) {
    case Pane::map:
        if (markedCount != 0) return QString::number(markedCount);
        return std::nullopt;
    case Pane::clean:
        if (totalSelected >= 1) return Theme::bytes(totalSelected);
        return std::nullopt;
    case Pane::home:
    case Pane::apps:
    case Pane::activity:
    case Pane::performance:
        return std::nullopt;
    }
    return std::nullopt;
}

// Reads what the row holds instead of computing it again, so it tells what is on display. A pane
// without a row and a row with empty text both give nullopt.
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
    // Moving the selection would otherwise emit itemSelectionChanged and write the section back
    // into the state that is being followed.
    const QSignalBlocker blocker(list_);
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        if (Pane(item->data(paneRole).toInt()) == state_.section()) {
            // Moves the current row and the selection together, so keyboard steps start from the
            // chosen pane.
            list_->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            break;
        }
    }
    list_->viewport()->update();
}

// Rewrites all rows, whichever model changed. Storing an empty string where there is no badge is
// what clears an old one.
void Sidebar::updateBadges() {
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const auto text = badge(Pane(item->data(paneRole).toInt()), state_.map()->marked().size(),
                                state_.clean()->totalSelected());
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
    title->addWidget(new SymbolLabel(QStringLiteral("internaldrive"), 15,
                                     Theme::foreground(Theme::Level::secondary, palette()), this),
                     0, Qt::AlignVCenter);
    title->addWidget(Form::plainLabel(QStringLiteral("Macintosh HD"),
                                      Theme::font(Theme::TextStyle::callout, QFont::Medium),
                                      palette().color(QPalette::WindowText), this),
                     0, Qt::AlignVCenter);
    title->addStretch(1);
    column->addLayout(title);

    auto* bar = new FractionBar(this);
    // Kept as a plain QWidget because FractionBar is known only in this source file. refresh()
    // casts it back, so nothing but a FractionBar may be stored here.
    bar_ = bar;
    column->addWidget(bar_);
    figures_ = Form::plainLabel({}, Theme::font(Theme::TextStyle::caption),
                                Theme::foreground(Theme::Level::secondary, palette()), this);
    figures_->setObjectName(QStringLiteral("diskFigures"));
    column->addWidget(figures_);
    freed_ = Form::plainLabel({}, Theme::font(Theme::TextStyle::caption, QFont::Medium),
                              Theme::color(NamedColor::green), this);
    freed_->setObjectName(QStringLiteral("freedToday"));
    column->addWidget(freed_);

    // Either signal refreshes the whole card; refresh() itself filters out what has not changed.
    connect(&state_, &AppState::diskChanged, this, &DiskCard::refresh);
    connect(&state_, &AppState::totalFreedThisSessionChanged, this, &DiskCard::refresh);
    refresh();
}

// The highest limit is tested first, as 0.95 would also pass the 0.75 test. The limits are
// inclusive: exactly 0.9 is red and exactly 0.75 is orange.
QColor DiskCard::tint(double fraction) {
    if (fraction >= 0.9) return Theme::color(NamedColor::red);
    if (fraction >= 0.75) return Theme::color(NamedColor::orange);
    return Theme::accent();
}

QString DiskCard::figures(const DiskInfo& disk) {
    return Theme::bytes(disk.available) + QStringLiteral(" disponibles de ") + Theme::bytes(disk.total);
}

// Zero and negative totals give nullopt, which refresh() turns into a hidden label.
std::optional<QString> DiskCard::freedLine(int64_t totalFreed) {
    if (totalFreed < 1) return std::nullopt;
    return QStringLiteral("Liberado hoy: ") + Theme::bytes(totalFreed);
}

void DiskCard::refresh() {
    const DiskInfo& disk = state_.disk();
    static_cast<FractionBar*>(bar_)->set(disk.fraction(), tint(disk.fraction()));
    // Only a text that changes is set again: the figures are re-read every few seconds.
    if (const QString text = figures(disk); figures_->text() != text) figures_->setText(text);
    // A missing line counts as an empty string in the comparison, so a label that is already empty
    // is not set again.
    const auto freed = freedLine(state_.totalFreedThisSession());
    if (freed_->text() != freed.value_or(QString())) freed_->setText(freed.value_or(QString()));
    // Hiding the label takes it out of the layout, so the card leaves no gap while nothing has
    // been freed.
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
    heading->addWidget(Form::plainLabel(QStringLiteral("Acceso total al disco"),
                                        Theme::font(Theme::TextStyle::callout, QFont::DemiBold), orange,
                                        this),
                       0, Qt::AlignVCenter);
    heading->addStretch(1);
    column->addLayout(heading);

    auto* text = Form::plainLabel(
        QStringLiteral("Necesario para ver la Papelera, Mail y datos de algunas apps."),
        Theme::font(Theme::TextStyle::caption), Theme::foreground(Theme::Level::secondary, palette()), this);
    // Lets the sentence break to the sidebar's width instead of forcing the column wider.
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

    // The callback moves into the lambda and lives as long as the connection. It is tested first
    // because calling an empty std::function throws.
    connect(open, &QPushButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings) openSettings();
    });
    // The state is both captured and the connection's context object, so the connection ends with
    // it. The card does not hide itself; the sidebar does that on hasFullDiskAccessChanged.
    connect(check, &QPushButton::clicked, &state, [&state] { state.refreshDisk(); });
}

// A plain QWidget subclass draws nothing by itself. This lays orange at 10 % over the sidebar's
// background, so the tint adapts to light and dark palettes.
void FullDiskAccessCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = Theme::color(NamedColor::orange);
    fill.setAlphaF(0.1f);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}
