#include <shellapi.h>
#include <windows.h>

#include "serve/platform.h"

namespace orucnv::serve {
namespace {

HANDLE stopEvent = nullptr;

BOOL WINAPI OnConsoleControl(DWORD) {
    SetEvent(stopEvent);
    return TRUE;
}

}  // namespace

StopRequest::StopRequest() {
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

StopRequest::~StopRequest() {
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

bool OpenInBrowser(const std::string &address) {
    const std::wstring url(address.begin(), address.end());  // the address is ASCII
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace orucnv::serve
