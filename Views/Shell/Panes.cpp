/*
 * Turns a pane value into a newly made root view, passing on the shared AppState and the parent,
 * which as a Qt parent owns the result. A plain page with just a title stands in for values
 * without a view.
 */
#include "Views/Shell/Panes.h"

#include "Views/Activity/ActivityView.h"
#include "Views/Apps/AppsView.h"
#include "Views/Clean/CleanView.h"
#include "Views/Common/Theme.h"
#include "Views/Home/HomeView.h"
#include "Views/Map/MapView.h"
#include "Views/Performance/PerformanceView.h"

#include <QLabel>
#include <QVBoxLayout>

QWidget* makePaneView(Pane pane, AppState& state, QWidget* parent) {
    switch (pane) {
    case Pane::home:
        return new HomeView(state, parent);
    case Pane::clean:
        return new CleanView(state, parent);
    case Pane::map:
        return new MapView(state, parent);
    case Pane::performance:
        return new PerformanceView(state, parent);
    case Pane::apps:
        return new AppsView(state, {}, parent);
    case Pane::activity:
        return new ActivityView(state, {}, parent);
    }
    // Reached only by a value that none of the cases names, so the caller gets a usable widget
    // instead of null.
    return new EmptyPane(pane, parent);
}

EmptyPane::EmptyPane(Pane pane, QWidget* parent) : QWidget(parent), pane_(pane) {
    setObjectName(QStringLiteral("emptyPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    auto* heading = new QLabel(title(pane), this);
    heading->setObjectName(QStringLiteral("paneTitle"));
    heading->setFont(Theme::font(Theme::TextStyle::largeTitle, QFont::Bold));
    layout->addWidget(heading);
    // Takes up the spare height, which keeps the heading at the top.
    layout->addStretch(1);
}
