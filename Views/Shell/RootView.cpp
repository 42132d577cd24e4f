/*
 * Lays out the sidebar beside a detail area and keeps the detail in step with AppState. A section
 * change swaps the pane, a toast change slides the notice in or out over it, and a permissions
 * change opens or closes the sheet. The notice lies outside the layout, so its position is worked
 * out from the visible pane headers and again whenever the pane or the detail's size changes. The
 * constructor creates the notice before the first pane, because `showPane` raises it.
 */
#include "Views/Shell/RootView.h"

#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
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
    sidebar_ = new Sidebar(state_, services_.openSettings, split);
    sidebar_->setMinimumWidth(210);
    sidebar_->setMaximumWidth(280);
    detail_ = new QWidget(split);
    detail_->setObjectName(QStringLiteral("detail"));
    detailLayout_ = new QVBoxLayout(detail_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    split->addWidget(sidebar_);
    split->addWidget(detail_);
    // Extra window width goes to the detail, while the sidebar stays between its 210 and 280
    // limits.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({230, 1050});
    layout->addWidget(split);

    toast_ = new ToastView(detail_);
    auto* fade = new QGraphicsOpacityEffect(toast_);
    fade->setOpacity(0);
    toast_->setGraphicsEffect(fade);
    detail_->installEventFilter(this);

    connect(&state_, &AppState::sectionChanged, this, &RootView::showPane);
    connect(&state_, &AppState::toastChanged, this, &RootView::followToast);
    connect(&state_, &AppState::showPermissionsChanged, this, &RootView::followPermissions);
    showPane();
    if (state_.toast()) followToast();
}

RootView::~RootView() = default;

void RootView::showPane() {
    // Testing `pane_` as well lets the first call through even if `paneShown_` already equals the
    // current section.
    if (paneShown_ == state_.section() && pane_) return;
    if (pane_) {
        // Dropped later: the change may come from inside the old pane's own handler.
        pane_->hide();
        detailLayout_->removeWidget(pane_);
        pane_->deleteLater();
    }
    paneShown_ = state_.section();
    // The factory must be set and must return a widget, since the result is used at once without a
    // null test.
    pane_ = services_.panes(state_.section(), state_, detail_);
    detailLayout_->addWidget(pane_);
    pane_->show();
    // A newly added sibling is stacked on top, so the notice has to be brought above it again.
    toast_->raise();
    // The new pane's title bar may be taller or absent.
    QTimer::singleShot(0, this, &RootView::placeToast);
}

