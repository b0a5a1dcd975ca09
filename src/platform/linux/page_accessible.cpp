// The browser view's page for screen readers. litehtml draws the page into one drawing area, so
// GTK alone would show a reader an empty widget; this file gives the area an accessible of its
// own (as GTK's widgets set theirs, gtk_widget_class_set_accessible_type) whose text is the
// page's and whose children are its tables (cells, with their text) and pictures (by name).
#include "platform/linux/page_accessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The drawing area, cleared by GObject when it goes, for the extents of the page's parts.
struct AreaLink {
    GtkWidget* area = nullptr;
    // Registers area as a weak pointer, so GObject sets it to nullptr when the widget is
    // finalized. NodeExtents checks for that before asking the widget for its window.
    explicit AreaLink(GtkWidget* widget) : area(widget) {
        g_object_add_weak_pointer(G_OBJECT(area), reinterpret_cast<gpointer*>(&area));
    }
    // The weak pointer is removed only while the widget still lives. Once the widget is gone,
    // GObject has already cleared area and dropped the registration, so there is nothing left to
    // remove.
    ~AreaLink() {
        if (area != nullptr) {
            g_object_remove_weak_pointer(G_OBJECT(area), reinterpret_cast<gpointer*>(&area));
        }
    }
    // Copies are forbidden because a copy's area field sits at an address GObject was never told
    // about. The copy would not be cleared and its destructor would try to remove an unregistered
    // pointer. The link is shared through std::shared_ptr instead.
    AreaLink(const AreaLink&) = delete;
    AreaLink& operator=(const AreaLink&) = delete;
};

// A part of the page: a table, a cell or a picture.
struct NodeData {
    // Shared by the page and every part made from it. The AreaLink lives as long as any part does,
    // even a part a reader still holds after the page dropped it.
    std::shared_ptr<AreaLink> link;
    PageBox box;
    std::string text;                  // cells: what they say
    std::vector<AtkObject*> children;  // owned
    int index = 0;                     // in its parent
    // Set by DropChildren when the page replaces its parts. NodeStates then reports only DEFUNCT,
    // and NodeExtents leaves the box in page pixels.
    bool defunct = false;
    // Tables: their grid. Cells: their place in it.
    int rows = 0;
    int columns = 0;
    int row = 0;
    int column = 0;
    // Spans default to 1, so a cell that was given no span covers just its own row and column.
    int rowSpan = 1;
    int columnSpan = 1;
};

// --- Text, for the page and for each cell: offsets count characters, as ATK's do. ---

gchar* TextSlice(const std::string& text, gint start, gint end) {
    // Offsets count characters, not bytes. An end that is negative or past the count means the end
    // of the text, and start is clamped into [0, end]. For example, "ab晴" with start 1 and end -1
    // gives end 3 and the slice "b晴". A start beyond end yields an empty string. The result is
    // newly allocated for the ATK caller to free.
    const glong count = g_utf8_strlen(text.c_str(), -1);
    if (end < 0 || end > count) {
        end = static_cast<gint>(count);
    }
    start = std::clamp<gint>(start, 0, end);
    const char* from = g_utf8_offset_to_pointer(text.c_str(), start);
    const char* to = g_utf8_offset_to_pointer(text.c_str(), end);
    return g_strndup(from, static_cast<gsize>(to - from));
}

gunichar TextCharAt(const std::string& text, gint offset) {
    // Offsets outside the text give the character 0.
    if (offset < 0 || offset >= g_utf8_strlen(text.c_str(), -1)) {
        return 0;
    }
    return g_utf8_get_char(g_utf8_offset_to_pointer(text.c_str(), offset));
}

