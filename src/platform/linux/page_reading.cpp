// Reads the laid-out litehtml tree as a screen reader reads a page: blocks and table rows as
// lines, each table as a grid of cells, each picture by its name.
#include "platform/linux/page_reading.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

using litehtml::element;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Text gathered as the page flows: runs of white space count as one space, as drawn, and a
// line ends at a block's edge, a <br> and a table row.
class Lines {
  public:
    // Each run of white space becomes one space, written only when a later visible character joins
    // the same line, so no line starts or ends with a space: "  a \n b " adds "a b".
    void Add(const std::string& piece) {
        for (char c : piece) {
            if (IsSpace(c)) {
                pendingSpace_ = !line_.empty();
            } else {
                if (pendingSpace_) {
                    line_ += ' ';
                    pendingSpace_ = false;
                }
                line_ += c;
            }
        }
    }
    // Asks for a space before the next visible character, as after a picture; at the start of a
    // line it does nothing.
    void Space() { pendingSpace_ = !line_.empty(); }
    // An empty line is not kept, so blocks without text leave no blank lines.
    void End() {
        if (!line_.empty()) {
            lines_.push_back(line_);
        }
        line_.clear();
        pendingSpace_ = false;
    }
    // Flushes the line in progress first, so the last line is not lost.
    std::string Joined(const char* between) {
        End();
        std::string out;
        for (const std::string& line : lines_) {
            out += out.empty() ? "" : between;
            out += line;
        }
        return out;
    }

  private:
    std::vector<std::string> lines_;
    std::string line_;
    bool pendingSpace_ = false;
};

PageBox BoxOf(const element::ptr& el) {
    const litehtml::position at = el->get_placement();
    return PageBox{at.x, at.y, at.width, at.height};
}

