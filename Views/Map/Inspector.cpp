/*
 * Builds the side panel that describes one folder, the placeholder used in its stead, and the
 * context menu of a node. The panel reads its node into a header, a bar of sizes by kind and a
 * list of rows; hover, marks and opening go through the shared MapModel, whose signals bring the
 * repaint. Whether a location may be marked is judged in a background job and cached per tree
 * revision, so a row can be painted before its answer exists and is repainted when the answer
 * arrives. Nodes are borrowed from the tree, and the revision number tells which tree a stored
 * answer belongs to.
 */
#include "Views/Map/Inspector.h"

#include "App/Models/MapModel.h"
#include "App/Models/Worker.h"
#include "Core/DiskScanner.h"
#include "Core/FileKind.h"
#include "Core/Safety.h"
#include "Platform/QtReveal.h"
#include "Platform/Workspace.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------------
// Guard answers

GuardAnswers::GuardAnswers(Judge judge, QObject* parent)
    : QObject(parent),
      judge_(judge ? std::move(judge)
                   : Judge([](const std::string& location) { return Safety::isAllowed(location); })) {}

// Answers are keyed by node address, and another tree can reuse an address for a different file. A
// change of revision therefore empties both containers before anything is looked up.
void GuardAnswers::adopt(int revision) {
    if (revision == revision_) return;
    revision_ = revision;
    answers_.clear();
    pending_.clear();
}

// Returns at once in either case. An empty result means the answer is not known yet, which is not
// a refusal: the question has been queued, and the caller asks again after answered().
std::optional<bool> GuardAnswers::allowed(const FileNode* node, int revision) {
    adopt(revision);
    if (auto hit = answers_.find(node); hit != answers_.end()) return hit->second;
    request({node}, revision);
    return std::nullopt;
}

void GuardAnswers::request(const std::vector<const FileNode*>& nodes, int revision) {
    adopt(revision);
    // The worker gets locations only; nodes stay on the main thread.
    std::vector<std::pair<const FileNode*, std::string>> asks;
    for (const FileNode* node : nodes) {
        // Skips what is known or already on its way. As pending_ is filled inside this loop, a
        // node listed twice is asked once: {a, b, a} gives two questions.
        if (answers_.contains(node) || pending_.contains(node)) continue;
        pending_.insert(node);
        // The location is copied here, so the job reads this string and carries the pointer along
        // merely as the key for its answer.
        asks.emplace_back(node, node->url);
    }
    // With nothing new to ask there is no job and no answered() signal. A repaint caused by
    // answered() thus ends here instead of starting another round.
    if (asks.empty()) return;
    // The job works on copies of the judge and the questions, so it does not touch this object's
    // members while it runs. The judge must be callable outside the main thread.
    Worker::run(
        this,
        [judge = judge_, asks] {
            std::vector<std::pair<const FileNode*, bool>> out;
            out.reserve(asks.size());
            for (const auto& [node, location] : asks)
                out.emplace_back(node, judge(location));
            return out;
        },
        [this, revision](std::vector<std::pair<const FileNode*, bool>> out) {
            // Nothing needs clearing on this path, because the adopt() that changed revision_ has
            // already emptied pending_.
            if (revision != revision_) return; // a newer tree; these nodes are not asked about any more
            for (const auto& [node, allowed] : out) {
                answers_[node] = allowed;
                pending_.erase(node);
            }
            // One signal for the whole batch, sent after the last answer is stored, so a listener
            // that asks again finds them in the cache.
            emit answered();
        });
}

// ---------------------------------------------------------------------------------------------------------------
// Node menu

namespace NodeMenu {

// The usual functions behind the three path entries. A caller can pass others to make(), or leave
// one empty, since each is tested before it is called.
Actions defaultActions() {
    Actions a;
    a.reveal = [](const std::string& path) { QtReveal::reveal(path); };
    a.openWithDefault = [](const std::string& path) { Workspace::open(path); };
    a.copyPath = [](const std::string& path) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromStdString(path));
    };
    return a;
}

