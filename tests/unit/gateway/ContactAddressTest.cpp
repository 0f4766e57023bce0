// The one rule for where a device is reached, shared by the window and the fleet runs.
#include <gtest/gtest.h>

#include "gateway/ContactAddress.h"
#include "support/DeviceFixtures.h"

using namespace kelmot;
using namespace kelmot::test;

TEST(ContactAddressTest, OnlyANonZeroSeek0AddressIsAContact) {
    Ipv4Address address;
    EXPECT_EQ(contactOf(gateway("00:90:E8:00:00:01", "127.0.0.11"), address), Contact::Known);
    EXPECT_EQ(address.toString(), "127.0.0.11");

    Ipv4Address untouched = Ipv4Address::fromHostOrder(0x0A000001);
    EXPECT_EQ(contactOf(gateway("00:90:E8:00:00:01", ""), untouched), Contact::Missing);
    EXPECT_EQ(contactOf(gateway("00:90:E8:00:00:01", "0.0.0.0"), untouched), Contact::Unset);
    EXPECT_EQ(untouched.toString(), "10.0.0.1");
}
