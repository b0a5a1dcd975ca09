// What a profile read or write does to an INI file's bytes, apart from reaching the file: both
// backends read and write the same bytes through it, whatever the system's code page.
//
// Byte order marks: a file is GBK unless it starts with one. After a UTF-8 mark the file is read
// as UTF-8 and after a UTF-16 mark (LE or BE) as UTF-16, as Windows reads such files: names are
// matched and values returned in GBK ("?" for a character GBK lacks). A write edits the file in
// its own encoding and keeps its mark, so the file stays one encoding; a marked file that is not
// valid in that encoding is read as far as it goes but never written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "text_types/text_types.h"

// The value of key in section of the file's bytes (GBK); nothing when it is not there.
std::optional<Text> ProfileValueIn(const std::string& content, const Text& section,
                                   const Text& key);
// The file's bytes with key set to value (all GBK); nothing when the file must not be written
// (names and value that could not read back, a marked file not valid in its encoding).
std::optional<std::string> ProfileEdited(const std::string& content, const Text& section,
                                         const Text& key, const Text& value);
// What a read gives: the value, else the default without its trailing blanks and from its first
// zero byte on; cut to bufferSize - 1 bytes on a character boundary (bufferSize > 0).
Text ProfileAnswer(const std::optional<Text>& value, const Text& defaultValue,
                   std::size_t bufferSize);