// Builds the menu and returns it unshown; the caller pops it up. It deletes itself when closed, so
// the pointer must not be kept after that. An empty judge means the model's own stored answer is
// used.
QMenu* make(MapModel* model, FileNode* node, QWidget* parent, const Actions& actions,
            const std::function<bool(const std::string&)>& judge) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // An aggregate or a folder on another device reaches neither the judge nor the model, as the
    // && stops first; entries() then sees it as not allowed.
    const bool asksGuard = !node->isAggregate && !node->isOtherDevice;
    // The model's answer, found off the main thread when the tree was scanned.
    const bool allowed = asksGuard && (judge ? judge(node->url) : model->isAllowed(node));
    const bool marked = model->marked().contains(node);
    // The menu may outlive the tree it was opened on (a scan can finish meanwhile): keep the location as
    // text, and touch the node only while the tree is the same.
    const std::string path = node->url;
    const int revision = model->revision();
    QPointer<MapModel> guard(model);
    // Also false once the model is destroyed, because the QPointer then reads null. The handlers
    // can therefore use guard directly after this test.
    auto sameTree = [guard, revision] { return guard && guard->revision() == revision; };
    const QColor iconColor = menu->palette().color(QPalette::Text);

    for (const Entry& entry : entries(*node, marked, allowed)) {
        if (entry.action == Action::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(Theme::symbolIcon(entry.symbol, iconColor), entry.text);
        switch (entry.action) {
        case Action::open:
            // Captures by value, since these locals are gone when the user clicks. With the menu
            // as context, the connection ends together with it.
            QObject::connect(action, &QAction::triggered, menu, [=] {
                if (sameTree()) guard->open(node);
            });
            break;
        case Action::mark:
        case Action::unmark:
            // Both entries run the same toggle; which of the two is offered was settled by the
            // marked state read when the menu was built.
            QObject::connect(action, &QAction::triggered, menu, [=] {
                if (sameTree()) guard->toggleMark(node);
            });
            break;
        case Action::reveal:
            // The path entries need no tree check because they hold only text. The function is
            // copied out of actions, a reference that need not live as long as the menu.
            QObject::connect(action, &QAction::triggered, menu, [reveal = actions.reveal, path] {
                if (reveal) reveal(path);
            });
            break;
        case Action::openWithDefault:
            QObject::connect(action, &QAction::triggered, menu, [open = actions.openWithDefault, path] {
                if (open) open(path);
            });
            break;
        case Action::copyPath:
            QObject::connect(action, &QAction::triggered, menu, [copy = actions.copyPath, path] {
                if (copy) copy(path);
            });
            break;
        // A line of information rather than a command: it is disabled and has no handler.
        case Action::protectedLabel:
            action->setEnabled(false);
            break;
        case Action::divider:
            break;
        }
    }
    return menu;
}

} // namespace NodeMenu

// ---------------------------------------------------------------------------------------------------------------
// Shared pieces

namespace {

// Starts from the widget's present palette so its other colours stay. Both text roles are set
// because widgets differ in which one they draw with.
void setTextColor(QWidget* w, const QColor& c) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::Text, c);
    w->setPalette(pal);
}

} // namespace

