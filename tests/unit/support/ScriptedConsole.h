#pragma once
// A gateway console in memory for the firmware update's steps: a transceiver that echoes
// what is typed and answers commands by script, on a fake time line that pauses and reads
// advance without real waiting.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MonotonicClock.h"
#include "platform/Sleeper.h"
#include "update/SerialXVR.h"

namespace kelmot::test {

/// Told of every pause before it is recorded.
class PauseListener {
public:
    virtual ~PauseListener() = default;
    /// True when the pause is accounted for and should not be recorded as a step.
    virtual bool paused(int milliseconds) = 0;
};

/// Fake sleeper and monotonic clock: a pause moves the clock on at once.
class FakeTime : public Sleeper, public MonotonicClock {
public:
    void sleepMs(int milliseconds) override {
        if (milliseconds > 0) now += milliseconds;
        if (listener && listener->paused(milliseconds)) return;
        pauses.push_back(milliseconds);
    }
    std::int64_t milliseconds() const override { return now; }
    void advance(std::int64_t milliseconds) { now += milliseconds; }
    void setNow(std::int64_t milliseconds) { now = std::max(now, milliseconds); }

    std::vector<int> pauses; ///< pauses that were not part of typing a command
    PauseListener* listener = nullptr;

private:
    std::int64_t now = 1000000;
};

/// One piece of console output that a command (or the script) produces.
struct Output {
    std::string text;
    std::int64_t delayMs = 0; ///< after the command's line end
    bool failRead = false;    ///< the read that reaches this point fails (-1)
    bool silence = false;     ///< from here on the console neither echoes nor answers
};

inline Output text(std::string bytes) {
    return Output{std::move(bytes)};
}
inline Output later(std::int64_t delayMs, std::string bytes) {
    return Output{std::move(bytes), delayMs};
}
inline Output readFails() {
    return Output{"", 0, true};
}
inline Output goesSilent() {
    return Output{"", 0, false, true};
}

/// What "ifconfig eth0" prints on a gateway with `address`.
inline std::string ifconfigAnswer(const std::string& address) {
    return "eth0      Link encap:Ethernet  HWaddr 00:11:22:33:44:55  \r\n"
           "          inet addr:" +
           address +
           "  Bcast:192.168.1.255  Mask:255.255.255.0\r\n"
           "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\r\n# ";
}

/// The scripted console. Reads follow the serial time-out rule on the fake clock: a silent
/// read of n bytes takes 10 ms per byte plus 50 ms, a read that gets data ends 50 ms after
/// it (at once when it filled the request).
class ScriptedXVR : public SerialXVR, private PauseListener {
public:
    explicit ScriptedXVR(FakeTime& time) : time(time) { time.listener = this; }
    ~ScriptedXVR() override { time.listener = nullptr; }

    /// Adds a reply for the next run of `command`; a command run more often than it has
    /// replies gets its last one again. A key ending in "*" matches by prefix.
    ScriptedXVR& on(const std::string& command, std::vector<Output> reply) {
        replies[command].push_back(std::move(reply));
        return *this;
    }
    /// Output that appears `delayMs` from now, unasked.
    void print(std::int64_t delayMs, const std::string& bytes) {
        schedule(Output{bytes, delayMs}, time.milliseconds());
    }

    bool open() override {
        ++opens;
        return openResult;
    }
    void close() override { ++closes; }
    void flush() override {}

    int write(const char* buffer, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i)
            typed(buffer[i]);
        return static_cast<int>(count);
    }

