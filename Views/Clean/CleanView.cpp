/*
 * Switches the pane between the overview, one category's page and an empty page, following the
 * model's navigation path. The pathChanged signal leads to followPath, which creates and discards
 * the category page, while the overview lives as long as the view.
 */
#include "Views/Clean/CleanView.h"

#include "App/Models/AppState.h"
#include "App/Models/CleanModel.h"
#include "Platform/QtReveal.h"
#include "Views/Clean/CleanOverview.h"

#include <QStackedLayout>

CleanView::CleanView(AppState& state, QWidget* parent, RevealFunction reveal)
    : QWidget(parent), state_(state),
      reveal_(reveal ? std::move(reveal) : RevealFunction(&QtReveal::reveal)) {
    setObjectName(QStringLiteral("cleanView"));
    stack_ = new QStackedLayout(this);
    overview_ = new CleanOverview(state_, this);
    stack_->addWidget(overview_);
    nothing_ = new QWidget(this); // an identifier that names no category shows nothing
    stack_->addWidget(nothing_);
    connect(state_.clean(), &CleanModel::pathChanged, this, &CleanView::followPath);
    // The path may already name a category when the view is built, and no signal would announce
    // that.
    followPath();
}

void CleanView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!state_.clean()->hasScanned()) state_.clean()->scan();
}

void CleanView::followPath() {
    const auto& path = state_.clean()->path();
    const CleanCategory* shown = nullptr;
    if (!path.empty())
        for (const auto& category : state_.clean()->categories())
            if (category.id == path.back()) {
                shown = &category;
                break;
            }
    // A page is kept when the path still ends in its category, so it is not rebuilt. Otherwise
    // detail_ becomes null, which is what lets the last branch below build the next page.
    if (detail_ && (!shown || detail_->category().id != shown->id)) {
        stack_->removeWidget(detail_);
        detail_->hide();
        detail_->deleteLater(); // it may be running the very click that changed the path
        detail_ = nullptr;
    }
    if (path.empty()) {
        stack_->setCurrentWidget(overview_);
    } else if (!shown) {
        stack_->setCurrentWidget(nothing_);
    } else if (!detail_) {
        detail_ = new CategoryDetail(state_, *shown, reveal_, this);
        stack_->addWidget(detail_);
        stack_->setCurrentWidget(detail_);
    }
}
