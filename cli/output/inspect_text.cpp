/*
 * Renders an inspection as lines of plain text, appended to an output buffer while Walk calls the
 * visitor. TextRenderer keeps the file image from Begin, because each event line is worded from
 * the image bytes. Findings and the problems of messages and streams all pass through Problem,
 * which counts them, and End uses that count to choose the closing line. The two functions at the
 * end run the same walk, one into a file and one into a string.
 */
#include "cli/output/inspect_text.h"

#include "cli/output/output_buffer.h"

namespace orucnv::output {
namespace {

using reader::DeviceMessage;
using reader::MessageKind;
using tool::Inspection;
using tool::InspectionVisitor;

// Overrides only the steps that print something. It borrows the buffer, which must outlive it, and
// applies one text style to events and contents entries alike.
class TextRenderer final : public InspectionVisitor {
  public:
    TextRenderer(output::OutputBuffer &out, TextStyle style) : out_(out), style_(style) {}

    void Begin(const Inspection &in) override {
        image_ = in.image;
        const smf::File &f = in.file;
        out_ +=
            Printf("%s: %s\n", in.name.c_str(), Count(in.image.size(), "byte", "bytes").c_str());
        // Without a header its fields have nothing to report, so only the line with name and size
        // is printed.
        if (!f.headerFound) {
            return;
        }
        if (f.form == smf::HeaderForm::DeviceForm14) {
            out_ += Printf(
                "header: length field %u over 6 header bytes (device form: the first track "
                "follows at offset 14)\n",
                f.headerLength);
        } else {
            out_ += Printf("header: length field %u (standard form)\n", f.headerLength);
        }
        // The top bit of the division selects SMPTE timing, where the value is no tick count, so
        // it is shown raw in hex. With the bit clear, 0x01E0 reads as 480 ticks per quarter note.
        if (f.division & 0x8000) {
            out_ += Printf("  format %u, %s declared, SMPTE division 0x%04X\n", f.format,
                           Count(f.trackCount, "track", "tracks").c_str(), f.division);
        } else {
            out_ += Printf("  format %u, %s declared, division %u ticks per quarter note\n",
                           f.format, Count(f.trackCount, "track", "tracks").c_str(), f.division);
        }
    }

    void BeginTrack(std::size_t index, const smf::Track &track) override {
        out_ += Printf("track %zu at offset %zu: %s, %s%s\n", index, track.offset,
                       Count(track.declaredLength, "byte", "bytes").c_str(),
                       Count(track.eventCount, "event", "events").c_str(),
                       track.endOfTrack ? "" : " (no end of track)");
        out_ += "  offset      tick  event\n";
    }

    void Event(const smf::Event &e, const DeviceMessage *message) override {
        // The widths 6 and 9 line the numbers up under the "offset" and "tick" headings printed by
        // BeginTrack; change them together. The cast matches the tick to %llu on every platform.
        out_ += Printf("  %6zu %9llu  ", e.offset, static_cast<unsigned long long>(e.tick));
        out_ += DescribeEvent(image_, e, message, style_);
        out_ += '\n';
    }

    void Message(const DeviceMessage &m) override {
        // Only the five-byte form is broken down, which also keeps the indexes 2 and 3 in range.
        // Other lengths still show as hex on their event line.
        if (m.kind == MessageKind::ContentsInfo && m.contentsBytes.size() == 5) {
            const auto &b = m.contentsBytes;
            out_ += Printf("contents information: %s (code type 0x%02X, class 0x%02X)\n",
                           Hex(b).c_str(), b[2], b[3]);
        }
        // Without the signature the block's fields are not printed; problems noted for it still
        // come out through Problems. Stream messages print nothing here, as their event lines
        // carry the details.
        if (m.kind == MessageKind::DataChunk && m.block.signatureFound) {
            out_ +=
                Printf("contents data block \"Dch\": code type 0x%02X, %s of entries\n",
                       m.block.codeType, Count(m.block.declaredLength, "byte", "bytes").c_str());
            for (const reader::ContentsEntry &e : m.block.entries) {
                // The count is that of the raw bytes, so it can be smaller than the quoted text
                // looks: a single byte shown as \x80 counts as 1.
                out_ += "  " + Quoted(AsSpan(e.tag), style_) + " " + Quoted(e.text, style_) + " (" +
                        Count(e.text.size(), "byte", "bytes") + ")\n";
            }
        }
    }

