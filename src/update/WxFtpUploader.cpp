#include "update/WxFtpUploader.h"

#include <cstdio>

#include <wx/protocol/ftp.h>
#include <wx/sckaddr.h>
#include <wx/socket.h>

#include "platform/Trace.h"

namespace kelmot {
namespace {

wxString fromBytes(const std::string& text) {
    return wxString(text.data(), wxConvISO8859_1, text.size());
}

std::string toBytes(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

// The port of a "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" reply; 0 when unreadable.
unsigned short passivePort(const std::string& reply) {
    const std::size_t open = reply.find('(');
    if (open == std::string::npos) return 0;
    int parts[6] = {};
    if (std::sscanf(reply.c_str() + open + 1, "%d,%d,%d,%d,%d,%d", &parts[0], &parts[1], &parts[2],
                    &parts[3], &parts[4], &parts[5]) != 6)
        return 0;
    if (parts[4] < 0 || parts[4] > 255 || parts[5] < 0 || parts[5] > 255) return 0;
    return static_cast<unsigned short>(parts[4] * 256 + parts[5]);
}

} // namespace

// wxFTP with the control connection blocking wherever it was made, and with its reply
// reader reachable for the end of an upload whose data connection is our own.
class WxFtpUploader::Session : public wxFTP {
public:
    Session() {
        SetFlags(wxSOCKET_BLOCK | wxSOCKET_WAITALL);
        SetNotify(0);
        SetTimeout(timeoutSeconds);
    }
    char reply() { return GetResult(); }
    // wxFTP's own Close() may log a failed QUIT; a worker must leave the log alone.
    void quit() {
        if (IsConnected()) SendCommand("QUIT");
        wxSocketClient::Close();
    }
};

WxFtpUploader::WxFtpUploader() = default;

WxFtpUploader::~WxFtpUploader() {
    close();
}

bool WxFtpUploader::connect(const std::string& host, std::uint16_t port, const std::string& user,
                            const std::string& password) {
    close();
    failure.clear();
    ftp = std::make_unique<Session>();
    ftp->SetUser(fromBytes(user));
    ftp->SetPassword(fromBytes(password));
    if (!ftp->Connect(fromBytes(host), port)) {
        traceLine(TraceChannel::Err, "WxFtpUploader::connect: FTP login to " + host + ":" +
                                         std::to_string(port) +
                                         " failed: " + toBytes(ftp->GetLastResult()));
        // A reply means the server is there and said no, to the user or the password (its
        // own words are lost: the client says goodbye after a refused login).
        failure = ftp->GetLastResult().empty() ? "The FTP server did not answer"
                                               : "The FTP server refused the login";
        ftp.reset();
        return false;
    }
    peer = host;
    return true;
}

bool WxFtpUploader::setBinary() {
    // SendCommand rather than SetBinary: the latter logs its failure through wx.
    return ftp && ftp->SendCommand("TYPE I") == '2';
}

bool WxFtpUploader::upload(const std::string& remotePath, std::istream& content) {
    if (!ftp) return false;
    // wxFTP makes its own data connection non-blocking, and a non-blocking wx socket is
    // watched by the GUI thread's event loop, which would then race the worker that
    // writes to it. The data connection here blocks and is ours alone.
    if (ftp->SendCommand("PASV") != '2') return false;
    const unsigned short dataPort = passivePort(toBytes(ftp->GetLastResult()));
    if (dataPort == 0) return false;
    wxIPV4address address;
    // The control connection's peer, not the reply's address: a gateway behind NAT may
    // name an address we cannot reach.
    address.Hostname(fromBytes(peer));
    address.Service(dataPort);
    wxSocketClient data(wxSOCKET_BLOCK | wxSOCKET_WAITALL);
    data.SetTimeout(timeoutSeconds);
    if (!data.Connect(address, true)) return false;
    if (ftp->SendCommand("STOR " + fromBytes(remotePath)) != '1') return false;

    char block[8192];
    bool written = true;
    while (written && content) {
        content.read(block, sizeof block);
        const std::streamsize got = content.gcount();
        if (got <= 0) break;
        data.Write(block, static_cast<wxUint32>(got));
        written = !data.Error() && data.LastCount() == static_cast<wxUint32>(got);
    }
    const bool wholeFile = written && content.eof();
    // Closing the data connection ends the file; the server then confirms it ("226").
    data.Close();
    return ftp->reply() == '2' && wholeFile;
}

bool WxFtpUploader::remove(const std::string& remotePath) {
    return ftp && ftp->SendCommand("DELE " + fromBytes(remotePath)) == '2';
}

void WxFtpUploader::close() {
    if (!ftp) return;
    ftp->quit();
    ftp.reset();
    peer.clear();
}

} // namespace kelmot
