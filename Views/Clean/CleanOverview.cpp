/*
 * Builds the front page of the clean pane: a summary row on top and below it a section per group
 * with a row for each of its categories. What the rows show is read from the CleanModel that
 * AppState hands out. A click changes the model, the model's change signals call
 * CleanOverview::refresh, and that passes the refresh down to the summary and the rows. Cleaning
 * takes a longer way: the summary's button emits cleanRequested, confirm gathers the selected
 * items, and the model gets them only after the question is answered.
 */
#include "Views/Clean/CleanOverview.h"

#include "App/Models/AppState.h"
#include "App/Models/CleanModel.h"
#include "Views/Clean/CleanTexts.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Has no default label, so a compiler that checks enum switches can point out a state added later.
// The return after the switch covers a value outside the enumerators.
CheckCircle::Mode mode(CleanModel::CategoryState state) {
    switch (state) {
    case CleanModel::CategoryState::none:
        return CheckCircle::Mode::off;
    case CleanModel::CategoryState::some:
        return CheckCircle::Mode::partial;
    case CleanModel::CategoryState::all:
        return CheckCircle::Mode::on;
    }
    return CheckCircle::Mode::off;
}

// Saturation 0: the colour's luminance as grey.
QColor grey(QColor c) {
    // The weights add up to 1, so the result stays within 0 to 255 and a colour that is already
    // grey keeps its value. Pure red gives 0.2126 * 255 = 54.2, so 54.
    const int g = qRound(0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue());
    return QColor(g, g, g, c.alpha());
}

// The chevron beside a category: a single click opens the category.
class Chevron : public QAbstractButton {
  public:
    explicit Chevron(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(14, 20);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 12 point symbol in the 14 by 20 button: 1 point is left at each side and 4 above and
        // below.
        Theme::drawSymbol(painter, QRectF(1, 4, 12, 12), QStringLiteral("chevron.right"),
                          Theme::foreground(Theme::Level::tertiary, palette()));
        if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()), 5);
    }
};

} // namespace

