#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>

#include "Control.h"
#include "Graphics.h"
#include "Picture.h"

class QTreeWidget;

// A list of rows with columns, an optional heading and a picture per row.
//
// Painting: before the list draws a cell (selection, picture, text), CellBackgroundPaint may
// paint its background; its result is not needed, since the list's own drawing never covers
// the background of an unselected row.
//
// A click on the heading raises HeaderPressed; unless that returns true, SortColumn follows;
// unless that returns true, the list sorts its rows by that column (ignoring case) and marks
// it as the sort column (HeadingIndex).
//
// Texts are bytes: a row keeps the text given to AddRow, SetCell or SetRows exactly, and
// Cell, List and Text return it unchanged, whether or not it is valid UTF-8. What a row shows
// is made from it for display only (DisplayText), which marks the bytes of a text that is not
// valid UTF-8. A text too wide for its column is shortened in the middle, so that its end stays
// visible.
//
// With nothing selected, the keys that move the selection select the row they name as if the
// list stood before its first row: Down, Home and Page Up the first row, Up and End the last,
// Page Down the row a page below the first. The current row looks like any other unless it is
// selected, and a row whose text is shortened shows the whole text as its tooltip.
class ListBox : public RectControl {
public:
    enum SelectionType { kSelectionSingle = 0, kSelectionMultiple = 1 };

    // A row for SetRows: its text (the first column) and its picture.
    struct NewRow {
        std::string text;
        PicturePtr picture;
    };

    // What a row shows for a text (Text::ShownName): valid UTF-8 as it is; in a text that is
    // not, every byte that is not part of valid UTF-8 as \xNN (two upper-case hex digits) and a
    // backslash as two.
    static std::string DisplayText(const std::string& text);
    // The key by which texts are ordered and matched ignoring case: two texts compare, ignoring
    // case, as their keys compare bytewise, and are equal ignoring case exactly when their
    // keys are equal. Letters are case-folded; bytes that are not part of valid UTF-8 stay
    // themselves and sort after every character. Made once per text for a sort.
    static std::string SortKey(const std::string& text);

    // Set-up.
    int ColumnCount() const;
    void SetColumnCount(int count);
    bool HasHeading() const;
    void SetHasHeading(bool on);
    std::string Heading(int column) const;
    void SetHeading(int column, const std::string& text);
    int HeadingIndex() const { return headingIndex_; }  // -1: no column marked as sorted
    void SetHeadingIndex(int column);
    int RowHeight() const { return rowHeight_; }
    void SetRowHeight(int height);
    void SetSelectionType(int type);
    void SetScrollBarVertical(bool on);  // shown when needed
    void SetScrollBarHorizontal(bool on);
    void SetGridLines(bool on);
    bool HasBorder() const;
    void SetHasBorder(bool on);
    void SetUseFocusRing(bool on);

    // Rows.
    void AddRow(const std::string& text);
    // Replaces all rows by `rows`, in this order, with their pictures: the same as
    // DeleteAllRows followed by AddRow and SetRowPicture for each, but the rows enter the list
    // together. When the list holds rows of these texts already (in this order), they stay and
    // the list changes as that rebuild changes it: the rows take the pictures given, and no
    // row is selected (a selection that goes raises Change) or current any more.
    void SetRows(std::vector<NewRow> rows);
    int LastIndex() const { return lastIndex_; }  // the row last added, -1 for none
    int ListCount() const;
    void RemoveRow(int row);
    void DeleteAllRows();
    std::string Cell(int row, int column) const;
    void SetCell(int row, int column, const std::string& text);
    std::string List(int row) const { return Cell(row, 0); }
    PicturePtr RowPicture(int row) const;
    void SetRowPicture(int row, PicturePtr picture);

    // Selection.
    int SelCount() const;
    int ListIndex() const;  // the first selected row, -1 for none
    void SetListIndex(int row);
    bool Selected(int row) const;
    void SetSelected(int row, bool selected);
    // The first column of the selected row (empty text for none).
    std::string Text() const;

    // Events.
    std::function<void()> Change;
    std::function<bool(Graphics& g, int row, int column)> CellBackgroundPaint;
    std::function<bool(int column)> HeaderPressed;
    std::function<bool(int column)> SortColumn;

    // What a click on the heading of that column does.
    void ClickHeading(int column);

protected:
    QWidget* CreateWidget(QWidget* parent) override;

private:
    class Row;
    Row* RowAt(int row) const;
    bool HoldsTexts(const std::vector<NewRow>& rows) const;
    // The icon drawn for a picture: one per picture, shared by its rows.
    QIcon IconOf(const PicturePtr& picture);

    struct Icon {
        std::weak_ptr<Picture> picture;
        qint64 imageKey = 0;
        QIcon icon;
    };

    QTreeWidget* tree_ = nullptr;
    std::vector<Icon> icons_;
    int headingIndex_ = -1;
    int rowHeight_ = 20;
    int lastIndex_ = -1;
};
