// What a screen reader gets of the browser view's page: its tables, pictures and text in reading
// order, read from what litehtml laid out. UTF-8 throughout, as ATK takes it.
#pragma once

#include <litehtml/litehtml.h>

#include <string>
#include <vector>

struct PageBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct PagePicture {
    std::string name;  // alt, else title, else the words of the cell it stands in
    PageBox box;
};

struct PageCell {
    std::string text;  // its words, pictures' names left out
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    PageBox box;
    std::vector<PagePicture> pictures;
};

struct PageTable {
    int rows = 0;
    int columns = 0;
    std::vector<PageCell> cells;  // in reading order
    PageBox box;
};

struct PageReading {
    std::string text;  // the whole page in reading order: a line per block and per table row
    std::vector<PageTable> tables;      // every table, nested ones too, in document order
    std::vector<PagePicture> pictures;  // pictures outside every table
    int firstRowBottom = 0;             // of the first table, in page pixels; 0: no table
};

// The laid-out document as read aloud; an empty reading without a document.
PageReading ReadLaidOutPage(const litehtml::document::ptr& document);