// The piece around offset that a boundary makes: lines end at "\n", words also at spaces, and
// each Chinese character is a word of its own, as readers step through Chinese.
gchar* TextAround(const std::string& text, gint offset, AtkTextBoundary boundary, gint* start,
                  gint* end) {
    // Offset is clamped to [0, count]. An offset equal to count finds no piece and returns an
    // empty slice with start and end both at count, and so does empty text.
    const gint count = static_cast<gint>(g_utf8_strlen(text.c_str(), -1));
    offset = std::clamp(offset, 0, count);
    std::vector<gunichar> chars;
    for (const char* at = text.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
        chars.push_back(g_utf8_get_char(at));
    }
    // Whether a piece ends after character i. The last character always ends one, and for CHAR
    // every character does. For words, a piece ends after a space that is followed by a non-space,
    // or beside an ideograph when the next character is not a space. Every other boundary ends
    // only after "\n".
    auto breaksAfter = [&](gint i) {
        if (i + 1 >= count) {
            return true;
        }
        if (boundary == ATK_TEXT_BOUNDARY_CHAR) {
            return true;
        }
        const gunichar here = chars[i];
        const gunichar next = chars[i + 1];
        if (boundary == ATK_TEXT_BOUNDARY_WORD_START || boundary == ATK_TEXT_BOUNDARY_WORD_END) {
            const bool hereSpace = g_unichar_isspace(here);
            const bool nextSpace = g_unichar_isspace(next);
            const bool ideograph = g_unichar_break_type(here) == G_UNICODE_BREAK_IDEOGRAPHIC ||
                                   g_unichar_break_type(next) == G_UNICODE_BREAK_IDEOGRAPHIC;
            // In "a b" at offset 0, character 0 ('a') does not end a piece but character 1 (the
            // space before 'b') does, so the word is "a " with its trailing space. In "晴转" each
            // character is a piece by itself.
            return (hereSpace && !nextSpace) || (ideograph && !nextSpace);
        }
        return here == '\n';  // lines and sentences
    };
    gint from = offset;
    // Walks back to just after the previous break. For "ab\ncd" at offset 3, character 2 is "\n",
    // so from stays at 3.
    while (from > 0 && !breaksAfter(from - 1)) {
        --from;
    }
    gint to = offset;
    while (to < count && !breaksAfter(to)) {
        ++to;
    }
    // The search stops on the character that ends the piece, and the +1 takes it in. For "ab\ncd"
    // at offset 1 that character is the "\n" at 2, giving [0, 3) "ab\n".
    to = std::min(to + 1, count);
    *start = from;
    *end = to;
    return TextSlice(text, from, to);
}

// AtkText over the text that TextOf gives of an object: the page's, or a cell's.
template <const std::string& (*TextOf)(gpointer)>
void InitText(AtkTextIface* iface) {
    // TextOf is a template argument, so each text source (page or cell) gets its own interface
    // with captureless lambdas that convert to ATK's plain function pointers.
    iface->get_text = [](AtkText* text, gint start, gint end) {
        return TextSlice(TextOf(text), start, end);
    };
    iface->get_character_count = [](AtkText* text) {
        return static_cast<gint>(g_utf8_strlen(TextOf(text).c_str(), -1));
    };
    iface->get_character_at_offset = [](AtkText* text, gint offset) {
        return TextCharAt(TextOf(text), offset);
    };
    iface->get_text_at_offset = [](AtkText* text, gint offset, AtkTextBoundary boundary,
                                   gint* start, gint* end) {
        return TextAround(TextOf(text), offset, boundary, start, end);
    };
    // No caret is kept; it is always reported at the start of the text.
    iface->get_caret_offset = [](AtkText*) { return 0; };
}

// Returns a new reference that the caller must release, or nullptr for an index outside the
// children.
AtkObject* RefChildOf(const std::vector<AtkObject*>& children, gint index) {
    if (index < 0 || index >= gint(children.size())) {
        return nullptr;
    }
    return ATK_OBJECT(g_object_ref(children[index]));
}

}  // namespace

// --- The page's parts -------------------------------------------------------------------------

struct LanchuanPageNode {
    AtkObject parent;
    // A separate heap NodeData, made in lanchuan_page_node_init and deleted in NodeFinalize, so
    // the GObject instance struct itself stays plain C.
    NodeData* data;
};
struct LanchuanPageNodeClass {
    AtkObjectClass parent_class;
};
static void lanchuan_page_node_component_init(AtkComponentIface* iface);
// The base type for tables, cells and pictures. Each of them embeds LanchuanPageNode first, which
// is why DataOf works on any of them. AtkComponent supplies the extents.
G_DEFINE_TYPE_WITH_CODE(LanchuanPageNode, lanchuan_page_node, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT,
                                              lanchuan_page_node_component_init))

