#pragma once
// Finding widgets while a view rebuilds its rows: a row on its way out is hidden at once and deleted
// later, while its successor may not have been shown yet. Only the explicitly hidden ones count as gone.
#include <QWidget>

// No widget from `widget` up to (not including) `top` was hidden on purpose.
inline bool alive(const QWidget* widget, const QWidget* top) {
    for (; widget && widget != top; widget = widget->parentWidget())
        if (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
            widget->testAttribute(Qt::WA_WState_Hidden))
            return false;
    return widget == top;
}

// The first live child of that name (any name when empty), else nullptr.
template <class W = QWidget> W* liveChild(QWidget* parent, const QString& name = {}) {
    for (W* w : parent->findChildren<W*>(name))
        if (alive(w, parent)) return w;
    return nullptr;
}
