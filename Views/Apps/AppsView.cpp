/*
 * Draws the list of applications and keeps it in step with the apps model in both directions. What
 * the user types, picks or sorts goes to the model, and the model's signals then rebuild rows,
 * subtitle, sort marks and detail from what it holds, so the widgets are not a second source of
 * truth. The flag showing_ breaks the loop: while the list's selection is being set from the
 * model, the list does not report it back. Rows are stored in AppListModel, painted by AppRow, and
 * the detail page is made and dropped by followSelection as the selected id changes.
 */
#include "Views/Apps/AppsView.h"

#include "App/Models/AppState.h"
#include "App/Models/AppsModel.h"
#include "Views/Apps/AppsTexts.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QActionGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The list's row metrics: rows inset from the list's edges, the icon at 32 points, 2 points above and below.
constexpr int rowInset = 8;
constexpr int rowPadding = 8;
constexpr int iconSide = 32;
// 32 for the icon, 2 above and 2 below, and 10 more for air: 46 in all. paint takes 1 off the top
// and bottom, so the drawn shape is 44 high.
constexpr int rowHeight = iconSide + 2 * 2 + 10;

class Divider : public QWidget {
  public:
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) { setFixedWidth(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::foreground(Theme::Level::quaternary, palette()));
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Rows

AppListModel::AppListModel(AppsViewServices services, QObject* parent)
    : QAbstractListModel(parent), services_(services.withDefaults()) {}

// A reset makes the view forget its selection, so it is kept for a real change of members or
// order. With A, B, C shown, a new size for B reports row 1 alone, while B, A, C resets the list.
// After a reset the caller has to select the row again, as refreshList does through showSelection.
void AppListModel::setRows(std::vector<InstalledApp> rows) {
    bool sameOrder = rows.size() == rows_.size();
    // The loop stops at the first differing id. The size test comes first, so rows_[i] is not read
    // past its end.
    for (std::size_t i = 0; sameOrder && i < rows.size(); ++i)
        sameOrder = rows[i].id() == rows_[i].id();
    if (!sameOrder) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // An equal row sends no signal, so a reload that brings the same data repaints nothing.
        if (rows[i] == rows_[i]) continue;
        rows_[i] = std::move(rows[i]);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

// A linear search by id, not by position, because sorting and searching move the rows.
int AppListModel::rowOf(const std::string& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id() == id) return int(i);
    return -1;
}

int AppListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: Qt asks for the children of a row with a valid parent, and the answer must be
    // 0.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AppListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const InstalledApp& app = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return text(app.name);
    case Qt::DecorationRole: {
        const QString key = text(app.url);
        // Icons are kept by the bundle's location, apart from rows_, so they outlast a reset and
        // painting while scrolling does not ask the service again. A null icon is kept too; paint
        // draws a symbol in its place.
        auto found = icons_.find(key);
        if (found == icons_.end()) found = icons_.insert(key, services_.icon(app.url));
        return *found;
    }
    case idRole:
        return text(app.id());
    case usedRole:
        // The text is worked out at each request against the current time, so "ayer" is not frozen
        // at the moment the rows were loaded.
        return AppsTexts::usedText(app.lastUsed, services_.now());
    case sizeRole:
        return AppsTexts::sizeText(app.size);
    default:
        return {};
    }
}

