// The message-area texts of the debug listener and the gateway simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "diagnostics/DiagnosticText.h"

using namespace kelmot;

TEST(DiagnosticTextTest, BannerNamesThePortBetweenRulers) {
    // The banner opens with a 55-character ruler and the title line, then repeats the ruler before
    // the line naming the port.
    const std::string ruler(55, '#');
    std::string banner = DiagnosticText::listenerBanner(7723);
    EXPECT_EQ(0u, banner.find(ruler + "\n#    On-site Communication Gateway Diagnostic Tool\n"));
    EXPECT_NE(std::string::npos, banner.find("\n" + ruler +
                                             "\n# Waiting to hear from local "
                                             "gateways on port 7723 . . .\n\n"));
    // Counting the line breaks pins the layout, so any added or dropped line fails.
    EXPECT_EQ(6, std::count(banner.begin(), banner.end(), '\n'));
    EXPECT_NE(std::string::npos, banner.find("Brackwell Technologies Inc."));
    // A port above the signed 16-bit range is shown as it is.
    EXPECT_NE(std::string::npos, DiagnosticText::listenerBanner(40000).find("port 40000 . . ."));
}

TEST(DiagnosticTextTest, MessageAndSimulatorBlocks) {
    using namespace std::string_literals;
    EXPECT_EQ("Message Received 10:11:12 12/16/26 {ABC}\n",
              DiagnosticText::messageLine("10:11:12 12/16/26", "ABC"));
    // Even an empty message keeps its braces.
    EXPECT_EQ("Message Received t {}\n", DiagnosticText::messageLine("t", ""));
    EXPECT_EQ("\nSending {\n    00:90:E8:04:00:01\n}\n",
              DiagnosticText::sendingBlock("00:90:E8:04:00:01\n"));
    // Received text goes inside the braces unindented, while sent text is indented by four spaces.
    EXPECT_EQ("\nRecieved {\nACK a\nACK b\n}\n", DiagnosticText::receivedBlock("ACK a\nACK b\n"));
    // The block stops at the first zero byte, so "cd" is lost and no newline is added before the
    // closing brace.
    EXPECT_EQ("\nRecieved {\nab}\n", DiagnosticText::receivedBlock("ab\0cd"s));
    EXPECT_STREQ("<dr>\n</dr>\n", DiagnosticText::DataReport);
}
