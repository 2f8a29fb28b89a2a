/*
 * Renders an inspection as one JSON document, written piece by piece while Walk calls the visitor.
 * JsonRenderer holds the position in the document only through the writer's open objects and
 * arrays: each Begin method leaves something open that the matching End method closes, so the
 * calls must come in nested order. The free functions write the larger parts, events and device
 * messages, into whatever array is open. The two functions at the end differ only in where the
 * writer sends its output.
 */
#include "cli/output/inspect_json.h"

#include "cli/output/event_words.h"
#include "cli/output/json_writer.h"

namespace orucnv::output {
namespace {

using reader::DeviceMessage;
using reader::MessageKind;
using tool::Inspection;
using tool::InspectionVisitor;

// Writes one complete object into the open events array. `message` may be null; it is only passed
// on for the description.
void JsonEvent(output::JsonWriter &j, smf::ByteSpan image, const smf::Event &e,
               const DeviceMessage *message) {
    j.BeginObject();
    j.Key("offset");
    j.Unsigned(e.offset);
    j.Key("delta");
    j.Unsigned(e.delta);
    j.Key("tick");
    j.Unsigned(e.tick);
    j.Key("status");
    j.Unsigned(e.status);
    // The key is present only for meta events, so readers of the JSON must treat it as optional.
    if (e.kind == smf::EventKind::Meta) {
        j.Key("metaType");
        j.Unsigned(e.metaType);
    }
    j.Key("runningStatus");
    j.Bool(e.runningStatus);
    j.Key("length");
    j.Unsigned(e.dataLength);
    j.Key("description");
    // The description is already escaped to ASCII here. Its backslashes are ordinary characters to
    // the writer, which takes it as a plain string.
    j.String(DescribeEvent(image, e, message, TextStyle::Ascii));
    j.EndObject();
}

// Adds its keys to an object the caller has already opened and leaves that object open, so a
// block's fields sit directly in its message.
void JsonContentsBlock(output::JsonWriter &j, const reader::ContentsBlock &block) {
    j.Key("codeType");
    j.Unsigned(block.codeType);
    j.Key("declaredLength");
    j.Unsigned(block.declaredLength);
    j.Key("entries");
    j.BeginArray();
    for (const reader::ContentsEntry &e : block.entries) {
        j.BeginObject();
        j.Key("tag");
        j.Text(AsSpan(e.tag));
        j.Key("text");
        // Tags and texts are bytes from the file and go through Text, while words made by this
        // program go through String.
        j.Text(e.text);
        j.Key("length");
        // Counts bytes, not characters: a two-byte character adds 2.
        j.Unsigned(e.text.size());
        j.EndObject();
    }
    j.EndArray();
}

// The first four keys are common to all kinds, the switch adds those of the one kind, and the
// problems list closes the object. A reader should look at "kind" before expecting the others.
void JsonMessage(output::JsonWriter &j, const DeviceMessage &m) {
    j.BeginObject();
    j.Key("kind");
    j.String(KindName(m.kind));
    j.Key("offset");
    j.Unsigned(m.offset);
    j.Key("group");
    j.Unsigned(m.group);
    j.Key("subId");
    j.Unsigned(m.subId);
    switch (m.kind) {
        case MessageKind::ContentsInfo:
            j.Key("bytes");
            j.BeginArray();
            for (const std::uint8_t b : m.contentsBytes) {
                j.Unsigned(b);
            }
            j.EndArray();
            break;
        case MessageKind::DataChunk:
            JsonContentsBlock(j, m.block);
            break;
        case MessageKind::StreamData:
            j.Key("stream");
            j.Unsigned(m.streamNumber);
            j.Key("flags");
            j.Unsigned(m.flags);
            j.Key("moreBlocks");
            j.Bool((m.flags & reader::kMoreBlocksFlag) != 0);
            j.Key("rate");
            j.Unsigned(m.rate);
            j.Key("streamBytes");
            j.Unsigned(m.streamByteCount);
            break;
        case MessageKind::StreamEnd:
            j.Key("stream");
            j.Unsigned(m.streamNumber);
            break;
        case MessageKind::Other:
            j.Key("dataLength");
            j.Unsigned(m.dataLength);
            break;
    }
    // One list takes the message's own problems first and then those of its contents block. The
    // key is written even when both are empty, giving an empty array.
    j.Key("problems");
    j.BeginArray();
    for (const std::string &p : m.problems) {
        j.String(p);
    }
    for (const std::string &p : m.block.problems) {
        j.String(p);
    }
    j.EndArray();
    j.EndObject();
}

// The JSON document keeps texts byte for byte in every locale (see JsonWriter::Text), and its
// event descriptions escape them as in the plain ASCII report.
class JsonRenderer final : public InspectionVisitor {
  public:
    // Keeps a reference, so the writer must outlive the renderer.
    explicit JsonRenderer(output::JsonWriter &j) : j_(j) {}

