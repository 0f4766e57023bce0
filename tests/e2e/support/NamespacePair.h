#pragma once
// Two network namespaces joined by a veth pair, made for one test and deleted with it, so
// a test can broadcast without reaching any real interface. The veth ends are created
// inside the namespaces, so nothing is ever added to the machine's own namespace, and
// namespaces that a killed earlier run left behind are deleted before new ones are made.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace kelmot::e2e {

class NamespacePair {
public:
    /// Every namespace of these tests is named "kelmot-e2e-PID-a" or "-b".
    static constexpr const char* Prefix = "kelmot-e2e-";

    /// The names and addresses of the two veth ends (prefix length included), and a range
    /// that B takes as its own on its loopback interface, for services on many addresses.
    struct Layout {
        std::string linkA = "va";
        std::string linkB = "vb";
        std::string addressA = "10.99.0.1/24";
        std::string addressB = "10.99.0.2/24";
        std::string localRangeB = "10.98.0.0/23";
    };

    /// Creates both namespaces and the link between them; A gets a default route on its
    /// veth. Check created() (false: namespaces are not allowed here) and then ok().
    explicit NamespacePair(const Layout& layout) {
        ip = findIp();
        if (ip.empty()) {
            problem_ = "no ip program (iproute2) found";
            return;
        }
        deleteStale();
        const std::string tag = Prefix + std::to_string(::getpid());
        nameA = tag + "-a";
        nameB = tag + "-b";
        if (!run({"netns", "add", nameA})) return;
        madeA = true;
        if (!run({"netns", "add", nameB})) return;
        madeB = true;
        created_ = true;
        const std::string& va = layout.linkA;
        const std::string& vb = layout.linkB;
        ok_ = run({"-n", nameA, "link", "add", va, "type", "veth", "peer", "name", vb, "netns",
                   nameB}) &&
              run({"-n", nameA, "addr", "add", layout.addressA, "brd", "+", "dev", va}) &&
              run({"-n", nameB, "addr", "add", layout.addressB, "brd", "+", "dev", vb}) &&
              run({"-n", nameA, "link", "set", "lo", "up"}) &&
              run({"-n", nameB, "link", "set", "lo", "up"}) &&
              run({"-n", nameA, "link", "set", va, "up"}) &&
              run({"-n", nameB, "link", "set", vb, "up"}) &&
              run({"-n", nameA, "route", "add", "default", "dev", va}) &&
              run({"-n", nameB, "route", "add", "local", layout.localRangeB, "dev", "lo"});
    }
    ~NamespacePair() {
        if (madeB) run({"netns", "delete", nameB});
        if (madeA) run({"netns", "delete", nameA});
    }
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    /// Both namespaces exist.
    bool created() const { return created_; }
    /// Both exist and are linked and addressed.
    bool ok() const { return ok_; }
    /// What failed, with the ip program's own message.
    const std::string& problem() const { return problem_; }

    const std::string& a() const { return nameA; }
    const std::string& b() const { return nameB; }

    /// The command line that runs `argv` (argv[0] a path) inside the namespace `name`.
    std::vector<std::string> inside(const std::string& name,
                                    const std::vector<std::string>& argv = {}) const {
        std::vector<std::string> wrapped = {ip, "netns", "exec", name};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

    /// The names of the namespaces that exist now.
    static std::vector<std::string> existing() {
        std::string out, err;
        runToEnd({findIp(), "netns", "list"}, out, err, Seconds(10));
        std::vector<std::string> names;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::string name = line.substr(0, line.find(' ')); // "NAME (id: N)"
            if (!name.empty()) names.push_back(name);
        }
        return names;
    }

    /// Whether a namespace of that name exists now.
    static bool exists(const std::string& name) {
        const auto names = existing();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    /// The ip program (iproute2), or "" when there is none.
    static std::string findIp() {
        for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
            if (::access(path, X_OK) == 0) return path;
        return {};
    }

private:
    // A namespace of ours whose process is gone was left by a run that was killed before
    // it could clean up (a destructor does not run on SIGKILL).
    void deleteStale() {
        const std::string prefix = Prefix;
        for (const std::string& name : existing()) {
            if (name.rfind(prefix, 0) != 0) continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            const bool gone = pid <= 0 || pid == ::getpid() ||
                              (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
            if (gone) run({"netns", "delete", name});
        }
    }

    bool run(std::vector<std::string> args) {
        args.insert(args.begin(), ip);
        std::string out, err;
        if (runToEnd(args, out, err, Seconds(20)) == 0) return true;
        if (problem_.empty()) {
            std::string command;
            for (const std::string& arg : args)
                command += (command.empty() ? "" : " ") + arg;
            problem_ = "'" + command + "' failed: " + err;
        }
        return false;
    }

    std::string ip;
    std::string nameA;
    std::string nameB;
    bool madeA = false;
    bool madeB = false;
    bool created_ = false;
    bool ok_ = false;
    std::string problem_;
};

/// Moves the calling thread into a named network namespace until the object goes. Sockets
/// it creates meanwhile belong to that namespace and keep working after it returns, so a
/// test can run one step of an in-process program (a window's search) inside it.
class ThreadInNamespace {
public:
    explicit ThreadInNamespace(const std::string& name) {
        home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        entered = home >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) ::close(target);
    }
    ~ThreadInNamespace() {
        if (entered) ::setns(home, CLONE_NEWNET);
        if (home >= 0) ::close(home);
    }
    ThreadInNamespace(const ThreadInNamespace&) = delete;
    ThreadInNamespace& operator=(const ThreadInNamespace&) = delete;

    bool ok() const { return entered; }

private:
    int home = -1;
    bool entered = false;
};

} // namespace kelmot::e2e
