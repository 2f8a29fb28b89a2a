// The words both inspect reports use for events and device messages, and the text forms of
// bytes they share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/smf_reader.h"
#include "reader/device_messages.h"

namespace orucnv::output {

// How the text report shows texts: printable ASCII with \xNN for every other byte, or, for a
// UTF-8 terminal, printable UTF-8 characters as they are and \xNN only for bytes that are no
// valid UTF-8 or a control character.
enum class TextStyle { Ascii, Utf8 };

// printf into a string of any length: texts and file names are not cut.
std::string Printf(const char *format, ...);
// "88 77 ..." of the first `limit` bytes, then the count when there are more.
std::string Hex(smf::ByteSpan bytes, std::size_t limit = 16);
// Text bytes shown as they are when printable ASCII (and, for a UTF-8 terminal, printable
// UTF-8 characters), with \xNN for any other byte, in double quotes.
std::string Quoted(smf::ByteSpan bytes, TextStyle style);
// "1 block", "2 blocks".
std::string Count(std::uint64_t n, const char *singular, const char *plural);
smf::ByteSpan AsSpan(const std::string &s);
// "contents information", "stream data", ...
const char *KindName(reader::MessageKind kind);
// One line of the event list; `message` is the device message the event carries, if any.
std::string DescribeEvent(smf::ByteSpan image, const smf::Event &e,
                          const reader::DeviceMessage *message, TextStyle style);

}  // namespace orucnv::output
