/*
 * Turns a series of calls into indented JSON text, which goes piece by piece into an OutputBuffer.
 * Each value method, and Key, first runs BeforeValue, which writes the comma and line break its
 * position needs. Two pieces of state steer that: hasMembers_ has a flag for each open container,
 * and afterKey_ keeps a value on its key's line. Callers must pair each Begin with its End and
 * follow each Key with one value.
 */
#include "cli/output/json_writer.h"

#include <cmath>
#include <cstdio>

namespace orucnv::output {
namespace {

void AppendEscaped(OutputBuffer &out, std::uint32_t c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    if (c < 0x20 || c == 0x7F) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
        out += buffer;
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else {  // code points below 0x800 only come from single bytes here
        // The two-byte UTF-8 form: 0xE9 becomes 0xC3 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Empty input counts as valid. Each lead byte sets how many continuation bytes must follow, and
// the code point is rebuilt from them for the range checks.
bool IsValidUtf8(std::span<const std::uint8_t> b) {
    std::size_t i = 0;
    while (i < b.size()) {
        const std::uint8_t c = b[i];
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence needs extra + 1 bytes. As i is below the size here, the subtraction cannot
        // wrap.
        if (b.size() - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // Rejects encodings longer than needed: 0xC0 0xAF decodes to 0x2F, below the two-byte
        // minimum of 0x80. Surrogates and values above 0x10FFFF fail as well.
        const std::uint32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

void JsonWriter::Newline() {
    out_ += '\n';
    out_.Append(hasMembers_.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    // The outermost value has nothing before it, so it gets neither comma nor line break.
    if (hasMembers_.empty()) {
        return;
    }
    if (hasMembers_.back()) {
        out_ += ',';
    }
    hasMembers_.back() = true;
    Newline();
}

void JsonWriter::BeginObject() {
    BeforeValue();
    out_ += '{';
    hasMembers_.push_back(false);
}

void JsonWriter::EndObject() {
    // The flag is popped before Newline so that the closing brace is indented like the line that
    // opened it. An empty object stays on one line as {}.
    const bool any = hasMembers_.back();
    hasMembers_.pop_back();
    if (any) {
        Newline();
    }
    out_ += '}';
    if (hasMembers_.empty()) {
        out_ += '\n';
    }
}

void JsonWriter::BeginArray() {
    BeforeValue();
    out_ += '[';
    hasMembers_.push_back(false);
}

void JsonWriter::EndArray() {
    const bool any = hasMembers_.back();
    hasMembers_.pop_back();
    if (any) {
        Newline();
    }
    out_ += ']';
    if (hasMembers_.empty()) {
        out_ += '\n';
    }
}

// The key takes the comma and line break for the whole member. Setting afterKey_ last makes the
// next BeforeValue skip both.
void JsonWriter::Key(std::string_view key) {
    BeforeValue();
    Quoted(key);
    out_ += ": ";
    afterKey_ = true;
}

void JsonWriter::Quoted(std::string_view text) {
    out_ += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            out_ += ch;  // the caller's text is UTF-8 already
        } else {
            AppendEscaped(out_, c);
        }
    }
    out_ += '"';
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    Quoted(text);
}

void JsonWriter::Text(std::span<const std::uint8_t> bytes) {
    BeforeValue();
    if (IsValidUtf8(bytes)) {
        Quoted(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
        return;
    }
    out_ += '"';
    for (const std::uint8_t c : bytes) {
        AppendEscaped(out_, c);
    }
    out_ += '"';
}

void JsonWriter::Unsigned(std::uint64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::Number(double value) {
    BeforeValue();
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    char buffer[32];
    // Six significant digits: 1234567 is written as 1.23457e+06.
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    out_ += buffer;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
}

}  // namespace orucnv::output
