/*
 * Runs one conversion through files in a temporary folder and reports it as a JSON document.
 * ConvertForPage writes the sound to disk, converts it, reads the result back, and then has the
 * summary and the rendition written into the same JSON object. Messages are collected on the side
 * in a PageDocument and go in at the end, with temporary paths in notes and errors replaced by
 * names the user knows. An error before the JSON is begun gives a document with messages only;
 * later trouble with the rendition is just a warning.
 */
#include "cli/serve/page_conversion.h"

#include <optional>
#include <sstream>

#include "cli/output/inspect_text.h"
#include "cli/output/json_writer.h"
#include "cli/output/svg_plot.h"
#include "cli/serve/temporary_folder.h"
#include "cli/tool/conversion.h"
#include "cli/tool/inspection.h"
#include "cli/tool/reference_audio.h"
#include "cli/tool/snr.h"
#include "common/file_io.h"
#include "common/file_names.h"
#include "reader/device_decoding.h"
#include "reader/wave_file.h"

namespace orucnv::serve {
namespace {

using output::JsonWriter;

// The kind is not copied, so it must outlive the document; callers here pass string literals.
struct Message {
    const char *kind;  // "note", "warning", "error"
    std::string text;
};

// A view into the string's memory, valid only while the string lives unchanged.
std::span<const std::uint8_t> AsBytes(const std::string &text) {
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

// Every mention of the temporary name in a message becomes the name the user knows.
std::string Renamed(std::string text, const std::string &from, const std::string &to) {
    // The search resumes after the inserted name, so a replacement that contains the old name is
    // not replaced again and the loop ends. An empty name to find leaves the text as it is.
    for (std::size_t at = text.find(from); !from.empty() && at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The lines of inspect's report after the event list: the contents, the streams, the note-off
// and the damage found.
std::vector<std::string> InspectSummary(const std::string &report) {
    // Stays empty when the report has no track line.
    std::vector<std::string> lines;
    std::istringstream in(report);
    std::string line;
    bool afterEvents = false;
    bool inTrack = false;
    while (std::getline(in, line)) {
        if (line.rfind("track ", 0) == 0) {
            inTrack = true;
            lines.clear();
            continue;
        }
        // After a track heading, indented lines are its events and are dropped; the first line
        // without indentation ends them, and from there on indented lines are kept too.
        if (inTrack && line.rfind("  ", 0) == 0 && !afterEvents) {
            continue;
        }
        if (inTrack) {
            afterEvents = true;
            lines.push_back(line);
        }
    }
    return lines;
}

// Gathers messages apart from the JSON, so ones added after Begin() still reach the array that
// End() writes last. Call either Begin() and then End() once, or Failed() alone.
class PageDocument {
  public:
    void Add(const char *kind, std::string text) { messages_.push_back({kind, std::move(text)}); }

    // A failed conversion: its messages and nothing to download.
    std::string Failed() {
        // A writer of its own, so the failure document holds nothing from json_.
        JsonWriter j;
        j.BeginObject();
        j.Key("ok");
        j.Bool(false);
        Messages(j);
        j.EndObject();
        return j.Result();
    }

    JsonWriter &Begin() {
        json_.BeginObject();
        json_.Key("ok");
        json_.Bool(true);
        return json_;
    }

    std::string End() {
        Messages(json_);
        json_.EndObject();
        return json_.Result();
    }

  private:
    void Messages(JsonWriter &j) const {
        j.Key("messages");
        j.BeginArray();
        for (const Message &m : messages_) {
            j.BeginObject();
            j.Key("kind");
            j.String(m.kind);
            j.Key("text");
            j.Text(AsBytes(m.text));
            j.EndObject();
        }
        j.EndArray();
    }

    std::vector<Message> messages_;
    JsonWriter json_;
};

std::string DeviceFileName(const std::string &soundName) {
    std::string stem = soundName;
    // Only the last extension goes, and a leading dot starts no extension: kick.v2.wav gives
    // kick.v2.mid, .wav gives .wav.mid, and an empty name gives output.mid.
    if (const auto dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
        stem.resize(dot);
    }
    return (stem.empty() ? std::string("output") : stem) + ".mid";
}

void WriteSummary(JsonWriter &j, const common::Bytes &file, const tool::Inspection &inspection) {
    j.Key("summary");
    j.BeginObject();
    j.Key("bytes");
    j.Unsigned(file.size());
    // Only the first stream is described; a file without streams gets just its byte count here.
    if (!inspection.device.streams.empty()) {
        const reader::Stream &st = inspection.device.streams.front();
        j.Key("encoding");
        j.String(reader::EncodingName(st.Encoding()));
        j.Key("channels");
        j.Unsigned(st.Channels());
        j.Key("rate");
        j.Unsigned(st.rate);
        j.Key("seconds");
        j.Number(st.DurationSeconds());
        j.Key("blocks");
        j.Unsigned(st.blocks);
        j.Key("streamBytes");
        j.Unsigned(st.bytes.size());
    }
    j.EndObject();
    j.Key("inspect");
    j.BeginArray();
    for (const std::string &line :
         InspectSummary(output::InspectionText(inspection, output::TextStyle::Utf8))) {
        j.Text(AsBytes(line));
    }
    j.EndArray();
}

// The device's rendition beside the input: player, plot and SNR, as `preview` makes them.
void WriteRendition(JsonWriter &j, PageDocument &doc, const PageConversionRequest &request,
                    const std::string &fileName, const common::Bytes &file,
                    const tool::ConversionResult &result) {
    std::string error;
    const auto decoded = reader::DecodeDeviceFile(file, error);
    // A file that cannot be decoded costs only the rendition, SNR and plot keys; the conversion
    // still succeeds and the file is still sent.
    if (!decoded) {
        doc.Add("warning", "orucnv: " + fileName + ": " + error + "; nothing decoded");
        return;
    }
    const std::string warningOfFile = "orucnv: " + fileName + ": warning: ";
    for (const std::string &w : decoded->warnings) {
        doc.Add("warning", warningOfFile + w);
    }
    // Written before the reference audio is read, so the page still gets the sound when the
    // comparison below has to be left out.
    j.Key("rendition");
    j.String(Base64(reader::MakeWave16(decoded->audio)));
    const auto input = tool::ReferenceAudio(request.sound, result.passedThrough, result.rate,
                                            result.channels, error);
    if (!input) {
        doc.Add("warning", "orucnv: " + request.soundName + ": " + error);
        return;
    }
    const tool::SnrResult snr = tool::SignalToNoise(*input, decoded->audio);
    const std::string decibels = tool::FormatDecibels(snr.decibels);
    j.Key("snr");
    j.String(decibels);
    j.Key("plot");
    j.String(output::PlotComparison(
        *input, decoded->audio,
        request.soundName + ": " + decoded->description + ", SNR " + decibels));
    doc.Add("note", request.soundName + ": " + decoded->description + ", SNR " + decibels +
                        " over " + std::to_string(snr.frames) + " frames");
}

}  // namespace

std::string Base64(std::span<const std::uint8_t> bytes) {
    constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each started group of three bytes becomes four characters: 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (const std::size_t left = bytes.size() - i; left > 0) {
        // A missing byte counts as zero and padding fills the group: the single byte 0x4D gives
        // the digits 19 and 16, so TQ==.
        const std::uint32_t v = (bytes[i] << 16) | (left == 2 ? bytes[i + 1] << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += left == 2 ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string ConvertForPage(const PageConversionRequest &request) {
    PageDocument doc;
    const std::string &name = request.soundName;
    const std::string fileName = DeviceFileName(name);
    tool::ConvertOptions options;
    // Bad option words are refused before a folder is made or a file is written.
    if (const std::string error = tool::TakeConvertOptions(request.words, options);
        !error.empty()) {
        doc.Add("error", "orucnv: " + error);
        return doc.Failed();
    }
    // Lives until the function returns, so both files below stay readable through the whole
    // conversion.
    const TemporaryFolder folder;
    const std::string input = common::NameOf(folder.Path() / "input");
    const std::string output = common::NameOf(folder.Path() / "output.mid");
    std::string error;
    if (!common::WriteWholeFile(input, {request.sound.data(), request.sound.size()}, error)) {
        doc.Add("error", "orucnv: " + Renamed(error, input, name));
        return doc.Failed();
    }
    for (const std::string &warning : tool::TextWarnings(options)) {
        doc.Add("warning", "orucnv: warning: " + warning);
    }
    tool::ConversionResult result = tool::ConvertFile(input, output, options);
    for (const std::string &note : result.notes) {
        doc.Add("note", "orucnv: " + name + ": " + Renamed(note, input, name));
    }
    result.output = fileName;
    if (!result.ok) {
        // The failure names its file (the sound, or the device file when writing it failed).
        doc.Add("error", "orucnv: " + Renamed(Renamed(result.Describe(input), input, name), output,
                                              fileName));
        return doc.Failed();
    }
    const std::string warningOfSound = "orucnv: " + name + ": warning: ";
    for (const std::string &warning : result.warnings) {
        doc.Add("warning", warningOfSound + warning);
    }
    // The device file is read back into memory, since the summary, the rendition and the download
    // all work from these bytes.
    const auto file = common::ReadWholeFile(output, error);
    if (!file) {
        doc.Add("error", "orucnv: " + Renamed(error, output, fileName));
        return doc.Failed();
    }
    doc.Add("note", name + " -> " + fileName + " (" + std::to_string(file->size()) + " bytes)");
    // The last early return is behind: from here on problems are added as messages only, and ok
    // stays true.
    JsonWriter &j = doc.Begin();
    j.Key("name");
    j.Text(AsBytes(fileName));
    WriteSummary(j, *file, tool::Inspect(fileName, *file));
    WriteRendition(j, doc, request, fileName, *file, result);
    j.Key("file");
    j.String(Base64(*file));
    return doc.End();
}

}  // namespace orucnv::serve