namespace {

// An unchecked cast. It is valid only for instances of the node type or its subtypes.
NodeData* DataOf(gpointer object) {
    return reinterpret_cast<LanchuanPageNode*>(object)->data;
}

gint NodeChildCount(AtkObject* object) {
    return static_cast<gint>(DataOf(object)->children.size());
}

AtkObject* NodeRefChild(AtkObject* object, gint index) {
    return RefChildOf(DataOf(object)->children, index);
}

const std::string& CellText(gpointer cell) {
    return DataOf(cell)->text;
}

gint NodeIndexInParent(AtkObject* object) {
    return DataOf(object)->index;
}

AtkStateSet* NodeStates(AtkObject* object) {
    // Returns a new state set for the caller. A defunct part reports DEFUNCT alone; any other part
    // gets the same fixed set.
    AtkStateSet* states = atk_state_set_new();
    if (DataOf(object)->defunct) {
        atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
        return states;
    }
    for (AtkStateType state : {ATK_STATE_VISIBLE, ATK_STATE_SHOWING, ATK_STATE_ENABLED,
                               ATK_STATE_SENSITIVE, ATK_STATE_READ_ONLY}) {
        atk_state_set_add_state(states, state);
    }
    return states;
}

void NodeFinalize(GObject* object) {
    // Releases the references this part owns to its children before deleting the data. Deleting
    // the data also releases this part's share of the AreaLink. The parent class's finalize runs
    // last.
    NodeData* data = DataOf(object);
    for (AtkObject* child : data->children) {
        g_object_unref(child);
    }
    delete data;
    G_OBJECT_CLASS(lanchuan_page_node_parent_class)->finalize(object);
}

// A part's place: page pixels moved to the screen, or to the top-level window.
void NodeExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
                 AtkCoordType coords) {
    // The box is in page pixels relative to the drawing area, and it is left that way for
    // ATK_XY_PARENT, for a defunct part, or when the area or its window is gone. For the screen,
    // the area window's origin is added. For the window, the top-level's origin is then taken
    // away. A box at x 40 with the area at screen x 300 and the top-level at 250 gives 340 on
    // screen and 90 in the window.
    const NodeData* data = DataOf(component);
    *x = data->box.x;
    *y = data->box.y;
    *width = data->box.width;
    *height = data->box.height;
    GtkWidget* area = data->link != nullptr ? data->link->area : nullptr;
    GdkWindow* window = area != nullptr ? gtk_widget_get_window(area) : nullptr;
    if (window == nullptr || data->defunct || coords == ATK_XY_PARENT) {
        return;
    }
    gint originX = 0;
    gint originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    *x += originX;
    *y += originY;
    if (coords == ATK_XY_WINDOW) {
        GdkWindow* top = gtk_widget_get_window(gtk_widget_get_toplevel(area));
        gint topX = 0;
        gint topY = 0;
        if (top != nullptr) {
            gdk_window_get_origin(top, &topX, &topY);
        }
        *x -= topX;
        *y -= topY;
    }
}

}  // namespace

static void lanchuan_page_node_component_init(AtkComponentIface* iface) {
    iface->get_extents = NodeExtents;
}

static void lanchuan_page_node_init(LanchuanPageNode* node) {
    // The data exists from construction. NewNode fills it after g_object_new returns.
    node->data = new NodeData;
}

static void lanchuan_page_node_class_init(LanchuanPageNodeClass* klass) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->get_n_children = NodeChildCount;
    atk->ref_child = NodeRefChild;
    atk->get_index_in_parent = NodeIndexInParent;
    atk->ref_state_set = NodeStates;
    G_OBJECT_CLASS(klass)->finalize = NodeFinalize;
}

// Tables: the grid of their cells.
struct LanchuanPageTable {
    LanchuanPageNode parent;
};
struct LanchuanPageTableClass {
    LanchuanPageNodeClass parent_class;
};
static void lanchuan_page_table_table_init(AtkTableIface* iface);
G_DEFINE_TYPE_WITH_CODE(LanchuanPageTable, lanchuan_page_table, lanchuan_page_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE, lanchuan_page_table_table_init))

