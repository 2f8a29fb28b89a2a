/*
 * Turns a sound into per-channel search jobs: offset and stride pick a channel out of the
 * interleaved buffer, and each job gets clamped settings and its own history memory before the
 * widest build this processor runs takes it.
 */
#include "prepare/adpcm_search.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "prepare/channel_search.h"

namespace orucnv::prepare {

SearchSettings SettingsFor(Quality quality) noexcept {
    SearchSettings settings;
    settings.paths = quality == Quality::Best ? 16 : quality == Quality::High ? 8 : 1;
    return settings;
}

void SearchChannel(const std::int16_t *input, std::size_t count, std::size_t stride,
                   const SearchSettings &settings, std::int16_t *samples, std::uint8_t *codes) {
    ChannelJob job{};
    job.input = input;
    job.count = count;
    job.stride = stride;
    // The search's arrays have room for kMaxPaths paths, and a delay of 0 would leave the history
    // rings empty.
    job.paths = std::clamp(settings.paths, 1, kMaxPaths);
    job.delay = std::max<std::size_t>(settings.decisionDelay, 1);
    // Owns the memory the job only points at, so it must outlive the search call.
    HistoryRings rings(job.paths, job.delay);
    job.parents = rings.parents.data();
    job.pathCodes = rings.pathCodes.data();
    job.samples = samples;
    job.codes = codes;
    SearchBuilds().back().search(job);
}

SearchedSound SearchSound(std::span<const std::int16_t> interleaved, unsigned channels,
                          const SearchSettings &settings) {
    SearchedSound sound;
    sound.samples.resize(interleaved.size());
    sound.codes.resize(interleaved.size());
    if (channels != 2) {
        SearchChannel(interleaved.data(), interleaved.size(), 1, settings, sound.samples.data(),
                      sound.codes.data());
        return sound;
    }
    const std::size_t frames = interleaved.size() / 2;
    {
        // Joins when the block closes, so the right channel is complete before the sound is
        // returned. The two searches write alternate elements and share none.
        std::jthread right([&] {
            SearchChannel(interleaved.data() + 1, frames, 2, settings, sound.samples.data() + 1,
                          sound.codes.data() + 1);
        });
        SearchChannel(interleaved.data(), frames, 2, settings, sound.samples.data(),
                      sound.codes.data());
    }
    return sound;
}

}  // namespace orucnv::prepare
