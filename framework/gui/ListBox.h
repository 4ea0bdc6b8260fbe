#pragma once

#include <functional>
#include <map>
#include <string>

#include "Control.h"
#include "Graphics.h"
#include "Picture.h"

class QTreeWidget;
class QTreeWidgetItem;

// A list of rows with columns, an optional heading and a picture per row.
//
// Painting: before the list draws a cell (selection, picture, text), CellBackgroundPaint may
// paint its background; its result is not needed, since the list's own drawing never covers
// the background of an unselected row.
//
// A click on the heading raises HeaderPressed; unless that returns true, SortColumn follows;
// unless that returns true, the list sorts its rows by that column (ignoring case) and marks
// it as the sort column (HeadingIndex).
class ListBox : public RectControl {
public:
    enum SelectionType { kSelectionSingle = 0, kSelectionMultiple = 1 };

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
    QTreeWidgetItem* Row(int row) const;

    QTreeWidget* tree_ = nullptr;
    std::map<const QTreeWidgetItem*, PicturePtr> pictures_;
    int headingIndex_ = -1;
    int rowHeight_ = 20;
    int lastIndex_ = -1;
};
