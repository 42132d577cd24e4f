/*
 * Shows one cleaning category as a page of tickable items and asks before deleting the ticked
 * ones. The ticks live in the clean model: a click or a key calls its toggle, and the page and its
 * rows redraw when the model signals the change. A change of items rebuilds the rows and then
 * refreshes, in that order, because refresh counts what the rebuild stored. Confirming passes a
 * fixed batch to the model, and a watch set up just before leaves the page if the category ends up
 * empty.
 */
#include "Views/Clean/CategoryDetail.h"

#include "App/Models/AppState.h"
#include "App/Models/CleanModel.h"
#include "Platform/QtReveal.h"
#include "Views/Clean/CleanTexts.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {
QString text(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// The row keeps its own copy of the item and stores no tick of its own. Its look is set by
// refresh, called once at the end here and later by the page.
ItemRow::ItemRow(AppState& state, CleanItem item, RevealFunction reveal, QWidget* parent)
    : QWidget(parent), state_(state), item_(std::move(item)) {
    setObjectName(QStringLiteral("item:") + text(item_.id));
    setToolTip(Form::plainToolTip(text(item_.detail)));
    setCursor(Qt::PointingHandCursor);
    // The row is the keyboard's stop: Space ticks it, as a click does.
    setFocusPolicy(Qt::TabFocus);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 5, 0, 5);
    line->setSpacing(10);

    // The application's icon, or the item's symbol at 13 points on a faint tile.
    line->addWidget(new AppIcon(item_.appURL, CleanTexts::itemSymbol(item_), this, 13));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* name = new ElidedLabel(text(item_.name), Qt::ElideRight);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(Theme::font(Theme::TextStyle::body));
    Form::tint(name, Theme::Level::primary);
    // Shortened in the middle: the start and the end of a path say the most.
    auto* second = new ElidedLabel(text(item_.subtitle.value_or(item_.detail)), Qt::ElideMiddle);
    second->setObjectName(QStringLiteral("secondLine"));
    second->setFont(Theme::font(Theme::TextStyle::caption));
    Form::tint(second, Theme::Level::secondary);
    titles->addWidget(name);
    titles->addWidget(second);
    line->addLayout(titles, 1);
    line->addSpacing(8);

    // An item without a location gets no button, so the methods below test reveal_ or compare
    // against it before using it.
    if (const auto url = item_.url()) {
        reveal_ = new QToolButton(this);
        reveal_->setObjectName(QStringLiteral("reveal"));
        reveal_->setAutoRaise(true);
        reveal_->setIcon(Theme::symbolIcon(QStringLiteral("magnifyingglass"),
                                           Theme::foreground(Theme::Level::secondary, palette())));
        reveal_->setToolTip(QStringLiteral("Mostrar en Finder"));
        // Hidden, not made transparent: under the faded row's own opacity effect a second effect never
        // draws. Its place is kept so the size does not move.
        QSizePolicy keep = reveal_->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        reveal_->setSizePolicy(keep);
        reveal_->hide();
        // The button's focus events do not reach the row's own handlers, so the row listens in
        // through eventFilter.
        reveal_->installEventFilter(this);
        // The function and the location are captured by value, so the click does not depend on the
        // constructor's arguments. An empty function makes the button do nothing.
        connect(reveal_, &QToolButton::clicked, this, [reveal, location = *url] {
            if (reveal) reveal(location);
        });
        line->addWidget(reveal_);
    }
    auto* size = Form::label(Theme::bytes(item_.size), Theme::TextStyle::body, Theme::Level::secondary);
    size->setObjectName(QStringLiteral("size"));
    line->addWidget(size);
    check_ = new CheckCircle(CheckCircle::Mode::off, Theme::accent(), this);
    check_->setObjectName(QStringLiteral("check"));
    check_->setFocusPolicy(Qt::NoFocus); // the row itself takes the focus
    line->addWidget(check_);
    // The circle handles its own mouse events, so a click on it toggles here and not a second time
    // in mouseReleaseEvent. What it shows is set by refresh from the model.
    connect(check_, &QAbstractButton::clicked, this, [this] { state_.clean()->toggle(item_); });
    refresh();
}