// Stacks symbol, title and description between two equal stretches, which keeps the block
// vertically centred at any height.
ContentUnavailable::ContentUnavailable(const QString& symbol, const QString& title,
                                       const QString& description, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("symbol"));
    icon->setPixmap(Theme::symbolPixmap(symbol, 44, Theme::foreground(Theme::Level::secondary, palette()),
                                        devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addSpacing(4);

    title_ = new QLabel(title, this);
    title_->setFont(Theme::font(Theme::TextStyle::title2, QFont::Bold));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    layout->addWidget(title_);

    description_ = new QLabel(description, this);
    description_->setFont(Theme::font(Theme::TextStyle::body));
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    description_->setMaximumWidth(420);
    description_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setTextColor(description_, Theme::foreground(Theme::Level::secondary, palette()));
    // A maximum width alone would leave the label at one side, so stretches flank it. The label
    // takes the width first, up to 420: in a widget 600 wide the margins leave 552, and the
    // remaining 132 is split, about 66 on each side.
    auto* centred = new QHBoxLayout;
    centred->addStretch(0);
    centred->addWidget(description_, 1);
    centred->addStretch(0);
    layout->addLayout(centred);
    layout->addStretch(1);
}

QString ContentUnavailable::title() const {
    return title_->text();
}
QString ContentUnavailable::description() const {
    return description_->text();
}

InspectorPlaceholder::InspectorPlaceholder(QWidget* parent)
    : ContentUnavailable(QStringLiteral("info.circle"), QStringLiteral("Sin análisis"),
                         QStringLiteral("Analiza una carpeta para ver aquí lo que más ocupa."), parent) {
    // Runs after the base constructor, so it replaces the larger title2 font set there.
    title_->setFont(Theme::font(Theme::TextStyle::title3, QFont::Bold));
}

// ---------------------------------------------------------------------------------------------------------------
// Breakdown

class BreakdownBar : public QWidget {
  public:
    explicit BreakdownBar(QWidget* parent) : QWidget(parent) {
        // The fixed height policy ties the bar to the height in sizeHint(), which depends on the
        // number of segments.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Painting uses only the computed segments, so the node is not kept. updateGeometry() is
    // needed because another number of segments means another height.
    void setNode(const FileNode* node) {
        segments_ = KindBreakdown::segments(*node);
        updateGeometry();
        update();
    }
    [[nodiscard]] const std::vector<KindBreakdown::Segment>& segments() const { return segments_; }

    [[nodiscard]] QSize sizeHint() const override {
        const QFontMetrics fm(Theme::font(Theme::TextStyle::callout));
        const int n = int(segments_.size());
        // Gaps lie only between legend lines, hence n - 1, and an empty folder adds no legend.
        // With 3 segments and a font height of 16 the legend is 3 * 16 + 2 * 4 = 56, and the
        // widget 14 + 10 + 56 = 80 high.
        const int legend = n ? n * fm.height() + (n - 1) * lineGap : 0;
        return {200, barHeight + partGap + legend};
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return {60, sizeHint().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, w, barHeight), 4, 4);
        // The clip rounds the outer ends of the bar while the segments stay plain rectangles. It
        // must be undone before the legend, which lies outside the clipped strip and would not
        // show.
        p.save();
        p.setClipPath(clip);
        // Spans and segments are matched by index below: span i is filled with the colour of
        // segment i.
        const auto spans = KindBreakdown::spans(segments_, w);
        p.setPen(Qt::NoPen);
        for (size_t i = 0; i < spans.size(); ++i)
            p.fillRect(QRectF(spans[i].x, 0, spans[i].width, barHeight), Theme::color(segments_[i].color));
        p.restore();

        const QFont font = Theme::font(Theme::TextStyle::callout);
        const QFontMetrics fm(font);
        p.setFont(font);
        // The legend advances by the same gaps and font height that sizeHint() counts; changing
        // one without the other would cut off the last line or leave a blank.
        double y = barHeight + partGap;
        for (const auto& s : segments_) {
            const QRectF line(0, y, w, fm.height());
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::color(s.color));
            p.drawEllipse(QRectF(0, line.center().y() - 4, 8, 8));
            const QString size = Theme::bytes(s.size);
            const int sizeWidth = fm.horizontalAdvance(size);
            p.setPen(Theme::foreground(Theme::Level::secondary, palette()));
            p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, size);
            p.setPen(palette().color(QPalette::WindowText));
            // The size is measured first and the name gets what is left. With a width of 240 and a
            // size text of 50, the name box is 240 - 14 - 50 - 8 = 168 wide. The max() keeps a
            // very narrow widget from giving a negative width.
            const QRectF nameBox(14, y, std::max(0.0, w - 14 - sizeWidth - 8), fm.height());
            p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(s.name, Qt::ElideRight, int(nameBox.width())));
            y += fm.height() + lineGap;
        }
    }

  private:
    static constexpr int barHeight = 14;
    static constexpr int partGap = 10;
    static constexpr int lineGap = 4;
    std::vector<KindBreakdown::Segment> segments_;
};

// ---------------------------------------------------------------------------------------------------------------
// Rows of the largest children

