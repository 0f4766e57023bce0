#pragma once
// The command line of the kelmot window: where the search and the gateway exchanges go,
// and which feature level the menus and pages are built for.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelmot {

/// What `kelmot` was started with; the defaults are the product's behaviour.
struct LaunchOptions {
    static constexpr int DefaultFeatureLevel = 1;
    static constexpr std::uint16_t DefaultSearchPort = 4800;
    static constexpr std::uint16_t DefaultGatewayPort = 6051;
    static constexpr std::uint16_t DefaultDebugPort = 7723;

    /// Overrides the "SEARCH_ADDRESS" setting when given: addresses and CIDR blocks,
    /// comma-separated, as the user wrote them.
    std::optional<std::string> searchAddress;
    std::uint16_t searchPort = DefaultSearchPort;
    std::uint16_t gatewayPort = DefaultGatewayPort;
    /// UDP port of the debug listener; the hidden option "--debug-port" moves it so a
    /// second window or a test can listen beside a running tool.
    std::uint16_t debugPort = DefaultDebugPort;
    int featureLevel = DefaultFeatureLevel;
    bool helpWanted = false;
    bool versionWanted = false;
    /// Build the window, report where the icon and the help book were found, and exit
    /// instead of running: 0 only when the window showed with both.
    bool selfCheck = false;

    /// Reads the arguments after the program name; false with `error` set for an unknown
    /// option, a missing or bad value. `out` is only changed on success.
    static bool parse(const std::vector<std::string>& args, LaunchOptions& out, std::string& error);
    /// The text of `kelmot --help`.
    static const char* usage();

    /// Pages and commands of a level exist only when the level is below 2, or when the
    /// engineer asked for a higher feature level.
    bool isFeatureEnabled(int level) const { return level < 2 || level <= featureLevel; }
};

} // namespace kelmot