std::string Lower(const char* tag) {
    std::string out = tag != nullptr ? tag : "";
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A missing or non-numeric span reads as 1: atoi gives 0 and the clamp raises it.
int Span(const element::ptr& cell, const char* attribute) {
    const char* value = cell->get_attr(attribute);
    const int span = value != nullptr ? std::atoi(value) : 1;
    return std::clamp(span, 1, 100);  // the cleaner's bounds, again for an uncleaned page
}

// These displays start and end a line of their own; inline content runs on.
bool IsBlock(litehtml::style_display display) {
    return display == litehtml::display_block || display == litehtml::display_list_item ||
           display == litehtml::display_table_caption;
}

class Reader {
  public:
    explicit Reader(PageReading* reading) : reading_(reading) {}

    // Walks el into lines; pictures go to `pictures`.
    void Walk(const element::ptr& el, Lines& lines, std::vector<PagePicture>& pictures) {
        const litehtml::style_display display = el->get_display();
        if (display == litehtml::display_none) {
            return;
        }
        // A table ends the line in progress; ReadTable then adds each of its rows as a line.
        if (display == litehtml::display_table || display == litehtml::display_inline_table) {
            lines.End();
            ReadTable(el, lines);
            return;
        }
        const std::size_t count = el->get_children_count();
        if (count == 0) {
            if (Lower(el->get_tagName()) == "img") {
                const char* alt = el->get_attr("alt");
                const char* title = el->get_attr("title");
                // The picture's name is its alt text, or its title when alt is missing or empty,
                // or empty when neither is set.
                std::string name = alt != nullptr && *alt != '\0' ? alt : "";
                name = name.empty() && title != nullptr ? title : name;
                pictures.push_back(PagePicture{name, BoxOf(el)});
                lines.Space();
            } else if (el->is_break()) {
                lines.End();
            } else {
                litehtml::tstring text;
                el->get_text(text);
                lines.Add(text);
            }
            return;
        }
        if (IsBlock(display)) {
            lines.End();
        }
        for (std::size_t i = 0; i < count; ++i) {
            Walk(el->get_child(static_cast<int>(i)), lines, pictures);
        }
        if (IsBlock(display)) {
            lines.End();
        }
    }

  private:
    // The rows of a table, through its row groups but not into tables nested in its cells.
    static void CollectRows(const element::ptr& el, std::vector<element::ptr>& rows) {
        for (std::size_t i = 0; i < el->get_children_count(); ++i) {
            element::ptr child = el->get_child(static_cast<int>(i));
            const litehtml::style_display display = child->get_display();
            if (display == litehtml::display_table_row) {
                rows.push_back(child);
            } else if (display == litehtml::display_table_row_group ||
                       display == litehtml::display_table_header_group ||
                       display == litehtml::display_table_footer_group) {
                CollectRows(child, rows);
            }
        }
    }

    void ReadTable(const element::ptr& table, Lines& lines) {
        // Its place is kept before its cells are read, so that nested tables follow it.
        const std::size_t index = reading_->tables.size();
        reading_->tables.emplace_back();
        // The table is built in a local and moved into its slot at the end, because nested tables
        // read from its cells add to `tables`, which may move its elements.
        PageTable read;
        read.box = BoxOf(table);
        std::vector<element::ptr> rows;
        CollectRows(table, rows);
        // Slots already covered by a rowspan from a row above; each cell takes the first free
        // column of its row: after a rowspan-2 cell at row 0, column 0, the first cell of row 1
        // goes to column 1.
        std::map<std::pair<int, int>, bool> taken;  // by rowspans from rows above
        for (int row = 0; row < int(rows.size()); ++row) {
            int column = 0;
            std::vector<std::string> rowTexts;
            for (std::size_t i = 0; i < rows[row]->get_children_count(); ++i) {
                element::ptr el = rows[row]->get_child(static_cast<int>(i));
                if (el->get_display() != litehtml::display_table_cell) {
                    continue;
                }
                while (taken.count({row, column}) != 0) {
                    ++column;
                }
                PageCell cell;
                cell.row = row;
                cell.column = column;
                // A rowspan stops at the last row: rowspan 5 on row 2 of a three-row table gives
                // 1.
                cell.rowSpan = std::min(Span(el, "rowspan"), int(rows.size()) - row);
                cell.columnSpan = Span(el, "colspan");
                cell.box = BoxOf(el);
                // Each cell is read into lines of its own and joined with spaces, so the rows of a
                // table nested in it become part of the cell's text.
                Lines cellLines;
                for (std::size_t c = 0; c < el->get_children_count(); ++c) {
                    Walk(el->get_child(static_cast<int>(c)), cellLines, cell.pictures);
                }
                cell.text = cellLines.Joined(" ");
                for (PagePicture& picture : cell.pictures) {
                    // A picture with no name is named by the text of its cell.
                    if (picture.name.empty()) {
                        picture.name = cell.text;
                    }
                }
                for (int r = row; r < row + cell.rowSpan; ++r) {
                    for (int c = column; c < column + cell.columnSpan; ++c) {
                        taken[{r, c}] = true;
                    }
                }
                // What the cell adds to its row's line: its text, then its pictures' names,
                // space-separated; an empty cell adds nothing.
                std::string spoken = cell.text;
                for (const PagePicture& picture : cell.pictures) {
                    spoken += (spoken.empty() || picture.name.empty() ? "" : " ") + picture.name;
                }
                if (!spoken.empty()) {
                    rowTexts.push_back(spoken);
                }
                // read.columns ends as the widest row, spans included.
                column += cell.columnSpan;
                read.columns = std::max(read.columns, column);
                read.cells.push_back(std::move(cell));
            }
            // Each row becomes one line of the enclosing text, its cells separated by spaces.
            for (const std::string& text : rowTexts) {
                lines.Add(text);
                lines.Space();
            }
            lines.End();
        }
        read.rows = int(rows.size());
        // Only the first table read, which is the page's first outermost table, sets
        // firstRowBottom: the largest bottom edge among the cells that start in its first row.
        if (index == 0) {
            for (const PageCell& cell : read.cells) {
                if (cell.row == 0) {
                    reading_->firstRowBottom =
                        std::max(reading_->firstRowBottom, cell.box.y + cell.box.height);
                }
            }
        }
        reading_->tables[index] = std::move(read);
    }

    PageReading* reading_;
};

}  // namespace

// Reads from the root: pictures outside tables go to the reading's own list, and the lines are
// joined with newlines; a null document or root gives an empty reading.
PageReading ReadLaidOutPage(const litehtml::document::ptr& document) {
    PageReading reading;
    if (document == nullptr || document->root() == nullptr) {
        return reading;
    }
    Reader reader(&reading);
    Lines lines;
    reader.Walk(document->root(), lines, reading.pictures);
    reading.text = lines.Joined("\n");
    return reading;
}
