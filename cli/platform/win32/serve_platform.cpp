/*
 * Turns console control events and Raise() into one Win32 event that Wait() blocks on, and adds
 * the socket and browser calls the server needs. The event is shared by the whole process, so only
 * one StopRequest may exist at a time.
 */
#include <winsock2.h>
// windows.h after winsock2.h: first, it would bring the old winsock.h.
#include <windows.h>
// shellapi.h needs the declarations of windows.h.
#include <shellapi.h>

#include "cli/serve/platform.h"

namespace orucnv::serve {
namespace {

HANDLE stopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD) {
    SetEvent(stopEvent);
    return TRUE;
}

}  // namespace

StopRequest::StopRequest() {
    // Manual reset: once set it stays set, so a stop that arrives before Wait() is not lost.
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopRequest::~StopRequest() {
    // The handler goes first, since it uses the event.
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    CloseHandle(stopEvent);
    stopEvent = nullptr;
}

void StopRequest::Wait() {
    WaitForSingleObject(stopEvent, INFINITE);
}

void StopRequest::Raise() {
    SetEvent(stopEvent);
}

void SetListeningOptions(std::uintptr_t socket) {
    BOOL yes = TRUE;
    setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char *>(&yes), sizeof yes);
}

bool OpenInBrowser(const std::string &address) {
    const std::wstring url(address.begin(), address.end());  // the address is ASCII
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace orucnv::serve