void AppRow::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Without a view in option.widget the row is painted as unfocused.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const bool focused = view && view->hasFocus();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    // The shape is inset on all four sides, so neighbouring selections do not touch. In a row 320
    // wide it runs from 8 to 311.
    const QRect row = option.rect.adjusted(rowInset, 1, -rowInset, -1);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A selection in the list that has the keyboard is in the accent colour; elsewhere it is a faint grey.
    if (selected) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(row), 6, 6);
        painter->fillPath(shape,
                          focused ? Theme::accent() : Theme::foreground(Theme::Level::quaternary, palette));
    } else if (focused && view->currentIndex() == index) {
        // A row can be current without being selected: clearing the selection leaves the current
        // index where it was. The ring then shows where the arrow keys will start from. It is
        // drawn 1 inside the row so that its 2-wide pen is not cut off.
        QColor ring = Theme::accent();
        ring.setAlphaF(0.6);
        painter->setPen(QPen(ring, 2));
        painter->drawRoundedRect(QRectF(row).adjusted(1, 1, -1, -1), 6, 6);
    }
    // White is used just on the accent fill. On the faint grey of an unfocused selection the usual
    // text colours stay readable.
    const QColor primary =
        selected && focused ? QColor(Qt::white) : Theme::foreground(Theme::Level::primary, palette);
    const QColor secondary = selected && focused ? QColor(255, 255, 255, 210)
                                                 : Theme::foreground(Theme::Level::secondary, palette);

    // QRect::center rounds down for an even height, which the + 1 makes up for. With the shape
    // from 1 to 44 the centre is 22 and the icon runs from 7 to 38, leaving 6 on either side.
    const QRect icon(row.left() + rowPadding, row.center().y() - iconSide / 2 + 1, iconSide, iconSide);
    const auto picture = index.data(Qt::DecorationRole).value<QIcon>();
    if (picture.isNull())
        Theme::drawSymbol(*painter, QRectF(icon), QStringLiteral("app.fill"),
                          Theme::foreground(Theme::Level::tertiary, palette));
    else
        picture.paint(painter, icon);

    // The size is placed first, from the right edge, and the name gets what is left. With the edge
    // at 303 and a size 50 wide, the size starts at 253 and right becomes 243. An unmeasured size
    // takes no room, so the name can run to the edge.
    int right = row.right() - rowPadding;
    const QString size = index.data(AppListModel::sizeRole).toString();
    if (!size.isEmpty()) {
        const QFont font = Theme::font(Theme::TextStyle::callout);
        const int width = QFontMetrics(font).horizontalAdvance(size);
        painter->setFont(font);
        painter->setPen(secondary);
        painter->drawText(QRect(right - width, row.top(), width, row.height()),
                          Qt::AlignRight | Qt::AlignVCenter, size);
        right -= width + 10;
    }

    // QRect::right is the last pixel inside the icon, hence the + 1 before the gap of 10. An icon
    // from 16 to 47 puts the text at 58.
    const int left = icon.right() + 1 + 10;
    const QFont nameFont = Theme::font(Theme::TextStyle::body);
    const QFont usedFont = Theme::font(Theme::TextStyle::caption);
    const QFontMetrics nameMetrics(nameFont), usedMetrics(usedFont);
    const QString used = index.data(AppListModel::usedRole).toString();
    // Name and last use are centred as one block with 1 between them. Without a last use the name
    // alone is centred.
    const int textHeight = nameMetrics.height() + (used.isEmpty() ? 0 : 1 + usedMetrics.height());
    int top = row.center().y() - textHeight / 2 + 1;
    // A wide size in a narrow row could make this negative; at 0 the texts are elided away.
    const int width = std::max(0, right - left);
    painter->setFont(nameFont);
    painter->setPen(primary);
    painter->drawText(QRect(left, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    if (!used.isEmpty()) {
        top += nameMetrics.height() + 1;
        painter->setFont(usedFont);
        painter->setPen(secondary);
        painter->drawText(QRect(left, top, width, usedMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          usedMetrics.elidedText(used, Qt::ElideRight, width));
    }
    painter->restore();
}

QSize AppRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The height does not depend on the row's data, which setUniformItemSizes in the pane relies
    // on.
    return {option.rect.width(), rowHeight};
}

// The base class is skipped on the empty part, so the focus has to be taken by hand. Clearing the
// selection emits selectionChanged, and the pane turns that into selecting no application in the
// model.
void AppList::mousePressEvent(QMouseEvent* event) {
    if (!indexAt(event->position().toPoint()).isValid()) {
        setFocus(Qt::MouseFocusReason);
        clearSelection();
        return;
    }
    QListView::mousePressEvent(event);
}

// The selection's colour tells whether the list has the keyboard.
void AppList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // The whole viewport is repainted because paint reads the focus for both the selected row and
    // the current one, and these can differ.
    viewport()->update();
}
void AppList::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------------------------
// Pane

