/*
 * Presents the key window's UIKit model to Qt's accessibility framework in two layers: plain
 * element records, and interface objects that look those records up by position.
 * QtAccessibleElements reads the model into a vector, which WindowInterface caches and rebuilds at
 * the first question after invalidate(). An ElementInterface holds a path of child indexes and no
 * record, so it outlives a rebuild and answers for whatever then stands at that position. Presses
 * travel back into the model through closures, and one that reports success calls modelChanged on
 * the window. QtAccessibilityInstall has to run first, since its factory makes the WindowInterface
 * that the two notification functions fetch.
 */
#include "Qt/QtAccessibility.h"

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QWindow>
#include <map>

#include "Qt/QtViewTree.h"
#include "Qt/QtWindow.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UISearchBar.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Frames from here are compared exactly with the keyboard ring and later offset by the window's
// origin, so the frames of views must all be in this one coordinate space.
CGRect onScreen(const UIView& view, CGRect rect) {
    return view.convertRectToView(rect, nullptr);
}

// A row's name: its title, or else the texts of its labels in order ("Mobile +44 ...").
QString rowName(const std::shared_ptr<UITableViewCell>& cell) {
    if (!cell->text().empty())
        return q(cell->text());
    QStringList parts;
    QtForEachShownView(cell, [&](const std::shared_ptr<UIView>& v) {
        auto label = std::dynamic_pointer_cast<UILabel>(v);
        // Empty labels are left out, or the join would leave stray spaces in the name.
        if (label && !label->text().empty())
            parts << q(label->text());
    });
    return parts.join(QLatin1Char(' '));
}

// The buttons become children of the alert's element, the one case where the tree goes two levels
// below the window; the elements built elsewhere have no children.
void addAlert(std::vector<QtAccessibleElement>& out, const std::shared_ptr<UIAlertView>& alert) {
    QtAccessibleElement element;
    element.role = QAccessible::AlertMessage;
    element.name = q(alert->title().value_or(""));
    element.value = q(alert->message().value_or(""));
    // The alert and its buttons are laid out against the same rectangle, so that the children's
    // frames fall where the parent's frame says the alert is.
    const CGRect screen = UIScreen::mainScreen()->bounds();
    element.frame = alert->frameInScreen(screen);
    for (NSInteger i = 0; i < alert->numberOfButtons(); ++i) {
        QtAccessibleElement button;
        button.role = QAccessible::PushButton;
        button.name = q(alert->buttonTitleAtIndex(i));
        button.frame = alert->buttonFrameAtIndex(i, screen);
        // The closure may be kept longer than the alert is shown, so it holds no owning reference;
        // once the alert is gone the press answers false and nothing is tapped.
        std::weak_ptr<UIAlertView> weak = alert;
        button.press = [weak, i] {
            auto shown = weak.lock();
            return shown && shown->tapButtonAtIndex(i);
        };
        element.children.push_back(std::move(button));
    }
    out.push_back(std::move(element));
}

}  // namespace

