#pragma once
// The named temporary files of this process that a fatal signal must not leave behind. A
// file made unnamed (O_TMPFILE) goes with its last descriptor, whatever ends the process;
// one that had to get a name stays on disk after a kill unless someone removes it, and
// may hold a modem password. The list lives in storage reserved up front, so a signal
// handler can walk it and unlink every name without allocating or locking.

#include <cstddef>
#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

namespace kelmot {

/// Process-wide list of live named temporary files. Safe from any thread; the signal
/// handler's walk is async-signal-safe.
class TempFileRegistry {
public:
    /// How many names the list holds at once.
    static constexpr std::size_t Capacity = 64;
    /// Longest name the list takes, in bytes (PATH_MAX without its terminating zero).
    static constexpr std::size_t LongestName = 4095;

    /// Lists `name`; returns its slot for forget(), or -1 when the name is empty or too
    /// long or every slot is taken (the file then goes unlisted).
    static int add(const std::string& name);
    /// Drops the slot add() returned; -1 is ignored.
    static void forget(int slot);
    /// How many names are listed.
    static std::size_t count();

    /// Unlinks every listed file and empties the list; async-signal-safe (atomics and
    /// unlink only).
    static void unlinkAll();

    /// From now on SIGINT, SIGTERM and SIGHUP unlink every listed file and then end the
    /// process as the signal's default action would, so the parent still sees which signal
    /// ended it. A signal the process was started with ignored stays ignored. On Windows a
    /// console control handler does the same for Ctrl-C, Ctrl-Break and closing the console.
    static void removeOnFatalSignals();

    /// Holds SIGINT, SIGTERM and SIGHUP back from the calling thread while it lives, so
    /// creating a file and listing it (or unlinking and forgetting it) is one step for the
    /// handler.
    class SignalHold {
    public:
        SignalHold();
        ~SignalHold();
        SignalHold(const SignalHold&) = delete;
        SignalHold& operator=(const SignalHold&) = delete;

    private:
#ifndef _WIN32
        sigset_t saved;
#endif
        bool held = false;
    };

private:
    /// Deletes one listed file, ignoring failure. unlinkAll runs it from the POSIX signal
    /// handler, so there it must stay async-signal-safe (::unlink, never std::remove).
    static void removeFile(const char* name);
};

} // namespace kelmot
