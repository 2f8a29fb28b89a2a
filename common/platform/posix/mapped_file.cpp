#include "common/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace orucnv::common {
namespace {

// The live mappings, where the fault handler looks: fixed slots, claimed and freed
// atomically, since a handler may only do what is safe in a signal. A mapping that finds no
// free slot is not made (the file is read instead).
constexpr int kSlots = 256;
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> shrank{false};
};
Slot slots[kSlots];

std::uintptr_t pageSize = 4096;
struct sigaction previousAction {};

// A fault that is not one of ours goes where it would have gone: to the handler that was
// there before, or to the default action, which ends the process. A fault returns to the
// access that raised it, which faults again under the default action; a signal sent by a
// program is raised again.
void PassOn(int signal, siginfo_t *info, void *context) {
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
        previousAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN &&
        previousAction.sa_handler != nullptr) {
        previousAction.sa_handler(signal);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    if (info->si_code <= 0) {
        ::raise(signal);
    }
}

// A page of a mapping past the end of its file: zero pages replace the mapping from that page
// to its end (the file was cut there or before, so none of it can be read any more), and the
// mapping is marked.
extern "C" void AnswerBusFault(int signal, siginfo_t *info, void *context) {
    const int savedErrno = errno;
    // Only a fault has an address; a signal a program sends has none.
    const auto address = info->si_code > 0 ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    for (Slot &slot : slots) {
        const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end) {
            continue;
        }
        const std::uintptr_t page = address & ~(pageSize - 1);
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the page the system reported
        void *zeros = ::mmap(reinterpret_cast<void *>(page), end - page, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            slot.shrank.store(true, std::memory_order_release);
            errno = savedErrno;
            return;
        }
        break;
    }
    errno = savedErrno;
    PassOn(signal, info, context);
}

// The handler is installed with the first mapping and stays for the life of the process.
bool InstallHandler() noexcept {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        if (size > 0) {
            pageSize = static_cast<std::uintptr_t>(size);
        }
        // What was there is known before a fault can reach the handler.
        if (::sigaction(SIGBUS, nullptr, &previousAction) != 0) {
            return;
        }
        struct sigaction ours {};
        ours.sa_sigaction = AnswerBusFault;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        ::sigemptyset(&ours.sa_mask);
        installed = ::sigaction(SIGBUS, &ours, nullptr) == 0;
    });
    return installed;
}

int ClaimSlot() noexcept {
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (!slots[i].used.load(std::memory_order_relaxed) &&
            slots[i].used.compare_exchange_strong(expected, true)) {
            return i;
        }
    }
    return -1;
}

void FreeSlot(int slot) noexcept {
    slots[slot].shrank.store(false, std::memory_order_relaxed);
    slots[slot].used.store(false, std::memory_order_release);
}

}  // namespace

MappedFile MappedFile::Map(std::FILE *file, std::uint64_t size) noexcept {
    MappedFile mapped;
    if (size == 0 || !InstallHandler() || size > SIZE_MAX - pageSize) {
        return mapped;
    }
    const int slot = ClaimSlot();
    if (slot < 0) {
        return mapped;
    }
    const auto bytes = static_cast<std::size_t>(size);
    const std::size_t length = (bytes + pageSize - 1) & ~(pageSize - 1);
    void *at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, ::fileno(file), 0);
    if (at == MAP_FAILED) {
        FreeSlot(slot);
        return mapped;
    }
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    slots[slot].end.store(begin + length, std::memory_order_release);
    slots[slot].begin.store(begin, std::memory_order_release);
    mapped.data_ = static_cast<std::uint8_t *>(at);
    mapped.size_ = bytes;
    mapped.length_ = length;
    mapped.slot_ = slot;
    return mapped;
}

void MappedFile::Release() noexcept {
    if (data_ == nullptr) {
        return;
    }
    slots[slot_].begin.store(0, std::memory_order_release);
    slots[slot_].end.store(0, std::memory_order_release);
    ::munmap(data_, length_);
    FreeSlot(slot_);
    data_ = nullptr;
    size_ = 0;
    length_ = 0;
    slot_ = -1;
}

bool MappedFile::Intact() const noexcept {
    return slot_ < 0 || !slots[slot_].shrank.load(std::memory_order_acquire);
}

void MappedFile::TouchEveryPage() const noexcept {
    const volatile std::uint8_t *bytes = data_;
    for (std::size_t at = 0; at < size_; at += pageSize) {
        static_cast<void>(bytes[at]);
    }
}

}  // namespace orucnv::common