class InspectorRows : public QWidget {
  public:
    InspectorRows(MapModel* model, FileNode* node, GuardAnswers* guard, NodeMenu::Actions actions,
                  QWidget* parent)
        : QWidget(parent), model_(model), node_(node), guard_(guard), actions_(std::move(actions)) {
        // Without tracking, Qt sends move events only while a button is held, and hover would not
        // follow the pointer.
        setMouseTracking(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Tab reaches the rows; the arrows move between them, Space marks, Return opens a folder.
        setFocusPolicy(Qt::TabFocus);
        // A repaint is enough, because mark() looks the answer up afresh each time it is called.
        QObject::connect(guard_, &GuardAnswers::answered, this, [this] { update(); });
        refresh();
    }

    void refresh() {
        // Takes the first children in the order the node holds them; nothing is sorted here. The
        // min() covers a folder with fewer children than maxRows, or none.
        rows_.assign(node_->children.begin(),
                     node_->children.begin() + std::min<size_t>(node_->children.size(), Inspector::maxRows));
        // Keeps the focused row inside a list that may have shrunk: focus on row 7 with 5 rows
        // left becomes 4. An empty list gives 0, which is not a valid row then, so keyPressEvent()
        // tests for that first.
        focusRow_ = std::clamp(focusRow_, 0, std::max(0, int(rows_.size()) - 1));
        std::vector<const FileNode*> ask;
        for (const FileNode* n : rows_)
            if (!n->isAggregate && !n->isOtherDevice) ask.push_back(n);
        // Asks for the rows in one batch; left to mark(), each row would start a job of its own.
        // Aggregates and other devices are left out because mark() settles them without the guard.
        guard_->request(ask, model_->revision());
        updateGeometry();
        update();
    }

    [[nodiscard]] const std::vector<FileNode*>& rows() const { return rows_; }
    // Two text lines, 1 between them and 10 around them. With font heights of 17 and 13 that is 2
    // + 17 + 1 + 13 + 2 + 6 = 41.
    [[nodiscard]] int rowHeight() const {
        return 2 + QFontMetrics(nameFont()).height() + 1 + QFontMetrics(captionFont()).height() + 2 + 6;
    }
    [[nodiscard]] QRect rowRect(int i) const { return {0, i * rowHeight(), width(), rowHeight()}; }
    // Painting, clicks, tooltips and the focus ring share this square, so they stay aligned.
    // QRect::right() is the last pixel inside: at a width of 240 the left edge is 239 - 12 - 20 =
    // 207.
    [[nodiscard]] QRect markRect(int i) const {
        const QRect r = rowRect(i);
        return {r.right() - inset - 20, r.center().y() - 10, 20, 20};
    }
    [[nodiscard]] QSize sizeHint() const override { return {240, int(rows_.size()) * rowHeight()}; }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only rows touching the exposed area are drawn. With rows 41 high, an area from 50 to 100
        // gives rows 1 and 2. Without rows, last is -1 and the loop does not run.
        const int first = std::max(0, event->rect().top() / rowHeight());
        const int last = std::min(int(rows_.size()) - 1, event->rect().bottom() / rowHeight());
        const QFont name = nameFont();
        const QFont caption = captionFont();
        const QFontMetrics nm(name), cm(caption);
        for (int i = first; i <= last; ++i) {
            FileNode* n = rows_[size_t(i)];
            const QRect r = rowRect(i);
            const QColor color = Theme::color(Palette::color(*n, i));
            // The hover comes from the model, so a row also lights up when its node was hovered
            // elsewhere.
            if (model_->hovered() == n) {
                QColor fill = Theme::accent();
                fill.setAlphaF(0.12f);
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(QRectF(r).adjusted(4, 1, -4, -1), 6, 6);
            }
            const double x0 = inset;
            Theme::drawSymbol(p, QRectF(x0, r.center().y() - 8, 18, 16), Inspector::rowSymbol(*n), color);

            const double textX = x0 + 18 + 8;
            const double textRight = markRect(i).left() - 8;
            // Half of the 10 spare pixels in rowHeight(), which centres the two text lines in the
            // row.
            const double top = r.top() + 5;
            p.setFont(name);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(
                QRectF(textX, top, textRight - textX, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nm.elidedText(QString::fromStdString(n->name), Qt::ElideMiddle, int(textRight - textX)));
            p.setFont(caption);
            p.setPen(Theme::foreground(Theme::Level::secondary, palette()));
            p.drawText(QRectF(textX, top + nm.height() + 1, textRight - textX, cm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, Theme::bytes(n->size));

            // Calling mark() here may itself queue a question. An unknown row stays without a
            // symbol until answered() brings the next repaint.
            switch (mark(n)) {
            case Mark::control:
                CheckCircle::paint(p, markRect(i),
                                   model_->marked().contains(n) ? CheckCircle::Mode::on
                                                                : CheckCircle::Mode::off,
                                   Theme::color(NamedColor::red), palette());
                break;
            case Mark::locked: {
                const QRect m = markRect(i);
                const int side = QFontMetrics(caption).height();
                Theme::drawSymbol(
                    p, QRectF(m.center().x() - side / 2.0, m.center().y() - side / 2.0, side, side),
                    QStringLiteral("lock.fill"), Theme::foreground(Theme::Level::tertiary, palette()));
                break;
            }
            case Mark::unknown:
            case Mark::none:
                break;
            }
            // The ring shows what the keys act on: the circle where Space can mark, with radius 10
            // as half of its 20 pixel square, otherwise the row in the shape of the hover fill.
            if (showsFocusRing(this) && i == focusRow_) {
                if (mark(n) == Mark::control)
                    paintFocusRing(p, QRectF(markRect(i)), 10);
                else
                    paintFocusRing(p, QRectF(r).adjusted(4, 1, -4, -1), 6);
            }
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Guards the indexing below, as focusRow_ is 0 even when there are no rows.
        if (rows_.empty()) return QWidget::keyPressEvent(event);
        FileNode* n = rows_[size_t(focusRow_)];
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            focusRow_ =
                std::clamp(focusRow_ + (event->key() == Qt::Key_Up ? -1 : 1), 0, int(rows_.size()) - 1);
            update();
            return;
        case Qt::Key_Space:
            // Auto-repeat is ignored, or holding Space would flip the mark back and forth. The key
            // counts as handled even on a row that cannot be marked.
            if (mark(n) == Mark::control && !event->isAutoRepeat()) model_->toggleMark(n);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (n->canDrill()) model_->open(n);
            return;
        default:
            // Other keys go to the base class, which ignores them so that the parent widget can
            // use them.
            return QWidget::keyPressEvent(event);
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        // Leaving a row keeps its hover: the next row or bubble takes it.
        if (FileNode* n = at(event->position().toPoint())) model_->setHovered(n);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        const QPoint pos = event->position().toPoint();
        const int i = index(pos);
        if (i < 0) return;
        FileNode* n = rows_[size_t(i)];
        // Tested before opening, so that a click on a folder's circle marks the folder and does
        // not also enter it.
        if (mark(n) == Mark::control && inCircle(markRect(i), pos)) {
            model_->toggleMark(n);
            return;
        }
        if (n->canDrill()) model_->open(n);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        if (FileNode* n = at(event->pos()))
            // The rows' answers, found off the main thread; one not found yet counts as a refusal.
            NodeMenu::make(model_, n, this, actions_,
                           [guard = guard_, n, revision = model_->revision()](const std::string&) {
                               // make() calls the judge while it builds the menu and for this node
                               // alone, so the cached answer serves and the location passed in is
                               // not needed.
                               return guard->allowed(n, revision).value_or(false);
                           })
                ->popup(event->globalPos());
    }

    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            const int i = index(help->pos());
            QString tip;
            // The whole square reacts here, corners included, whereas a click must fall inside the
            // circle.
            if (i >= 0 && markRect(i).contains(help->pos())) {
                FileNode* n = rows_[size_t(i)];
                if (mark(n) == Mark::control)
                    tip = model_->marked().contains(n) ? QStringLiteral("Desmarcar")
                                                       : QStringLiteral("Marcar para eliminar");
                else if (mark(n) == Mark::locked)
                    tip = QStringLiteral("Protegido: Quon no borra esta ruta");
            }
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, this, markRect(i));
            // Reports the event as handled even without a tip, since hiding the old one was the
            // answer.
            return true;
        }
        return QWidget::event(e);
    }

