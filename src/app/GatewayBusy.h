#pragma once

#include <memory>

#include <wx/busyinfo.h>
#include <wx/utils.h>

#include "model/ValueTypes.h"

namespace kelmot {

/// While alive: a busy cursor and a notice naming the gateway the window waits for, so a
/// blocked window explains itself during an exchange.
class GatewayBusy {
public:
    /// `address` in network byte order.
    explicit GatewayBusy(const Ipv4Address& address);
    GatewayBusy(const GatewayBusy&) = delete;
    GatewayBusy& operator=(const GatewayBusy&) = delete;

    /// The notice's text for an address.
    static wxString noticeText(const Ipv4Address& address);

private:
    wxBusyCursor cursor;
    std::unique_ptr<wxBusyInfo> notice;
};

} // namespace kelmot
