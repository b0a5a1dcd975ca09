// Profile reads and writes over an INI file's bytes, in the file's own encoding.
#include "platform/common/ini_profile.h"

#include <string_view>

#include "platform/common/charset.h"
#include "platform/common/ini_format.h"

namespace {

// A file's bytes as the INI format edits them: GBK as it is, UTF-8 after its mark, UTF-16 turned
// into UTF-8 (and back on writing).
struct Decoded {
    std::string_view mark;
    const char* encoding = nullptr;  // of the file's body after the mark; nullptr for GBK
    bool valid = true;               // the body is valid in that encoding
    std::string_view text;           // GBK or UTF-8: into the content or into utf8
    std::string utf8;
    IniCharset charset = IniCharset::kGbk;
};

// The text views into content (or into the record's own utf8), which must outlive it.
void Decode(const std::string& content, Decoded* out) {
    Decoded& decoded = *out;
    decoded.text = content;
    static constexpr std::string_view kMarks[][2] = {
        {"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
    for (const auto& [mark, encoding] : kMarks) {
        if (std::string_view(content).substr(0, mark.size()) == mark) {
            decoded.mark = mark;
            decoded.encoding = encoding.data();
            break;
        }
    }
    if (decoded.encoding == nullptr) {
        return;
    }
    std::string_view body = std::string_view(content).substr(decoded.mark.size());
    std::optional<std::string> utf8 = ConvertText(body, "UTF-8", decoded.encoding);
    decoded.valid = utf8.has_value();
    if (utf8) {
        decoded.utf8 = std::move(*utf8);
        decoded.text = decoded.utf8;
        decoded.charset = IniCharset::kUtf8;
    } else if (decoded.mark.size() == 3) {
        decoded.text = body;  // a mark before bytes of another encoding: read them, never write
    }
}

std::optional<std::string> GbkToUtf8(const Text& text) {
    return ConvertText(text, "UTF-8", "GBK");
}

}  // namespace

std::optional<Text> ProfileValueIn(const std::string& content, const Text& section,
                                   const Text& key) {
    Decoded file;
    Decode(content, &file);
    if (file.charset == IniCharset::kGbk) {
        return FindIniValue(file.text, section, key);
    }
    std::optional<std::string> section8 = GbkToUtf8(section);
    std::optional<std::string> key8 = GbkToUtf8(key);
    std::optional<std::string> value;
    if (section8 && key8) {
        value = FindIniValue(file.text, *section8, *key8, IniCharset::kUtf8);
    }
    if (value) {
        value = ConvertText(*value, "GBK", "UTF-8", true);
    }
    return value;
}

std::optional<std::string> ProfileEdited(const std::string& content, const Text& section,
                                         const Text& key, const Text& value) {
    if (!IniNamesWritable(section, key, value)) {
        return std::nullopt;
    }
    Decoded file;
    Decode(content, &file);
    if (!file.valid) {
        return std::nullopt;
    }
    if (file.charset == IniCharset::kGbk) {
        return SetIniValue(file.text, section, key, value);
    }
    std::optional<std::string> section8 = GbkToUtf8(section);
    std::optional<std::string> key8 = GbkToUtf8(key);
    std::optional<std::string> value8 = GbkToUtf8(value);
    if (!section8 || !key8 || !value8) {
        return std::nullopt;
    }
    std::optional<std::string> body =
        ConvertText(SetIniValue(file.text, *section8, *key8, *value8, IniCharset::kUtf8),
                    file.encoding, "UTF-8");
    if (!body) {
        return std::nullopt;
    }
    return std::string(file.mark) + *body;
}

Text ProfileAnswer(const std::optional<Text>& value, const Text& defaultValue,
                   std::size_t bufferSize) {
    Text answer;
    if (value) {
        answer = *value;
    } else {
        std::string_view fallback(defaultValue);
        while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) {
            fallback.remove_suffix(1);
        }
        answer = std::string(fallback.substr(0, fallback.find('\0')));
    }
    answer.resize(GbkCutLength(answer, bufferSize - 1));
    return answer;
}
