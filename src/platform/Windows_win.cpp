#include "platform/Windows_win.h"

namespace kelmot {
namespace {

// A function-local static starts Winsock once however many threads ask at the same time,
// and its destructor gives it back at exit after every socket user is done.
struct WinsockSession {
    WinsockSession() {
        WSADATA data;
        ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession() {
        if (ok) ::WSACleanup();
    }
    bool ok = false;
};

} // namespace

bool winsockReady() {
    static const WinsockSession session;
    return session.ok;
}

std::string windowsErrorText(unsigned long error) {
    char text[256] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string message(text, length);
    // The system's texts end in a full stop and a line break that strerror's do not have.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : message;
}

} // namespace kelmot
