#pragma once
// Network namespaces made for one test and deleted with it, joined by veth links, so a
// test can broadcast and route without reaching any real interface. Every veth is created
// inside a namespace, so nothing is ever added to the machine's own namespace, and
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

class Namespaces {
public:
    /// Every namespace of these tests is named "kelmot-e2e-PID-ROLE".
    static constexpr const char* Prefix = "kelmot-e2e-";

    Namespaces() {
        ip = findIp();
        if (ip.empty()) {
            problem_ = "no ip program (iproute2) found";
            return;
        }
        deleteStale();
    }
    ~Namespaces() {
        for (auto made = names.rbegin(); made != names.rend(); ++made)
            run({"netns", "delete", *made});
    }
    Namespaces(const Namespaces&) = delete;
    Namespaces& operator=(const Namespaces&) = delete;

    /// Makes the namespace of a role ("pc", "lan1"), its loopback up; false (see problem())
    /// when namespaces are not allowed here.
    bool add(const std::string& role) {
        if (ip.empty()) return false;
        if (!run({"netns", "add", name(role)})) return false;
        names.push_back(name(role));
        return run({"-n", name(role), "link", "set", "lo", "up"});
    }

    /// A veth link from `roleA` (interface `ifA`, address with prefix, "" for none) to
    /// `roleB`, both ends up.
    bool link(const std::string& roleA, const std::string& ifA, const std::string& addressA,
              const std::string& roleB, const std::string& ifB, const std::string& addressB) {
        return run({"-n", name(roleA), "link", "add", ifA, "type", "veth", "peer", "name", ifB,
                    "netns", name(roleB)}) &&
               (addressA.empty() ||
                run({"-n", name(roleA), "addr", "add", addressA, "brd", "+", "dev", ifA})) &&
               (addressB.empty() ||
                run({"-n", name(roleB), "addr", "add", addressB, "brd", "+", "dev", ifB})) &&
               run({"-n", name(roleA), "link", "set", ifA, "up"}) &&
               run({"-n", name(roleB), "link", "set", ifB, "up"});
    }

    /// `ip -n NAME args...` for a role.
    bool ipIn(const std::string& role, std::vector<std::string> args) {
        args.insert(args.begin(), {"-n", name(role)});
        return run(args);
    }

    /// Runs a program inside a role's namespace to its end; true when it exits 0.
    bool exec(const std::string& role, const std::vector<std::string>& argv) {
        std::vector<std::string> args = {"netns", "exec", name(role)};
        args.insert(args.end(), argv.begin(), argv.end());
        return run(args);
    }

    /// The command line that runs `argv` (argv[0] a path) inside a role's namespace.
    std::vector<std::string> inside(const std::string& role,
                                    const std::vector<std::string>& argv = {}) const {
        std::vector<std::string> wrapped = {ip, "netns", "exec", name(role)};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

    std::string name(const std::string& role) const {
        return Prefix + std::to_string(::getpid()) + "-" + role;
    }
    /// What failed, with the ip program's own message.
    const std::string& problem() const { return problem_; }

    /// The names of the namespaces that exist now.
    static std::vector<std::string> existing() {
        std::string out, err;
        runToEnd({findIp(), "netns", "list"}, out, err, Seconds(10));
        std::vector<std::string> found;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::string entry = line.substr(0, line.find(' ')); // "NAME (id: N)"
            if (!entry.empty()) found.push_back(entry);
        }
        return found;
    }

    /// Whether a namespace of that name exists now.
    static bool exists(const std::string& name) {
        const auto found = existing();
        return std::find(found.begin(), found.end(), name) != found.end();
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
        for (const std::string& stale : existing()) {
            if (stale.rfind(prefix, 0) != 0) continue;
            const long pid = std::strtol(stale.c_str() + prefix.size(), nullptr, 10);
            const bool gone = pid <= 0 || pid == ::getpid() ||
                              (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
            if (gone) run({"netns", "delete", stale});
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
    std::vector<std::string> names;
    std::string problem_;
};

/// Two namespaces, A and B, joined by one veth link; A's default route is on it.
class NamespacePair {
public:
    static constexpr const char* Prefix = Namespaces::Prefix;

    /// The names and addresses of the two veth ends (prefix length included), and a range
    /// that B takes as its own on its loopback interface, for services on many addresses.
    struct Layout {
        std::string linkA = "va";
        std::string linkB = "vb";
        std::string addressA = "10.99.0.1/24";
        std::string addressB = "10.99.0.2/24";
        std::string localRangeB = "10.98.0.0/23";
    };

    /// Check created() (false: namespaces are not allowed here) and then ok().
    explicit NamespacePair(const Layout& layout) {
        created_ = net.add("a") && net.add("b");
        ok_ = created_ &&
              net.link("a", layout.linkA, layout.addressA, "b", layout.linkB, layout.addressB) &&
              net.ipIn("a", {"route", "add", "default", "dev", layout.linkA}) &&
              net.ipIn("b", {"route", "add", "local", layout.localRangeB, "dev", "lo"});
    }

    bool created() const { return created_; }
    bool ok() const { return ok_; }
    const std::string& problem() const { return net.problem(); }
    std::string a() const { return net.name("a"); }
    std::string b() const { return net.name("b"); }

    /// The command line that runs `argv` (argv[0] a path) inside the namespace `name`.
    std::vector<std::string> inside(const std::string& name,
                                    const std::vector<std::string>& argv = {}) const {
        std::vector<std::string> wrapped = {Namespaces::findIp(), "netns", "exec", name};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        return wrapped;
    }

    static std::vector<std::string> existing() { return Namespaces::existing(); }
    static bool exists(const std::string& name) { return Namespaces::exists(name); }
    static std::string findIp() { return Namespaces::findIp(); }

private:
    Namespaces net;
    bool created_ = false;
    bool ok_ = false;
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
