/*
 * Implements ListBox on a QTreeWidget used as a flat list. Each row is a Row item that keeps its
 * texts as raw bytes and makes display text only when the view asks for it. ListDelegate paints
 * the optional cell background callback, hides the focus frame on unselected rows, fixes the row
 * height and shows tooltips for shortened text. TreeWidget adds the keyboard rule for an empty
 * selection and marks contextual clicks. Heading clicks sort the rows by a case-folded byte key,
 * and icons are cached per picture so that rows sharing a picture share one QIcon.
 */
#include "ListBox.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>

#include "Text.h"

// Raised only for the Change call that a contextual press caused, and lowered right after it.
void SetContextualClick(bool on);  // Control.cpp

namespace {

using Text::Utf8SequenceAt;

// Decodes a sequence whose length Utf8SequenceAt has already checked, so nothing is validated
// here, and any length other than 2 or 3 is taken as 4. Example: the bytes C3 A9 give (0x03 << 6)
// | 0x29 = 0xE9.
char32_t DecodeUtf8(const std::string& text, size_t i, size_t length) {
    const auto b = [&](size_t k) { return char32_t(static_cast<unsigned char>(text[i + k])); };
    switch (length) {
        case 2:
            return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
        case 3:
            return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
        default:
            return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

// Inverse of DecodeUtf8; e.g. 0xE9 takes the two-byte branch: 0xC0 | 0x03 = C3, then 0x80 | 0x29 =
// A9.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

// A row: its texts exactly as given, and its picture. What it shows is made from them when the
// view asks, so that building a row costs no conversion.
class ListBox::Row : public QTreeWidgetItem {
public:
    // Takes the picture's icon ready-made, so SetRows can pass one icon to many rows.
    Row(std::string text, PicturePtr picture, QIcon icon)
        : QTreeWidgetItem(UserType),
          text_(std::move(text)),
          picture_(std::move(picture)),
          icon_(std::move(icon)) {}

    const std::string& Cell(int column) const {
        // Columns without text return a reference to this empty string, which outlives the call.
        static const std::string none;
        if (column == 0)
            return text_;
        // Column c above 0 is kept at more_[c-1]; e.g. column 3 needs more_ to hold 3 entries,
        // otherwise the text is empty.
        return column > 0 && size_t(column) <= more_.size() ? more_[size_t(column - 1)] : none;
    }
    void SetCell(int column, const std::string& text) {
        if (column < 0)
            return;
        if (column == 0) {
            text_ = text;
        } else {
            // Grows more_ so that the column fits and leaves the columns in between empty; e.g.
            // setting column 4 while more_ is empty makes four entries.
            if (more_.size() < size_t(column))
                more_.resize(size_t(column));
            more_[size_t(column - 1)] = text;
        }
        // Tells the view that the item changed, since data() reads fields the view cannot watch.
        emitDataChanged();
    }
    const PicturePtr& RowPicture() const { return picture_; }
    void SetPicture(PicturePtr picture, QIcon icon) {
        picture_ = std::move(picture);
        icon_ = std::move(icon);
        emitDataChanged();
    }

    QVariant data(int column, int role) const override {
        // Text is converted here on each request, so building a row costs no conversion.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QString::fromStdString(DisplayText(Cell(column)));
        if (role == Qt::DecorationRole)
            return column == 0 && picture_ ? QVariant(icon_) : QVariant();
        return QTreeWidgetItem::data(column, role);
    }

private:
    std::string text_;
    std::vector<std::string> more_;  // the columns after the first
    PicturePtr picture_;
    QIcon icon_;
};

namespace {

class ListDelegate : public QStyledItemDelegate {
public:
    ListDelegate(QObject* parent, ListBox& owner) : QStyledItemDelegate(parent), owner_(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The callback draws in cell coordinates: the painter is moved to the cell's corner and
        // clipped to it, then restored before the normal paint draws over it.
        if (owner_.CellBackgroundPaint) {
            painter->save();
            painter->translate(option.rect.topLeft());
            painter->setClipRect(0, 0, option.rect.width(), option.rect.height());
            Graphics g(*painter, option.rect.width(), option.rect.height());
            owner_.CellBackgroundPaint(g, index.row(), index.column());
            painter->restore();
        }
        // The current row is framed only while it is selected: a frame on an unselected row
        // reads as a selection that is not there.
        QStyleOptionViewItem look(option);
        if (!(look.state & QStyle::State_Selected))
            look.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, look, index);
    }

    // A row whose text is shortened to fit shows its whole text as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        // The option as the view would draw this index, so the text, font and widget match the
        // painted cell.
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        // The style draws the text within its rectangle less a margin on either side.
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
        const int room =
            style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget).width() -
            2 * margin;
        // Text wider than the room left after both margins is what the view shortens; e.g. a
        // focus-margin metric of 2 gives a margin of 3, so a 200-pixel text rectangle leaves 194.
        if (item.fontMetrics.horizontalAdvance(item.text) > room)
            QToolTip::showText(event->globalPos(), item.text, view->viewport(),
                               view->visualRect(index));
        else
            QToolTip::hideText();
        return true;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Every row takes the list's RowHeight whatever its content, which fits the uniform row
        // heights set on the view.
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
    // With nothing selected, a key that moves the selection selects the row it names as if the
    // list stood before its first row, whichever row is current (the view makes the first row
    // current, unselected, when it gets the focus): Down and Home the first row, Up and End the
    // last, Page Down the row a page below the first, Page Up the first.
    void keyPressEvent(QKeyEvent* e) override {
        const int count = topLevelItemCount();
        // Keypad keys count as plain, so the keypad's arrows follow the same rule.
        const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (count > 0 && plain && !selectionModel()->hasSelection()) {
            int row = -1;
            switch (e->key()) {
                case Qt::Key_Down:
                case Qt::Key_Home:
                case Qt::Key_PageUp:
                    row = 0;
                    break;
                case Qt::Key_Up:
                case Qt::Key_End:
                    row = count - 1;
                    break;
                case Qt::Key_PageDown: {
                    // The row height comes from the first row, at least 1 so the division cannot
                    // be by zero; e.g. a 200-pixel viewport with 20-pixel rows selects row 10, or
                    // the last row when there are fewer.
                    const int rowHeight = std::max(1, visualItemRect(topLevelItem(0)).height());
                    row = std::min(count - 1, viewport()->height() / rowHeight);
                    break;
                }
                default:
                    break;
            }
            if (row >= 0) {
                const QModelIndex index = indexFromItem(topLevelItem(row));
                // ClearAndSelect makes the row current and the only selected one, which raises
                // itemSelectionChanged.
                selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
                scrollTo(index);
                e->accept();
                return;
            }
        }
        QTreeWidget::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // On macOS Qt reports the Control key as Meta, so a Control-click counts as contextual
        // there.
        contextualPress =
            e->button() == Qt::RightButton ||
            (e->button() == Qt::LeftButton && e->modifiers().testFlag(Qt::MetaModifier));
        QTreeWidget::mousePressEvent(e);
        // Cleared after the base handler, so a press that changed no selection leaves no flag
        // behind for a later keyboard change.
        contextualPress = false;
    }
};

}  // namespace

// Builds a flat list: no root decoration or indent, no built-in sorting or editing, text shortened
// in the middle, and a clickable heading whose clicks go to ClickHeading.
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
    tree_->setTextElideMode(Qt::ElideMiddle);
    tree_->header()->setSectionsClickable(true);
    tree_->header()->setSectionsMovable(false);
    tree_->header()->setStretchLastSection(true);
    tree_->header()->setSortIndicatorShown(false);
    tree_->setHeaderLabels({QString()});
    QObject::connect(tree_, &QTreeWidget::itemSelectionChanged, tree_, [this] {
        // Only the change that the click itself made is contextual: a command run from the
        // contextual menu that selects a row again raises a plain change.
        auto* tree = static_cast<TreeWidget*>(tree_);
        // exchange takes the flag and clears it, so only the first selection change from one press
        // is contextual.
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
    // At least one column always remains, so a count of 0 or less keeps one.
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
    // A negative column hides the indicator; the indicator only ever shows ascending, the one
    // order ClickHeading sorts in.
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
    // Grid lines are a bottom border on each item in the palette's midlight colour; turning them
    // off clears the whole style sheet.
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

ListBox::Row* ListBox::RowAt(int row) const {
    // Out-of-range rows give nullptr; the public accessors check for it, so a bad index reads as
    // empty and writes nothing.
    return row >= 0 && row < ListCount() ? static_cast<Row*>(tree_->topLevelItem(row)) : nullptr;
}

QIcon ListBox::IconOf(const PicturePtr& picture) {
    if (!picture)
        return {};
    // cacheKey changes when the image data changes, so a cached icon is reused only for the same
    // picture with unchanged pixels.
    const qint64 key = picture->Image().cacheKey();
    for (Icon& icon : icons_)
        if (icon.picture.lock() == picture && icon.imageKey == key)
            return icon.icon;
    // Pictures that are gone, or changed since, make room.
    std::erase_if(icons_, [](const Icon& icon) { return icon.picture.expired(); });
    // The cache holds only a weak pointer, so it never keeps a picture alive.
    icons_.push_back({picture, key, QIcon(QPixmap::fromImage(picture->Image()))});
    return icons_.back().icon;
}

void ListBox::AddRow(const std::string& text) {
    tree_->addTopLevelItem(new Row(text, nullptr, QIcon()));
    lastIndex_ = ListCount() - 1;
}

bool ListBox::HoldsTexts(const std::vector<NewRow>& rows) const {
    // Compares the first column only, bytewise; a different count fails at once.
    if (int(rows.size()) != ListCount())
        return false;
    for (int r = 0; r < ListCount(); ++r)
        if (RowAt(r)->Cell(0) != rows[size_t(r)].text)
            return false;
    return true;
}

void ListBox::SetRows(std::vector<NewRow> rows) {
    // An empty rows falls through to the rebuild, which just empties the list.
    if (!rows.empty() && HoldsTexts(rows)) {
        // What a rebuild changes: the pictures, the selection (with its Change event) and the
        // current row; the list stays where it was scrolled to.
        tree_->selectionModel()->clear();
        for (int r = 0; r < ListCount(); ++r)
            if (RowAt(r)->RowPicture() != rows[size_t(r)].picture)
                SetRowPicture(r, std::move(rows[size_t(r)].picture));
        lastIndex_ = ListCount() - 1;
        return;
    }
    DeleteAllRows();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    const Picture* lastPicture = nullptr;
    QIcon icon;
    for (NewRow& row : rows) {
        // Consecutive rows with the same picture share one icon lookup; a null picture is looked
        // up each time and gives an empty icon.
        if (row.picture.get() != lastPicture || !lastPicture) {
            icon = IconOf(row.picture);
            lastPicture = row.picture.get();
        }
        // Texts and pictures are moved out of rows, and all the items enter the tree in one call.
        items.append(new Row(std::move(row.text), std::move(row.picture), icon));
    }
    tree_->addTopLevelItems(items);
    lastIndex_ = ListCount() - 1;
}

int ListBox::ListCount() const {
    return tree_->topLevelItemCount();
}

void ListBox::RemoveRow(int row) {
    // Deleting the item removes it from the tree; a bad index deletes nullptr, which does nothing,
    // and lastIndex_ is left unchanged.
    delete RowAt(row);
}

void ListBox::DeleteAllRows() {
    tree_->clear();
    lastIndex_ = -1;
}

std::string ListBox::Cell(int row, int column) const {
    const Row* item = RowAt(row);
    return item ? item->Cell(column) : std::string();
}

void ListBox::SetCell(int row, int column, const std::string& text) {
    if (Row* item = RowAt(row))
        item->SetCell(column, text);
}

PicturePtr ListBox::RowPicture(int row) const {
    const Row* item = RowAt(row);
    return item ? item->RowPicture() : nullptr;
}

void ListBox::SetRowPicture(int row, PicturePtr picture) {
    if (Row* item = RowAt(row)) {
        QIcon icon = IconOf(picture);
        item->SetPicture(std::move(picture), std::move(icon));
    }
}

int ListBox::SelCount() const {
    return int(tree_->selectedItems().size());
}

int ListBox::ListIndex() const {
    // Scans top to bottom, so with several rows selected the lowest index is returned.
    for (int r = 0; r < ListCount(); ++r)
        if (tree_->topLevelItem(r)->isSelected())
            return r;
    return -1;
}

void ListBox::SetListIndex(int row) {
    tree_->clearSelection();
    if (Row* item = RowAt(row))
        item->setSelected(true);
}

bool ListBox::Selected(int row) const {
    const Row* item = RowAt(row);
    return item && item->isSelected();
}

void ListBox::SetSelected(int row, bool selected) {
    if (Row* item = RowAt(row))
        item->setSelected(selected);
}

std::string ListBox::Text() const {
    return Cell(ListIndex(), 0);
}

std::string ListBox::DisplayText(const std::string& text) {
    return Text::ShownName(text);
}

std::string ListBox::SortKey(const std::string& text) {
    std::string key;
    key.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            key += char(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
            i += 1;
            continue;
        }
        const size_t length = Utf8SequenceAt(text, i);
        if (length == 0) {
            // 0xF8 never occurs in UTF-8: the byte keeps its own place after all characters.
            key += char(0xF8);
            key += char(byte);
            i += 1;
            continue;
        }
        // Every other character is case-folded by QChar, code points above 0xFFFF included, and
        // encoded again.
        AppendUtf8(key, QChar::toCaseFolded(DecodeUtf8(text, i, length)));
        i += length;
    }
    return key;
}

void ListBox::ClickHeading(int column) {
    if (HeaderPressed && HeaderPressed(column))
        return;
    if (SortColumn && SortColumn(column))
        return;
    // Keys made once per row; rows equal ignoring case keep their order.
    std::vector<std::pair<std::string, QTreeWidgetItem*>> rows;
    rows.reserve(size_t(ListCount()));
    for (int r = 0; r < ListCount(); ++r)
        rows.emplace_back(SortKey(RowAt(r)->Cell(column)), tree_->topLevelItem(r));
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const auto& row : rows) items.append(row.second);
    // takeChildren detaches every row without deleting it, so the same items go back in sorted
    // order.
    tree_->invisibleRootItem()->takeChildren();
    tree_->addTopLevelItems(items);
    SetHeadingIndex(column);
}