AppsView::AppsView(AppState& state, AppsViewServices services, QWidget* parent)
    : QWidget(parent), state_(state), services_(services.withDefaults()) {
    setObjectName(QStringLiteral("appsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new PaneHeader(QStringLiteral("Apps"), this);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("search"));
    search_->setPlaceholderText(QStringLiteral("Buscar apps"));
    search_->setClearButtonEnabled(true);
    search_->addAction(Theme::symbolIcon(QStringLiteral("magnifyingglass"),
                                         Theme::foreground(Theme::Level::secondary, palette())),
                       QLineEdit::LeadingPosition);
    search_->setFixedWidth(220);
    header_->addTrailing(search_);
    sort_ = new QToolButton(this);
    sort_->setObjectName(QStringLiteral("sort"));
    sort_->setText(QStringLiteral("Ordenar"));
    sort_->setIcon(
        Theme::symbolIcon(QStringLiteral("arrow.up.arrow.down"), palette().color(QPalette::ButtonText)));
    sort_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    sort_->setPopupMode(QToolButton::InstantPopup);
    sort_->setAutoRaise(true);
    sort_->setFocusPolicy(Qt::TabFocus);
    auto* menu = new QMenu(sort_);
    menu->setObjectName(QStringLiteral("sortMenu"));
    menu->addSection(QStringLiteral("Ordenar por"));
    // The marks are set from the model, so the menu draws check marks rather than radio dots.
    auto* choices = new QActionGroup(menu);
    choices->setExclusive(false);
    for (const auto sort : AppsModel::allSorts) {
        QAction* choice = menu->addAction(AppsModel::rawValue(sort));
        choice->setCheckable(true);
        // The sort travels as an int in the action's data: the handler below casts it back, and
        // refreshSort compares it to find the mark to set.
        choice->setData(int(sort));
        choices->addAction(choice);
    }
    sort_->setMenu(menu);
    header_->addTrailing(sort_);
    column->addWidget(header_);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    auto* listBox = new QWidget(this);
    listBox->setFixedWidth(320);
    auto* stack = new QGridLayout(listBox);
    stack->setContentsMargins(0, 0, 0, 0);
    list_ = new AppList(listBox);
    list_->setObjectName(QStringLiteral("appList"));
    rows_ = new AppListModel(services_, list_);
    // setModel gives the view a new selection model, so it must come before the connection to
    // selectionModel() further down.
    list_->setModel(rows_);
    list_->setItemDelegate(new AppRow(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setAlternatingRowColors(false);
    list_->setFocusPolicy(Qt::StrongFocus);
    stack->addWidget(list_, 0, 0);
    spinner_ = new Spinner(24, listBox);
    spinner_->setObjectName(QStringLiteral("listSpinner"));
    // In the same grid cell as the list, so the spinner lies over it and takes no room of its own.
    stack->addWidget(spinner_, 0, 0, Qt::AlignCenter);
    body->addWidget(listBox);
    body->addWidget(new Divider(this));

    auto* detailBox = new QWidget(this);
    column_ = new QStackedLayout(detailBox);
    placeholder_ = new QWidget(detailBox);
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    auto* empty = new QVBoxLayout(placeholder_);
    empty->setContentsMargins(40, 24, 40, 24);
    empty->setSpacing(10);
    empty->addStretch(1);
    empty->addWidget(new SymbolLabel(QStringLiteral("square.stack.3d.up"), 44,
                                     Theme::foreground(Theme::Level::secondary, palette())),
                     0, Qt::AlignHCenter);
    auto* title = Form::label(QStringLiteral("Selecciona una app"), Theme::TextStyle::title2,
                              Theme::Level::primary, QFont::Bold);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setAlignment(Qt::AlignCenter);
    empty->addWidget(title);
    auto* description =
        Form::label(QStringLiteral("Quon encuentra la app y todo lo que deja repartido por el "
                                   "Mac: datos, cachés, preferencias, contenedores y agentes "
                                   "de inicio."),
                    Theme::TextStyle::body, Theme::Level::secondary);
    description->setObjectName(QStringLiteral("placeholderText"));
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    // A wrapped label placed by alignment gets no height for its width; it is given one.
    description->setFixedSize(380, description->heightForWidth(380));
    empty->addWidget(description, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    column_->addWidget(placeholder_);
    body->addWidget(detailBox, 1);
    column->addLayout(body, 1);

    // Tab goes from the search to the sort button and on to the list.
    setTabOrder(search_, sort_);
    setTabOrder(sort_, list_);

    AppsModel* model = state_.apps();
    // textEdited is sent for the user's typing and not for setText, so writing the model's query
    // back into the field does not start another round.
    connect(search_, &QLineEdit::textEdited, model, &AppsModel::setQuery);
    connect(choices, &QActionGroup::triggered, model, [this, model](QAction* choice) {
        model->setSort(AppsModel::Sort(choice->data().toInt()));
        refreshSort(); // choosing the current sort again keeps its mark
    });
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Without this guard a search that hides the selected row would clear the list's
        // selection, and the model would then lose its own.
        if (showing_) return;
        const QModelIndexList chosen = list_->selectionModel()->selectedIndexes();
        std::optional<std::string> id;
        // An empty selection passes no id on, which deselects in the model as well.
        if (!chosen.isEmpty()) id = chosen.first().data(AppListModel::idRole).toString().toStdString();
        state_.apps()->select(id);
    });
    // The list comes before the detail: rows and their selection are brought up to date, then
    // followSelection checks whether the selected application is still there.
    connect(model, &AppsModel::appsChanged, this, [this] {
        refreshList();
        refreshHeader();
        followSelection();
    });
    connect(model, &AppsModel::isLoadingChanged, this, &AppsView::refreshHeader);
    connect(model, &AppsModel::queryChanged, this, [this] {
        // Compared first because setText moves the cursor to the end, which would disturb someone
        // typing in the middle of a word.
        if (search_->text() != state_.apps()->query()) search_->setText(state_.apps()->query());
        refreshList();
    });
    connect(model, &AppsModel::sortChanged, this, [this] {
        refreshSort();
        refreshList();
    });
    connect(model, &AppsModel::selectionChanged, this, [this] {
        showSelection();
        // With no selection, or one hidden by the search, rowOf gives -1 and the list stays where
        // it is scrolled.
        if (const auto row = rows_->rowOf(state_.apps()->selection().value_or(std::string())); row >= 0)
            list_->scrollTo(rows_->index(row));
        followSelection();
    });

    // Return presses "Desinstalar" whenever the window is active, only while it can be pressed; typing a
    // search never does.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // detail_ is null while the placeholder shows, so Return does nothing then.
            if (!detail_ || search_->hasFocus()) return;
            if (detail_->uninstallButton()->isEnabled()) detail_->uninstallButton()->click();
        });
    }

    // The model may already hold a query, rows or a selection when the pane is built, so
    // everything is read once here without waiting for a signal.
    search_->setText(model->query());
    refreshSort();
    refreshList();
    refreshHeader();
    followSelection();
}

void AppsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    state_.apps()->load();
}

void AppsView::refreshHeader() {
    const AppsModel* model = state_.apps();
    // Counts apps() and not visible(), so a search does not change the number in the subtitle.
    header_->setSubtitle(AppsTexts::subtitle(model->isLoading(), model->apps().size()));
    spinner_->setVisible(model->isLoading());
}

void AppsView::refreshSort() {
    const auto sort = state_.apps()->sort();
    sort_->setToolTip(AppsTexts::sortTooltip(sort));
    // The menu's section title is an action too, but not a checkable one, and is passed over.
    for (QAction* choice : sort_->menu()->actions())
        if (choice->isCheckable()) choice->setChecked(choice->data().toInt() == int(sort));
}

void AppsView::refreshList() {
    // The old value is put back instead of false because showSelection does the same inside this
    // call. Were it to end with false, the rest of an outer update would be reported to the model
    // as the user's choice.
    const bool was = showing_;
    showing_ = true;
    rows_->setRows(state_.apps()->visible());
    showSelection();
    showing_ = was;
}

void AppsView::showSelection() {
    const bool was = showing_;
    showing_ = true;
    const auto& selection = state_.apps()->selection();
    const int row = selection ? rows_->rowOf(*selection) : -1;
    QItemSelectionModel* chosen = list_->selectionModel();
    if (row >= 0) {
        const QModelIndex index = rows_->index(row);
        // The row must be both selected and current: the first gives the colour, the second is
        // where the arrow keys go on from. When both hold already, nothing is touched.
        if (!chosen->isSelected(index) || chosen->currentIndex() != index)
            chosen->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        // A search may hide the selected row: the list shows none, the model keeps its selection.
        chosen->clearSelection();
    }
    showing_ = was;
}

// The page is replaced when the selected id changes, not when its data does. Going from A to B
// drops A's page and builds B's; a new list in which A is still selected keeps A's page and
// whatever it was showing.
void AppsView::followSelection() {
    const auto selected = state_.apps()->selected();
    if (detail_ && (!selected || detail_->app().id() != selected->id())) {
        // Taking a widget out of a layout neither hides nor deletes it, so it is hidden at once
        // and does not stay on screen until its deferred deletion.
        column_->removeWidget(detail_);
        detail_->hide();
        detail_->deleteLater(); // it may be running the very click that changed the selection
        detail_ = nullptr;
    }
    if (!selected) {
        column_->setCurrentWidget(placeholder_);
        return;
    }
    // Reached with detail_ null when nothing was shown before or the old page was just dropped.
    // The new page has to be made current, since adding it to the stack leaves the placeholder in
    // front.
    if (!detail_) {
        detail_ = new AppDetail(state_, *selected, services_, this);
        column_->addWidget(detail_);
        column_->setCurrentWidget(detail_);
    }
}
