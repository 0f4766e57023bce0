/*
 * While a GatewayBusy object lives, it holds a busy cursor and a wxBusyInfo notice naming the
 * gateway's address.
 */
#include "app/GatewayBusy.h"

#include <wx/app.h>

namespace kelmot {

wxString GatewayBusy::noticeText(const Ipv4Address& address) {
    return wxString::Format("Waiting for the gateway at %s...", address.toString());
}

// The notice is parented to the application's top window when an application object exists, and to
// no window otherwise.
GatewayBusy::GatewayBusy(const Ipv4Address& address)
    : notice(std::make_unique<wxBusyInfo>(wxBusyInfoFlags()
                                              .Parent(wxTheApp ? wxTheApp->GetTopWindow() : nullptr)
                                              .Text(noticeText(address)))) {}

} // namespace kelmot
