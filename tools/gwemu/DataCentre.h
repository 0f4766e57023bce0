#pragma once
// The data-centre stand-in: two ports that accept and close (what the connectivity test
// checks) and a line server that answers each line with one line (for the simulator).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "EventLoop.h"
#include "Net.h"

namespace gwemu {

class DataCentre {
public:
    explicit DataCentre(EventLoop& loop) : loop(loop) {}
    ~DataCentre();
    DataCentre(const DataCentre&) = delete;
    DataCentre& operator=(const DataCentre&) = delete;

    /// Binds the two accept-and-close ports and the line server on `address`; reports each
    /// bound service. False with `error` when one cannot be bound.
    bool start(std::uint32_t address, const std::uint16_t ports[3], std::string& error);

    /// The answer to one line received by the line server.
    static std::string answer(const std::string& line);

private:
    struct LineClient {
        Endpoint peer;
        std::string pending;
        std::string unsent;
        int lines = 0;
    };
    void acceptAndClose(int index);
    void acceptLineClient();
    void serveLineClient(int fd, short revents);
    void dropLineClient(int fd);

    EventLoop& loop;
    int listeners[3] = {-1, -1, -1};
    std::unique_ptr<Acceptor> acceptors[3];
    std::map<int, LineClient> clients;
};

} // namespace gwemu