namespace {

// The index of the cell that covers row, column; -1 for none.
gint CellIndexAt(AtkTable* table, gint row, gint column) {
    // A linear scan that returns the first cell whose spans cover the slot. A cell at row 1,
    // column 0 with rowSpan 2 answers for (2, 0) as well. A table's children are exactly its
    // cells, so the cell index is also the child index.
    const std::vector<AtkObject*>& cells = DataOf(table)->children;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const NodeData* cell = DataOf(cells[i]);
        if (row >= cell->row && row < cell->row + cell->rowSpan && column >= cell->column &&
            column < cell->column + cell->columnSpan) {
            return static_cast<gint>(i);
        }
    }
    return -1;
}

const NodeData* CellOf(AtkTable* table, gint index) {
    const std::vector<AtkObject*>& cells = DataOf(table)->children;
    // nullptr for any index outside the cells, including the -1 that CellIndexAt gives for an
    // empty slot.
    return index >= 0 && index < gint(cells.size()) ? DataOf(cells[index]) : nullptr;
}

}  // namespace

static void lanchuan_page_table_table_init(AtkTableIface* iface) {
    iface->ref_at = [](AtkTable* table, gint row, gint column) -> AtkObject* {
        const gint index = CellIndexAt(table, row, column);
        // Returns a new reference to the covering cell, or nullptr for an empty slot.
        return index < 0 ? nullptr : ATK_OBJECT(g_object_ref(DataOf(table)->children[index]));
    };
    iface->get_index_at = CellIndexAt;
    iface->get_row_at_index = [](AtkTable* table, gint index) {
        const NodeData* cell = CellOf(table, index);
        return cell != nullptr ? cell->row : -1;
    };
    iface->get_column_at_index = [](AtkTable* table, gint index) {
        const NodeData* cell = CellOf(table, index);
        return cell != nullptr ? cell->column : -1;
    };
    // Rows and columns are as the reading gave them; they are not counted from the cells.
    iface->get_n_rows = [](AtkTable* table) { return DataOf(table)->rows; };
    iface->get_n_columns = [](AtkTable* table) { return DataOf(table)->columns; };
    // An extent of 0 means no cell covers the slot.
    iface->get_row_extent_at = [](AtkTable* table, gint row, gint column) {
        const NodeData* cell = CellOf(table, CellIndexAt(table, row, column));
        return cell != nullptr ? cell->rowSpan : 0;
    };
    iface->get_column_extent_at = [](AtkTable* table, gint row, gint column) {
        const NodeData* cell = CellOf(table, CellIndexAt(table, row, column));
        return cell != nullptr ? cell->columnSpan : 0;
    };
}

static void lanchuan_page_table_init(LanchuanPageTable*) {}

static void lanchuan_page_table_class_init(LanchuanPageTableClass*) {}

// Cells: their text and their place in the table.
struct LanchuanPageCell {
    LanchuanPageNode parent;
};
struct LanchuanPageCellClass {
    LanchuanPageNodeClass parent_class;
};
static void lanchuan_page_cell_cell_init(AtkTableCellIface* iface);
// Cells are read through AtkText over their spoken text, and placed through AtkTableCell.
G_DEFINE_TYPE_WITH_CODE(LanchuanPageCell, lanchuan_page_cell, lanchuan_page_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, InitText<CellText>)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE_CELL,
                                                  lanchuan_page_cell_cell_init))

static void lanchuan_page_cell_cell_init(AtkTableCellIface* iface) {
    iface->get_column_span = [](AtkTableCell* cell) { return DataOf(cell)->columnSpan; };
    iface->get_row_span = [](AtkTableCell* cell) { return DataOf(cell)->rowSpan; };
    iface->get_position = [](AtkTableCell* cell, gint* row, gint* column) -> gboolean {
        *row = DataOf(cell)->row;
        *column = DataOf(cell)->column;
        return TRUE;
    };
    iface->get_row_column_span = [](AtkTableCell* cell, gint* row, gint* column, gint* rowSpan,
                                    gint* columnSpan) -> gboolean {
        const NodeData* data = DataOf(cell);
        *row = data->row;
        *column = data->column;
        *rowSpan = data->rowSpan;
        *columnSpan = data->columnSpan;
        return TRUE;
    };
    iface->get_table = [](AtkTableCell* cell) -> AtkObject* {
        // The parent is the table node that NewNode set, returned with a new reference.
        AtkObject* table = atk_object_get_parent(ATK_OBJECT(cell));
        return table != nullptr ? ATK_OBJECT(g_object_ref(table)) : nullptr;
    };
}

