// The Windows backend's edge between the GBK bytes of the program's texts and the system's UTF-16:
// every conversion goes through code page 936 here, never through the process's ANSI code page,
// which is the system's (936, 950, 1252 or 65001) and would read GBK bytes as something else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text_types/text_types.h"

// 2 when a GBK lead and trail byte start at `at`, else 1.
std::size_t GbkCharLength(std::string_view text, std::size_t at);
// Whether the text is valid GBK (every byte from 0x80 up starts a two-byte character).
bool IsValidGbk(std::string_view text);

// Exact conversions, for names of files and folders and for addresses: a text that does not
// convert whole gives false, since a "?" in its place would name something else.
// GBK bytes as UTF-16; false when not valid GBK.
bool GbkToWide(std::string_view text, std::wstring* wide);
// UTF-16 as GBK bytes; false when a character has no GBK form (or a surrogate is unpaired).
bool WideToGbk(std::wstring_view wide, std::string* text);
// A path of the platform headers for the W file calls, when PlatformDiskPath accepts it (an
// absolute drive path, valid GBK, no character Windows refuses in a name); false otherwise.
bool DiskPathWide(const Text& path, std::wstring* wide);

// Conversions for what is shown and read back, as the Linux backend makes them at GTK's edge: a
// byte pair that is no GBK shows as "?", and a character typed or pasted that GBK lacks reads
// back as "?".
std::wstring ShownWide(const Text& text);
Text ReadBackGbk(std::wstring_view wide);
