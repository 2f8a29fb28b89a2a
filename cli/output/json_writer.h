// A small JSON writer: one document, indented by two spaces, values in the order written,
// gathered in memory or written out to a file as it goes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output/output_buffer.h"

namespace orucnv::output {

class JsonWriter {
  public:
    JsonWriter() = default;                               // the document in Result()
    explicit JsonWriter(std::FILE *file) : out_(file) {}  // the document written to `file`

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view key);

    void String(std::string_view text);
    // Bytes of unknown encoding: kept when they are valid UTF-8, else each byte becomes the
    // code point of the same value, so the document stays valid either way.
    void Text(std::span<const std::uint8_t> bytes);
    void Unsigned(std::uint64_t value);
    void Number(double value);  // non-finite values are written as null
    void Bool(bool value);
    void Null();

    // The document, ending in a newline once the outermost value is closed (without a file).
    const std::string &Result() const { return out_.Text(); }
    // Writes out what is left; false when any write to the file failed.
    bool Finish() { return out_.Flush(); }

  private:
    void BeforeValue();
    void Newline();
    void Quoted(std::string_view text);

    OutputBuffer out_;
    std::vector<bool> hasMembers_;  // one per open object or array
    bool afterKey_ = false;
};

bool IsValidUtf8(std::span<const std::uint8_t> bytes);

}  // namespace orucnv::output