  public:
    // Adds to Inspector::Mark the state of an answer still on its way. Neither none nor unknown
    // draws anything or accepts a mark, but unknown lasts only until the guard replies.
    enum class Mark { none, control, locked, unknown };
    // The row's mark control once the guard has answered (an aggregate has none, another device's folder
    // is never offered).
    [[nodiscard]] Mark mark(const FileNode* n) {
        if (n->isAggregate) return Mark::none;
        if (n->isOtherDevice) return Mark::locked;
        // The order matters: the two cases above return first, so the guard is asked only about
        // nodes whose answer depends on it.
        const auto allowed = guard_->allowed(n, model_->revision());
        if (!allowed) return Mark::unknown;
        return Inspector::markControl(*n, *allowed) == Inspector::Mark::control ? Mark::control
                                                                                : Mark::locked;
    }

  private:
    static constexpr int inset = 12;
    static QFont nameFont() { return Theme::font(Theme::TextStyle::body); }
    static QFont captionFont() { return Theme::font(Theme::TextStyle::caption); }
    [[nodiscard]] int index(const QPoint& pos) const {
        // Negative y needs its own test, because integer division rounds towards zero: -5 / 41 is
        // 0 and would pick the first row. Space below the last row gives -1 as well.
        if (pos.y() < 0 || pos.x() < 0 || pos.x() >= width()) return -1;
        const int i = pos.y() / rowHeight();
        return i < int(rows_.size()) ? i : -1;
    }
    [[nodiscard]] FileNode* at(const QPoint& pos) const {
        const int i = index(pos);
        return i < 0 ? nullptr : rows_[size_t(i)];
    }
    static bool inCircle(const QRect& r, const QPoint& pos) {
        const QPointF d = QPointF(pos) - QRectF(r).center();
        // Compares squared distances with the radius of 10 squared. An offset of (6, 8) gives 36 +
        // 64 = 100 and still counts; (8, 8) gives 128 and is outside, though within the square.
        return d.x() * d.x() + d.y() * d.y() <= 100;
    }

