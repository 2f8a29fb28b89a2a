// Decoding where a watchdog sees its progress. Some damaged headers make a decoder library
// loop forever; a thread that loops cannot be cancelled, so the decoding runs on a thread of
// its own and the caller stops waiting for it when it makes no progress: the input fails, and
// the stuck thread is left to the process's exit.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "prepare/prepare.h"

namespace orucnv::prepare {

// How long a decoding may go without progress before its input fails.
inline constexpr std::chrono::milliseconds kDecoderStall{10000};

// Called by the decoders on the thread that decodes: a header parsed, a block of frames
// delivered. Does nothing on a thread no watchdog watches.
void NoteDecoderProgress() noexcept;

// Runs `work` on a thread of its own and waits for it while it makes progress (it, or the
// decoders under it, call NoteDecoderProgress at least once every `stall`). Rethrows what
// `work` throws. When it makes no progress for `stall`, throws PrepareError: "cannot read
// NAME: the decoder made no progress for 10 s; the file is probably damaged". `work` must own
// everything it uses: it may outlive the call.
void RunWatched(std::function<void()> work, const std::string &name,
                std::chrono::milliseconds stall = kDecoderStall);

// PrepareInput under the watchdog; `name` names the input in the refusal.
PreparedInput PrepareWatched(InputFile &&input, const PrepareOptions &options,
                             const std::string &name,
                             std::chrono::milliseconds stall = kDecoderStall);

}  // namespace orucnv::prepare