void RootView::followToast() {
    auto* fade = static_cast<QGraphicsOpacityEffect*>(toast_->graphicsEffect());
    // Stopping leaves position and opacity where they were. The new animations have no start value
    // and so continue from there, which lets a half-faded notice turn round without a jump.
    if (toastMotion_) toastMotion_->stop(); // deletes itself
    const auto& toast = state_.toast();
    if (!toast && !toast_->isVisible()) return;
    if (toast) {
        const bool settled = toast_->isVisible() && toast_->toast() && fade->opacity() >= 1;
        toast_->setToast(*toast);
        toast_->show();
        toast_->raise();
        if (settled) {
            toast_->move(toastPlace()); // replaced in place
            return;
        }
        // Only a fully faded notice starts from above the edge: one 40 high begins at y = -40. A
        // partly visible one keeps its place.
        if (fade->opacity() <= 0) toast_->move(toastPlace().x(), -toast_->height());
    }
    // In: slides from the top edge while it fades in. Out: the same way in reverse.
    const Spring& spring = toast ? Animation::emphasis() : Animation::snappyUI();
    auto* group = new QParallelAnimationGroup(toast_);
    auto* motion = new QPropertyAnimation(toast_, "pos", group);
    motion->setEndValue(toast ? toastPlace() : QPoint(toast_->x(), -toast_->height()));
    motion->setDuration(spring.durationMs());
    motion->setEasingCurve(spring.easing());
    auto* opacity = new QPropertyAnimation(fade, "opacity", group);
    opacity->setEndValue(toast ? 1.0 : 0.0);
    opacity->setDuration(spring.durationMs());
    opacity->setEasingCurve(QEasingCurve::OutCubic);
    // The slide must be added first, because `placeToast` fetches it as animation 0 to change its
    // target.
    group->addAnimation(motion);
    group->addAnimation(opacity);
    // `finished` comes only when the animation reaches its end. A slide-out stopped halfway for a
    // new notice therefore does not hide that notice.
    if (!toast) connect(group, &QAbstractAnimation::finished, toast_, &QWidget::hide);
    toastMotion_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

QRect RootView::toastBand() const {
    // Under the pane's title bar, which holds the pane's toolbar, and centred on it, so the notice hides none
    // of its controls nor a side panel beside them.
    QRect band(0, 0, detail_->width(), 0);
    if (pane_)
        for (const PaneHeader* header : pane_->findChildren<PaneHeader*>()) {
            // Headers inside hidden parts of the pane must not push the notice down.
            if (!header->isVisible()) continue;
            const QRect r(header->mapTo(detail_, QPoint(0, 0)), header->size());
            // Only a header touching the top, give or take a pixel, counts. `QRect::bottom()` is
            // one less than the edge, so a header at 0 with height 52 has bottom 51 and yields a
            // band 52 high. With equal heights the last one found wins.
            if (r.top() <= 1 && r.bottom() + 1 >= band.bottom())
                band = QRect(r.left(), 0, r.width(), r.bottom() + 1);
        }
    return band;
}

QPoint RootView::toastPlace() const {
    const QRect band = toastBand();
    // For a band 700 wide from 0, `center().x()` is 349, so adding 1 gives the true middle, 350; a
    // notice 300 wide then starts at 200. The inner `max` keeps the upper limit from going below 0
    // when the notice is wider than the detail, as `std::clamp` requires.
    const int x = std::clamp(band.center().x() + 1 - toast_->width() / 2, 0,
                             std::max(0, detail_->width() - toast_->width()));
    return {x, band.height() + 12};
}

void RootView::placeToast() {
    if (!toast_->isVisible()) return;
    if (toastMotion_) {
        // Sliding in: it lands at the new place (a pane switched meanwhile); sliding out: it leaves as it is.
        auto* group = static_cast<QParallelAnimationGroup*>(toastMotion_.data());
        if (state_.toast())
            if (auto* motion = qobject_cast<QPropertyAnimation*>(group->animationAt(0)))
                motion->setEndValue(toastPlace());
        return;
    }
    toast_->move(toastPlace());
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == detail_ && event->type() == QEvent::Resize) placeToast();
    return QWidget::eventFilter(watched, event);
}

// Picks up a permissions request made while the view was hidden, which `followPermissions` had to
// ignore.
void RootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the window itself is up.
    QTimer::singleShot(0, this, &RootView::followPermissions);
}

void RootView::followPermissions() {
    if (state_.showPermissions()) {
        // Allows one sheet at a time, and none on a hidden view.
        if (sheet_ || !isVisible()) return;
        sheet_ =
            new PermissionSheet(state_, services_.openSettings, services_.permissionPollMilliseconds, this);
        // The window takes the keyboard back when the sheet goes, so Return reaches the pane at once.
        connect(sheet_, &QDialog::finished, this, [this] {
            if (isVisible()) window()->activateWindow();
        });
        // `open` returns at once, unlike `exec`; the sheet later deletes itself in its `closed`.
        sheet_->open();
        return;
    }
    if (sheet_ && sheet_->isVisible()) sheet_->reject();
}

// Takes the same path as "Ahora no", so the request in AppState is cleared too.
void RootView::dismissSheet() {
    if (sheet_ && sheet_->isVisible()) sheet_->reject();
}
