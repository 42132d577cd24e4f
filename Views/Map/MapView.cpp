/*
 * Builds the map pane: a header with its buttons, one page at a time (invitation, scan progress or
 * bubble map), the inspector column and a floating bar for the marked items. The model holds the
 * state; its signals all lead to MapView::sync, which reads the model afresh and brings pages,
 * header, inspector and selection bar into line, in that order. Clicks go the other way, as calls
 * on the model such as scan, open or goUp. Widgets tied to a tree are retired rather than deleted,
 * since they may still be handling the event that replaced them.
 */
#include "Views/Map/MapView.h"

#include "App/Models/AppState.h"
#include "Core/DiskScanner.h"
#include "Core/Format.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"
#include "Views/Map/BubbleMapView.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QSplitter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// Texts

namespace MapTexts {

// A running scan wins over a loaded folder, so scanning again hides the map until the scan ends.
// Screen::map therefore implies that current() is not null, which MapView::sync relies on.
Screen screen(const MapModel& model) {
    if (model.isScanning()) return Screen::scanning;
    return model.current() ? Screen::map : Screen::empty;
}

QString title(const MapModel& model) {
    if (model.isScanning()) return QStringLiteral("Analizando…");
    if (const FileNode* current = model.current()) return QString::fromStdString(current->name);
    return QStringLiteral("Mapa");
}

// Follows the same precedence as title, so the two header lines describe the same state: progress
// during a scan, the folder's figures otherwise, and nothing before a tree is loaded.
QString subtitle(const MapModel& model, const QLocale& locale) {
    if (model.isScanning())
        return locale.toString(qlonglong(model.scannedFiles())) + QStringLiteral(" elementos · ") +
               Theme::bytes(model.scannedBytes());
    if (const FileNode* current = model.current())
        return Theme::bytes(current->size) + QStringLiteral(" · ") +
               locale.toString(qlonglong(current->itemCount)) + QStringLiteral(" archivos");
    return {};
}

QString scannedCount(int64_t files, const QLocale& locale) {
    return locale.toString(qlonglong(files)) + QStringLiteral(" elementos analizados");
}

QString scanningPath(const std::string& path, const std::string& home) {
    QString text = QString::fromStdString(path);
    // An empty home must be skipped: QString::replace with an empty search text would insert the
    // tilde around every character.
    if (!home.empty()) text.replace(QString::fromStdString(home), QStringLiteral("~"));
    return text;
}

// The root has no parent, so there is nothing above it to go to.
bool canGoBack(const MapModel& model) {
    return !model.isScanning() && model.current() && model.current()->parent;
}

} // namespace MapTexts

