// What a process that converts many files at once asks of the system, so that its workers do
// not wait on each other in the kernel.
#pragma once

namespace orucnv::tool {

// Freed blocks stay with the process for the next file instead of going back to the system at
// once: without it every file's buffers are mapped, touched page by page and unmapped again,
// and the page faults and unmappings of many workers serialise in the kernel. No effect where
// the allocator has no such setting.
void KeepFreedMemoryForReuse() noexcept;

// Keeps the converter plug-in loaded while the object lives, so that each conversion's load
// of it by its bare name finds it loaded instead of mapping and relocating it again (and the
// loader's lock is held only briefly). The library is found as the core finds it: beside the
// program (Windows) or on the program's run path, which names the core's folder (Linux).
class PinnedLibrary {
  public:
    explicit PinnedLibrary(const char *name) noexcept;
    ~PinnedLibrary();
    PinnedLibrary(const PinnedLibrary &) = delete;
    PinnedLibrary &operator=(const PinnedLibrary &) = delete;

  private:
    void *handle_ = nullptr;
};

}  // namespace orucnv::tool