    void Stream(const reader::Stream &st) override {
        out_ += Printf("stream %u: %s, %s, %u Hz, %s, %s, %s, %.3f s%s\n", st.number,
                       reader::EncodingName(st.Encoding()), st.Channels() == 2 ? "stereo" : "mono",
                       st.rate, Count(st.blocks, "block", "blocks").c_str(),
                       Count(st.bytes.size(), "byte", "bytes").c_str(),
                       Count(st.TimingFrames(), "frame", "frames").c_str(), st.DurationSeconds(),
                       st.ended ? ", closed by a stream-end message" : "");
    }

    void NoteOff(const reader::DeviceReport &report) override {
        const reader::NoteOff &n = report.noteOff;
        if (!n.found) {
            return;
        }
        out_ += Printf("note off at tick %llu (%.3f s)", static_cast<unsigned long long>(n.tick),
                       n.seconds);
        if (report.expectedTicksKnown) {
            // Compares whole ticks exactly, so a difference of a single tick already prints the
            // stream's length. When the expected ticks are unknown, nothing is said about the
            // duration.
            out_ += n.tick == report.expectedNoteOffTicks
                        ? ", the stream's duration"
                        : Printf(", but the stream lasts %llu ticks",
                                 static_cast<unsigned long long>(report.expectedNoteOffTicks));
        }
        out_ += '\n';
    }

    void Finding(const smf::Finding &f) override {
        // The message is appended after formatting, so a percent sign in it cannot be taken for a
        // conversion.
        Problem(Printf("%s at offset %zu: ", f.severity == smf::Severity::Error ? "damage" : "note",
                       f.offset) +
                f.message);
    }

    // True because Message and Stream above print no problems themselves; the two Problems
    // overloads do that.
    bool ListsProblemsApart() const override { return true; }

    // The problem texts are prefixed with the offset of the message that carries them. Those of
    // the contents block follow under their own label.
    void Problems(const DeviceMessage &m) override {
        for (const std::string &p : m.problems) {
            Problem(Printf("note at offset %zu: %s: ", m.offset, KindName(m.kind)) + p);
        }
        for (const std::string &p : m.block.problems) {
            Problem(Printf("note at offset %zu: contents data block: ", m.offset) + p);
        }
    }

    void Problems(const reader::Stream &st) override {
        for (const std::string &p : st.problems) {
            Problem(Printf("note: stream %u: ", st.number) + p);
        }
    }

    void End(const Inspection &) override {
        // Notes count as much as damage here, so this line appears only when no problem line at
        // all was printed.
        if (problems_ == 0) {
            out_ += "no damage found\n";
        }
    }

  private:
    // Problem lines must go through here: one appended straight to the buffer would be missed by
    // the count that End tests.
    void Problem(const std::string &line) {
        out_ += line;
        out_ += '\n';
        ++problems_;
    }

    output::OutputBuffer &out_;
    TextStyle style_;
    smf::ByteSpan image_;
    std::size_t problems_ = 0;
};

}  // namespace

// Output may still be waiting in the buffer after the walk, so the flush is needed to complete the
// report, and its result is the one returned.
bool WriteInspectionText(const Inspection &in, TextStyle style, std::FILE *file) {
    OutputBuffer out(file);
    TextRenderer renderer(out, style);
    Walk(in, renderer);
    return out.Flush();
}

// With no file behind it, the buffer keeps the whole report in memory for Text to return.
std::string InspectionText(const Inspection &in, TextStyle style) {
    OutputBuffer out;
    TextRenderer renderer(out, style);
    Walk(in, renderer);
    return out.Text();
}

}  // namespace orucnv::output
