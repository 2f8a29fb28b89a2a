#include "prepare/sound_pass.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "prepare/pipeline.h"
#include "prepare/resampler.h"

namespace orucnv::prepare {
namespace {

// Blocks waiting between two stages: enough to even out their pace, few enough that the
// memory of a run stays a small multiple of one block.
constexpr std::size_t kQueuedBlocks = 4;
// Samples of one block on a link: a read block goes on in a few of them, so what waits stays
// small beside the image.
constexpr std::size_t kPieceSamples = 16384;

// The stream block by block, mixed down when fewer channels are handed on.
class BlockReader {
  public:
    BlockReader(SoundStream &stream, const SoundPass &pass)
        : stream_(stream),
          channels_(pass.channels),
          blockFrames_(std::max<std::size_t>(1, kBlockSamples / pass.inChannels)),
          block_(blockFrames_ * pass.inChannels) {
        if (pass.channels < pass.inChannels) {
            mixer_.emplace(pass.speakers, pass.inChannels, pass.channels);
            mixed_.resize(blockFrames_ * pass.channels);
        }
    }

    // The next block's samples, `channels` interleaved (none at the end). A short block is the
    // last: the stream is not read again. Throws PrepareError when the stream held no frames.
    std::span<float> Read() {
        const std::size_t got = stream_.Read(block_.data(), blockFrames_);
        total_ += got;
        ended_ = got < blockFrames_;
        if (ended_ && total_ == 0) {
            throw PrepareError("the input holds no sound (no sample frames)");
        }
        if (mixer_) {
            mixer_->Mix(block_.data(), got, mixed_.data());
            return {mixed_.data(), got * channels_};
        }
        return {block_.data(), got * channels_};
    }

    bool Ended() const noexcept { return ended_; }

  private:
    SoundStream &stream_;
    std::uint16_t channels_;
    std::size_t blockFrames_;
    std::vector<float> block_;
    std::vector<float> mixed_;
    std::optional<Mixer> mixer_;
    std::uint64_t total_ = 0;
    bool ended_ = false;
};

void RunSerial(SoundStream &stream, const SoundPass &pass, const SampleSink &sink) {
    BlockReader reader(stream, pass);
    std::optional<StreamResampler> resampler;
    if (pass.resample) {
        resampler.emplace(pass.fromRate, *pass.resample, pass.channels);
    }
    std::vector<float> made;
    const auto resampled = [&](const float *samples, std::size_t frames) {
        made.assign(samples, samples + frames * pass.channels);
        sink(made);
    };
    for (;;) {
        const std::span<float> block = reader.Read();
        if (!block.empty()) {
            if (resampler) {
                resampler->Process(block.data(), block.size() / pass.channels, resampled);
            } else {
                sink(block);
            }
        }
        if (reader.Ended()) {
            break;
        }
    }
    if (resampler) {
        resampler->Finish(resampled);
    }
}

// Thrown inside a stage when the stage after it has stopped taking blocks.
struct Stopped {};

void Send(BlockLink &link, const float *samples, std::size_t count) {
    std::vector<float> block = link.Spare();
    block.assign(samples, samples + count);
    if (!link.Push(std::move(block))) {
        throw Stopped{};
    }
}

// Reads the stream into `outputs`: one link of interleaved frames `width` samples wide, or one
// link per channel; each read block goes on in pieces of at most kPieceSamples per link.
bool ReadInto(BlockReader &reader, const std::vector<BlockLink *> &outputs, std::size_t width) {
    const std::size_t lanes = outputs.size();
    const std::size_t pieceFrames = std::max<std::size_t>(1, kPieceSamples / width);
    for (;;) {
        const std::span<float> samples = reader.Read();
        const std::size_t frames = samples.size() / (lanes * width);
        for (std::size_t from = 0; from < frames; from += pieceFrames) {
            const std::size_t count = std::min(pieceFrames, frames - from);
            if (lanes == 1) {
                Send(*outputs[0], samples.data() + from * width, count * width);
                continue;
            }
            for (std::size_t c = 0; c < lanes; ++c) {
                std::vector<float> block = outputs[c]->Spare();
                block.resize(count);
                const float *in = samples.data() + from * lanes + c;
                for (std::size_t f = 0; f < count; ++f) {
                    block[f] = in[f * lanes];
                }
                if (!outputs[c]->Push(std::move(block))) {
                    throw Stopped{};
                }
            }
        }
        if (reader.Ended()) {
            return true;
        }
    }
}

// Resamples the blocks of `input`; each block made goes to `made`.
bool ResampleFrom(BlockLink &input, StreamResampler &resampler, std::uint16_t channels,
                  const StreamResampler::Sink &made) {
    while (std::optional<std::vector<float>> block = input.Pop()) {
        resampler.Process(block->data(), block->size() / channels, made);
        input.Recycle(std::move(*block));
    }
    if (!input.Complete()) {
        return false;
    }
    resampler.Finish(made);
    return true;
}

bool SinkFrom(BlockLink &input, const SampleSink &sink) {
    while (std::optional<std::vector<float>> block = input.Pop()) {
        sink(*block);
        input.Recycle(std::move(*block));
    }
    return input.Complete();
}

// One channel's blocks, taken frame by frame as the other channel's come.
class ChannelQueue {
  public:
    explicit ChannelQueue(BlockLink &link) : link_(link) {}

