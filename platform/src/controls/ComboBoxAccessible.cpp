#include "controls/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <utility>
#include <vector>

namespace winapi {

namespace {

// The text the box shows: its edit field's, or the chosen item's.
QString shownText(const QComboBox* box) {
    return box->lineEdit() ? box->lineEdit()->text() : box->currentText();
}

// Chooses item `row` as the user's click on it in the open list does: the
// list closes, the item becomes the current one, its text goes into the edit
// field, and the box reports the choice (which the layer passes on to the
// parent as CBN_SELCHANGE). A disabled box is left alone.
void chooseItem(QComboBox* box, int row) {
    if (!box->isEnabled() || row < 0 || row >= box->count()) return;
    if (box->view() && box->view()->isVisible()) box->hidePopup();
    box->setCurrentIndex(row);
    if (QLineEdit* edit = box->lineEdit()) edit->setText(box->itemText(row));
    emit box->activated(row);
    emit box->textActivated(box->itemText(row));
}

// One item of a combo box's list, as a list item of the list. It follows its
// row while items come and go before it, and goes invalid when its row is
// removed or the list emptied.
class ComboItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    ComboItemAccessible(QComboBox* box, const QModelIndex& index) : m_box(box), m_index(index) {}

    const QPersistentModelIndex& index() const { return m_index; }

    bool isValid() const override { return m_box && m_box->view() && m_index.isValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_box ? m_box->view()->window()->windowHandle() : nullptr;
    }

    QAccessibleInterface* parent() const override {
        return m_box ? QAccessible::queryAccessibleInterface(m_box->view()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return QString();
        return m_index.data(Qt::DisplayRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid() || !m_box->view()->isVisible()) return QRect();
        QAbstractItemView* view = m_box->view();
        QRect r = view->visualRect(m_index);
        return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    // The chosen item is the selected one, whether chosen by the user or by
    // code, so a tool reads the choice from the list as well as from the box.
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        QAbstractItemView* view = m_box->view();
        s.selectable = true;
        s.selected = m_index.row() == m_box->currentIndex();
        s.focusable = true;
        s.focused = view->isVisible() && view->hasFocus() && view->currentIndex() == m_index;
        s.invisible = !view->isVisible();
        s.offscreen = s.invisible;
        s.disabled = !m_box->isEnabled();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid() || !m_box->isEnabled()) return {};
        return {pressAction()};
    }

    // Queued, as the click it stands for: the tool returns at once, and the
    // choice is made from the event loop, if the item is still there.
    void doAction(const QString& action) override {
        if (action != pressAction() || !isValid()) return;
        QPointer<QComboBox> box = m_box;
        QPersistentModelIndex index = m_index;
        QMetaObject::invokeMethod(
            box.data(),
            [box, index] {
                if (box && index.isValid()) chooseItem(box, index.row());
            },
            Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    QPointer<QComboBox> m_box;
    QPersistentModelIndex m_index;
};

// The list of a combo box: its items, one child each, whether the list is
// open or not.
class ComboListAccessible : public QAccessibleWidget {
  public:
    ComboListAccessible(QAbstractItemView* view, QComboBox* box)
        : QAccessibleWidget(view, QAccessible::List), m_box(box) {}

    ~ComboListAccessible() override {
        for (const auto& item : m_items)
            QAccessible::deleteAccessibleInterface(item.second);
    }

    int childCount() const override { return m_box ? m_box->count() : 0; }

    QAccessibleInterface* child(int index) const override {
        if (!m_box || index < 0 || index >= m_box->count()) return nullptr;
        dropRemovedItems();
        QModelIndex modelIndex =
            m_box->model()->index(index, m_box->modelColumn(), m_box->rootModelIndex());
        for (const auto& item : m_items)
            if (item.first == modelIndex) return QAccessible::accessibleInterface(item.second);
        auto* iface = new ComboItemAccessible(m_box, modelIndex);
        QAccessible::Id id = QAccessible::registerAccessibleInterface(iface);
        m_items.emplace_back(QPersistentModelIndex(modelIndex), id);
        return iface;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& item : m_items)
            if (QAccessible::accessibleInterface(item.second) == child && item.first.isValid())
                return item.first.row();
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        auto* view = static_cast<QAbstractItemView*>(widget());
        if (!view->isVisible()) return nullptr;
        QModelIndex at = view->indexAt(view->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }

  private:
    // Items whose rows are gone are dropped from the tree.
    void dropRemovedItems() const {
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it->first.isValid()) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(it->second);
            it = m_items.erase(it);
        }
    }

    QPointer<QComboBox> m_box;
    mutable std::vector<std::pair<QPersistentModelIndex, QAccessible::Id>> m_items;
};

// Qt's own combo box interface on Linux gives the current text as the name
// and leaves naming to label relations; Windows names the box by its label,
// so this one does. Its value and its text are the text it shows.
class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }

    // Child 0 is the list, child 1 the edit field of an editable box.
    int childCount() const override { return box()->lineEdit() ? 2 : 1; }

    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->lineEdit())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object() == box()->view()) return 0;
        if (box()->lineEdit() && child->object() == box()->lineEdit()) return 1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        QLineEdit* edit = box()->lineEdit();
        if (edit && edit->isVisible() &&
            QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y))
            return child(1);
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        return box()->lineEdit() ? child(1) : nullptr;
    }

    QString text(QAccessible::Text t) const override {
        QString value = shownText(box());
        if (t == QAccessible::Value) return value;
        if (t == QAccessible::Name) {
            QString name = box()->accessibleName();
            return name.isEmpty() ? value : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view() && box()->view()->isVisible();
        s.editable = box()->isEditable();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            if (box()->view() && box()->view()->isVisible())
                box()->hidePopup();
            else
                box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    // The text, read only: what the box shows, nothing selected, the caret
    // at its start.
    QString text(int startOffset, int endOffset) const override {
        QString value = shownText(box());
        if (endOffset < 0 || endOffset > value.size()) endOffset = static_cast<int>(value.size());
        if (startOffset < 0 || startOffset > endOffset) return QString();
        return value.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shownText(box()).size()); }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        return QString();
    }
};

} // namespace

QAccessibleInterface* createComboBoxAccessible(QComboBox* box) {
    return new ComboBoxAccessible(box);
}

QAccessibleInterface* createComboListAccessible(QAbstractItemView* view, QComboBox* box) {
    return new ComboListAccessible(view, box);
}

} // namespace winapi
