/*
 * Moves sample blocks between threads through bounded queues and carries the end or failure of one
 * stage to its neighbours. Push and Pop sleep on two condition variables under one mutex, and
 * Close and Cancel wake them. Stages::Run turns the result of a body into those calls: inputs are
 * cancelled if it did not complete, and outputs are closed either way. Failures are kept until
 * Finish has joined the threads.
 */
#include "prepare/pipeline.h"

namespace orucnv::prepare {

std::vector<float> BlockLink::Spare() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.empty()) {
        return {};
    }
    std::vector<float> block = std::move(spare_.back());
    spare_.pop_back();
    return block;
}

bool BlockLink::Push(std::vector<float> block) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return cancelled_ || blocks_.size() < capacity_; });
    if (cancelled_) {
        return false;
    }
    blocks_.push_back(std::move(block));
    ready_.notify_one();
    return true;
}

std::optional<std::vector<float>> BlockLink::Pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return cancelled_ || closed_ || !blocks_.empty(); });
    // Closing lets the queued blocks drain first, while cancelling drops them at once.
    if (cancelled_ || blocks_.empty()) {
        return std::nullopt;
    }
    std::vector<float> block = std::move(blocks_.front());
    blocks_.pop_front();
    room_.notify_one();
    return block;
}

void BlockLink::Recycle(std::vector<float> block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The blocks in flight are at most the queue's and one at each end.
    if (spare_.size() < capacity_ + 2) {
        spare_.push_back(std::move(block));
    }
}

void BlockLink::Close(bool complete) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The first Close decides; a later one cannot change how the stream ended.
    if (!closed_) {
        closed_ = true;
        complete_ = complete;
    }
    ready_.notify_all();
}

bool BlockLink::Complete() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return closed_ && complete_ && !cancelled_;
}

void BlockLink::Cancel() {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
    room_.notify_all();
    ready_.notify_all();
}

Stages::~Stages() {
    // Cancelling must come first: a stage asleep in Push or Pop would otherwise never return and
    // the join would hang. The queues therefore have to outlive this object.
    CancelAll();
    JoinAll();
}

void Stages::Start(std::size_t order, std::vector<BlockLink *> inputs,
                   std::vector<BlockLink *> outputs, Body body) {
    // The thread owns its copies of the lists and the body, since the arguments are gone once
    // Start returns.
    threads_.emplace_back([this, order, inputs = std::move(inputs), outputs = std::move(outputs),
                           body = std::move(body)] { Run(order, inputs, outputs, body); });
}

void Stages::RunHere(std::size_t order, const std::vector<BlockLink *> &inputs,
                     const std::vector<BlockLink *> &outputs, const Body &body) {
    // An exception from the body is stored, not thrown here; it surfaces in Finish.
    Run(order, inputs, outputs, body);
}

void Stages::Finish() {
    JoinAll();
    // Read without the lock, as the joined threads can no longer write it.
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void Stages::Run(std::size_t order, const std::vector<BlockLink *> &inputs,
                 const std::vector<BlockLink *> &outputs, const Body &body) noexcept {
    bool complete = false;
    try {
        complete = body();
    } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_ || order > failedOrder_) {
            failure_ = std::current_exception();
            failedOrder_ = order;
        }
    }
    if (!complete) {
        // What came before has nowhere to go; what comes after ends without finishing.
        for (BlockLink *link : inputs) {
            link->Cancel();
        }
    }
    // Reached after an exception too, so a consumer is not left waiting for blocks that will not
    // come.
    for (BlockLink *link : outputs) {
        link->Close(complete);
    }
}

void Stages::CancelAll() noexcept {
    for (BlockLink *link : links_) {
        link->Cancel();
    }
}

void Stages::JoinAll() noexcept {
    for (std::thread &thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

}  // namespace orucnv::prepare
