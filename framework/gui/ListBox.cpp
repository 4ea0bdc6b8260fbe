#include "ListBox.h"

#include <algorithm>
#include <utility>

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "Text.h"

void SetContextualClick(bool on);  // Control.cpp

namespace {

class ListDelegate : public QStyledItemDelegate {
public:
    ListDelegate(QObject* parent, ListBox& owner) : QStyledItemDelegate(parent), owner_(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (owner_.CellBackgroundPaint) {
            painter->save();
            painter->translate(option.rect.topLeft());
            painter->setClipRect(0, 0, option.rect.width(), option.rect.height());
            Graphics g(*painter, option.rect.width(), option.rect.height());
            owner_.CellBackgroundPaint(g, index.row(), index.column());
            painter->restore();
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(owner_.RowHeight());
        return s;
    }

private:
    ListBox& owner_;
};

class TreeWidget : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // Set while a press of the secondary button (or a Control-click on macOS) is handled,
    // until the selection change it causes takes it.
    bool contextualPress = false;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        contextualPress =
            e->button() == Qt::RightButton ||
            (e->button() == Qt::LeftButton && e->modifiers().testFlag(Qt::MetaModifier));
        QTreeWidget::mousePressEvent(e);
        contextualPress = false;
    }
};

}  // namespace

QWidget* ListBox::CreateWidget(QWidget* parent) {
    tree_ = new TreeWidget(parent);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(0);
    tree_->setUniformRowHeights(true);
    tree_->setSortingEnabled(false);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setItemDelegate(new ListDelegate(tree_, *this));
    tree_->setIconSize(QSize(16, 16));
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree_->header()->setSectionsClickable(true);
    tree_->header()->setSectionsMovable(false);
    tree_->header()->setStretchLastSection(true);
    tree_->header()->setSortIndicatorShown(false);
    tree_->setHeaderLabels({QString()});
    QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, tree_, [this] {
        // Only the change that the click itself made is contextual: a command run from the
        // contextual menu that selects a row again raises a plain change.
        auto* tree = static_cast<TreeWidget*>(tree_);
        SetContextualClick(std::exchange(tree->contextualPress, false));
        if (Change)
            Change();
        SetContextualClick(false);
    });
    QObject::connect(tree_->header(), &QHeaderView::sectionClicked, tree_,
                     [this](int column) { ClickHeading(column); });
    return tree_;
}

int ListBox::ColumnCount() const {
    return tree_->columnCount();
}

void ListBox::SetColumnCount(int count) {
    const int old = tree_->columnCount();
    tree_->setColumnCount(std::max(1, count));
    // New columns get an empty heading, not the toolkit's column number.
    for (int c = old; c < tree_->columnCount(); ++c) tree_->headerItem()->setText(c, QString());
}

bool ListBox::HasHeading() const {
    return !tree_->isHeaderHidden();
}

void ListBox::SetHasHeading(bool on) {
    tree_->setHeaderHidden(!on);
}

std::string ListBox::Heading(int column) const {
    return tree_->headerItem()->text(column).toStdString();
}

void ListBox::SetHeading(int column, const std::string& text) {
    tree_->headerItem()->setText(column, QString::fromStdString(text));
}

void ListBox::SetHeadingIndex(int column) {
    headingIndex_ = column;
    tree_->header()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        tree_->header()->setSortIndicator(column, Qt::AscendingOrder);
}

void ListBox::SetRowHeight(int height) {
    rowHeight_ = height;
    tree_->doItemsLayout();
}

void ListBox::SetSelectionType(int type) {
    tree_->setSelectionMode(type == kSelectionMultiple ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
}

void ListBox::SetScrollBarVertical(bool on) {
    tree_->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ListBox::SetScrollBarHorizontal(bool on) {
    tree_->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ListBox::SetGridLines(bool on) {
    tree_->setStyleSheet(on ? QStringLiteral("QTreeView::item { border-bottom: 1px solid "
                                             "palette(midlight); }")
                            : QString());
}

bool ListBox::HasBorder() const {
    return tree_->frameShape() != QFrame::NoFrame;
}

void ListBox::SetHasBorder(bool on) {
    tree_->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
}

void ListBox::SetUseFocusRing(bool on) {
    tree_->setAttribute(Qt::WA_MacShowFocusRect, on);
}

QTreeWidgetItem* ListBox::Row(int row) const {
    return row >= 0 && row < ListCount() ? tree_->topLevelItem(row) : nullptr;
}

void ListBox::AddRow(const std::string& text) {
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(text)});
    tree_->addTopLevelItem(item);
    lastIndex_ = ListCount() - 1;
}

int ListBox::ListCount() const {
    return tree_->topLevelItemCount();
}

void ListBox::RemoveRow(int row) {
    if (QTreeWidgetItem* item = Row(row)) {
        pictures_.erase(item);
        delete item;
    }
}

void ListBox::DeleteAllRows() {
    tree_->clear();
    pictures_.clear();
    lastIndex_ = -1;
}

std::string ListBox::Cell(int row, int column) const {
    const QTreeWidgetItem* item = Row(row);
    return item ? item->text(column).toStdString() : std::string();
}

void ListBox::SetCell(int row, int column, const std::string& text) {
    if (QTreeWidgetItem* item = Row(row))
        item->setText(column, QString::fromStdString(text));
}

PicturePtr ListBox::RowPicture(int row) const {
    const auto it = pictures_.find(Row(row));
    return it == pictures_.end() ? nullptr : it->second;
}

void ListBox::SetRowPicture(int row, PicturePtr picture) {
    QTreeWidgetItem* item = Row(row);
    if (!item)
        return;
    item->setIcon(0, picture ? QIcon(QPixmap::fromImage(picture->Image())) : QIcon());
    pictures_[item] = std::move(picture);
}

int ListBox::SelCount() const {
    return int(tree_->selectedItems().size());
}

int ListBox::ListIndex() const {
    for (int r = 0; r < ListCount(); ++r)
        if (tree_->topLevelItem(r)->isSelected())
            return r;
    return -1;
}

void ListBox::SetListIndex(int row) {
    tree_->clearSelection();
    if (QTreeWidgetItem* item = Row(row))
        item->setSelected(true);
}

bool ListBox::Selected(int row) const {
    const QTreeWidgetItem* item = Row(row);
    return item && item->isSelected();
}

void ListBox::SetSelected(int row, bool selected) {
    if (QTreeWidgetItem* item = Row(row))
        item->setSelected(selected);
}

std::string ListBox::Text() const {
    return Cell(ListIndex(), 0);
}

void ListBox::ClickHeading(int column) {
    if (HeaderPressed && HeaderPressed(column))
        return;
    if (SortColumn && SortColumn(column))
        return;
    std::vector<QTreeWidgetItem*> rows;
    while (tree_->topLevelItemCount() > 0) rows.push_back(tree_->takeTopLevelItem(0));
    std::stable_sort(rows.begin(), rows.end(), [column](auto* a, auto* b) {
        return Text::CompareNoCase(a->text(column).toStdString(), b->text(column).toStdString()) <
               0;
    });
    for (auto* item : rows) tree_->addTopLevelItem(item);
    SetHeadingIndex(column);
}