// Reads the tick from the model by the item's id. An unticked row is faded to 0.6, a ticked one is
// drawn in full.
void ItemRow::refresh() {
    const bool on = state_.clean()->selected().contains(item_.id);
    check_->setMode(on ? CheckCircle::Mode::on : CheckCircle::Mode::off);
    if (on) {
        // Qt deletes the old effect when it is replaced, so no pointer to it is kept. An unticked
        // row that is already faded keeps the effect it has.
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto* faded = new QGraphicsOpacityEffect(this);
        faded->setOpacity(0.6);
        setGraphicsEffect(faded);
    }
}

void ItemRow::setHover(bool hover) {
    hover_ = hover;
    showReveal();
}

void ItemRow::showReveal() {
    // One of three reasons is enough: the pointer is over the row, the row has the focus, or its
    // button has. Moving the pointer away from a focused row therefore leaves the button in view.
    if (reveal_) reveal_->setVisible(hover_ || hasFocus() || reveal_->hasFocus());
}

bool ItemRow::eventFilter(QObject* watched, QEvent* event) {
    // The call is queued so that it runs after the focus change is finished and hasFocus gives the
    // settled answer for both row and button. The event itself is only observed and goes on to the
    // button.
    if (watched == reveal_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QMetaObject::invokeMethod(this, &ItemRow::showReveal, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void ItemRow::keyPressEvent(QKeyEvent* event) {
    // Key repeats are left out, or holding Space down would keep flipping the tick. They go to the
    // base class with the other keys.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        state_.clean()->toggle(item_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ItemRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    showReveal();
}

void ItemRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Focus moving on to the row's own Finder button keeps it shown.
    QMetaObject::invokeMethod(this, &ItemRow::showReveal, Qt::QueuedConnection);
}

void ItemRow::paintEvent(QPaintEvent*) {
    if (!showsFocusRing(this)) return;
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()), 8);
}

void ItemRow::enterEvent(QEnterEvent*) {
    setHover(true);
}
void ItemRow::leaveEvent(QEvent*) {
    setHover(false);
}

void ItemRow::mouseReleaseEvent(QMouseEvent* event) {
    // The release has to fall inside the row, so pressing and then dragging off it cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        state_.clean()->toggle(item_);
}