// The order of pushing is the order of reading and also the child index that paths are made of:
// title, left button, right button, search field, then rows or labels. Without an application or a
// key window the list is empty.
std::vector<QtAccessibleElement> QtAccessibleElements(QtWindow& window) {
    std::vector<QtAccessibleElement> out;
    auto app = UIApplication::sharedApplication();
    if (!app)
        return out;
    // An alert hides everything beneath it from the tree: it is returned as the sole top-level
    // element.
    if (auto alert = app->visibleAlert()) {
        addAlert(out, alert);
        return out;
    }
    auto root = app->keyWindow();
    if (!root)
        return out;
    const auto ring = window.keyboardFocus().ringRect(root);
    // Focus is matched by rectangle, not by view, so an element counts as focused only when its
    // frame is computed the same way as the ring's.
    const auto isFocused = [&](CGRect frame) { return ring && *ring == frame; };

    if (auto bar = QtFrontmostShownView<UINavigationBar>(root)) {
        QtAccessibleElement title;
        title.role = QAccessible::StaticText;
        // The whole title, also when the bar cuts it short.
        title.name = q(bar->title());
        title.frame = onScreen(*bar, bar->titleFrame());
        out.push_back(std::move(title));
        // A missing button takes no index: with no left button, the right one directly follows the
        // title, at index 1.
        for (bool left : {true, false}) {
            auto button = left ? bar->leftButton() : bar->rightButton();
            if (!button)
                continue;
            QtAccessibleElement element;
            element.role = QAccessible::PushButton;
            element.name = button->isBackButton ? q("Back: " + button->title) : q(button->title);
            element.enabled = button->enabled;
            element.frame = onScreen(*bar, button->frame);
            element.focused = isFocused(element.frame);
            // The bar and the side are kept, not the button, so the press reaches whichever button
            // that side has at that moment.
            std::weak_ptr<UINavigationBar> weak = bar;
            element.press = [weak, left] {
                auto shown = weak.lock();
                return shown && (left ? shown->tapLeftButton() : shown->tapRightButton());
            };
            out.push_back(std::move(element));
        }
    }
    // No press is set here, which is why state() reports the field as editable but not focusable.
    if (auto search = QtFrontmostShownView<UISearchBar>(root)) {
        QtAccessibleElement element;
        element.role = QAccessible::EditableText;
        element.name = q(search->placeholder());
        element.value = q(search->text());
        element.frame = onScreen(*search, search->bounds());
        out.push_back(std::move(element));
    }
    auto table = QtFrontmostShownView<UITableView>(root);
    if (table) {
        for (const NSIndexPath& path : table->indexPathsForVisibleRows()) {
            auto cell = table->cellForRowAtIndexPath(path);
            // Rows without a cell are skipped, and the bar and search field come earlier, so an
            // element's index is not its row number.
            if (!cell)
                continue;
            QtAccessibleElement element;
            element.name = rowName(cell);
            // A row's title and its value beside it ("Contacts sent", "3").
            if (!cell->text().empty()) {
                // Filled only for a titled row: without a title, rowName has already joined the
                // labels, and they would be read twice. The title's own label is recognised by its
                // text, so any label with equal text is dropped too.
                QStringList values;
                QtForEachShownView(cell, [&](const std::shared_ptr<UIView>& v) {
                    auto label = std::dynamic_pointer_cast<UILabel>(v);
                    if (label && !label->text().empty() && label->text() != cell->text())
                        values << q(label->text());
                });
                element.value = values.join(QLatin1Char(' '));
            }
            element.frame = onScreen(*table, table->rectForRowAtIndexPath(path));
            element.selected = table->indexPathForSelectedRow() == path;
            // In a row with a switch, the switch stands for the whole row: pressing flips it
            // instead of tapping the row, and focus is compared with the switch's rectangle while
            // the frame stays the row's.
            if (auto control = QtSwitchInCell(cell)) {
                element.role = QAccessible::CheckBox;
                element.checkable = true;
                element.checked = control->isOn();
                element.enabled = control->isEnabled();
                element.focused = isFocused(onScreen(*control, control->bounds()));
                std::weak_ptr<UISwitch> weak = control;
                element.press = [weak] {
                    auto shown = weak.lock();
                    return shown && shown->flip();
                };
            } else {
                element.role = QAccessible::ListItem;
                element.focused = isFocused(element.frame);
                std::weak_ptr<UITableView> weak = table;
                // The index path is copied, so a press taps whatever row is at that path when it
                // runs.
                element.press = [weak, path] {
                    auto shown = weak.lock();
                    return shown && shown->tapRowAtIndexPath(path);
                };
            }
            out.push_back(std::move(element));
        }
    } else {
        // A page of texts (the empty picker, a detail page): each label read as it shows.
        QtForEachShownView(root, [&](const std::shared_ptr<UIView>& v) {
            auto label = std::dynamic_pointer_cast<UILabel>(v);
            // Leaves only this visit; the walk goes on with the next view.
            if (!label || label->text().empty())
                return;
            QtAccessibleElement element;
            element.name = q(label->text());
            element.frame = onScreen(*label, label->bounds());
            out.push_back(std::move(element));
        });
    }
    return out;
}

namespace {

class ElementInterface;

// The window's interface: the root of the tree, its children rebuilt from the model when asked
// after a change.
class WindowInterface : public QAccessibleInterface {
  public:
    explicit WindowInterface(QtWindow* window) : window_(window) {}
    ~WindowInterface() override;