    // The samples not yet taken, after the next block when this one is used up (empty at the end).
    std::span<const float> Waiting() {
        if (block_ && at_ < block_->size()) {
            return std::span<const float>(*block_).subspan(at_);
        }
        if (block_) {
            link_.Recycle(std::move(*block_));
        }
        block_ = link_.Pop();
        at_ = 0;
        return block_ ? std::span<const float>(*block_) : std::span<const float>();
    }

    void Take(std::size_t samples) noexcept { at_ += samples; }
    bool Complete() { return link_.Complete(); }

  private:
    BlockLink &link_;
    std::optional<std::vector<float>> block_;
    std::size_t at_ = 0;
};

// Interleaves the two channels again, in the order the one resampler of both would make them.
bool SinkFromChannels(BlockLink &leftLink, BlockLink &rightLink, const SampleSink &sink) {
    ChannelQueue left(leftLink);
    ChannelQueue right(rightLink);
    std::vector<float> both;
    for (;;) {
        const std::span<const float> l = left.Waiting();
        const std::span<const float> r = right.Waiting();
        if (l.empty() || r.empty()) {
            if (!left.Complete() || !right.Complete()) {
                return false;
            }
            if (!l.empty() || !r.empty()) {
                throw PrepareError("resampling failed: the two channels came out of step");
            }
            return true;
        }
        const std::size_t frames = std::min(l.size(), r.size());
        both.resize(frames * 2);
        for (std::size_t f = 0; f < frames; ++f) {
            both[2 * f] = l[f];
            both[2 * f + 1] = r[f];
        }
        left.Take(frames);
        right.Take(frames);
        sink(both);
    }
}

// Runs `body`, taking a stop from the stage after it as an early end.
Stages::Body Stoppable(std::function<bool()> body) {
    return [body = std::move(body)] {
        try {
            return body();
        } catch (const Stopped &) {
            return false;
        }
    };
}

void RunStaged(SoundStream &stream, const SoundPass &pass, const SampleSink &sink) {
    BlockReader reader(stream, pass);
    const std::uint16_t channels = pass.channels;
    const bool split = pass.resample && channels == 2 && pass.threads >= 4;
    const bool joined = pass.resample && pass.threads == 2;  // resampler and sink on one thread
    const std::size_t lanes = split ? channels : 1;
    // Made before any stage starts, so a resampler that cannot be made fails first.
    std::vector<std::unique_ptr<StreamResampler>> resamplers;
    for (std::size_t lane = 0; pass.resample && lane < lanes; ++lane) {
        resamplers.push_back(
            std::make_unique<StreamResampler>(pass.fromRate, *pass.resample, split ? 1 : channels));
    }
    std::vector<std::unique_ptr<BlockLink>> read;
    std::vector<std::unique_ptr<BlockLink>> resampled;
    std::vector<BlockLink *> all;
    for (std::size_t lane = 0; lane < lanes; ++lane) {
        all.push_back(read.emplace_back(std::make_unique<BlockLink>(kQueuedBlocks)).get());
        if (pass.resample && !joined) {
            all.push_back(resampled.emplace_back(std::make_unique<BlockLink>(kQueuedBlocks)).get());
        }
    }
    const auto links = [](const std::vector<std::unique_ptr<BlockLink>> &owned) {
        std::vector<BlockLink *> pointers;
        pointers.reserve(owned.size());
        for (const auto &link : owned) {
            pointers.push_back(link.get());
        }
        return pointers;
    };
    std::vector<float> made;  // of the resampler that feeds the sink itself
    Stages stages(all);
    if (!pass.resample) {
        stages.Start(1, links(read), {}, [&] { return SinkFrom(*read[0], sink); });
    } else if (joined) {
        stages.Start(1, links(read), {}, [&] {
            return ResampleFrom(*read[0], *resamplers[0], channels,
                                [&](const float *samples, std::size_t frames) {
                                    made.assign(samples, samples + frames * channels);
                                    sink(made);
                                });
        });
    } else {
        const std::uint16_t laneChannels = split ? 1 : channels;
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            BlockLink *in = read[lane].get();
            BlockLink *out = resampled[lane].get();
            StreamResampler *resampler = resamplers[lane].get();
            stages.Start(1, {in}, {out}, Stoppable([in, out, resampler, laneChannels] {
                             return ResampleFrom(
                                 *in, *resampler, laneChannels,
                                 [out, laneChannels](const float *samples, std::size_t frames) {
                                     Send(*out, samples, frames * laneChannels);
                                 });
                         }));
        }
        stages.Start(2, links(resampled), {}, [&] {
            return split ? SinkFromChannels(*resampled[0], *resampled[1], sink)
                         : SinkFrom(*resampled[0], sink);
        });
    }
    stages.RunHere(0, {}, links(read),
                   Stoppable([&] { return ReadInto(reader, links(read), split ? 1 : channels); }));
    stages.Finish();
}

}  // namespace

void RunSoundPass(SoundStream &stream, const SoundPass &pass, const SampleSink &sink) {
    if (pass.threads <= 1) {
        RunSerial(stream, pass, sink);
    } else {
        RunStaged(stream, pass, sink);
    }
}

}  // namespace orucnv::prepare
