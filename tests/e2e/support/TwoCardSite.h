#pragma once
// A laptop with two network cards on a site, all in namespaces made for one test: a PC
// namespace linked to two LAN namespaces on different subnets (its default route on the
// first), a third subnet routed behind the first LAN, and emulated gateways in each.
//   lan1: 10.91.0.0/24, gateways 10.91.0.17 to .20 (MACs 00:90:E8:00:00:01 on)
//   lan2: 10.92.0.0/24, but its gateways were given 10.9.9.1 to .3 (MACs ...:02:01 on)
//   far:  10.97.0.0/24 behind lan1, one gateway 10.97.0.17 (MAC ...:03:01)

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/Emulator.h"
#include "support/NamespacePair.h"

namespace kelmot::e2e {

class TwoCardSite {
public:
    /// Why the site cannot be made here (not root, no namespaces): the test is skipped.
    std::string unavailable;
    /// What failed while making an available site: the test fails.
    std::string problem;

    TwoCardSite() {
        if (::geteuid() != 0) {
            unavailable = "network namespaces need root; not run";
            return;
        }
        if (!net.add("pc")) {
            unavailable = "network namespaces are not allowed here: " + net.problem();
            return;
        }
        const bool linked =
            net.add("lan1") && net.add("lan2") && net.add("far") &&
            net.link("pc", "lan1", "10.91.0.1/24", "lan1", "up1", "10.91.0.2/24") &&
            net.link("pc", "lan2", "10.92.0.1/24", "lan2", "up2", "10.92.0.2/24") &&
            net.link("lan1", "down1", "10.97.0.1/24", "far", "up3", "10.97.0.2/24") &&
            net.ipIn("pc", {"route", "add", "default", "dev", "lan1"}) &&
            net.ipIn("pc", {"route", "add", "10.97.0.0/24", "via", "10.91.0.2"}) &&
            net.ipIn("lan1", {"route", "add", "local", "10.91.0.16/28", "dev", "lo"}) &&
            net.ipIn("lan2", {"route", "add", "local", "10.9.9.0/28", "dev", "lo"}) &&
            net.ipIn("lan2", {"route", "add", "default", "dev", "up2"}) &&
            net.ipIn("far", {"route", "add", "local", "10.97.0.16/28", "dev", "lo"}) &&
            net.ipIn("far", {"route", "add", "default", "via", "10.97.0.1"}) &&
            net.exec("lan1", {"sysctl", "-qw", "net.ipv4.ip_forward=1"}) &&
            // lan2's gateways answer from addresses the PC routes elsewhere.
            net.exec("pc", {"sysctl", "-qw", "net.ipv4.conf.all.rp_filter=0",
                            "net.ipv4.conf.lan2.rp_filter=0"});
        if (!linked) {
            problem = net.problem();
            return;
        }
        startGateways("lan1", {"--gateways", "4", "--base-address", "10.91.0.17"}) &&
            startGateways("lan2", {"--gateways", "3", "--base-address", "10.9.9.1", "--first-mac",
                                   "00:90:E8:00:02:01"}) &&
            startGateways("far", {"--gateways", "1", "--base-address", "10.97.0.17", "--first-mac",
                                  "00:90:E8:00:03:01"});
    }

    /// Makes the namespace of `role` drop the incoming datagrams that the nftables rule
    /// `match` selects ("udp dport 4800 numgen inc mod 3 < 1"), counting them; false with
    /// the reason when nftables is missing or not allowed.
    bool dropIncoming(const std::string& role, const std::string& match, std::string& why) {
        const std::string nft = findNft();
        if (nft.empty()) {
            why = "no nft program (nftables) found";
            return false;
        }
        const std::vector<std::vector<std::string>> steps = {
            {nft, "add", "table", "inet", "loss"},
            {nft, "add", "chain", "inet", "loss", "in", "{ type filter hook input priority 0; }"},
            {nft, "add", "rule", "inet", "loss", "in", match, "counter", "drop"},
        };
        for (const auto& step : steps) {
            std::string out, err;
            if (runToEnd(net.inside(role, step), out, err, Seconds(20)) != 0) {
                why = err;
                return false;
            }
        }
        return true;
    }

    /// How many datagrams the rule of dropIncoming dropped in `role`; -1 when unknown.
    int droppedIn(const std::string& role) {
        std::string out, err;
        runToEnd(net.inside(role, {findNft(), "list", "chain", "inet", "loss", "in"}), out, err,
                 Seconds(20));
        const auto at = out.find("counter packets ");
        if (at == std::string::npos) return -1;
        return std::atoi(out.c_str() + at + std::string("counter packets ").size());
    }

    /// The emulators of lan1, lan2 and far, in that order.
    Emulator& gateways(std::size_t n) { return *emulators.at(n); }
    Namespaces net;

    /// What the search says of a lan2 gateway (it is outside lan2's network).
    static std::string outsideAdvice(const std::string& mac, const std::string& address) {
        return "Gateway " + mac + " at " + address +
               " answered on lan2 (10.92.0.0/24) but is outside that network: this PC cannot "
               "reach it until lan2 has an address in its network or the gateway's address is "
               "changed";
    }

private:
    static std::string findNft() {
        for (const char* path : {"/usr/sbin/nft", "/sbin/nft", "/usr/bin/nft"})
            if (::access(path, X_OK) == 0) return path;
        return {};
    }

    bool startGateways(const std::string& role, std::vector<std::string> args) {
        args.insert(args.end(), {"--discovery-address", "0.0.0.0", "--allow-non-loopback"});
        emulators.push_back(std::make_unique<Emulator>(args, net.inside(role)));
        if (emulators.back()->ok()) return true;
        problem = role + ": " + emulators.back()->errors();
        return false;
    }

    std::vector<std::unique_ptr<Emulator>> emulators;
};

} // namespace kelmot::e2e
