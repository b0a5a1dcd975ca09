// Each backend's one converter between encodings (GBK, UTF-8, UTF-16LE, UTF-16BE): for INI files,
// and for texts at the system's edge. Linux implements it over iconv (linux/charset.cpp), Windows
// over code page 936 and the system's UTF conversions (win32/gbk_bytes.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// From one encoding to another; nothing when the input is not valid. With replaceUnknown
// (from UTF-8 only), a valid character the target lacks becomes "?" instead.
std::optional<std::string> ConvertText(std::string_view in, const char* to, const char* from,
                                       bool replaceUnknown = false);
