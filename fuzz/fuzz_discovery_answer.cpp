// Any datagram through the discovery answer decoder, and a decoded one back out again.
#include <cstdint>
#include <cstdlib>

#include "discovery/DiscoveryDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelmot::GatewayAnnouncement gateway;
    if (!kelmot::DiscoveryDatagram::decodeAnswer(data, size, gateway)) return 0;
    auto again = kelmot::DiscoveryDatagram::answer(gateway);
    kelmot::GatewayAnnouncement back;
    if (!kelmot::DiscoveryDatagram::decodeAnswer(again.data(), again.size(), back) ||
        !(back == gateway))
        std::abort();
    return 0;
}
