/*
 * Shows the home pane: a status header with the disk ring, a safe cleanup row and a list of
 * recommendations. Nothing here keeps scan results; HomeView::refresh() reads them from AppState
 * and its models and passes them down to the rows. The models' signals all lead to that one
 * method, so it can run many times in a row, and the ring, the labels and the recommendation list
 * each skip work when nothing they show has changed. Clicks go the other way, into AppState, a
 * recommendation's own action or, for the cleanup, confirm(). The state is held by reference and
 * has to outlive the view.
 */
#include "Views/Home/HomeView.h"

#include "App/Models/AppState.h"
#include "App/Models/AppsModel.h"
#include "App/Models/CleanModel.h"
#include "App/Models/MapModel.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"
#include "Views/Home/HomeStatus.h"
#include "Views/Home/Recommendations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The return after the switch is reached only by a value outside the enum.
QColor tintOf(HomeStatus::RingTint tint) {
    switch (tint) {
    case HomeStatus::RingTint::accent:
        return Theme::accent();
    case HomeStatus::RingTint::orange:
        return Theme::color(NamedColor::orange);
    case HomeStatus::RingTint::red:
        return Theme::color(NamedColor::red);
    }
    return Theme::accent();
}

// The used share of the volume as a ring that starts at the top and grows clockwise.
class DiskRing : public QWidget {
  public:
    // The motion drives shown_ alone, and each step asks for a repaint. As a child of the ring it
    // is deleted with it.
    explicit DiskRing(QWidget* parent = nullptr) : QWidget(parent), motion_(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("diskRing"));
        setFixedSize(132, 132);
        motion_->setEasingCurve(Animation::reflow().easing());
        motion_->setDuration(Animation::reflow().durationMs());
        connect(motion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            shown_ = v.toDouble();
            update();
        });
    }

    // Takes one of three paths: a change too small to see is applied directly, a hidden ring jumps
    // to the new value, and otherwise the arc moves there. Going from 0.700 to 0.703 keeps "70%"
    // and the accent colour and moves the arc from step 528 to 530, so it is redrawn without a
    // motion.
    void setFraction(double fraction) {
        if (fraction == fraction_) return;
        // The volume's figures move by a few bytes all the time; a change that draws the same arc, figure
        // and colour starts no motion and no repaint.
        const long steps = std::abs(arcSteps(fraction) - arcSteps(fraction_));
        // The label and the colour can change on a tiny step, as from 0.7499 to 0.7501, where the
        // tint turns orange. Such a change must not take the quiet path, or the tooltip would be
        // skipped.
        const bool sameLabel = HomeStatus::ringText(fraction) == HomeStatus::ringText(fraction_) &&
                               HomeStatus::ringTint(fraction) == HomeStatus::ringTint(fraction_);
        fraction_ = fraction;
        // While a motion runs even a tiny change goes on to the restart below; otherwise the
        // running motion would end on the old target.
        if (sameLabel && steps < 4 && motion_->state() != QAbstractAnimation::Running) {
            // Under two pixels of arc a motion would not show: drawn at once, or not at all when nothing
            // moved.
            shown_ = fraction_;
            if (steps > 0) update();
            return;
        }
        setToolTip(HomeStatus::ringText(fraction_));
        // This is also the path of the first refresh, made in the view's constructor before
        // anything is on screen, so the ring appears at its value instead of growing from zero.
        if (!isVisible()) {
            shown_ = fraction_;
            update();
            return;
        }
        motion_->stop();
        // Starting from what is on screen, not from the previous target, keeps the arc from
        // jumping when a motion is cut short.
        motion_->setStartValue(shown_);
        motion_->setEndValue(fraction_);
        motion_->start();
    }
    [[nodiscard]] double fraction() const { return fraction_; }

  protected:
    // The arc's span in the painter's sixteenths of a degree.
    static int arcOf(double fraction) { return int(std::min(fraction, 1.0) * 360 * 16); }
    // The arc's length in half pixels along the ring: a change below that draws nothing one can see.
    [[nodiscard]] long arcSteps(double fraction) const {
        // The ring is 132 wide and its stroke's centre line has a diameter of 120, so a full turn
        // is about 754 steps and one step about 0.13 % of the disk. The 12 here has to match the
        // pen width in paintEvent.
        return std::lround(std::clamp(fraction, 0.0, 1.0) * std::numbers::pi * (width() - 12) * 2);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset is half the 12-pixel pen, so the stroke's outer edge stays within the widget.
        const QRectF circle = QRectF(rect()).adjusted(6, 6, -6, -6);
        painter.setPen(
            QPen(Theme::foreground(Theme::Level::quaternary, palette()), 12, Qt::SolidLine, Qt::FlatCap));
        painter.drawEllipse(circle);
        // At zero nothing is drawn, since the round caps would leave a dot even on an empty arc.
        if (shown_ > 0) {
            // The colour follows the figure itself, not the frame of the motion.
            painter.setPen(QPen(tintOf(HomeStatus::ringTint(fraction_)), 12, Qt::SolidLine, Qt::RoundCap));
            // Qt counts angles anticlockwise from three o'clock, so 90 degrees is the top and a
            // negative span runs clockwise. Half full is a span of -2880; arcOf stops at a full
            // turn of 5760 if the motion overshoots past 1.
            painter.drawArc(circle, 90 * 16, -arcOf(shown_));
        }
        painter.setPen(palette().color(QPalette::WindowText));
        const QFont number = Form::systemFont(30, QFont::Bold);
        const QFont caption = Theme::font(Theme::TextStyle::caption);
        // The figure and the caption are measured together, so the pair is centred in the ring as
        // one block.
        const QFontMetricsF top(number), bottom(caption);
        const double height = top.height() + bottom.height();
        const QRectF numberBox(0, (this->height() - height) / 2, width(), top.height());
        painter.setFont(number);
        // The arc may overshoot with the spring; the figure stays between where the motion started and its
        // target.
        const double from = motion_->startValue().isValid() ? motion_->startValue().toDouble() : fraction_;
        // In a motion from 0.40 to 0.60 that overshoots to 0.62, the text stays at "60%". Since
        // fraction_ is always one end of the range, a start value left over from an earlier motion
        // does not alter the figure once the ring is at rest.
        painter.drawText(
            numberBox, Qt::AlignCenter,
            HomeStatus::ringText(std::clamp(shown_, std::min(from, fraction_), std::max(from, fraction_))));
        painter.setFont(caption);
        painter.setPen(Theme::foreground(Theme::Level::secondary, palette()));
        painter.drawText(QRectF(0, numberBox.bottom(), width(), bottom.height()), Qt::AlignCenter,
                         QStringLiteral("usado"));
    }

  private:
    // The value last asked for; tint, tooltip and comparisons use it. shown_ is what the arc
    // draws, and the two differ only on the way to a new value.
    double fraction_ = 0;
    double shown_ = 0;
    QVariantAnimation* motion_;
};

