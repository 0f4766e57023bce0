#pragma once
// Gateway work off the GUI thread. The exchange runs on a worker with its own link and
// client; the GUI thread shows an application-modal progress window that names the
// gateway, counts the seconds and offers Cancel, and keeps handling events meanwhile.

#include <functional>

#include <wx/string.h>

#include "gateway/GatewayLink.h"
#include "model/Device.h"
#include "model/ValueTypes.h"

class wxWindow;

namespace kelmot {

/// Runs one gateway exchange at a time behind a progress window.
class GatewayJob {
public:
    /// Name of the progress window (tests find it by it).
    static constexpr const char* WindowName = "gatewayProgress";

    /// The work of one job: runs on the worker with a cancellable copy of the link and
    /// returns a status code. It must touch only objects the GUI thread leaves alone until
    /// run() returns.
    using Work = std::function<int(const GatewayLink&)>;

    /// Runs `work` on a worker thread while the progress window (owned by `parent`'s top
    /// window) shows "Waiting for the gateway at <address>..."; returns the work's status
    /// on the GUI thread. Cancel (button, Escape or closing the window) ends the exchange
    /// and returns GwStatus::Cancelled after logging "Cancelled while waiting for the
    /// gateway at <address>"; callers then show no error.
    static int run(wxWindow* parent, const GatewayLink& link, const Ipv4Address& address,
                   const Work& work);

    /// A fetch of one section into a device (see GatewaySections).
    using Fetch = std::function<int(const GatewayLink&, Ipv4Address, Device&)>;

    /// Runs `fetch` over a copy of `device` behind the progress window; `fetched` is that
    /// copy afterwards (what the gateway sent, on success). The caller stores from it only
    /// when stillFor(its device, fetched.getMac()).
    static int fetchInto(wxWindow* parent, const GatewayLink& link, const Ipv4Address& address,
                         const Device& device, const Fetch& fetch, Device& fetched);

    /// Why the last job failed, in words (empty after a success or a cancel): what the
    /// worker noted, else what its status means over its link. Logged in the Status box
    /// as the job ends; failure boxes show it on their second line.
    static const wxString& lastFailureCause();

    /// Whether a job is running (its progress window is up).
    static bool running();

    /// The progress window's text for an address.
    static wxString busyText(const Ipv4Address& address);

    /// Whether an answer fetched for the device with `startedFor` may be stored into
    /// `device`: false (with a log line) when another device was selected meanwhile.
    static bool stillFor(const Device& device, const MacAddress& startedFor);
};

} // namespace kelmot