static void lanchuan_page_cell_init(LanchuanPageCell*) {}

static void lanchuan_page_cell_class_init(LanchuanPageCellClass*) {}

// Pictures: by their name, as an image.
struct LanchuanPagePicture {
    LanchuanPageNode parent;
};
struct LanchuanPagePictureClass {
    LanchuanPageNodeClass parent_class;
};
static void lanchuan_page_picture_image_init(AtkImageIface* iface);
G_DEFINE_TYPE_WITH_CODE(LanchuanPagePicture, lanchuan_page_picture, lanchuan_page_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_IMAGE, lanchuan_page_picture_image_init))

static void lanchuan_page_picture_image_init(AtkImageIface* iface) {
    iface->get_image_description = [](AtkImage* image) {
        // The description is the accessible name, which NewNode sets from the picture's name only
        // when that name is not empty.
        return atk_object_get_name(ATK_OBJECT(image));
    };
    iface->get_image_size = [](AtkImage* image, gint* width, gint* height) {
        *width = DataOf(image)->box.width;
        *height = DataOf(image)->box.height;
    };
    iface->get_image_position = [](AtkImage* image, gint* x, gint* y, AtkCoordType coords) {
        // Reuses NodeExtents for the same coordinate handling and discards the size.
        gint width = 0;
        gint height = 0;
        NodeExtents(ATK_COMPONENT(image), x, y, &width, &height, coords);
    };
}

static void lanchuan_page_picture_init(LanchuanPagePicture*) {}

static void lanchuan_page_picture_class_init(LanchuanPagePictureClass*) {}

// --- The page: the drawing area's accessible ---------------------------------------------------

namespace {

// The page's state. link is made in PageInitialise. children holds the tables first and then the
// pictures, an order that PageAreaMoveParts relies on.
struct PageState {
    std::shared_ptr<AreaLink> link;
    std::string text;
    std::vector<AtkObject*> children;  // owned
};

// Declared ahead because the type definition below instantiates InitText<PageText> before
// PageText's body.
const std::string& PageText(gpointer page);

}  // namespace

struct LanchuanPageAccessible {
    GtkWidgetAccessible parent;
    PageState* state;
};
struct LanchuanPageAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};
// Derives from GTK's widget accessible and adds AtkText over the page's whole text.
G_DEFINE_TYPE_WITH_CODE(LanchuanPageAccessible, lanchuan_page_accessible,
                        GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, InitText<PageText>))

