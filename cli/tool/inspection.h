// What `orucnv inspect` reads of a file, and the one walk over it that both reports (text and
// JSON, in cli/output) render as they go.
#pragma once

#include <cstddef>
#include <string>

#include "common/smf_reader.h"
#include "reader/device_messages.h"

namespace orucnv::tool {

// The file as read, without its events and device messages: the reports read them again from
// the image as they go, so a file of millions of tiny events needs no copy of them.
struct Inspection {
    std::string name;
    smf::ByteSpan image;
    smf::File file;               // tracks with their event counts, findings
    reader::DeviceReport device;  // the streams and the note-off
};

Inspection Inspect(std::string name, smf::ByteSpan image);

// One walk over an inspection, shared by the text and the JSON report. In order: the file and
// its header; each track with its events; the device messages; the streams; the note-off; the
// findings of the SMF reader; then, for a renderer that lists them apart from what they belong
// to, the problems of every device message and stream; the end.
class InspectionVisitor {
  public:
    virtual ~InspectionVisitor() = default;

    virtual void Begin(const Inspection &in) = 0;
    virtual void BeginTracks() {}
    virtual void BeginTrack(std::size_t index, const smf::Track &track) = 0;
    virtual void Event(const smf::Event &event, const reader::DeviceMessage *message) = 0;
    virtual void EndTrack() {}
    virtual void EndTracks() {}
    virtual void BeginMessages() {}
    virtual void Message(const reader::DeviceMessage &message) = 0;
    virtual void EndMessages() {}
    virtual void BeginStreams() {}
    virtual void Stream(const reader::Stream &stream) = 0;
    virtual void EndStreams() {}
    virtual void NoteOff(const reader::DeviceReport &report) = 0;
    virtual void BeginFindings() {}
    virtual void Finding(const smf::Finding &finding) = 0;
    virtual void EndFindings() {}
    virtual bool ListsProblemsApart() const { return false; }
    virtual void Problems(const reader::DeviceMessage &) {}
    virtual void Problems(const reader::Stream &) {}
    virtual void End(const Inspection &in) = 0;
};

// The events and messages are read again from the image as the walk goes (the inspection keeps
// neither), so the walk takes time and memory in proportion to the file.
void Walk(const Inspection &in, InspectionVisitor &v);

}  // namespace orucnv::tool
