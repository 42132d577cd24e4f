/*
 * Builds the detail pane of one installed application and drives its removal. Five signals of
 * AppsModel lead to the same refresh, which rebuilds the tags and the removal rows only when their
 * data changed, then updates the ticks, the total and the uninstall button. Clicks go the other
 * way: a row toggles its item in the model and takes its new look from the model at the next
 * refresh. The uninstall button opens a confirmation that remembers what was ticked, and the model
 * is told to uninstall only if that still holds.
 */
#include "Views/Apps/AppDetail.h"

#include "App/Models/AppState.h"
#include "App/Models/AppsModel.h"
#include "Platform/QtReveal.h"
#include "Views/Apps/AppsTexts.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// Style sheets take colours as text. The alpha is written from 0 to 255, so an opacity of 0.6 goes
// out as 153.
QString rgba(QColor c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// The shared button styles keep no room for a focus mark; these buttons get a ring in the accent colour.
void showFocus(QPushButton* button) {
    QColor ring = Theme::accent();
    ring.setAlphaF(0.6);
    // The rules are appended to the sheet the button has now, so the button must be styled first:
    // a later setStyleSheet would drop the ring. The transparent border is as wide as the focused
    // one, so the label does not shift when focus arrives.
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral("QPushButton { border: 2px solid transparent; outline: none; }"
                                         "QPushButton:focus { border: 2px solid %1; }")
                              .arg(rgba(ring)));
    button->setFocusPolicy(Qt::TabFocus);
}

// The ids of the removal rows ticked now, in row order.
std::vector<std::string> ticked(const AppsModel& model) {
    // The model stores the unticked ids, so an item it has just found counts as ticked. The order
    // matters too, because confirm() compares two of these lists element by element.
    std::vector<std::string> ids;
    for (const auto& item : model.removalItems())
        if (!model.excluded().contains(item.id)) ids.push_back(item.id);
    return ids;
}

} // namespace

AppsViewServices AppsViewServices::withDefaults() const {
    // Works on a copy, so the caller's struct keeps its empty calls. In the result all four can be
    // called without a check.
    AppsViewServices s = *this;
    if (!s.reveal) s.reveal = &QtReveal::reveal;
    if (!s.isRunning)
        s.isRunning = [](const InstalledApp& app) { return AppCatalog::runningInstance(app).has_value(); };
    if (!s.icon) s.icon = &QtReveal::fileIcon;
    if (!s.now) s.now = [] { return std::chrono::system_clock::now(); };
    return s;
}

// ---------------------------------------------------------------------------------------------------------------
// Tag

Tag::Tag(const QString& text, const QColor& color, QWidget* parent) : QLabel(text, parent), color_(color) {
    setObjectName(QStringLiteral("tag"));
    setFont(Theme::font(Theme::TextStyle::caption, QFont::Medium));
    setAlignment(Qt::AlignCenter);
}

QSize Tag::sizeHint() const {
    // Adds 7 pixels at each side for the round ends and 2 above and below: a text 40 wide and 15
    // high gives 54 by 19.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 14, metrics.height() + 4};
}

void Tag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    fill.setAlphaF(0.14);
    // Half a pixel of inset keeps the smoothed edge inside the widget. With a height of 19 the
    // capsule is 18 high and the radius 9, so both ends are half circles.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(color_);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// ---------------------------------------------------------------------------------------------------------------
// Reveal button

RevealButton::RevealButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("reveal"));
    setFixedSize(26, 26);
    setToolTip(QStringLiteral("Mostrar en Finder"));
    setAccessibleName(QStringLiteral("Mostrar en Finder"));
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab and not by a click. A clicked button that kept the focus would stay drawn
    // after the pointer had left its row.
    setFocusPolicy(Qt::TabFocus);
}

void RevealButton::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    update();
}

