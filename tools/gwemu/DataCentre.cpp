/*
 * Stands in for the data centre on one EventLoop. start binds three listeners in the order of
 * serviceNames. Two of them accept each connection and close it at once, while the third keeps
 * each client in clients and answers every line it receives. serveLineClient splits the stream
 * into lines, queues one answer per line in the client's unsent buffer and writes as much as the
 * socket takes, asking for POLLOUT only while some remains.
 */
#include "DataCentre.h"

#include "Report.h"
#include "platform/Socket.h"

namespace gwemu {
namespace {

// A line longer than this is answered in pieces rather than held without bound.
constexpr std::size_t MaxLine = 4096;
// Once this many answer bytes wait unsent, further lines are still counted but get no answer.
constexpr std::size_t MaxUnsent = 1 << 20;
// Line clients held at once; a further one is accepted and closed at once.
constexpr std::size_t MaxLineClients = 256;

// Indexed like ports, listeners and acceptors: 0 and 1 accept and close, 2 serves lines.
const char* const serviceNames[3] = {"datacentre-4001", "datacentre-6051", "line-server"};

} // namespace

DataCentre::~DataCentre() {
    for (auto& client : clients) {
        loop.unwatch(client.first);
        closeFd(client.first);
    }
    for (int fd : listeners) {
        if (fd >= 0) loop.unwatch(fd);
        closeFd(fd);
    }
}

bool DataCentre::start(std::uint32_t address, const std::uint16_t ports[3], std::string& error) {
    for (int i = 0; i < 3; ++i) {
        Endpoint at{address, ports[i]};
        listeners[i] = openTcpListener(at, error);
        if (listeners[i] < 0) return false;
        // The report shows the port actually bound rather than the one requested.
        at.port = boundPort(listeners[i]);
        report(std::string("listening ") + serviceNames[i] + " " + at.toString());
        acceptors[i] = std::make_unique<Acceptor>(loop, listeners[i], serviceNames[i]);
    }
    for (int i = 0; i < 2; ++i)
        loop.watch(listeners[i], POLLIN, [this, i](short) { acceptAndClose(i); });
    loop.watch(listeners[2], POLLIN, [this](short) { acceptLineClient(); });
    return true;
}

std::string DataCentre::answer(const std::string& line) {
    return "ACK " + line + "\n";
}

void DataCentre::acceptAndClose(int index) {
    Endpoint peer;
    int fd = acceptors[index]->accept(peer);
    if (fd < 0) return;
    report(std::string(serviceNames[index]) + " connection from " + peer.toString() +
           " accepted and closed");
    closeFd(fd);
}

void DataCentre::acceptLineClient() {
    Endpoint peer;
    int fd = acceptors[2]->accept(peer);
    if (fd < 0) return;
    if (clients.size() >= MaxLineClients) {
        report("line-server refused connection from " + peer.toString() + ": " +
               std::to_string(MaxLineClients) + " connections open");
        closeFd(fd);
        return;
    }
    clients[fd].peer = peer;
    report("line-server connection from " + peer.toString());
    loop.watch(fd, POLLIN, [this, fd](short revents) { serveLineClient(fd, revents); });
}

void DataCentre::serveLineClient(int fd, short revents) {
    LineClient& client = clients[fd];
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        long got = kelmot::Socket::receive(fd, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && !wouldBlock())) {
            report("line-server connection from " + client.peer.toString() + " closed after " +
                   std::to_string(client.lines) + " lines");
            // The client entry is gone after this, so the reference must not be used again, hence
            // the immediate return.
            dropLineClient(fd);
            return;
        }
        for (long i = 0; i < got; ++i) {
            char c = buffer[i];
            // A line ends at '\n' or when pending reaches MaxLine; a 5000-byte run without '\n' is
            // answered as a 4096-byte line, and the byte that overflowed starts the next piece.
            if (c != '\n' && client.pending.size() < MaxLine) {
                client.pending.push_back(c);
                continue;
            }
            // A trailing '\r' is dropped, so "ping\r\n" is answered "ACK ping\n".
            if (!client.pending.empty() && client.pending.back() == '\r') client.pending.pop_back();
            report("line-server received \"" + client.pending + "\"");
            if (client.unsent.size() < MaxUnsent) client.unsent += answer(client.pending);
            ++client.lines;
            client.pending.clear();
            if (c != '\n') client.pending.push_back(c);
        }
    }
    while (!client.unsent.empty()) {
        long sent = kelmot::Socket::send(fd, client.unsent.data(), client.unsent.size());
        if (sent <= 0) break;
        client.unsent.erase(0, static_cast<std::size_t>(sent));
    }
    // POLLOUT is asked for only while answers wait, so a writable socket wakes the loop just when
    // there is something left to send.
    loop.setEvents(fd, client.unsent.empty() ? POLLIN : POLLIN | POLLOUT);
}

void DataCentre::dropLineClient(int fd) {
    loop.unwatch(fd);
    clients.erase(fd);
    closeFd(fd);
}

} // namespace gwemu