    int read(char* buffer, std::size_t count) override {
        owedPause();
        journal.push_back("read " + std::to_string(count));
        // A step that never stops reading would hang the test: fail it, and end every
        // read loop of the steps with a failed read.
        if (++reads > maxReads) {
            ADD_FAILURE() << "the console was read more than " << maxReads << " times";
            return -1;
        }
        const std::int64_t window = 10 * static_cast<std::int64_t>(count) + 50;
        dropEmpty();
        if (count == 0) return 0;
        if (pending.empty() || pending.front().at > time.milliseconds() + window) {
            time.advance(window);
            return 0;
        }
        time.setNow(pending.front().at);
        if (pending.front().failRead) {
            pending.pop_front();
            return -1;
        }
        std::size_t got = 0;
        while (got < count && !pending.empty() && pending.front().at <= time.milliseconds() &&
               !pending.front().failRead) {
            Chunk& chunk = pending.front();
            const std::size_t take = std::min(count - got, chunk.bytes.size());
            std::memcpy(buffer + got, chunk.bytes.data(), take);
            got += take;
            chunk.bytes.erase(0, take);
            dropEmpty();
        }
        if (got < count) time.advance(50);
        return static_cast<int>(got);
    }

    bool openResult = true;
    bool echo = true;
    int maxReads = 2000;
    std::string echoLineEnd = "\r\n";

    int opens = 0;
    int closes = 0;
    std::string written;                    ///< every byte, as typed
    std::vector<std::string> commands;      ///< each line typed, in order
    std::vector<std::int64_t> commandTimes; ///< clock when each line ended
    std::vector<std::string> journal;       ///< "> command", "read N", "pause N"
    int typingFaults = 0;                   ///< typed bytes not followed by their own pause

private:
    struct Chunk {
        std::int64_t at;
        std::string bytes;
        bool failRead;
    };

    bool paused(int milliseconds) override {
        if (owed == 0) {
            journal.push_back("pause " + std::to_string(milliseconds));
            return false;
        }
        if (milliseconds != owed) ++typingFaults;
        owed = 0;
        return true;
    }

    void owedPause() {
        if (owed != 0) ++typingFaults;
        owed = 0;
    }

    void typed(char byte) {
        owedPause();
        written += byte;
        owed = byte == '\r' ? 3 : 10;
        if (byte != '\r') {
            line += byte;
            if (echo && !dead) schedule(Output{std::string(1, byte)}, time.milliseconds());
            return;
        }
        if (echo && !dead) schedule(Output{echoLineEnd}, time.milliseconds());
        commands.push_back(line);
        commandTimes.push_back(time.milliseconds());
        journal.push_back("> " + line);
        if (!dead) answer(line);
        line.clear();
    }

    void answer(const std::string& command) {
        auto found = replies.find(command);
        if (found == replies.end()) {
            found = std::find_if(replies.begin(), replies.end(), [&](const auto& entry) {
                const std::string& key = entry.first;
                return !key.empty() && key.back() == '*' &&
                       command.compare(0, key.size() - 1, key, 0, key.size() - 1) == 0;
            });
        }
        if (found == replies.end()) return;
        int& run = runs[found->first];
        const auto& list = found->second;
        const auto& reply =
            list[std::min<std::size_t>(static_cast<std::size_t>(run), list.size() - 1)];
        ++run;
        for (const Output& output : reply) {
            if (output.silence) {
                dead = true;
                break;
            }
            schedule(output, time.milliseconds());
        }
    }

    void schedule(const Output& output, std::int64_t from) {
        Chunk chunk{from + output.delayMs, output.text, output.failRead};
        auto at = std::upper_bound(pending.begin(), pending.end(), chunk.at,
                                   [](std::int64_t t, const Chunk& c) { return t < c.at; });
        pending.insert(at, chunk);
    }

    void dropEmpty() {
        while (!pending.empty() && pending.front().bytes.empty() && !pending.front().failRead)
            pending.pop_front();
    }

    FakeTime& time;
    std::map<std::string, std::vector<std::vector<Output>>> replies;
    std::map<std::string, int> runs;
    std::deque<Chunk> pending;
    std::string line;
    int owed = 0;
    int reads = 0;
    bool dead = false;
};

} // namespace kelmot::test
