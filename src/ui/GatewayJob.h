#pragma once
// Gateway work off the GUI thread. The exchange runs on the job runner's worker with its own
// link and client; the GUI thread shows an application-modal progress window that names the
// gateway, counts the seconds and offers Cancel, and keeps handling events meanwhile.

#include <functional>

#include <wx/string.h>

#include "gateway/GatewayLink.h"
#include "model/ValueTypes.h"
#include "ui/JobResult.h"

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

    /// Runs `work` on a worker thread (through the JobRunner) while the progress window
    /// (owned by `parent`'s top window) shows "Waiting for the gateway at <address>...";
    /// returns how it ended on the GUI thread, the worker joined. Cancel (button, Escape or
    /// closing the window) ends the exchange and returns GwStatus::Cancelled after logging
    /// "Cancelled while waiting for the gateway at <address>"; callers then show no error.
    /// A failure's cause is what the worker noted, else what its status means over its
    /// link; it is logged in the Status box as the job ends.
    static JobResult run(wxWindow* parent, const GatewayLink& link, const Ipv4Address& address,
                         const Work& work);

    /// Whether a job is running (its progress window is up).
    static bool running();

    /// The progress window's text for an address.
    static wxString busyText(const Ipv4Address& address);
};

} // namespace kelmot
