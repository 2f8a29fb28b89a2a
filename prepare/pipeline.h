// Stages of work on threads of their own, joined by bounded queues of sample blocks. Each stage
// reads the blocks of the one before and hands its own to the next, so a run takes as long as
// its slowest stage rather than the sum of them, and no queue holds more than a few blocks.
//
// A stage that fails stops the run: the stages before it find their queues cancelled and stop
// at their next block; the stages after it take what was handed to them before the failure and
// then stop without finishing (they see the queue end incomplete). Of several failures the one
// of the latest stage is the run's: it happened on samples the earlier stages had already
// passed on, so a run of one stage after the other would have met it first.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orucnv::prepare {

// A bounded queue of blocks from one stage to the next, with the emptied blocks kept for reuse,
// so a long run allocates its blocks once.
class BlockLink {
  public:
    explicit BlockLink(std::size_t capacity) : capacity_(capacity) {}
    BlockLink(const BlockLink &) = delete;
    BlockLink &operator=(const BlockLink &) = delete;

    // A block to fill: one the consumer is done with, or a new empty one.
    std::vector<float> Spare();
    // Waits for room; false when the consumer has stopped (the block is dropped).
    bool Push(std::vector<float> block);
    // Waits for a block; nothing at the end of the blocks or when the run is cancelled.
    std::optional<std::vector<float>> Pop();
    // Gives a block back for the producer to fill again.
    void Recycle(std::vector<float> block);
    // No more blocks follow; `complete` false when the producer stopped before its end.
    void Close(bool complete);
    // After Pop has returned nothing: whether the producer reached its end.
    bool Complete();
    // The consumer stops: Push fails and Pop returns nothing from now on.
    void Cancel();

  private:
    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable ready_;
    std::deque<std::vector<float>> blocks_;
    std::vector<std::vector<float>> spare_;
    std::size_t capacity_;
    bool closed_ = false;
    bool complete_ = false;
    bool cancelled_ = false;
};

// The stages of one run and their threads. A stage's body returns true when it has handed on
// everything (its outputs are then closed complete), false when it stopped early because its
// input ended incomplete or its output was cancelled; a body that throws fails the run.
class Stages {
  public:
    using Body = std::function<bool()>;

    // `links`: every queue of the run, cancelled when the run is given up.
    explicit Stages(std::vector<BlockLink *> links) : links_(std::move(links)) {}
    // Cancels every queue, so no stage waits any longer, and joins the threads.
    ~Stages();
    Stages(const Stages &) = delete;
    Stages &operator=(const Stages &) = delete;

    // Runs `body` as stage `order` (later stages have higher orders) on a thread of its own.
    void Start(std::size_t order, std::vector<BlockLink *> inputs, std::vector<BlockLink *> outputs,
               Body body);
    // The same on the calling thread, returning when the body does.
    void RunHere(std::size_t order, const std::vector<BlockLink *> &inputs,
                 const std::vector<BlockLink *> &outputs, const Body &body);
    // Waits for every stage, then rethrows the failure of the latest stage that failed.
    void Finish();

  private:
    void Run(std::size_t order, const std::vector<BlockLink *> &inputs,
             const std::vector<BlockLink *> &outputs, const Body &body) noexcept;
    void CancelAll() noexcept;
    void JoinAll() noexcept;

    std::vector<BlockLink *> links_;
    std::mutex mutex_;
    std::exception_ptr failure_;
    std::size_t failedOrder_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace orucnv::prepare
