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
    if (paneShown_ == state_.section() && pane_) return;
    if (pane_) {
        // Dropped later: the change may come from inside the old pane's own handler.
        pane_->hide();
        detailLayout_->removeWidget(pane_);
        pane_->deleteLater();
    }
    paneShown_ = state_.section();
    pane_ = services_.panes(state_.section(), state_, detail_);
    detailLayout_->addWidget(pane_);
    pane_->show();
    toast_->raise();
}

void RootView::followToast() {
    auto* fade = static_cast<QGraphicsOpacityEffect*>(toast_->graphicsEffect());
    if (toastMotion_) toastMotion_->stop(); // deletes itself
    const auto& toast = state_.toast();
    const int shownY = 12;
    if (!toast && !toast_->isVisible()) return;
    if (toast) {
        const bool settled = toast_->isVisible() && toast_->toast() && fade->opacity() >= 1;
        toast_->setToast(*toast);
        toast_->show();
        toast_->raise();
        const int x = (detail_->width() - toast_->width()) / 2;
        if (settled) {
            toast_->move(x, shownY); // replaced in place
            return;
        }
        if (fade->opacity() <= 0) toast_->move(x, -toast_->height());
    }
    // In: slides from the top edge while it fades in. Out: the same way in reverse.
    const Spring& spring = toast ? Animation::emphasis() : Animation::snappyUI();
    auto* group = new QParallelAnimationGroup(toast_);
    auto* motion = new QPropertyAnimation(toast_, "pos", group);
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
    if (!toast) connect(group, &QAbstractAnimation::finished, toast_, &QWidget::hide);
    toastMotion_ = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void RootView::placeToast() {
    if (!toast_->isVisible()) return;
    toast_->move((detail_->width() - toast_->width()) / 2, toast_->y());
}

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
        if (sheet_ || !isVisible()) return;
        sheet_ =
            new PermissionSheet(state_, services_.openSettings, services_.permissionPollMilliseconds, this);
        // The window takes the keyboard back when the sheet goes, so Return reaches the pane at once.
        connect(sheet_, &QDialog::finished, this, [this] {
            if (isVisible()) window()->activateWindow();
        });
        sheet_->open();
        return;
    }
    if (sheet_ && sheet_->isVisible()) sheet_->reject();
}

void RootView::dismissSheet() {
    if (sheet_ && sheet_->isVisible()) sheet_->reject();
}
