// Text written in pieces: kept in memory, or handed on to a file whenever 64 KiB have gathered,
// so a long report never has to fit in memory at once.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace orucnv::output {

class OutputBuffer {
  public:
    OutputBuffer() = default;  // keeps everything: Text()
    explicit OutputBuffer(std::FILE *file) : file_(file) {}
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;
    ~OutputBuffer() { Flush(); }

    void Append(std::string_view text) {
        text_.append(text);
        Spill();
    }
    void Append(char c) {
        text_.push_back(c);
        Spill();
    }
    void Append(std::size_t count, char c) {
        text_.append(count, c);
        Spill();
    }

    OutputBuffer &operator+=(std::string_view text) {
        Append(text);
        return *this;
    }
    OutputBuffer &operator+=(char c) {
        Append(c);
        return *this;
    }

    // Hands what has gathered to the file; false once any write to it has failed.
    bool Flush() {
        if (file_ != nullptr && !text_.empty()) {
            if (std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) {
                failed_ = true;
            }
            text_.clear();
        }
        return !failed_;
    }

    // Everything written, when there is no file.
    const std::string &Text() const { return text_; }

  private:
    static constexpr std::size_t kSpillBytes = 64 * 1024;

    void Spill() {
        if (file_ != nullptr && text_.size() >= kSpillBytes) {
            Flush();
        }
    }

    std::FILE *file_ = nullptr;
    std::string text_;
    bool failed_ = false;
};

}  // namespace orucnv::output
