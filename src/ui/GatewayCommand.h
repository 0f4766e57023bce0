#pragma once
// One command to the selected gateway, run the same way from every page and window: find
// its address (and say so in the Status box), ask or read what the command needs, run the
// exchange behind the progress window, stay quiet after a cancel, report a failure in the
// Status box and in a box that names the cause, store an answer only into the device it
// was asked for, and finish with the command's own success step.

#include <functional>

#include <wx/string.h>

#include "gateway/GatewayLink.h"
#include "model/Device.h"
#include "model/ValueTypes.h"

class wxWindow;

namespace kelmot {

/// The steps of one gateway command; the caller fills in what differs and calls run().
class GatewayCommand {
public:
    /// The exchange, on the worker: its own link, the gateway's address and its own copy of
    /// the device, made just before it starts (a retrieve fills it in). Anything else it
    /// reads is a copy too; what it writes besides the device, the GUI thread reads only
    /// after run() has returned.
    using Exchange = std::function<int(const GatewayLink&, const Ipv4Address&, Device&)>;

    /// How a command ended.
    enum class End {
        NoContact,  ///< the device has no address to reach it at
        NotStarted, ///< the preparation ended it (a question answered No, no file chosen)
        Cancelled,  ///< the user cancelled the exchange
        Failed,     ///< reported in the Status box (and the failure box)
        NotStored,  ///< the answer came for a device no longer selected
        Done        ///< the success step ran
    };

    /// What a failure shows after the job has logged its cause.
    struct Failure {
        /// The command's own line(s) for the failed status.
        std::function<void(const Ipv4Address& address, int status)> log;
        /// The box's caption; no box when empty.
        wxString caption;
        /// The box's first line; the cause, when known, follows on the second.
        wxString text;
    };

    /// Runs with `parent`'s window as owner of the progress window and the boxes, over a
    /// copy of `link`.
    GatewayCommand(wxWindow* parent, const GatewayLink& link);

    /// The Applications page ends without the "No device selected" line.
    bool quietWithoutContact = false;
    /// Once the address is known, before anything is sent: asks a question that names the
    /// gateway, has a file chosen, reads the page. Returns the exchange, holding copies of
    /// what it needs; an empty one ends the command without a word. Commands that need
    /// nothing of the kind set `exchange` instead.
    std::function<Exchange(const Ipv4Address& address)> prepare;
    Exchange exchange;
    Failure failure;
    /// A retrieve's step: takes the answer into the device, and runs only while that device
    /// is still the one selected (else a line says the answer was not stored).
    std::function<void(const Ipv4Address& address, const Device& answer)> store;
    /// A command's step after a success (after `store`, for a retrieve): its line and box.
    std::function<void(const Ipv4Address& address)> succeeded;

    /// Runs the command for `device` at its contact address.
    End run(const Device& device);
    /// Runs it at an address found before (a window opened for one gateway asks it again);
    /// the exchange gets an empty device, and nothing is stored into one.
    End runAt(const Ipv4Address& address);

    /// The device's contact address into `address`: logs "Device selected at address %s",
    /// or "No device selected" and returns false when it has none.
    static bool contactAddress(const Device& device, Ipv4Address& address);
    /// "<action> failed with error <code>:<text>", the failure line of most commands.
    static wxString failedWithError(const wxString& action, int status);
    /// The failure of most commands that send a page: that line as an error, then the box.
    static Failure failedWithError(const wxString& action, const wxString& caption,
                                   const wxString& text);

private:
    End exchangeWith(const Ipv4Address& address, const Device& device, bool storesInto);
    /// Whether an answer fetched for the device with `askedFor` may go into `device`:
    /// false, with a line in the Status box, when another device was selected meanwhile.
    static bool stillFor(const Device& device, const MacAddress& askedFor);

    wxWindow* parent;
    GatewayLink link;
};

} // namespace kelmot