// The ring, what the scan has found, and "Analizar el Mac" or the scan's progress.
class StatusHeader : public QWidget {
  public:
    // Builds the widgets with empty texts; refresh() has to run before they say anything. The
    // layouts take the widgets as children of this one, so none needs deleting by hand.
    explicit StatusHeader(AppState& state, QWidget* parent = nullptr) : QWidget(parent), state_(state) {
        setObjectName(QStringLiteral("statusHeader"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 18, 0, 18);
        column->setSpacing(16);
        ring_ = new DiskRing;
        column->addWidget(ring_, 0, Qt::AlignHCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        title_ = Form::label({}, Theme::TextStyle::title2, Theme::Level::primary, QFont::DemiBold);
        title_->setObjectName(QStringLiteral("statusTitle"));
        title_->setAlignment(Qt::AlignCenter);
        subtitle_ = Form::label({}, Theme::TextStyle::callout, Theme::Level::secondary);
        subtitle_->setObjectName(QStringLiteral("statusSubtitle"));
        subtitle_->setAlignment(Qt::AlignCenter);
        subtitle_->setWordWrap(true);
        // The fixed width is what the wrapped height in refresh() is worked out from.
        subtitle_->setFixedWidth(440);
        texts->addWidget(title_, 0, Qt::AlignHCenter);
        texts->addWidget(subtitle_, 0, Qt::AlignHCenter);
        column->addLayout(texts);

        analyze_ = new QPushButton(QStringLiteral("Analizar el Mac"));
        analyze_->setObjectName(QStringLiteral("analyzeButton"));
        Form::prominent(analyze_);
        analyze_->setMinimumWidth(160 + 32);
        analyze_->setMinimumHeight(36);
        column->addWidget(analyze_, 0, Qt::AlignHCenter);
        progress_ = new QProgressBar;
        progress_->setObjectName(QStringLiteral("progress"));
        // The bar works in thousandths, matching the factor of 1000 in refresh().
        progress_->setRange(0, 1000);
        progress_->setTextVisible(false);
        progress_->setFixedWidth(260);
        progress_->setFixedHeight(6);
        column->addWidget(progress_, 0, Qt::AlignHCenter);
        // Only starts the analysis. The button and the bar change when the state's signals bring
        // HomeView::refresh() round again.
        connect(analyze_, &QPushButton::clicked, this, [this] { state_.analyze(); });
    }

    [[nodiscard]] QPushButton* analyzeButton() const { return analyze_; }

    // Safe to call at any time after construction; unchanged texts are not set again, which spares
    // the label a new layout.
    void refresh() {
        ring_->setFraction(state_.disk().fraction());
        const CleanModel* clean = state_.clean();
        // The values fill HeaderInput by position. Several share a type, such as the found and the
        // safe size, so reordering that struct's fields would still compile and show the wrong
        // figures.
        const auto header = HomeStatus::header(
            {clean->hasScanned(), state_.isAnalyzing(), state_.disk().available, clean->totalFound(),
             state_.safeSize(), int(clean->loading().size()), int(clean->categories().size())});
        if (title_->text() != header.title) title_->setText(header.title);
        if (subtitle_->text() != header.subtitle) {
            subtitle_->setText(header.subtitle);
            // A wrapped label inside a centred stack gets the height of its lines only when asked for it.
            subtitle_->setFixedHeight(subtitle_->heightForWidth(subtitle_->width()));
        }
        // Once scanned, both the button and the bar are hidden; a new analysis then starts from
        // the pane header's rescan button.
        analyze_->setVisible(header.phase == HomeStatus::Phase::notScanned);
        progress_->setVisible(header.phase == HomeStatus::Phase::analysing);
        // Nine of twelve categories done gives 750.
        progress_->setValue(int(header.progress * 1000));
    }

  private:
    AppState& state_;
    DiskRing* ring_;
    QLabel* title_;
    QLabel* subtitle_;
    QPushButton* analyze_;
    QProgressBar* progress_;
};

// The safe cleanup: what the categories selected by default hold, and the button that cleans them.
class SafeCleanRow : public QWidget {
  public:
    // The row never cleans by itself: onClean belongs to the owner, which asks for confirmation
    // first. It is moved into the connection and lives as long as that does.
    SafeCleanRow(AppState& state, std::function<void()> onClean, QWidget* parent = nullptr)
        : QWidget(parent), state_(state) {
        setObjectName(QStringLiteral("safeCleanRow"));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 8, 0, 8);
        line->setSpacing(14);
        line->addWidget(
            new IconTile(QStringLiteral("bubbles.and.sparkles.fill"), Theme::color(NamedColor::green), 40));
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        size_ = new SizeText(0, Theme::font(Theme::TextStyle::title2, QFont::DemiBold));
        size_->setObjectName(QStringLiteral("safeSize"));
        titles_ = Form::label({}, Theme::TextStyle::callout, Theme::Level::secondary);
        titles_->setObjectName(QStringLiteral("safeTitles"));
        titles_->setWordWrap(true);
        column->addWidget(size_);
        column->addWidget(titles_);
        line->addLayout(column, 1);
        line->setAlignment(column, Qt::AlignVCenter);
        auto* detail = new QPushButton(QStringLiteral("Detalle"));
        detail->setObjectName(QStringLiteral("safeDetail"));
        Form::glass(detail);
        line->addWidget(detail);
        clean_ = new QPushButton(QStringLiteral("Limpiar"));
        clean_->setObjectName(QStringLiteral("safeClean"));
        Form::prominent(clean_);
        clean_->setMinimumWidth(96);
        // The spinner sits inside the button and takes the place of its text during a clean; the
        // minimum width keeps the button from shrinking when that text is emptied.
        spinner_ = Spinner::inside(clean_, 14);
        line->addWidget(clean_);
        // Only the pane changes: no category opens, and the clean pane keeps its own navigation.
        connect(detail, &QPushButton::clicked, this, [this] { state_.setSection(Pane::clean); });
        connect(clean_, &QPushButton::clicked, this, std::move(onClean));
    }

    // Hands the categories on in the order the state lists them, which decides how safeTitles()
    // orders equal sizes.
    void refresh() {
        const CleanModel* clean = state_.clean();
        std::vector<std::pair<CleanCategory, int64_t>> safe;
        for (const auto& category : state_.safeCategories())
            safe.emplace_back(category, clean->size(category));
        size_->setBytes(state_.safeSize());
        titles_->setText(HomeStatus::safeTitles(safe));
        // An empty line would still take its height and push the size up off the row's middle.
        titles_->setVisible(!titles_->text().isEmpty());
        const bool cleaning = clean->isCleaning();
        clean_->setText(cleaning ? QString() : QStringLiteral("Limpiar"));
        spinner_->setVisible(cleaning);
        // The changes of safe size, cleaning and analysis are all followed by the view, so the
        // button comes back without further calls.
        clean_->setEnabled(state_.safeSize() != 0 && !cleaning && !state_.isAnalyzing());
    }

  private:
    AppState& state_;
    SizeText* size_;
    QLabel* titles_;
    QPushButton* clean_;
    Spinner* spinner_;
};

// One recommendation, built once from its values and never updated; a change in what it shows
// leads to a new row.
class RecommendationRow : public QWidget {
  public:
    explicit RecommendationRow(const Recommendation& rec, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("rec:") + rec.id);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(12);
        line->addWidget(new IconTile(rec.symbol, Theme::color(rec.color)), 0, Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* title = Form::label(rec.title, Theme::TextStyle::body);
        title->setObjectName(QStringLiteral("title"));
        auto* detail = Form::label(rec.detail, Theme::TextStyle::caption, Theme::Level::secondary);
        detail->setObjectName(QStringLiteral("detail"));
        detail->setWordWrap(true);
        // At most two lines.
        detail->setMaximumHeight(detail->fontMetrics().lineSpacing() * 2 + 2);
        column->addWidget(title);
        column->addWidget(detail);
        line->addLayout(column, 1);
        // A recommendation without a size gets no size label at all, while a size of zero still
        // gets one.
        if (rec.size) {
            auto* size =
                Form::label(Theme::bytes(*rec.size), Theme::TextStyle::body, Theme::Level::secondary);
            size->setObjectName(QStringLiteral("size"));
            line->addWidget(size);
        }
        auto* action = new QPushButton(rec.action);
        action->setObjectName(QStringLiteral("action"));
        Form::glass(action);
        line->addWidget(action);
        // The action is copied into the connection because the recommendation lives in a list that
        // is gone once refreshRecommendations() returns. An empty action makes the click do
        // nothing.
        connect(action, &QPushButton::clicked, this, [perform = rec.perform] {
            if (perform) perform();
        });
    }
};

// What the "Para revisar" rows show; the rows are made again only when this changes.
QStringList signature(const std::vector<Recommendation>& list, bool analyzing) {
    // "busy" stands only for an empty list during an analysis. When the analysis ends and the list
    // is still empty, the mark turns to "idle" and the closing message can appear; with rows
    // present, starting or ending an analysis does not rebuild them. A missing size is written "-"
    // and so differs from 0.
    QStringList parts{analyzing && list.empty() ? QStringLiteral("busy") : QStringLiteral("idle")};
    for (const auto& r : list)
        parts << r.id + QLatin1Char('|') + r.title + QLatin1Char('|') + r.detail + QLatin1Char('|') +
                     (r.size ? QString::number(*r.size) : QStringLiteral("-")) + QLatin1Char('|') + r.action;
    return parts;
}

} // namespace