    bool isValid() const override { return window_ != nullptr; }
    QObject* object() const override { return window_; }
    QWindow* window() const override { return window_; }
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int index) const override;
    // Asking for the count is what brings the tree up to date, so the loops and bounds checks that
    // start from it see current children.
    int childCount() const override {
        refresh();
        return static_cast<int>(elements_.size());
    }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? window_->title() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return window_->geometry(); }
    QAccessible::Role role() const override { return QAccessible::Window; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.active = window_->isActive();
        s.focusable = true;
        return s;
    }

    // The model changed: the children are built again at the next question.
    void invalidate() { stale_ = true; }
    // The answer points into elements_ and is good only until the next rebuild; callers look it up
    // anew for each question.
    const QtAccessibleElement* element(const std::vector<int>& path) const;
    QtWindow* qtWindow() const { return window_; }
    QAccessibleInterface* interfaceFor(const std::vector<int>& path) const;
    // The window's origin is asked for each time, so moving the window needs no rebuild. Fractions
    // are cut off: a width of 10.7 becomes 10.
    QRect screenRect(CGRect frame) const {
        const QPoint origin = window_->mapToGlobal(QPoint(0, 0));
        return QRect(origin.x() + int(frame.origin.x), origin.y() + int(frame.origin.y),
                     int(frame.size.width), int(frame.size.height));
    }

  private:
    // Const because Qt's questions are const; the cached state it changes is therefore mutable.
    void refresh() const;
    QtWindow* window_;
    mutable bool stale_ = true;
    mutable std::vector<QtAccessibleElement> elements_;
    // One interface per position, kept for the window's life as Qt's registry expects.
    mutable std::map<std::vector<int>, QAccessible::Id> ids_;
};