// Builds the widgets once; refresh() later changes only what they show. The circle and the chevron
// sit beside the row button, not inside it, so pressing them is not also a press on the button.
// refresh() has to come last because it touches the parts created before it.
CategoryRow::CategoryRow(AppState& state, CleanCategory category, QWidget* parent)
    : QWidget(parent), state_(state), category_(std::move(category)) {
    setObjectName(QStringLiteral("row:") + QString::fromStdString(category_.id));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(12);

    auto* button = new RowButton(this);
    button->setObjectName(QStringLiteral("open"));
    button->row()->setSpacing(12);
    tile_ = new IconTile(QString::fromStdString(category_.symbol), Theme::color(category_.color));
    button->addWidget(tile_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(Form::label(QString::fromStdString(category_.title), Theme::TextStyle::body));
    auto* subtitle = new ElidedLabel(QString::fromStdString(category_.subtitle), Qt::ElideRight);
    subtitle->setFont(Theme::font(Theme::TextStyle::caption));
    Form::tint(subtitle, Theme::Level::secondary);
    titles->addWidget(subtitle);
    button->addLayout(titles);
    // Item 1 is the column of titles, added after the tile. It takes the spare width, which pushes
    // the status to the right.
    button->row()->setStretch(1, 1);

    status_ = new QStackedWidget;
    status_->setObjectName(QStringLiteral("status"));
    spinner_ = new Spinner(16);
    auto* spinnerBox = new QWidget;
    auto* spinnerLine = new QHBoxLayout(spinnerBox);
    spinnerLine->setContentsMargins(0, 0, 0, 0);
    spinnerLine->addStretch(1);
    spinnerLine->addWidget(spinner_);
    // The order in which the pages are added gives their index, and refresh() picks them by
    // number: 0 is the spinner, 1 the "nothing" label, 2 the size with its count. A page added in
    // between shifts those numbers.
    status_->addWidget(spinnerBox);
    nothing_ =
        Form::label(QStringLiteral("Nada que limpiar"), Theme::TextStyle::callout, Theme::Level::tertiary);
    nothing_->setObjectName(QStringLiteral("nothing"));
    nothing_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_->addWidget(nothing_);
    auto* sized = new QWidget;
    auto* sizedColumn = new QVBoxLayout(sized);
    sizedColumn->setContentsMargins(0, 0, 0, 0);
    sizedColumn->setSpacing(1);
    size_ = new SizeText(0, Theme::font(Theme::TextStyle::body));
    size_->setObjectName(QStringLiteral("size"));
    size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count_ = Form::label({}, Theme::TextStyle::caption, Theme::Level::secondary);
    count_->setObjectName(QStringLiteral("count"));
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sizedColumn->addWidget(size_);
    sizedColumn->addWidget(count_);
    status_->addWidget(sized);
    status_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    button->addWidget(status_);
    button_ = button;
    line->addWidget(button_, 1);

    check_ = new CheckCircle(CheckCircle::Mode::off, Theme::accent(), this);
    check_->setObjectName(QStringLiteral("check"));
    line->addWidget(check_);
    chevron_ = new Chevron(this);
    chevron_->setObjectName(QStringLiteral("chevron"));
    line->addWidget(chevron_);

    connect(button_, &QAbstractButton::clicked, this, [this] { open(true); });
    // Only the model is changed here; the circle's new mode is set in refresh(), from what the
    // model then reports.
    connect(check_, &QAbstractButton::clicked, this, [this] { state_.clean()->toggle(category_); });
    connect(chevron_, &QAbstractButton::clicked, this, [this] { open(false); });
    refresh();
}

// Opens the category by adding its id to the model's navigation path; the row itself shows no
// page. The check for items comes before the tap, so a click that leads nowhere gives no feedback
// either.
void CategoryRow::open(bool withTap) {
    CleanModel* model = state_.clean();
    if (model->items(category_).empty()) return;
    if (withTap) Haptics::tap();
    // This is a copy: it is extended and handed back whole, so the change passes through setPath
    // instead of altering the model's path in place.
    auto path = model->path();
    path.push_back(category_.id);
    model->setPath(std::move(path));
}

// Derives the row's whole look from the model, so it can run any number of times. Loading decides
// the status page before the items do: a category that is loading and has 5 items shows the
// spinner, while its button, circle and chevron stay usable.
void CategoryRow::refresh() {
    const CleanModel* model = state_.clean();
    const bool loading = model->loading().contains(category_.id);
    // The list itself, not a copy: every model change refreshes all 18 rows.
    const auto found = model->items().find(category_.id);
    // A category without an entry in the map counts as 0, the same as one with an empty list.
    const std::size_t count = found == model->items().end() ? 0 : found->second.size();
    const bool has = count > 0;

    button_->setEnabled(has);
    button_->setCursor(has ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const bool active = loading || has;
    tile_->setColor(active ? Theme::color(category_.color) : grey(Theme::color(category_.color)));
    if (active) {
        // Setting no effect deletes the installed one, so the next fade has to create its own. The
        // check in the other branch keeps an existing fade instead of replacing it on each
        // refresh.
        tile_->setGraphicsEffect(nullptr);
    } else if (!tile_->graphicsEffect()) {
        auto* faded = new QGraphicsOpacityEffect(tile_);
        faded->setOpacity(0.5);
        tile_->setGraphicsEffect(faded);
    }

    if (loading) {
        status_->setCurrentIndex(0);
    } else if (!has) {
        status_->setCurrentIndex(1);
    } else {
        status_->setCurrentIndex(2);
        size_->setBytes(model->size(category_));
        count_->setText(CleanTexts::itemCount(int64_t(count)));
    }

    // Visibility goes first because CheckCircle::setMode animates only while the circle is
    // visible; one that was just hidden takes its mode at once. Hidden widgets also give up their
    // place in the layout, so an empty row's status moves out to the right edge.
    check_->setVisible(has);
    chevron_->setVisible(has);
    const auto selection = model->stateOf(category_);
    check_->setMode(mode(selection));
    check_->setToolTip(CleanTexts::checkHelp(selection));
}

CleanSummary::CleanSummary(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("summary"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    heading_ = Form::label({}, Theme::TextStyle::callout, Theme::Level::secondary);
    heading_->setObjectName(QStringLiteral("summaryHeading"));
    total_ = new SizeText(0, Form::systemFont(40, QFont::Bold));
    total_->setObjectName(QStringLiteral("summaryTotal"));
    count_ = Form::label({}, Theme::TextStyle::callout, Theme::Level::secondary);
    count_->setObjectName(QStringLiteral("summaryCount"));
    column->addWidget(heading_);
    column->addWidget(total_);
    column->addWidget(count_);
    line->addLayout(column);
    line->addStretch(1);

    clean_ = new QPushButton(QStringLiteral("Limpiar"));
    clean_->setObjectName(QStringLiteral("cleanButton"));
    Form::prominent(clean_);
    // The width is fixed because refresh() empties the label while cleaning; a button sized by its
    // text would shrink around the spinner.
    clean_->setFixedWidth(90 + 32);
    clean_->setMinimumHeight(36);
    spinner_ = Spinner::inside(clean_, 16);
    line->addWidget(clean_);
    connect(clean_, &QPushButton::clicked, this, &CleanSummary::cleanRequested);
    refresh();
}

void CleanSummary::refresh() {
    const CleanModel* model = state_.clean();
    const bool scanning = model->isScanning();
    const int total = int(model->categories().size());
    heading_->setText(CleanTexts::summaryHeading(scanning));
    total_->setBytes(model->totalSelected());
    // Categories no longer loading count as done: with 18 in total and 15 still loading, this
    // passes 3 of 18.
    count_->setText(CleanTexts::summaryCount(scanning, total - int(model->loading().size()), total,
                                             model->selectedCount()));
    const bool cleaning = model->isCleaning();
    clean_->setText(cleaning ? QString() : QStringLiteral("Limpiar"));
    spinner_->setVisible(cleaning);
    clean_->setEnabled(CleanTexts::cleanEnabled(model->totalSelected(), cleaning, scanning));
}

CleanOverview::CleanOverview(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("cleanOverview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new PaneHeader(QStringLiteral("Limpieza"), this);
    rescan_ = Form::rescanButton(header_);
    header_->addTrailing(rescan_);
    column->addWidget(header_);

    auto* page = new FormPage(this);
    column->addWidget(page, 1);
    summary_ = new CleanSummary(state_);
    page->addSection()->addRow(summary_);
    // Sections follow the order of allCleanGroups and rows the model's order within their group.
    // Rows are created only here, so the page relies on the model's list of categories staying the
    // same.
    for (const CleanGroup group : allCleanGroups) {
        FormSection* section = page->addSection();
        // The length is passed along, so the text need not end in a null character.
        section->setHeader(QString::fromUtf8(rawValue(group).data(), qsizetype(rawValue(group).size())));
        for (const auto& category : state_.clean()->categories()) {
            if (category.group != group) continue;
            auto* row = new CategoryRow(state_, category);
            rows_.push_back(row);
            section->addRow(row);
        }
    }

    CleanModel* model = state_.clean();
    connect(rescan_, &QPushButton::clicked, model, &CleanModel::scan);
    connect(summary_, &CleanSummary::cleanRequested, this, &CleanOverview::confirm);
    // The list deduces a single pointer type, so a signal can join it only if its signature
    // matches the others.
    for (auto signal : {&CleanModel::itemsChanged, &CleanModel::loadingChanged, &CleanModel::selectedChanged,
                        &CleanModel::isCleaningChanged})
        connect(model, signal, this, &CleanOverview::refresh);

    Form::defaultAction(summary_->cleanButton());
    refresh();
}

// Refreshes everything whatever the signal was. That does not restart running animations, since
// SizeText::setBytes and CheckCircle::setMode return early when their value is unchanged.
void CleanOverview::refresh() {
    const CleanModel* model = state_.clean();
    header_->setSubtitle(CleanTexts::subtitle(model->isScanning(), model->totalFound()));
    rescan_->setEnabled(CleanTexts::rescanEnabled(model->isScanning(), model->isCleaning()));
    summary_->refresh();
    for (auto* row : rows_)
        row->refresh();
}

void CleanOverview::confirm() {
    // One question at a time. The box deletes itself on closing, which clears this QPointer and
    // lets the next click through.
    if (confirmation_) return;
    CleanModel* model = state_.clean();
    // The batch as it stands now; a scan result arriving while the question is open changes nothing of it.
    std::vector<CleanItem> batch;
    // Summed over the same items that enter the batch, so the question names what will be cleaned:
    // items of 300 and 200 bytes give a count of 2 and a size of 500.
    int64_t size = 0;
    for (const auto& category : model->categories())
        for (const auto& item : model->items(category))
            if (model->selected().contains(item.id)) {
                batch.push_back(item);
                size += item.size;
            }
    if (batch.empty()) return;
    // The answer comes later, from the event loop. The lambda therefore keeps its own copy of the
    // batch and a pointer that turns null if the model is destroyed first.
    QPointer<CleanModel> target(model);
    confirmation_ =
        confirmDelete(this, int64_t(batch.size()), size, QStringLiteral("Limpiar"), [target, batch] {
            if (target) target->clean(batch);
        });
}
