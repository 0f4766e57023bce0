/*
 * Builds the plain strings the listener and simulator append to their message areas; each function
 * returns a fresh string, and they share only the 55-character ruler of '#'.
 */
#include "diagnostics/DiagnosticText.h"

namespace kelmot {
namespace {

const std::string ruler(55, '#');

} // namespace

std::string DiagnosticText::listenerBanner(std::uint16_t port) {
    // The port is written unsigned: a listener moved above 32767 must not show a
    // negative number.
    return ruler + "\n" + "#    On-site Communication Gateway Diagnostic Tool\n" +
           "#    Copyright (c) Brackwell Technologies Inc.\n" + ruler + "\n" +
           "# Waiting to hear from local gateways on port " + std::to_string(port) + " . . .\n\n";
}

// With stamp "T" and text "hi" the line is "Message Received T {hi}" and a line feed.
std::string DiagnosticText::messageLine(std::string_view stamp, std::string_view text) {
    std::string line = "Message Received ";
    line.append(stamp);
    line += " {";
    line.append(text);
    line += "}\n";
    return line;
}

std::string DiagnosticText::sendingBlock(std::string_view text) {
    std::string block = "\nSending {\n    ";
    block.append(text);
    block += "}\n";
    return block;
}

std::string DiagnosticText::receivedBlock(std::string_view bytes) {
    std::string block = "\nRecieved {\n";
    // find gives npos when there is no zero byte and substr then keeps every byte; "ab\0cd" gives
    // "ab".
    block.append(bytes.substr(0, bytes.find('\0')));
    block += "}\n";
    return block;
}

} // namespace kelmot