namespace {

PageState* StateOf(gpointer object) {
    return reinterpret_cast<LanchuanPageAccessible*>(object)->state;
}

void PageInitialise(AtkObject* object, gpointer widget) {
    // The parent's initialize runs first so the accessible is tied to the widget. Then the role is
    // set and the area link is made.
    ATK_OBJECT_CLASS(lanchuan_page_accessible_parent_class)->initialize(object, widget);
    object->role = ATK_ROLE_DOCUMENT_FRAME;
    StateOf(object)->link = std::make_shared<AreaLink>(GTK_WIDGET(widget));
}

gint PageChildCount(AtkObject* object) {
    return static_cast<gint>(StateOf(object)->children.size());
}

AtkObject* PageRefChild(AtkObject* object, gint index) {
    return RefChildOf(StateOf(object)->children, index);
}

const std::string& PageText(gpointer page) {
    return StateOf(page)->text;
}

AtkStateSet* PageStates(AtkObject* object) {
    // Starts from the widget accessible's own states and adds read-only and multi-line.
    AtkStateSet* states =
        ATK_OBJECT_CLASS(lanchuan_page_accessible_parent_class)->ref_state_set(object);
    atk_state_set_add_state(states, ATK_STATE_READ_ONLY);
    atk_state_set_add_state(states, ATK_STATE_MULTI_LINE);
    return states;
}

// Marks each part defunct before releasing it, so a reader that still holds a reference sees it as
// gone. The recursion empties each child's own vector first, so NodeFinalize finds nothing left to
// release twice.
void DropChildren(std::vector<AtkObject*>& children) {
    for (AtkObject* child : children) {
        DataOf(child)->defunct = true;
        DropChildren(DataOf(child)->children);
        g_object_unref(child);
    }
    children.clear();
}

void PageFinalize(GObject* object) {
    PageState* state = StateOf(object);
    DropChildren(state->children);
    delete state;
    G_OBJECT_CLASS(lanchuan_page_accessible_parent_class)->finalize(object);
}

AtkObject* NewNode(GType type, AtkRole role, const std::string& name, const PageBox& box,
                   AtkObject* parent, int index, const std::shared_ptr<AreaLink>& link) {
    // The reference g_object_new returns belongs to the caller, which stores it in the parent's
    // children vector.
    auto* node = ATK_OBJECT(g_object_new(type, nullptr));
    atk_object_initialize(node, nullptr);
    atk_object_set_role(node, role);
    // An empty name is not set, which leaves the part unnamed.
    if (!name.empty()) {
        atk_object_set_name(node, name.c_str());
    }
    atk_object_set_parent(node, parent);
    NodeData* data = DataOf(node);
    data->box = box;
    data->index = index;
    data->link = link;
    return node;
}

AtkObject* NewPicture(const PagePicture& picture, AtkObject* parent, int index,
                      const std::shared_ptr<AreaLink>& link) {
    return NewNode(lanchuan_page_picture_get_type(), ATK_ROLE_IMAGE, picture.name, picture.box,
                   parent, index, link);
}

AtkObject* NewTable(const PageTable& table, AtkObject* parent, int index,
                    const std::shared_ptr<AreaLink>& link) {
    // Tables are unnamed. Their cells carry the spoken text.
    AtkObject* node =
        NewNode(lanchuan_page_table_get_type(), ATK_ROLE_TABLE, "", table.box, parent, index, link);
    NodeData* data = DataOf(node);
    data->rows = table.rows;
    data->columns = table.columns;
    for (const PageCell& cell : table.cells) {
        // A cell speaks its text followed by its pictures' names. A space is added only when both
        // sides are non-empty. Text "12°" with pictures named "cloud" and "" gives "12° cloud".
        std::string spoken = cell.text;
        for (const PagePicture& picture : cell.pictures) {
            spoken += (spoken.empty() || picture.name.empty() ? "" : " ") + picture.name;
        }
        AtkObject* made = NewNode(lanchuan_page_cell_get_type(), ATK_ROLE_TABLE_CELL, spoken,
                                  cell.box, node, int(data->children.size()), link);
        NodeData* cellData = DataOf(made);
        cellData->text = spoken;
        cellData->row = cell.row;
        cellData->column = cell.column;
        cellData->rowSpan = cell.rowSpan;
        cellData->columnSpan = cell.columnSpan;
        // A cell's pictures become the cell's own children, indexed in order.
        for (const PagePicture& picture : cell.pictures) {
            cellData->children.push_back(
                NewPicture(picture, made, int(cellData->children.size()), link));
        }
        data->children.push_back(made);
    }
    return node;
}

}  // namespace

static void lanchuan_page_accessible_init(LanchuanPageAccessible* page) {
    page->state = new PageState;
}

static void lanchuan_page_accessible_class_init(LanchuanPageAccessibleClass* klass) {
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = PageInitialise;
    atk->get_n_children = PageChildCount;
    atk->ref_child = PageRefChild;
    atk->ref_state_set = PageStates;
    G_OBJECT_CLASS(klass)->finalize = PageFinalize;
}

// The drawing area that carries the page's accessible.
struct LanchuanPageArea {
    GtkDrawingArea parent;
};
struct LanchuanPageAreaClass {
    GtkDrawingAreaClass parent_class;
};
G_DEFINE_TYPE(LanchuanPageArea, lanchuan_page_area, GTK_TYPE_DRAWING_AREA)

static void lanchuan_page_area_init(LanchuanPageArea*) {}