    MapModel* model_;
    // Borrowed from the tree and read again on each refresh.
    FileNode* node_;
    // Not owned, and must not be null: the constructor already sends it a request.
    GuardAnswers* guard_;
    NodeMenu::Actions actions_;
    std::vector<FileNode*> rows_;
    int focusRow_ = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Panel

InspectorPanel::InspectorPanel(MapModel* model, FileNode* node, GuardAnswers* guard, QWidget* parent,
                               NodeMenu::Actions actions)
    : QWidget(parent), model_(model), node_(node) {
    // A caller can pass a guard to share its answers. Otherwise the panel makes its own, with the
    // default judge, and owns it as a child object.
    if (!guard) guard = new GuardAnswers({}, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so with the horizontal bar off, long names are
    // elided instead of running out of sight.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    auto* content = new QWidget(scroll_);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);

    auto* section = new QVBoxLayout;
    section->setContentsMargins(16, 0, 16, 0);
    section->setSpacing(2);
    name_ = new ElidedLabel({}, Qt::ElideRight, content);
    name_->setFont(Theme::font(Theme::TextStyle::title3, QFont::DemiBold));
    section->addWidget(name_);
    info_ = new QLabel(content);
    info_->setFont(Theme::font(Theme::TextStyle::callout));
    setTextColor(info_, Theme::foreground(Theme::Level::secondary, palette()));
    section->addWidget(info_);
    section->addSpacing(4 + 4);
    breakdown_ = new BreakdownBar(content);
    section->addWidget(breakdown_);
    section->addSpacing(4 + 14);
    auto* largest = new QLabel(QStringLiteral("Lo más grande"), content);
    largest->setFont(Theme::font(Theme::TextStyle::subheadline, QFont::DemiBold));
    setTextColor(largest, Theme::foreground(Theme::Level::secondary, palette()));
    section->addWidget(largest);
    section->addSpacing(4);
    layout->addLayout(section);

    // Its constructor already fills the rows and asks the guard. The refresh() at the end repeats
    // this without a second job, because the questions are pending or answered by then.
    rows_ = new InspectorRows(model, node, guard, std::move(actions), content);
    layout->addWidget(rows_);
    layout->addStretch(1);
    // Done once the content has its layout and widgets, since the scroll area takes its size from
    // them.
    scroll_->setWidget(content);

    connect(model, &MapModel::revisionChanged, this, &InspectorPanel::refresh);
    // Hover and marks change neither the rows nor their height, so a repaint does. The empty
    // qOverload picks the update() without arguments.
    connect(model, &MapModel::hoveredChanged, rows_, qOverload<>(&QWidget::update));
    connect(model, &MapModel::markedChanged, rows_, qOverload<>(&QWidget::update));
    // Must come last, as it writes to the labels, the bar and the rows created above.
    refresh();
}

// Rereads the node in full after each new revision; the rows also send their questions again, as
// the guard drops its answers when the revision changes.
void InspectorPanel::refresh() {
    name_->setFullText(QString::fromStdString(node_->name));
    info_->setText(Inspector::headerLine(*node_));
    breakdown_->setNode(node_);
    rows_->refresh();
}

// The complete name, even where the label shows it shortened.
QString InspectorPanel::titleText() const {
    return name_->fullText();
}
QString InspectorPanel::headerText() const {
    return info_->text();
}
QWidget* InspectorPanel::rowsWidget() const {
    return rows_;
}
// In the coordinates of rowsWidget(), not of the panel: scrolling moves that widget but leaves
// these rectangles unchanged. The same holds for markRect().
QRect InspectorPanel::rowRect(int row) const {
    return rows_->rowRect(row);
}
QRect InspectorPanel::markRect(int row) const {
    return rows_->markRect(row);
}
// Returns a copy of the list, but the nodes in it still belong to the tree.
std::vector<FileNode*> InspectorPanel::rowNodes() const {
    return rows_->rows();
}
std::vector<KindBreakdown::Segment> InspectorPanel::segments() const {
    return breakdown_->segments();
}