namespace {

// The map's page: the path bar, then the bubble map, inset by 16 points with 10 between them. The bubble map
// lays its circles out in that inset place but paints over the whole page, so the circles around the focus
// are cut by nothing but the pane's own edge.
class MapPage : public QWidget {
  public:
    using QWidget::QWidget;
    // Places the two at once, since no resize need follow. Both must be children of the page, as
    // their geometry is set in its coordinates.
    void hold(QWidget* pathBar, QWidget* bubbles) {
        pathBar_ = pathBar;
        bubbles_ = bubbles;
        place();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

  private:
    void place() {
        // Resizes may come before hold, and the QPointers turn null if a child is destroyed first.
        if (!pathBar_ || !bubbles_) return;
        constexpr int inset = 16, gap = 10;
        const int bar = pathBar_->sizeHint().height();
        // The width is held at 0 for a page narrower than the two insets: 20 points would
        // otherwise give -12.
        pathBar_->setGeometry(inset, inset, std::max(0, width() - 2 * inset), bar);
        bubbles_->setGeometry(rect());
        // The map widget fills the page and gets its layout area through margins. With a path bar
        // 24 high the top margin is 16 + 24 + 10 = 50.
        bubbles_->setContentsMargins(inset, inset + bar + gap, inset, inset);
        // The map also covers the path bar's area, so it has to stay below the bar for the crumbs
        // to be seen and clicked.
        bubbles_->lower();
    }

    QPointer<QWidget> pathBar_;
    QPointer<QWidget> bubbles_;
};

} // namespace

// Runs a modal dialog and returns only when it closes. Cancelling and an empty selection both give
// nullopt, so a caller has one case to test for no choice.
std::optional<std::string> chooseFolderWithDialog(QWidget* parent, const std::string& start) {
    QFileDialog dialog(parent, QString(), QString::fromStdString(start));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The desktop's own dialog would not take the prompt.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Analizar"));
    // Qt's own dialog texts are English unless given.
    dialog.setWindowTitle(QStringLiteral("Elegir carpeta"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Carpeta:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    // The combo is found by the object name Qt gives it inside its own dialog. If that lookup
    // fails, or there are several types, the texts stay as they are.
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types && types->count() == 1)
        types->setItemText(0, QStringLiteral("Carpetas"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
    return chosen.first().toStdString();
}

namespace {

// Sets both text roles, so one helper serves labels and buttons, and includes the disabled group
// so that the last crumb, which is disabled, keeps its colour.
void setTextColor(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, c);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, c);
    w->setPalette(pal);
}

// Only the icon is drawn, but the text still matters: it is the accessible name, and MapView::sync
// reads it from the scan button to tell which face is showing.
QToolButton* toolButton(const QString& text, const QString& symbol, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setAccessibleName(text);
    QIcon icon = Theme::symbolIcon(symbol, parent->palette().color(QPalette::ButtonText), 32);
    // A separate pixmap for the disabled state, in the tertiary colour, replaces the one Qt would
    // derive from the normal icon.
    icon.addPixmap(
        Theme::symbolPixmap(symbol, 32, Theme::foreground(Theme::Level::tertiary, parent->palette())),
        QIcon::Disabled);
    b->setIcon(icon);
    b->setIconSize(QSize(18, 18));
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Path bar

PathBar::PathBar(std::function<void(FileNode*)> onSelect, QWidget* parent)
    : QWidget(parent), onSelect_(std::move(onSelect)) {
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(4);
    setFont(Theme::font(Theme::TextStyle::callout));
}

// Rebuilds the whole row when the list of nodes differs, comparing pointers. sync calls this on
// every model signal, so the early return keeps the crumbs in place while only marks or figures
// change.
void PathBar::setPath(std::vector<FileNode*> path) {
    if (path == path_) return;
    path_ = std::move(path);
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // closing stretch has no widget and only its item is deleted.
    while (QLayoutItem* item = row_->takeAt(0)) {
        // A crumb may be the one being pressed: it goes once its click is over.
        if (QWidget* w = item->widget()) {
            // Deferred deletion alone would leave the old crumb visible over the new row until the
            // event loop runs.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These pointers refer to widgets now waiting for deletion, so crumb() must not find them any
    // more.
    crumbs_.clear();
    chevrons_ = 0;
    const QColor secondary = Theme::foreground(Theme::Level::secondary, palette());
    const QColor primary = Theme::foreground(Theme::Level::primary, palette());
    for (size_t i = 0; i < path_.size(); ++i) {
        // For three nodes this makes three crumbs and two chevrons, with only the third crumb in
        // the accent colour and disabled.
        const bool last = i + 1 == path_.size();
        if (i > 0) {
            auto* chevron = new QLabel(this);
            chevron->setPixmap(Theme::symbolPixmap(QStringLiteral("chevron.compact.right"), 12,
                                                   Theme::foreground(Theme::Level::tertiary, palette()),
                                                   devicePixelRatioF()));
            row_->addWidget(chevron);
            ++chevrons_;
        }
        FileNode* node = path_[i];
        auto* crumb = new QToolButton(this);
        crumb->setAutoRaise(true);
        crumb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        crumb->setIconSize(QSize(14, 14));
        const QString symbol = i == 0 ? QStringLiteral("internaldrive") : QStringLiteral("folder");
        const QPixmap icon =
            Theme::symbolPixmap(symbol, 14, last ? Theme::accent() : secondary, devicePixelRatioF());
        QIcon both;
        // The same picture for both states, so disabling the last crumb does not grey its icon.
        both.addPixmap(icon, QIcon::Normal);
        both.addPixmap(icon, QIcon::Disabled);
        crumb->setIcon(both);
        crumb->setText(
            QFontMetrics(font()).elidedText(QString::fromStdString(node->name), Qt::ElideMiddle, 220));
        setTextColor(crumb, last ? primary : secondary);
        // The folder already shown cannot be pressed, yet keeps the primary style.
        crumb->setEnabled(!last);
        // The node is kept as a raw pointer, so a crumb may be clicked only while its tree is
        // alive; MapView retires the page when the map leaves the screen.
        connect(crumb, &QToolButton::clicked, this, [this, node] {
            if (onSelect_) onSelect_(node);
        });
        row_->addWidget(crumb);
        crumbs_.push_back(crumb);
    }
    row_->addStretch(1);
}

// Null for an index outside the row, negative ones included.
QToolButton* PathBar::crumb(int index) const {
    return index >= 0 && index < int(crumbs_.size()) ? crumbs_[size_t(index)] : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Scope menu

ScopeMenu::ScopeMenu(MapModel* model, std::function<std::optional<std::string>(QWidget*)> chooseFolder,
                     QWidget* parent)
    : QToolButton(parent), model_(model), chooseFolder_(std::move(chooseFolder)) {
    setToolTip(QStringLiteral("Qué analizar"));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
    const QColor ink = palette().color(QPalette::ButtonText);
    setIcon(Theme::symbolIcon(QStringLiteral("scope"), ink, 32));

    auto* menu = new QMenu(this);
    menu->addAction(Theme::symbolIcon(QStringLiteral("house"), ink), QStringLiteral("Carpeta de inicio"),
                    this, [this] { model_->scan(MapModel::Scope::home()); });
    menu->addAction(Theme::symbolIcon(QStringLiteral("internaldrive"), ink), QStringLiteral("Disco completo"),
                    this, [this] { model_->scan(MapModel::Scope::disk()); });
    menu->addSeparator();
    menu->addAction(Theme::symbolIcon(QStringLiteral("folder"), ink), QStringLiteral("Elegir carpeta…"), this,
                    [this] { pickFolder(); });
    setMenu(menu);
    // The label follows the model's scope rather than the menu entry clicked, so a scope set
    // elsewhere shows here too. The direct call below supplies the first label.
    connect(model_, &MapModel::scopeChanged, this, &ScopeMenu::refresh);
    refresh();
}

void ScopeMenu::refresh() {
    setText(model_->scope().label());
}

void ScopeMenu::pickFolder() {
    // A chooser passed to the constructor replaces the built-in dialog. Either gets the top-level
    // window as parent, not this small button.
    const auto chosen = chooseFolder_ ? chooseFolder_(window()) : chooseFolderWithDialog(window());
    // Without a choice the scope and the present tree stay untouched.
    if (!chosen) return;
    model_->scan(MapModel::Scope::folder(*chosen));
}

// ---------------------------------------------------------------------------------------------------------------
// Empty state

MapEmptyState::MapEmptyState(MapModel* model, QWidget* parent) : QWidget(parent) {
    // Equal stretches above and below keep the picture and its buttons centred vertically; those
    // in the button row do the same across.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    content_ = new ContentUnavailable(
        QStringLiteral("square.grid.3x3.square"), QStringLiteral("Descubre qué ocupa tu Mac"),
        QStringLiteral(
            "Quon muestra tu disco como un mapa: cuanto más grande el bloque, más espacio ocupa. Haz "
            "clic en una carpeta para entrar y marca lo que quieras borrar."),
        this);
    column->addWidget(content_);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    home_ = new QPushButton(QStringLiteral("Analizar carpeta de inicio"), this);
    home_->setFont(Theme::font(Theme::TextStyle::body, QFont::DemiBold));
    Form::prominent(home_);
    home_->setDefault(true);
    disk_ = new QPushButton(QStringLiteral("Disco completo"), this);
    disk_->setFont(Theme::font(Theme::TextStyle::body));
    Form::glass(disk_);
    row->addWidget(home_);
    row->addWidget(disk_);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);

    // The model is the context object, so Qt drops these connections when it is destroyed and the
    // captured pointer is not used after that.
    connect(home_, &QPushButton::clicked, model, [model] { model->scan(MapModel::Scope::home()); });
    connect(disk_, &QPushButton::clicked, model, [model] { model->scan(MapModel::Scope::disk()); });
    // Return is the default action while the invitation is on screen.
    Form::defaultAction(home_);
}

// ---------------------------------------------------------------------------------------------------------------
// Scanning

ScanningView::ScanningView(MapModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(14);
    column->addStretch(1);
    auto* spinner = new Spinner(32, this);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    bytes_ = new SizeText(0, Form::systemFont(34, QFont::DemiBold), this);
    bytes_->setAlignment(Qt::AlignCenter);
    column->addWidget(bytes_, 0, Qt::AlignHCenter);
    count_ = new QLabel(this);
    count_->setFont(Theme::font(Theme::TextStyle::body));
    setTextColor(count_, Theme::foreground(Theme::Level::secondary, palette()));
    count_->setAlignment(Qt::AlignCenter);
    column->addWidget(count_, 0, Qt::AlignHCenter);
    path_ = new QLabel(this);
    path_->setFont(Theme::font(Theme::TextStyle::caption));
    setTextColor(path_, Theme::foreground(Theme::Level::tertiary, palette()));
    path_->setAlignment(Qt::AlignCenter);
    // The same limit as in refresh, which shortens the text to 480 before setting it.
    path_->setMaximumWidth(480);
    column->addWidget(path_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Each figure has its own signal, and all of them lead to one refresh that rereads everything,
    // so their order does not matter.
    connect(model_, &MapModel::scannedFilesChanged, this, &ScanningView::refresh);
    connect(model_, &MapModel::scannedBytesChanged, this, &ScanningView::refresh);
    connect(model_, &MapModel::scanningPathChanged, this, &ScanningView::refresh);
    connect(model_, &MapModel::isScanningChanged, this, &ScanningView::refresh);
    refresh();
}

void ScanningView::refresh() {
    bytes_->setBytes(model_->scannedBytes());
    count_->setText(MapTexts::scannedCount(model_->scannedFiles()));
    const QString path = MapTexts::scanningPath(model_->scanningPath(), Home::url());
    // The tooltip holds the path before shortening, while the label may lose its middle.
    path_->setToolTip(Form::plainToolTip(path));
    path_->setText(path_->fontMetrics().elidedText(path, Qt::ElideMiddle, 480));
}

QString ScanningView::countText() const {
    return count_->text();
}
// Read from the tooltip because the label's own text may be elided.
QString ScanningView::pathText() const {
    return path_->toolTip();
}
int64_t ScanningView::bytesShown() const {
    return bytes_->bytes();
}

// ---------------------------------------------------------------------------------------------------------------
// Selection bar

SelectionBar::SelectionBar(std::function<void()> onClear, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    // The left margin is 18 against 8 on the other sides, which keeps the figures clear of the
    // rounded end that paintEvent draws.
    row->setContentsMargins(8 + 10, 8, 8, 8);
    row->setSpacing(16);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(0);
    size_ = new SizeText(0, Theme::font(Theme::TextStyle::headline, QFont::DemiBold), this);
    figures->addWidget(size_);
    count_ = new QLabel(this);
    count_->setFont(Theme::font(Theme::TextStyle::caption));
    setTextColor(count_, Theme::foreground(Theme::Level::secondary, palette()));
    figures->addWidget(count_);
    row->addLayout(figures);

    clear_ = new QPushButton(QStringLiteral("Desmarcar"), this);
    Form::glass(clear_);
    row->addWidget(clear_);

    delete_ = new QPushButton(QStringLiteral("Eliminar"), this);
    delete_->setFont(Theme::font(Theme::TextStyle::body, QFont::DemiBold));
    Form::destructive(delete_);
    delete_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    // Fixes the width while the button still has its word. set() empties the text when busy, and
    // the button would otherwise shrink around the spinner.
    delete_->setMinimumWidth(delete_->sizeHint().width());
    spinner_ = Spinner::inside(delete_, 14);
    row->addWidget(delete_);

    // The callback may be empty, in which case the click does nothing.
    connect(clear_, &QPushButton::clicked, this, [onClear = std::move(onClear)] {
        if (onClear) onClear();
    });
    connect(delete_, &QPushButton::clicked, this, [onDelete = std::move(onDelete)] {
        if (onDelete) onDelete();
    });
}

// Takes all figures in one call, so count, size and busy state agree. While busy the spinner
// stands in for the word and the button is disabled, which stops a second deletion from being
// requested here.
void SelectionBar::set(int64_t count, int64_t size, bool busy) {
    size_->setBytes(size);
    count_->setText(DeleteConfirmation::countText(count));
    busy_ = busy;
    delete_->setText(busy ? QString() : QStringLiteral("Eliminar"));
    // A button's new text replaces its shortcut with the text's mnemonic: Command-Delete is set again.
    delete_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    delete_->setEnabled(!busy);
    spinner_->setVisible(busy);
    // The new count or size can need another width. The bar is in no layout, so nothing else would
    // resize it at this point; MapView::placeSelection then centres it.
    adjustSize();
}

QString SelectionBar::countText() const {
    return count_->text();
}
int64_t SelectionBar::size() const {
    return size_->bytes();
}

void SelectionBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a point so that the 1-point outline falls within the widget instead of
    // being cut at its edges.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor glass = palette().color(QPalette::Window);
    glass.setAlphaF(0.94f);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.12f);
    p.setPen(QPen(edge, 1));
    p.setBrush(glass);
    // Half the height as radius gives a capsule: a bar 48 high has a rectangle of 47 and a radius
    // of 23.5.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// ---------------------------------------------------------------------------------------------------------------
// The pane

MapView::MapView(AppState& state, QWidget* parent) : MapView(state.map(), {}, parent) {}

// The order matters: the guard must exist before sync hands it to an inspector panel, and build
// must have made the widgets that sync uses without testing them.
MapView::MapView(MapModel* model, MapViewServices services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)) {
    // One guard for the whole pane, so its answers outlast the panels, which are replaced on each
    // change of folder.
    guard_ = new GuardAnswers(services_.judge, this);
    build();
    // The list works only while these signals share one type; a signal with other parameters needs
    // its own connect.
    for (auto signal : {&MapModel::isScanningChanged, &MapModel::rootChanged, &MapModel::currentChanged,
                        &MapModel::scannedFilesChanged, &MapModel::scannedBytesChanged,
                        &MapModel::markedChanged, &MapModel::isDeletingChanged, &MapModel::revisionChanged})
        connect(model_, signal, this, &MapView::sync);
    // No signal need come for the state the model is already in, so the first sync is made by
    // hand.
    sync();
}

MapView::~MapView() = default;

// Creates the parts that last as long as the pane. The map page and the inspector panel are
// missing here because they belong to a tree; sync makes them when there is one.
void MapView::build() {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(1);
    split_->setStyleSheet(QStringLiteral("QSplitter::handle { background: rgba(0, 0, 0, 28); }"));
    outer->addWidget(split_);

    auto* main = new QWidget(split_);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new PaneHeader(QStringLiteral("Mapa"), main);
    auto* bar = header_;
    back_ = toolButton(QStringLiteral("Atrás"), QStringLiteral("chevron.left"),
                       QStringLiteral("Subir un nivel"), bar);
    connect(back_, &QToolButton::clicked, model_, [this] { model_->goUp(); });
    header_->addLeading(back_);
    scope_ = new ScopeMenu(model_, services_.chooseFolder, bar);
    header_->addTrailing(scope_);
    scan_ = toolButton(QStringLiteral("Volver a escanear"), QStringLiteral("arrow.clockwise"),
                       QStringLiteral("Volver a escanear"), bar);
    // One button both starts and stops. The state is read at the moment of the click, not taken
    // from the face that sync last gave the button.
    connect(scan_, &QToolButton::clicked, model_, [this] {
        if (model_->isScanning())
            model_->cancelScan();
        else
            model_->scan();
    });
    header_->addTrailing(scan_);
    inspectorToggle_ = toolButton(QStringLiteral("Inspector"), QStringLiteral("sidebar.trailing"),
                                  QStringLiteral("Mostrar u ocultar el inspector"), bar);
    connect(inspectorToggle_, &QToolButton::clicked, this, [this] {
        // The choice is kept in a flag because syncInspector applies it again on each sync; hiding
        // the column alone would be undone by the next model signal.
        showInspector_ = !showInspector_;
        inspector_->setVisible(showInspector_);
    });
    header_->addTrailing(inspectorToggle_);
    column->addWidget(bar);

    contentHost_ = new QWidget(main);
    // The pages share one layout, where hidden widgets take no space, so the page that sync leaves
    // visible fills the area.
    auto* pages = new QVBoxLayout(contentHost_);
    pages->setContentsMargins(0, 0, 0, 0);
    empty_ = new MapEmptyState(model_, contentHost_);
    pages->addWidget(empty_);
    scanning_ = new ScanningView(model_, contentHost_);
    pages->addWidget(scanning_);
    column->addWidget(contentHost_, 1);
    // The selection bar is positioned by hand, so the pane has to hear of this widget's resizes.
    contentHost_->installEventFilter(this);

    // A child of the content area but not in its layout, so it floats over the page and takes no
    // room from it.
    selection_ = new SelectionBar([this] { clearMarks(); }, [this] { confirmDeletion(); }, contentHost_);
    // The widget owns the effect; placeSelection finds it again through graphicsEffect().
    selection_->setGraphicsEffect(new QGraphicsOpacityEffect(selection_));
    selection_->hide();

    inspector_ = new QWidget(split_);
    inspector_->setMinimumWidth(260);
    inspector_->setMaximumWidth(400);
    auto* inspectorLayout = new QVBoxLayout(inspector_);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    placeholder_ = new InspectorPlaceholder(inspector_);
    inspectorLayout->addWidget(placeholder_);

    split_->addWidget(main);
    split_->addWidget(inspector_);
    // Extra width goes to the main column, while the inspector keeps its own between 260 and 400.
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 0);
    split_->setSizes({900, 300});
}

QString MapView::title() const {
    return header_->title();
}
QString MapView::subtitle() const {
    return header_->subtitle();
}

// Takes a widget out of use without deleting it at once. It stays a valid object until the event
// loop deletes it, so the caller must reset its own pointers. Null is accepted.
void MapView::retire(QWidget* widget) {
    if (!widget) return;
    // It may be in the middle of its own event (a click that changed the folder): let it finish, but it
    // hears nothing more of a tree that may be about to go.
    QList<QObject*> all = widget->findChildren<QObject*>();
    // findChildren leaves out the widget itself, which may be connected too.
    all.append(widget);
    for (QObject* o : all) {
        // Cuts every connection from the model to this object; the next line does the same for the
        // guard, whose answers arrive later. Connections among the widgets themselves stay.
        disconnect(model_, nullptr, o, nullptr);
        disconnect(guard_, nullptr, o, nullptr);
    }
    widget->hide();
    widget->deleteLater();
}

// Brings the pane into line with the model and can be called at any time, since each step compares
// or simply sets again. Pages come before the selection bar, because a newly made page would be
// stacked above it until placeSelection raises it.
void MapView::sync() {
    using MapTexts::Screen;
    const Screen screen = MapTexts::screen(*model_);
    // The path bar and the bubble map are children of the page and go with it, so all three
    // pointers are reset together; a stale path bar would be used further down.
    if (screen != Screen::map && mapPage_) {
        retire(mapPage_);
        mapPage_ = nullptr;
        pathBar_ = nullptr;
        bubbles_ = nullptr;
    }
    if (screen == Screen::map && !mapPage_) {
        // A new bubble map, with an empty layout cache, each time the map comes back on screen.
        auto* page = new MapPage(contentHost_);
        mapPage_ = page;
        bubbles_ = new BubbleMapView(model_, mapPage_, services_.actions);
        pathBar_ = new PathBar([this](FileNode* node) { model_->open(node); }, mapPage_);
        page->hold(pathBar_, bubbles_);
        contentHost_->layout()->addWidget(mapPage_);
    }
    screen_ = screen;
    empty_->setVisible(screen == Screen::empty);
    scanning_->setVisible(screen == Screen::scanning);
    // A path bar exists only on the map screen, where current() is not null.
    if (pathBar_) pathBar_->setPath(model_->current()->ancestors());

    const QString title = MapTexts::title(*model_);
    const QString subtitle = MapTexts::subtitle(*model_);
    // Compared before the setters below overwrite the old texts.
    const bool changed = title != header_->title() || subtitle != header_->subtitle();
    header_->setTitle(title);
    header_->setSubtitle(subtitle);

    back_->setEnabled(MapTexts::canGoBack(*model_));
    const bool scanning = model_->isScanning();
    // The first scan has no root yet, so scanning counts as well; otherwise there would be no
    // button to stop it.
    const bool offersScan = model_->root() || scanning;
    scope_->setVisible(offersScan);
    scan_->setVisible(offersScan);
    const QString scanText = scanning ? QStringLiteral("Detener") : QStringLiteral("Volver a escanear");
    // The text tells which face is showing, so the icon is redrawn only on a switch and not for
    // each progress signal.
    if (scan_->text() != scanText) {
        scan_->setText(scanText);
        scan_->setToolTip(scanText);
        scan_->setAccessibleName(scanText);
        scan_->setIcon(
            Theme::symbolIcon(scanning ? QStringLiteral("stop.fill") : QStringLiteral("arrow.clockwise"),
                              palette().color(QPalette::ButtonText), 32));
    }
    syncInspector();
    syncSelection();
    // Sent last, so a listener that reads title() or subtitle() finds the pane fully updated.
    if (changed) emit titleChanged();
}

// Keeps one panel per folder. A panel is bound to its node for life, so a change of folder makes a
// new one, while other changes leave it in place.
void MapView::syncInspector() {
    // A scan counts as having no folder, so the panel is retired for its duration and the
    // placeholder takes its place.
    FileNode* current = model_->isScanning() ? nullptr : model_->current();
    if (current && (!panel_ || panelNode_ != current)) {
        retire(panel_);
        panel_ = new InspectorPanel(model_, current, guard_, inspector_, services_.actions);
        panelNode_ = current;
        inspector_->layout()->addWidget(panel_);
    } else if (!current && panel_) {
        retire(panel_);
        panel_ = nullptr;
        panelNode_ = nullptr;
    }
    placeholder_->setVisible(!panel_);
    if (panel_) panel_->show();
    inspector_->setVisible(showInspector_);
}

// Updates the bar's figures and starts its entrance or exit when the marks go from none to some or
// back. selectionWanted_ is the goal, selectionShown_ the point reached between 0 and 1.
void MapView::syncSelection() {
    const auto& marked = model_->marked();
    // With no marks left the old figures stay, so the bar does not show zeros while it fades out.
    if (!marked.empty()) selection_->set(int64_t(marked.size()), model_->markedSize(), model_->isDeleting());
    const bool wanted = !marked.empty();
    if (wanted == selectionWanted_) {
        // The goal is unchanged, but new figures may have changed the bar's size. A motion under
        // way goes on from its next value.
        placeSelection(selectionShown_);
        return;
    }
    // Set before any placement below, since placeSelection reads it to decide whether 0 means
    // hidden.
    selectionWanted_ = wanted;
    // stop() does not emit finished, so the old motion cannot jump to the end of the new one.
    if (selectionMotion_) selectionMotion_->stop();
    // With the pane off screen there is nothing to animate, so the bar goes straight to its final
    // state.
    if (!isVisible()) {
        placeSelection(wanted ? 1 : 0);
        return;
    }
    // Starts from the point reached, so unmarking halfway through the entrance turns the bar back
    // without a jump.
    auto* motion = Animation::make(this, Animation::snappyUI(), selectionShown_, wanted ? 1.0 : 0.0);
    connect(motion, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { placeSelection(v.toDouble()); });
    // Lands exactly on 0 or 1 whatever the last animated value was; on the way out, this is what
    // hides the bar.
    connect(motion, &QVariantAnimation::finished, this, [this] { placeSelection(selectionWanted_ ? 1 : 0); });
    selectionMotion_ = motion;
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void MapView::placeSelection(double shown) {
    selectionShown_ = shown;
    // Both tests are needed: an entrance also begins at 0, and there the bar has to be placed and
    // shown.
    if (shown <= 0 && !selectionWanted_) {
        selection_->hide();
        return;
    }
    selection_->adjustSize();
    const QSize size = selection_->sizeHint().expandedTo(selection_->minimumSizeHint());
    selection_->resize(size);
    const int host = contentHost_->height();
    const double rest = host - 20 - size.height();
    // With a host 600 high and a bar of 48, rest is 532. At 0 the bar starts at 600, just below
    // the edge; at 0.5 it is at 566; at 1 it rests 20 points above the bottom.
    const double y = rest + (1 - shown) * (host - rest);
    selection_->move((contentHost_->width() - size.width()) / 2, int(std::lround(y)));
    // Only the opacity is clamped; a value past 1 would still lift the bar slightly above its rest
    // position.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(selection_->graphicsEffect()))
        effect->setOpacity(std::clamp(shown, 0.0, 1.0));
    selection_->show();
    // A map page made after the bar is stacked above it, so the bar is raised on each placement.
    selection_->raise();
}

bool MapView::eventFilter(QObject* watched, QEvent* event) {
    // The content area also changes width when the inspector column comes or goes, or the splitter moves.
    if (watched == contentHost_ && event->type() == QEvent::Resize) placeSelection(selectionShown_);
    return QWidget::eventFilter(watched, event);
}

void MapView::clearMarks() {
    model_->clearMarks();
}

// Asks before deleting. Nothing happens without marks, during a deletion, or while confirmation_
// is still set, which prevents a second alert.
void MapView::confirmDeletion() {
    if (confirmation_ || model_->marked().empty() || model_->isDeleting()) return;
    // The alert names one batch; only that batch is deleted. Marks that changed meanwhile delete nothing.
    const std::set<FileNode*> batch = model_->marked();
    // Kept beside the batch because the set holds only addresses: after a change of tree, equal
    // pointers need not mean the same files.
    const int revision = model_->revision();
    // The callback runs later, when the model may be gone; the QPointer is null then and nothing
    // is deleted.
    QPointer<MapModel> model(model_);
    confirmation_ =
        confirmDelete(this, int64_t(batch.size()), model_->markedSize(), [model, batch, revision] {
            // deleteMarked takes no list and acts on the marks of that moment, so they are
            // compared with the confirmed batch immediately before the call.
            if (model && !model->isDeleting() && model->revision() == revision && model->marked() == batch)
                model->deleteMarked();
        });
}