// One position in the tree, as child indexes from the window down: {3} is the window's fourth
// child, {0, 1} the second button of an alert.
class ElementInterface : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    ElementInterface(const WindowInterface* root, std::vector<int> path)
        : root_(root), path_(std::move(path)) {}

    const QtAccessibleElement* element() const { return root_->element(path_); }
    // False once the tree has shrunk past this position, for instance path {5} when three elements
    // remain. The object itself stays registered.
    bool isValid() const override { return element() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return root_->qtWindow(); }
    QAccessibleInterface* parent() const override {
        // A path of one index is a direct child of the window. Longer paths drop their last index,
        // so {0, 1} has the parent {0}; paths are never empty.
        if (path_.size() == 1)
            return const_cast<WindowInterface*>(root_);
        return root_->interfaceFor({path_.begin(), path_.end() - 1});
    }
    QAccessibleInterface* child(int index) const override {
        const auto* e = element();
        if (!e || index < 0 || index >= static_cast<int>(e->children.size()))
            return nullptr;
        auto path = path_;
        path.push_back(index);
        return root_->interfaceFor(path);
    }
    int childCount() const override {
        const auto* e = element();
        return e ? static_cast<int>(e->children.size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < childCount(); ++i) {
            // Comparing pointers works because interfaceFor gives the same object for the same
            // path.
            if (this->child(i) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (auto* c = child(i); c && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        const auto* e = element();
        if (!e)
            return {};
        if (t == QAccessible::Name)
            return e->name;
        // An alert's message is offered both as value and as description; for other roles the
        // description stays empty.
        if (t == QAccessible::Value ||
            (t == QAccessible::Description && e->role == QAccessible::AlertMessage))
            return e->value;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto* e = element();
        return e ? root_->screenRect(e->frame) : QRect();
    }
    QAccessible::Role role() const override {
        const auto* e = element();
        return e ? e->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const auto* e = element();
        if (!e) {
            s.invalid = true;
            return s;
        }
        s.disabled = !e->enabled;
        // Whatever can be pressed can take focus, so titles, plain labels and the alert itself are
        // not focusable.
        s.focusable = static_cast<bool>(e->press);
        s.focused = e->focused;
        s.checkable = e->checkable;
        s.checked = e->checked;
        s.selectable = e->role == QAccessible::ListItem;
        s.selected = e->selected;
        s.editable = e->role == QAccessible::EditableText;
        return s;
    }
    // Qt finds the actions through this call. The cast matters, since the action base lies at
    // another address than the first base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        const auto* e = element();
        if (!e || !e->press)
            return {};
        // Both names run the same press; toggling is listed first for a switch.
        if (e->checkable)
            return {toggleAction(), pressAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        const auto* e = element();
        if (!e || !e->press || (name != pressAction() && name != toggleAction()))
            return;
        auto press = e->press;  // the element is rebuilt by what the press changes
        // The record behind e may be gone after this call, so it must not be read again. A press
        // that answers false changed nothing to announce.
        if (press())
            root_->qtWindow()->modelChanged();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    const WindowInterface* root_;
    std::vector<int> path_;
};

// The elements hold a bare pointer to this object, so they must go with it. Deleting by id also
// takes them out of Qt's registry.
WindowInterface::~WindowInterface() {
    for (const auto& [path, id] : ids_)
        QAccessible::deleteAccessibleInterface(id);
}

void WindowInterface::refresh() const {
    if (!stale_)
        return;
    // Cleared before the model is read: a question asked during the build returns at once instead
    // of recursing, and an invalidate() during it still counts afterwards.
    stale_ = false;
    elements_ = QtAccessibleElements(*window_);
}

// Steps down one level per index: {0, 1} takes elements_[0], then the second of its children. An
// index out of range, or an empty path, gives null.
const QtAccessibleElement* WindowInterface::element(const std::vector<int>& path) const {
    refresh();
    const std::vector<QtAccessibleElement>* level = &elements_;
    const QtAccessibleElement* found = nullptr;
    for (int index : path) {
        if (index < 0 || index >= static_cast<int>(level->size()))
            return nullptr;
        found = &(*level)[static_cast<size_t>(index)];
        level = &found->children;
    }
    return found;
}

QAccessibleInterface* WindowInterface::interfaceFor(const std::vector<int>& path) const {
    if (auto it = ids_.find(path); it != ids_.end())
        return QAccessible::accessibleInterface(it->second);
    auto* created = new ElementInterface(this, path);
    // The registry owns the new interface from here on; only its id is kept, for finding it again
    // and for deleting it in the destructor.
    ids_[path] = QAccessible::registerAccessibleInterface(created);
    return created;
}

QAccessibleInterface* WindowInterface::child(int index) const {
    // childCount() refreshes first, so the index is checked against the current tree and no
    // interface is made for a position that has no element.
    if (index < 0 || index >= childCount())
        return nullptr;
    return interfaceFor({index});
}

int WindowInterface::indexOfChild(const QAccessibleInterface* child) const {
    for (int i = 0; i < childCount(); ++i) {
        if (this->child(i) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface* WindowInterface::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i) {
        // The first hit wins, so where frames overlap the child with the lower index is answered.
        if (auto* c = child(i); c && c->rect().contains(x, y))
            return c;
    }
    return nullptr;
}

// The class name is what makes the downcast valid. Null for other classes lets Qt try elsewhere.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (className == QLatin1String("QtWindow"))
        return new WindowInterface(static_cast<QtWindow*>(object));
    return nullptr;
}

// The cast relies on the factory above having made the window's interface.
WindowInterface* rootOf(QtWindow& window) {
    return static_cast<WindowInterface*>(QAccessible::queryAccessibleInterface(&window));
}

}  // namespace

void QtAccessibilityInstall() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(factory);
        installed = true;
    }
}

void QtAccessibilityScreenChanged(QtWindow& window) {
    auto* root = rootOf(window);
    if (!root)
        return;
    // Done even when no assistive client is active, so that one that connects later does not get
    // the old tree.
    root->invalidate();
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(root, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void QtAccessibilityFocusMoved(QtWindow& window) {
    auto* root = rootOf(window);
    if (!root)
        return;
    // The focused flags are fixed when the elements are built, so the tree must be rebuilt before
    // the loop can find the new holder.
    root->invalidate();
    for (int i = 0; i < root->childCount(); ++i) {
        auto* child = root->child(i);
        // Only the window's direct children are searched, and the first focused one is announced;
        // when there is none, no event is sent.
        if (child && child->state().focused) {
            QAccessibleEvent event(child, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
            return;
        }
    }
}
