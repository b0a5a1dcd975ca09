// The page the browser view lays out, rebuilt from a parse with only what a forecast table needs.
#pragma once

#include <string>
#include <string_view>

// What a cleaned page may hold at most. A forecast table is a few dozen cells two tables deep;
// litehtml's time grows with the count of elements and much faster with their nesting (each
// table lays its cells out more than once), so these keep the worst page to a fraction of a
// second.
inline constexpr int MaxCleanElements = 1500;
inline constexpr int MaxCleanDepth = 24;       // elements inside each other, html included
inline constexpr int MaxCleanTableDepth = 4;   // tables inside each other
inline constexpr int MaxCleanSpan = 100;       // colspan and rowspan, from 1
inline constexpr int MaxCleanPixels = 4000;    // width and height
inline constexpr int MaxCleanSpacing = 100;    // border, cellpadding, cellspacing
inline constexpr int MaxCleanFontPixels = 72;  // an inline font-size

// The page (UTF-8 HTML) as HTML that holds only elements for tables, text and pictures, with
// only their layout attributes, each held to a sane range, no style sheet, and of an inline style
// only colours, alignment, weight and font sizes up to MaxCleanFontPixels. Text stays as it was.
std::string CleanPage(std::string_view utf8Page);
