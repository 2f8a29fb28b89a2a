/*
 * Decodes the image anew for each section instead of storing what it finds. Inspect reads the
 * structure and the streams once; Walk then goes through the tracks for their events, again for
 * the device messages and, when the visitor lists problems apart, once more for those. The visitor
 * is called synchronously, and an event or message it receives lives only for that call.
 */
#include "cli/tool/inspection.h"

namespace orucnv::tool {
namespace {

using reader::DeviceMessage;

// Calls `visit` with every device message of the file, in file order, with its track and index.
template <typename Visit>
void ForEachDeviceMessage(const Inspection &in, Visit visit) {
    for (std::size_t t = 0; t < in.file.tracks.size(); ++t) {
        smf::TrackEvents events(in.image, in.file.tracks[t]);
        smf::Event e;
        for (std::size_t i = 0; events.Next(e); ++i) {
            if (auto m = reader::DecodeDeviceMessage(in.image, e)) {
                m->track = t;
                // Counts all events of the track, not just messages: when the third event is the
                // first message, its index is 2.
                m->eventIndex = i;
                visit(*m);
            }
        }
    }
}

}  // namespace

Inspection Inspect(std::string name, smf::ByteSpan image) {
    Inspection in;
    in.name = std::move(name);
    in.image = image;
    in.file = smf::ReadFile(image, {.keepEvents = false});
    // Must follow ReadFile, whose tracks it takes.
    in.device = reader::DecodeDeviceMessages(image, in.file, reader::KeepMessages::No);
    return in;
}

void Walk(const Inspection &in, InspectionVisitor &v) {
    v.Begin(in);
    v.BeginTracks();
    for (std::size_t t = 0; t < in.file.tracks.size(); ++t) {
        v.BeginTrack(t, in.file.tracks[t]);
        smf::TrackEvents events(in.image, in.file.tracks[t]);
        smf::Event e;
        while (events.Next(e)) {
            const auto message = reader::DecodeDeviceMessage(in.image, e);
            // Null tells the visitor that the event is no device message.
            v.Event(e, message ? &*message : nullptr);
        }
        v.EndTrack();
    }
    v.EndTracks();
    v.BeginMessages();
    ForEachDeviceMessage(in, [&v](const DeviceMessage &m) { v.Message(m); });
    v.EndMessages();
    v.BeginStreams();
    for (const reader::Stream &s : in.device.streams) {
        v.Stream(s);
    }
    v.EndStreams();
    v.NoteOff(in.device);
    v.BeginFindings();
    for (const smf::Finding &f : in.file.findings) {
        v.Finding(f);
    }
    v.EndFindings();
    if (v.ListsProblemsApart()) {
        ForEachDeviceMessage(in, [&v](const DeviceMessage &m) {
            if (!m.problems.empty() || !m.block.problems.empty()) {
                v.Problems(m);
            }
        });
        for (const reader::Stream &s : in.device.streams) {
            v.Problems(s);
        }
    }
    v.End(in);
}

}  // namespace orucnv::tool
