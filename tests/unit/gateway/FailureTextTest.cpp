// The cause line the window shows under a failure: it must name the time-out actually in
// force and never blame the gateway for what the tool found itself.
#include <gtest/gtest.h>

#include <string>

#include "gateway/FailureText.h"
#include "protocol/GatewayMessage.h"

using namespace kelmot;

TEST(FailureTextTest, EachKindOfFailureReadsAsItsCause) {
    GatewayLink link;
    link.setTimeouts(120000, 15000);
    GatewayLink quick;
    quick.setTimeouts(300, 300);
    quick.setDeadline(2500);
    struct Case {
        int status;
        const GatewayLink* over;
        std::string cause;
    } cases[] = {
        {GwStatus::NoError, &link, ""},
        {GwStatus::Cancelled, &link, ""},
        {GwStatus::Timeout, &link, "no answer within 120 s"},
        {GwStatus::Timeout, &quick, "no answer within 0.3 s"},
        {GwStatus::DeadlinePassed, &quick, "no complete answer within the deadline of 2.5 s"},
        {GwStatus::DeadlinePassed, &link, "no complete answer within the deadline of 1200 s"},
        {GwStatus::NoConnection, &link, "the gateway could not be reached (status 15)"},
        {GwStatus::ConnectionRefused, &link, "the gateway refused the connection (status 14)"},
        {GwStatus::CrcMismatch, &link, "the answer arrived damaged (status 2, CRC mismatch)"},
        {GwStatus::NotImplemented, &link,
         "the gateway refused: status 5 (Requested class or function is not implemented)"},
        // Found by the tool itself as often as sent by a gateway: no culprit named.
        {GwStatus::LessData, &link, "status 3 (Less data than expected)"},
        {GwStatus::SourceAccessFailed, &link, std::string("status 16 (") + statusName(16) + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(c.cause, describeFailure(c.status, *c.over));
    }
}