    void Begin(const Inspection &in) override {
        // Kept for Event, which needs the image to find each event's data; Begin therefore has to
        // run before any event. It is a view, so the bytes must stay alive for the whole walk.
        image_ = in.image;
        const smf::File &f = in.file;
        j_.BeginObject();
        j_.Key("file");
        j_.Text(AsSpan(in.name));
        j_.Key("size");
        j_.Unsigned(in.image.size());
        j_.Key("header");
        // The key "header" is already written and needs a value, so a missing header becomes null.
        // The early return skips only the header's object; the document's object stays open until
        // End.
        if (!f.headerFound) {
            j_.Null();
            return;
        }
        j_.BeginObject();
        j_.Key("lengthField");
        j_.Unsigned(f.headerLength);
        j_.Key("form");
        // Any form other than DeviceForm14 is reported as standard.
        j_.String(f.form == smf::HeaderForm::DeviceForm14 ? "device" : "standard");
        j_.Key("format");
        j_.Unsigned(f.format);
        j_.Key("tracksDeclared");
        j_.Unsigned(f.trackCount);
        j_.Key("division");
        j_.Unsigned(f.division);
        j_.EndObject();
    }

    void BeginTracks() override {
        j_.Key("tracks");
        j_.BeginArray();
    }

    // Leaves two levels open, the track's object and its events array. The index is not written,
    // as the position in the tracks array already tells it.
    void BeginTrack(std::size_t, const smf::Track &track) override {
        j_.BeginObject();
        j_.Key("offset");
        j_.Unsigned(track.offset);
        j_.Key("length");
        j_.Unsigned(track.declaredLength);
        j_.Key("endOfTrack");
        j_.Bool(track.endOfTrack);
        j_.Key("events");
        j_.BeginArray();
    }

    void Event(const smf::Event &e, const DeviceMessage *message) override {
        JsonEvent(j_, image_, e, message);
    }

    // Closes in reverse order of BeginTrack: first the events array, then the track's object.
    void EndTrack() override {
        j_.EndArray();
        j_.EndObject();
    }

    void EndTracks() override { j_.EndArray(); }

    void BeginMessages() override {
        j_.Key("deviceMessages");
        j_.BeginArray();
    }

    void Message(const DeviceMessage &m) override { JsonMessage(j_, m); }

    void EndMessages() override { j_.EndArray(); }

    void BeginStreams() override {
        j_.Key("streams");
        j_.BeginArray();
    }

    // Each stream is a complete object, with its problems inside it. "bytes" is the size of the
    // collected stream data, whereas "frames" and "seconds" are computed by the stream itself.
    void Stream(const reader::Stream &s) override {
        j_.BeginObject();
        j_.Key("stream");
        j_.Unsigned(s.number);
        j_.Key("encoding");
        j_.String(reader::EncodingName(s.Encoding()));
        j_.Key("channels");
        j_.Unsigned(s.Channels());
        j_.Key("flags");
        j_.Unsigned(s.flags);
        j_.Key("rate");
        j_.Unsigned(s.rate);
        j_.Key("blocks");
        j_.Unsigned(s.blocks);
        j_.Key("bytes");
        j_.Unsigned(s.bytes.size());
        j_.Key("frames");
        j_.Unsigned(s.TimingFrames());
        j_.Key("seconds");
        j_.Number(s.DurationSeconds());
        j_.Key("ended");
        j_.Bool(s.ended);
        j_.Key("problems");
        j_.BeginArray();
        for (const std::string &p : s.problems) {
            j_.String(p);
        }
        j_.EndArray();
        j_.EndObject();
    }

    void EndStreams() override { j_.EndArray(); }

    // The key is written in either case: null says that no note off was found, which differs from
    // one found at tick 0.
    void NoteOff(const reader::DeviceReport &report) override {
        j_.Key("noteOff");
        if (!report.noteOff.found) {
            j_.Null();
            return;
        }
        j_.BeginObject();
        j_.Key("tick");
        j_.Unsigned(report.noteOff.tick);
        j_.Key("seconds");
        j_.Number(report.noteOff.seconds);
        // Left out when the expected duration is unknown, so that a missing key is not confused
        // with a duration of 0 ticks.
        if (report.expectedTicksKnown) {
            j_.Key("streamTicks");
            j_.Unsigned(report.expectedNoteOffTicks);
        }
        j_.EndObject();
    }

    void BeginFindings() override {
        j_.Key("findings");
        j_.BeginArray();
    }

    void Finding(const smf::Finding &f) override {
        j_.BeginObject();
        j_.Key("offset");
        j_.Unsigned(f.offset);
        j_.Key("severity");
        // Error becomes "damage" and every other severity "note", the same two words as in the
        // text report.
        j_.String(f.severity == smf::Severity::Error ? "damage" : "note");
        j_.Key("message");
        j_.String(f.message);
        j_.EndObject();
    }

    void EndFindings() override { j_.EndArray(); }

    // Closes the object opened in Begin, so it must be the last call. "damaged" depends on the
    // file's errors alone; problems listed under messages or streams do not set it here.
    void End(const Inspection &in) override {
        j_.Key("damaged");
        j_.Bool(in.file.HasErrors());
        j_.EndObject();
    }

  private:
    output::JsonWriter &j_;
    smf::ByteSpan image_;
};

}  // namespace

// The result comes from Finish, after the walk, so a false return may leave part of the document
// in the file.
bool WriteInspectionJson(const Inspection &in, std::FILE *file) {
    JsonWriter j(file);
    JsonRenderer renderer(j);
    Walk(in, renderer);
    return j.Finish();
}

// A writer made without a file collects the document, which is fetched once the walk has closed
// every level.
std::string InspectionJson(const Inspection &in) {
    JsonWriter j;
    JsonRenderer renderer(j);
    Walk(in, renderer);
    return j.Result();
}

}  // namespace orucnv::output