// Order matters: the sections and rows have to exist before the final refresh(), which uses them
// all. That call is also what fills the pane, since the signals report only later changes.
HomeView::HomeView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("homeView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new PaneHeader(QStringLiteral("Resumen"), this);
    rescan_ = Form::rescanButton(header_);
    header_->addTrailing(rescan_);
    column->addWidget(header_);

    auto* page = new FormPage(this);
    column->addWidget(page, 1);
    auto* status = new StatusHeader(state_);
    status_ = status;
    page->addSection()->addRow(status);
    safeSection_ = page->addSection();
    safeSection_->setHeader(QStringLiteral("Limpieza segura"));
    // The callback holds this view; the row is part of the page inside it.
    safeRow_ = new SafeCleanRow(state_, [this] { confirm(); });
    safeSection_->addRow(safeRow_);
    safeSection_->setFooter(QStringLiteral(
        "Cachés, registros, temporales y datos de compilación: todo se regenera solo cuando hace falta."));
    reviewSection_ = page->addSection();
    reviewSection_->setObjectName(QStringLiteral("review"));
    reviewSection_->setHeader(QStringLiteral("Para revisar"));
    reviewSection_->setFooter(
        QStringLiteral("Quon nunca toca el sistema, iCloud Drive, el Llavero, Mail, Mensajes ni "
                       "la fototeca. Todo lo demás se borra sólo cuando lo confirmas."));

    connect(rescan_, &QPushButton::clicked, this, [this] { state_.analyze(); });
    Form::defaultAction(status->analyzeButton());

    // Takes any sender and signal and ties it to refresh(). With this view as the receiver, Qt
    // drops the connections when the view is destroyed, even if the models live on.
    auto follow = [this](auto* sender, auto signal) { connect(sender, signal, this, &HomeView::refresh); };
    follow(&state_, &AppState::diskChanged);
    follow(&state_, &AppState::isAnalyzingChanged);
    follow(&state_, &AppState::safeSizeChanged);
    follow(state_.clean(), &CleanModel::itemsChanged);
    follow(state_.clean(), &CleanModel::loadingChanged);
    follow(state_.clean(), &CleanModel::isCleaningChanged);
    follow(state_.clean(), &CleanModel::hasScannedChanged);
    follow(state_.apps(), &AppsModel::appsChanged);
    follow(state_.apps(), &AppsModel::sizesLoadedChanged);
    follow(state_.apps(), &AppsModel::isLoadingChanged);
    follow(state_.map(), &MapModel::rootChanged);
    refresh();
}