void RevealButton::paintEvent(QPaintEvent*) {
    // The widget itself is never hidden here, only left unpainted. A hidden one would drop out of
    // the Tab order and could not appear on focus.
    if (!isShown()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    Theme::drawSymbol(
        painter, box, QStringLiteral("magnifyingglass.circle.fill"),
        Theme::foreground(isDown() ? Theme::Level::primary : Theme::Level::secondary, palette()));
    if (hasFocus()) {
        QColor ring = Theme::accent();
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Removal row

RemovalRow::RemovalRow(AppState& state, CleanItem item, bool isApp,
                       std::function<void(const std::string&)> reveal, QWidget* parent)
    : QWidget(parent), state_(state), item_(std::move(item)), isApp_(isApp) {
    setObjectName(QStringLiteral("removal:") + text(item_.id));
    setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 5, 0, 5);
    line->setSpacing(10);

    // The application's own row has a fixed symbol; a leftover gets its symbol from its name.
    const auto [symbol, color] = isApp_ ? std::pair{QStringLiteral("app.fill"), NamedColor::purple}
                                        : AppsTexts::removalSymbol(item_.name);
    auto* tile = new IconTile(symbol, Theme::color(color), 24, this);
    tile->setObjectName(QStringLiteral("tile"));
    line->addWidget(tile);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* label = new ElidedLabel(AppsTexts::removalLabel(item_.name, isApp_), Qt::ElideRight);
    label->setObjectName(QStringLiteral("label"));
    label->setTextFormat(Qt::PlainText); // folder names come from the disk: never markup
    label->setFont(Theme::font(Theme::TextStyle::body));
    Form::tint(label, Theme::Level::primary);
    // Cut in the middle: the start and the end of a path say the most.
    auto* detail = new ElidedLabel(text(item_.detail), Qt::ElideMiddle);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setTextFormat(Qt::PlainText);
    detail->setFont(Theme::font(Theme::TextStyle::caption));
    Form::tint(detail, Theme::Level::secondary);
    // Both labels were made without a parent; they become children of the row when this layout
    // joins the row's own.
    titles->addWidget(label);
    titles->addWidget(detail);
    line->addLayout(titles, 1);

    // An item without a location gets no button, and reveal_ stays null; setHover relies on that.
    if (const auto url = item_.url()) {
        reveal_ = new RevealButton(this);
        // The callback and the location are copied into the lambda, so it does not read item_
        // later. An empty callback makes the click do nothing.
        connect(reveal_, &QAbstractButton::clicked, this, [reveal, location = *url] {
            if (reveal) reveal(location);
        });
        line->addWidget(reveal_);
    }
    auto* size = Form::label(Theme::bytes(item_.size), Theme::TextStyle::body, Theme::Level::secondary);
    size->setObjectName(QStringLiteral("size"));
    line->addWidget(size);
    check_ = new CheckCircle(CheckCircle::Mode::on, Theme::color(NamedColor::red), this);
    check_->setObjectName(QStringLiteral("check"));
    check_->setFixedSize(26, 26); // room for the focus ring
    check_->setFocusPolicy(Qt::TabFocus);
    check_->setAccessibleName(AppsTexts::removalLabel(item_.name, isApp_));
    line->addWidget(check_);
    // Changes only the model. The circle and the dimming follow in refresh(), so the row keeps no
    // tick state of its own.
    connect(check_, &QAbstractButton::clicked, this, [this] { state_.apps()->toggle(item_); });
    // The circle was built as ticked; this corrects it when the item is already unticked in the
    // model.
    refresh();
}

void RemovalRow::refresh() {
    const bool on = !state_.apps()->excluded().contains(item_.id);
    check_->setMode(on ? CheckCircle::Mode::on : CheckCircle::Mode::off);
    if (on) {
        // Qt deletes the old effect here, so no pointer to it may be kept. The branch below makes
        // a new one only when there is none, and repeated refreshes do not pile up effects.
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto* dimmed = new QGraphicsOpacityEffect(this);
        dimmed->setOpacity(0.55);
        setGraphicsEffect(dimmed);
    }
}

double RemovalRow::opacity() const {
    // Gives 0.55 for a dimmed row and 1 for a ticked one, which has no effect installed.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) return effect->opacity();
    return 1;
}

void RemovalRow::setHover(bool hover) {
    hover_ = hover;
    if (reveal_) reveal_->setShown(hover);
}

void RemovalRow::enterEvent(QEnterEvent*) {
    // Qt sends the row no leave event when the pointer moves onto one of its children, so the
    // reveal button stays drawn while the pointer travels to it.
    setHover(true);
}
void RemovalRow::leaveEvent(QEvent*) {
    setHover(false);
}

void RemovalRow::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging out of the row before letting go cancels the click, as with a button. The circle
    // and the reveal button take their own left clicks, so one click does not toggle twice.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        state_.apps()->toggle(item_);
}

// ---------------------------------------------------------------------------------------------------------------
// Detail

AppDetail::AppDetail(AppState& state, InstalledApp app, AppsViewServices services, QWidget* parent)
    : QWidget(parent), state_(state), app_(std::move(app)), services_(services.withDefaults()) {
    setObjectName(QStringLiteral("appDetail"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* page = new FormPage(this);
    page->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, not to the scrolling frame
    column->addWidget(page);

    // Header: icon, name, version and identifier, tags.
    auto* top = new QWidget;
    auto* topLine = new QHBoxLayout(top);
    topLine->setContentsMargins(0, 4, 0, 4);
    topLine->setSpacing(16);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(72, 72);
    // The pixel ratio of the screen is passed so that the icon is sharp on dense displays. A null
    // pixmap means no icon was found, and a symbol takes its place.
    const QPixmap picture = services_.icon(app_.url).pixmap(QSize(72, 72), devicePixelRatioF());
    if (picture.isNull())
        icon->setPixmap(Theme::symbolPixmap(QStringLiteral("app.fill"), 72,
                                            Theme::foreground(Theme::Level::tertiary, palette()),
                                            devicePixelRatioF()));
    else
        icon->setPixmap(picture);
    // An icon that comes smaller than 72 points is stretched to fill the label.
    icon->setScaledContents(true);
    topLine->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* name = Form::plainLabel(text(app_.name), Theme::font(Theme::TextStyle::title2, QFont::DemiBold),
                                  Theme::foreground(Theme::Level::primary, palette()), nullptr);
    name->setObjectName(QStringLiteral("appName"));
    titles->addWidget(name);
    auto* version = Form::plainLabel(AppsTexts::versionLine(app_.version, app_.bundleID),
                                     Theme::font(Theme::TextStyle::callout),
                                     Theme::foreground(Theme::Level::secondary, palette()), nullptr);
    version->setObjectName(QStringLiteral("versionLine"));
    // Lets the user select and copy the version and the identifier.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    version->setCursor(Qt::IBeamCursor);
    titles->addWidget(version);
    tags_ = new QWidget;
    tags_->setObjectName(QStringLiteral("tags"));
    auto* tagLine = new QHBoxLayout(tags_);
    tagLine->setContentsMargins(0, 0, 0, 0);
    tagLine->setSpacing(6);
    // The stretch stays last: refresh() inserts the tags before it, which keeps them at the left.
    tagLine->addStretch(1);
    titles->addWidget(tags_);
    topLine->addLayout(titles);
    topLine->setAlignment(titles, Qt::AlignVCenter);
    topLine->addStretch(1);
    page->addSection()->addRow(top);

    removal_ = page->addSection();
    removal_->setHeader(QStringLiteral("Se eliminará"));
    removal_->setFooter(QStringLiteral(
        "Incluye la app y los archivos que ha dejado en la Biblioteca. Desmarca lo que quieras conservar."));

    // Bottom bar: the total and its hint, the reveal and the uninstall buttons.
    auto* bar = new QWidget;
    auto* barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(0, 6, 0, 6);
    barLine->setSpacing(10);
    auto* sums = new QVBoxLayout;
    sums->setSpacing(1);
    total_ = new SizeText(0, Theme::font(Theme::TextStyle::title3, QFont::DemiBold));
    total_->setObjectName(QStringLiteral("removalSize"));
    hint_ = Form::label(AppsTexts::hint(app_.url), Theme::TextStyle::caption, Theme::Level::secondary);
    hint_->setObjectName(QStringLiteral("hint"));
    sums->addWidget(total_);
    sums->addWidget(hint_);
    barLine->addLayout(sums);
    barLine->addStretch(1);
    reveal_ = new QPushButton(QStringLiteral("Mostrar en Finder"));
    reveal_->setObjectName(QStringLiteral("revealApp"));
    Form::glass(reveal_);
    showFocus(reveal_);
    reveal_->setMinimumHeight(34);
    barLine->addWidget(reveal_);
    uninstall_ = new QPushButton(QStringLiteral("Desinstalar"));
    uninstall_->setObjectName(QStringLiteral("uninstall"));
    Form::destructive(uninstall_);
    showFocus(uninstall_);
    // The minimum width keeps the button from shrinking while a removal runs, when its text is
    // empty and only the spinner shows.
    uninstall_->setMinimumSize(120, 34);
    spinner_ = Spinner::inside(uninstall_, 16);
    barLine->addWidget(uninstall_);
    page->addSection()->addRow(bar);

    connect(reveal_, &QPushButton::clicked, this, [this] { services_.reveal(app_.url); });
    connect(uninstall_, &QPushButton::clicked, this, &AppDetail::confirm);
    AppsModel* model = state_.apps();
    // One change in the model may emit several of these, each running a full refresh, which is why
    // refresh() compares before it rebuilds.
    for (auto signal :
         {&AppsModel::appsChanged, &AppsModel::leftoversChanged, &AppsModel::leftoversLoadingChanged,
          &AppsModel::excludedChanged, &AppsModel::isRemovingChanged})
        connect(model, signal, this, &AppDetail::refresh);
    // Must come last, since it uses the tags, the section, the total and the buttons created
    // above.
    refresh();
}

int AppDetail::chosenCount() const {
    return AppsTexts::chosenCount(state_.apps()->removalItems(), state_.apps()->excluded());
}

void AppDetail::rebuildRows() {
    const AppsModel* model = state_.apps();
    auto items = model->removalItems();
    const bool searching = model->leftoversLoading();
    // Ticking a row changes neither the items nor the search, so the rows survive it and keep
    // their focus and hover. An empty list does not count as up to date, which also lets the first
    // call through.
    if (items == shown_ && searching == shownSearching_ && !rows_.empty()) return;
    shown_ = std::move(items);
    shownSearching_ = searching;
    removal_->clearRows();
    // rows_ holds bare pointers, so it is emptied together with the section.
    rows_.clear();
    for (const auto& item : shown_) {
        // The row whose id equals the application's own is the bundle itself; the others are
        // leftovers.
        auto* row = new RemovalRow(state_, item, item.id == app_.id(), services_.reveal);
        rows_.push_back(row);
        removal_->addRow(row);
    }
    // This line is not put in rows_, so refresh() and the Tab chain pass over it.
    if (searching) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("searching"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(8);
        layout->addWidget(new Spinner(14));
        layout->addWidget(
            Form::label(QStringLiteral("Buscando restos…"), Theme::TextStyle::body, Theme::Level::secondary));
        layout->addStretch(1);
        removal_->addRow(line);
    }
    // Tab goes down the rows, then to the bottom bar's buttons; new rows would otherwise come last.
    QWidget* previous = nullptr;
    // setTabOrder links two widgets of the same window, so this runs after the rows were added.
    // The first call only remembers its widget. Within a row the reveal button comes before the
    // circle, because it was created first: reveal A, circle A, reveal B, circle B, then the
    // bottom bar.
    auto chain = [&previous](QWidget* next) {
        if (previous) setTabOrder(previous, next);
        previous = next;
    };
    for (auto* row : rows_)
        for (auto* control : row->findChildren<QAbstractButton*>())
            chain(control);
    chain(reveal_);
    chain(uninstall_);
}

void AppDetail::refresh() {
    const AppsModel* model = state_.apps();
    // The running instance is looked up afresh at every refresh.
    const auto tags = AppsTexts::tags(app_.isAppStore, services_.isRunning(app_));
    if (tags != tagsShown_) {
        // Deleted at once and not with deleteLater, so the old tags have left the layout before
        // the new ones are inserted. findChildren returns its own list, so deleting during the
        // loop is fine.
        for (auto* tag : tags_->findChildren<Tag*>(Qt::FindDirectChildrenOnly))
            delete tag;
        // The cast relies on the constructor having given tags_ a QHBoxLayout.
        auto* tagLine = static_cast<QHBoxLayout*>(tags_->layout());
        // Counts up from the left: two tags land at 0 and 1, and the stretch moves to 2.
        int at = 0;
        for (const auto& tag : tags)
            tagLine->insertWidget(at++, new Tag(tag.text, Theme::color(tag.color), tags_));
        tagsShown_ = tags;
    }
    // When hidden, the empty line takes no room, and the name and version stay centred beside the
    // icon.
    tags_->setVisible(!tags.empty());

    rebuildRows();
    // Runs even when the rows were kept, since the ticks may have changed without the items.
    for (auto* row : rows_)
        row->refresh();
    total_->setBytes(model->removalSize());
    const bool removing = model->isRemoving();
    // The text gives way to the spinner, which sits inside the button.
    uninstall_->setText(removing ? QString() : QStringLiteral("Desinstalar"));
    spinner_->setVisible(removing);
    uninstall_->setEnabled(AppsTexts::uninstallEnabled(removing, model->leftoversLoading(), chosenCount()));
}

void AppDetail::confirm() {
    // The QPointer turns null once the box is destroyed, so a second press cannot open another one
    // over it.
    if (confirmation_) return;
    const AppsModel* model = state_.apps();
    const int count = chosenCount();
    // Checked again because confirm() is public and can be called without the button, whose
    // enabled state would otherwise stop it.
    if (!AppsTexts::uninstallEnabled(model->isRemoving(), model->leftoversLoading(), count)) return;
    // The rows as the question shows them; a confirmation acts only while they are still what is ticked.
    QPointer<AppsModel> target(state_.apps());
    confirmation_ = confirmDelete(this, count, model->removalSize(), QStringLiteral("Desinstalar"),
                                  [target, id = app_.id(), batch = ticked(*model)] {
                                      // uninstall() takes no arguments and works from the model's
                                      // present state, so that state is compared with what the
                                      // question showed. If rows a and b were ticked and b is
                                      // unticked while the box is open, the lists differ and
                                      // nothing is removed. The same holds when another
                                      // application is selected or the model is gone.
                                      if (!target || target->selection() != id || ticked(*target) != batch)
                                          return;
                                      target->uninstall();
                                  });
}