CategoryDetail::CategoryDetail(AppState& state, CleanCategory category, RevealFunction reveal,
                               QWidget* parent)
    : QWidget(parent), state_(state), category_(std::move(category)), reveal_(std::move(reveal)) {
    setObjectName(QStringLiteral("categoryDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new PaneHeader(text(category_.title), this);
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("back"));
    back->setAutoRaise(true);
    back->setIcon(Theme::symbolIcon(QStringLiteral("chevron.left"), palette().color(QPalette::ButtonText)));
    back->setToolTip(QStringLiteral("Limpieza"));
    header_->addLeading(back);
    clean_ = new QPushButton(this);
    clean_->setObjectName(QStringLiteral("detailClean"));
    Form::prominent(clean_);
    clean_->setMinimumWidth(110);
    // The spinner sits inside the button; refresh empties the button's text while it shows.
    spinner_ = Spinner::inside(clean_, 16);
    header_->addTrailing(clean_);
    column->addWidget(header_);

    auto* page = new FormPage(this);
    column->addWidget(page, 1);

    auto* top = new QWidget;
    auto* topLine = new QHBoxLayout(top);
    topLine->setContentsMargins(0, 6, 0, 6);
    topLine->setSpacing(16);
    topLine->addWidget(new IconTile(text(category_.symbol), Theme::color(category_.color), 56));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(
        Form::label(text(category_.title), Theme::TextStyle::title2, Theme::Level::primary, QFont::DemiBold));
    auto* subtitle = Form::label(text(category_.subtitle), Theme::TextStyle::body, Theme::Level::secondary);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    if (category_.caution) {
        auto* caution = new QWidget;
        caution->setObjectName(QStringLiteral("caution"));
        auto* cautionLine = new QHBoxLayout(caution);
        cautionLine->setContentsMargins(0, 0, 0, 0);
        cautionLine->setSpacing(5);
        auto* mark = new QLabel;
        mark->setPixmap(Theme::symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), 14,
                                            Theme::color(NamedColor::orange), devicePixelRatioF()));
        cautionLine->addWidget(mark);
        auto* words = Form::label(text(*category_.caution), Theme::TextStyle::callout);
        words->setObjectName(QStringLiteral("cautionText"));
        Form::tint(words, Theme::color(NamedColor::orange));
        words->setWordWrap(true);
        cautionLine->addWidget(words, 1);
        titles->addWidget(caution);
    }
    topLine->addLayout(titles, 1);
    auto* sizes = new QVBoxLayout;
    sizes->setSpacing(2);
    // The sizes, the count and the button texts start out blank or at 0 and are filled by the
    // refresh at the end of the constructor.
    chosenSize_ = new SizeText(0, Theme::font(Theme::TextStyle::title2, QFont::DemiBold));
    chosenSize_->setObjectName(QStringLiteral("chosenSize"));
    chosenSize_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ofSize_ = Form::label({}, Theme::TextStyle::caption, Theme::Level::secondary);
    ofSize_->setObjectName(QStringLiteral("ofSize"));
    ofSize_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sizes->addWidget(chosenSize_);
    sizes->addWidget(ofSize_);
    topLine->addLayout(sizes);
    page->addSection()->addRow(top);

    list_ = page->addSection();
    auto* listHeader = new QWidget;
    auto* headerLine = new QHBoxLayout(listHeader);
    headerLine->setContentsMargins(4, 0, 4, 0);
    count_ = Form::label({}, Theme::TextStyle::subheadline, Theme::Level::secondary, QFont::DemiBold);
    count_->setObjectName(QStringLiteral("itemCount"));
    headerLine->addWidget(count_);
    headerLine->addStretch(1);
    markAll_ = new QPushButton;
    markAll_->setObjectName(QStringLiteral("markAll"));
    Form::link(markAll_);
    markAll_->setFont(Theme::font(Theme::TextStyle::callout));
    headerLine->addWidget(markAll_);
    // The header is set once and its label and button are kept in members; rebuildRows replaces
    // only the rows below it.
    list_->setHeader(listHeader);

    CleanModel* model = state_.clean();
    connect(back, &QToolButton::clicked, model, [model] {
        // Works on a copy of the path and takes off its last step, so the user goes up one level.
        // pop_back on an empty vector is undefined, hence the test.
        auto path = model->path();
        if (!path.empty()) path.pop_back();
        model->setPath(std::move(path));
    });
    connect(markAll_, &QPushButton::clicked, this, [this] { state_.clean()->toggle(category_); });
    connect(clean_, &QPushButton::clicked, this, &CategoryDetail::confirm);
    // Rows first: refresh takes the total from shown_ and walks rows_, and both would still
    // describe the old items.
    connect(model, &CleanModel::itemsChanged, this, [this] {
        rebuildRows();
        refresh();
    });
    // A changed tick or the start and end of a clean leaves the rows in place, so keyboard focus
    // and hover are not lost.
    connect(model, &CleanModel::selectedChanged, this, &CategoryDetail::refresh);
    connect(model, &CleanModel::isCleaningChanged, this, &CategoryDetail::refresh);
    rebuildRows();
    refresh();
}