// Reads everything afresh, whichever signal came. The header is brought up to date first because
// it shows in every phase; the other rows are left alone until there has been a scan.
void HomeView::refresh() {
    header_->setSubtitle(HomeStatus::available(state_.disk().available));
    const bool scanned = state_.clean()->hasScanned();
    // The first analysis is started from the large button in the status header, so this one stays
    // disabled until then.
    rescan_->setEnabled(scanned && !state_.isAnalyzing());
    // The row classes are known only in this file, so the members hold them under a more general
    // type. The casts rely on the constructor having stored exactly these classes.
    static_cast<StatusHeader*>(status_)->refresh();
    // Before a cleanup scan has started only the header shows.
    safeSection_->setVisible(scanned);
    reviewSection_->setVisible(scanned);
    if (!scanned) return;
    static_cast<SafeCleanRow*>(safeRow_)->refresh();
    refreshRecommendations();
}

// Builds the list on every refresh but replaces the rows only when their signature differs, so the
// many signals of a running scan do not keep destroying and recreating buttons.
void HomeView::refreshRecommendations() {
    const auto list = Recommendations::build(state_);
    const bool analyzing = state_.isAnalyzing();
    const QStringList now = signature(list, analyzing);
    // The signature is kept as a property on the section itself. An empty section passes this test
    // every time, which costs little, as with an empty list during an analysis there is nothing to
    // build.
    if (reviewSection_->property("signature").toStringList() == now && reviewSection_->rowCount() > 0) return;
    reviewSection_->setProperty("signature", now);
    reviewSection_->clearRows();
    if (list.empty()) {
        // While the analysis runs an empty list shows nothing at all.
        if (analyzing) return;
        auto* done = new QWidget;
        done->setObjectName(QStringLiteral("nothingToReview"));
        auto* line = new QHBoxLayout(done);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(6);
        auto* seal = new QLabel;
        // Drawn at the screen's pixel ratio so that the 16-pixel symbol stays sharp on dense
        // displays.
        seal->setPixmap(Theme::symbolPixmap(QStringLiteral("checkmark.seal.fill"), 16,
                                            Theme::color(NamedColor::green), devicePixelRatioF()));
        line->addWidget(seal);
        auto* words = Form::label(QStringLiteral("Nada más que revisar. Tu Mac está en forma."),
                                  Theme::TextStyle::body);
        words->setObjectName(QStringLiteral("nothingText"));
        Form::tint(words, Theme::color(NamedColor::green));
        line->addWidget(words, 1);
        reviewSection_->addRow(done);
        return;
    }
    for (const auto& rec : list)
        reviewSection_->addRow(new RecommendationRow(rec));
}

// Collects the items, asks, and cleans only from the dialog's callback. While a dialog is still
// held in confirmation_, another click does nothing, and with no items no dialog opens.
void HomeView::confirm() {
    if (confirmation_) return;
    CleanModel* clean = state_.clean();
    // Every item the safe categories hold now, selected or not.
    std::vector<CleanItem> batch;
    int64_t size = 0;
    for (const auto& category : state_.safeCategories())
        for (const auto& item : clean->items(category)) {
            batch.push_back(item);
            size += item.size;
        }
    if (batch.empty()) return;
    QPointer<CleanModel> target(clean);
    // The callback keeps its own copy of the batch, so the items handed to clean() are the ones
    // the dialog's count and size were taken from, even if the model finds more meanwhile. The
    // guarded pointer turns null if the model is destroyed before the answer.
    confirmation_ =
        confirmDelete(this, int64_t(batch.size()), size, QStringLiteral("Limpiar"), [target, batch] {
            if (!target) return;
            // As a clean of whole categories does: the batch is selected first, then cleaned.
            for (const auto& item : batch)
                if (!target->selected().contains(item.id)) target->toggle(item);
            target->clean(batch);
        });
}