static void lanchuan_page_area_class_init(LanchuanPageAreaClass* klass) {
    // Makes gtk_widget_get_accessible create a LanchuanPageAccessible for every page area.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass),
                                         lanchuan_page_accessible_get_type());
}

GtkWidget* NewPageArea() {
    return GTK_WIDGET(g_object_new(lanchuan_page_area_get_type(), nullptr));
}

void PageAreaShowReading(GtkWidget* area, PageReading reading) {
    AtkObject* page = gtk_widget_get_accessible(area);
    // A widget whose accessible is of another type is left alone.
    if (!G_TYPE_CHECK_INSTANCE_TYPE(page, lanchuan_page_accessible_get_type())) {
        return;
    }
    PageState* state = StateOf(page);
    // The old page goes first, each part as a reader sees it go, then the new one comes.
    for (gint i = gint(state->children.size()) - 1; i >= 0; --i) {
        // Removals are announced from the highest index down, so each announced index still
        // matches the list a reader is trimming.
        g_signal_emit_by_name(page, "children-changed::remove", i, state->children[i]);
    }
    for (AtkObject* child : state->children) {
        // DEFUNCT is announced while the children are still alive, before DropChildren releases
        // them.
        atk_object_notify_state_change(child, ATK_STATE_DEFUNCT, TRUE);
    }
    DropChildren(state->children);
    const glong oldCount = g_utf8_strlen(state->text.c_str(), -1);
    if (oldCount > 0) {
        g_signal_emit_by_name(page, "text-changed::delete", 0, gint(oldCount));
    }

    state->text = std::move(reading.text);
    // Tables go in before pictures. PageAreaMoveParts depends on this order.
    for (const PageTable& table : reading.tables) {
        state->children.push_back(NewTable(table, page, int(state->children.size()), state->link));
    }
    for (const PagePicture& picture : reading.pictures) {
        state->children.push_back(
            NewPicture(picture, page, int(state->children.size()), state->link));
    }
    for (std::size_t i = 0; i < state->children.size(); ++i) {
        g_signal_emit_by_name(page, "children-changed::add", gint(i), state->children[i]);
    }
    const glong newCount = g_utf8_strlen(state->text.c_str(), -1);
    if (newCount > 0) {
        g_signal_emit_by_name(page, "text-changed::insert", 0, gint(newCount));
    }
    // Its first line says what the page is about: the dates of a forecast, or why there is none.
    const std::string firstLine = state->text.substr(0, state->text.find('\n'));
    atk_object_set_description(page, firstLine.c_str());
    g_signal_emit_by_name(page, "visible-data-changed");
}

void PageAreaMoveParts(GtkWidget* area, const PageReading& reading) {
    // Updates only the boxes of the parts already built. No signals are sent and no objects are
    // replaced, so references held by readers stay valid.
    AtkObject* page = gtk_widget_get_accessible(area);
    if (!G_TYPE_CHECK_INSTANCE_TYPE(page, lanchuan_page_accessible_get_type())) {
        return;
    }
    const std::vector<AtkObject*>& children = StateOf(page)->children;
    // A reading of another shape is ignored. Within tables and cells, the shorter of the two lists
    // bounds each loop.
    if (children.size() != reading.tables.size() + reading.pictures.size()) {
        return;
    }
    for (std::size_t t = 0; t < reading.tables.size(); ++t) {
        NodeData* table = DataOf(children[t]);
        table->box = reading.tables[t].box;
        const std::vector<PageCell>& cells = reading.tables[t].cells;
        for (std::size_t c = 0; c < cells.size() && c < table->children.size(); ++c) {
            NodeData* cell = DataOf(table->children[c]);
            cell->box = cells[c].box;
            for (std::size_t p = 0; p < cells[c].pictures.size() && p < cell->children.size();
                 ++p) {
                DataOf(cell->children[p])->box = cells[c].pictures[p].box;
            }
        }
    }
    for (std::size_t p = 0; p < reading.pictures.size(); ++p) {
        // Pictures follow the tables in children, so picture p sits at index tables.size() + p.
        DataOf(children[reading.tables.size() + p])->box = reading.pictures[p].box;
    }
}