// Walks this category's items and keeps the ticked ones, in the model's order. Ids ticked in other
// categories are not counted, although the model keeps all ticks in one set.
std::vector<CleanItem> CategoryDetail::chosen() const {
    std::vector<CleanItem> chosen;
    const CleanModel* model = state_.clean();
    for (const auto& item : model->items(category_))
        if (model->selected().contains(item.id)) chosen.push_back(item);
    return chosen;
}

void CategoryDetail::rebuildRows() {
    auto items = state_.clean()->items(category_);
    // With the same items the widgets are kept, and so are their focus and hover. An empty page
    // has no rows to lose and simply runs through.
    if (items == shown_ && !rows_.empty()) return;
    shown_ = std::move(items);
    // rows_ holds plain pointers to the widgets in the section, so both are emptied together;
    // otherwise refresh would call into rows that are gone.
    list_->clearRows();
    rows_.clear();
    for (const auto& item : shown_) {
        auto* row = new ItemRow(state_, item, reveal_);
        rows_.push_back(row);
        list_->addRow(row);
    }
}

// Works out every figure afresh from the model. With items of 100, 200 and 300 bytes and the first
// and last ticked, picked holds 2, pickedSize is 400 and total is 3.
void CategoryDetail::refresh() {
    const CleanModel* model = state_.clean();
    const auto picked = chosen();
    // 64 bits, because the sizes are in bytes and a sum above 2 GB would overflow an int.
    int64_t pickedSize = 0;
    for (const auto& item : picked)
        pickedSize += item.size;
    const int total = int(shown_.size());

    header_->setSubtitle(CleanTexts::detailSubtitle(int(picked.size()), total));
    const bool cleaning = model->isCleaning();
    clean_->setText(cleaning ? QString() : CleanTexts::detailClean(pickedSize));
    spinner_->setVisible(cleaning);
    // Depends on both the number of ticks and the running clean, so this has to run on either
    // signal.
    clean_->setEnabled(CleanTexts::detailCleanEnabled(int(picked.size()), cleaning));
    chosenSize_->setBytes(pickedSize);
    ofSize_->setText(CleanTexts::detailSize(model->size(category_)));
    count_->setText(CleanTexts::itemCount(total));
    markAll_->setText(CleanTexts::markAll(model->stateOf(category_)));
    for (auto* row : rows_)
        row->refresh();
}

void CategoryDetail::confirm() {
    // A second press while a question is pending opens no second one.
    if (confirmation_) return;
    // The items chosen now; a scan result arriving while the question is open changes nothing of them.
    const auto batch = chosen();
    if (batch.empty()) return;
    int64_t size = 0;
    for (const auto& item : batch)
        size += item.size;
    // The answer comes later, when page and model may be gone. The callback therefore captures no
    // this: the QPointer turns null if the model is destroyed, and the category and the batch are
    // copies.
    QPointer<CleanModel> target(state_.clean());
    const CleanCategory category = category_;
    confirmation_ = confirmDelete(
        this, int64_t(batch.size()), size, QStringLiteral("Limpiar"), [target, batch, category] {
            // The watch has to disconnect itself, but its connection exists only after the lambda
            // has been made. The shared pointer is created empty, captured, and filled by the
            // assignment.
            if (!target) return;
            // When the clean has ended and left the category empty, the pane returns to the overview. The
            // watch lives with the model, so it holds even when this page has gone meanwhile.
            auto watch = std::make_shared<QMetaObject::Connection>();
            *watch =
                QObject::connect(target, &CleanModel::isCleaningChanged, target, [target, category, watch] {
                    // The signal comes at the start of a clean as well as at its end; the start is
                    // passed over here.
                    if (target->isCleaning()) return;
                    // Used once. Left connected, it would also answer later cleans and could move
                    // the user away from another page.
                    QObject::disconnect(*watch);
                    // Cleaning two of five items leaves three, and the page stays. Only with none
                    // left is the path emptied.
                    if (target->items(category).empty()) target->setPath({});
                });
            // Called after the watch is connected, so that a change signalled during this very
            // call is not missed.
            target->clean(batch);
        });
}
