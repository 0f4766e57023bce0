#include "gateway/ContactAddress.h"

#include "model/NetworkSetting.h"
#include "model/SessionEdits.h"

namespace kelmot {

Contact contactOf(const Device& device, Ipv4Address& address) {
    NetworkSetting contact;
    if (!device.getNetworkSettings().getInterface(SessionEdits::ContactKey, contact))
        return Contact::Missing;
    if (contact.networkIP.raw() == 0) return Contact::Unset;
    address = contact.networkIP;
    return Contact::Known;
}

} // namespace kelmot
