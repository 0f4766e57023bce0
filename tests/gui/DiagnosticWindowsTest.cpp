// The debug broadcast listener, the server connectivity test and the gateway simulator
// against loopback peers of the test's own and the emulator.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <regex>
#include <string>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "app/KelmotTopFrame.h"
#include "diagnostics/BKTListenPanel.h"
#include "diagnostics/PlayGatewayPanel.h"
#include "diagnostics/ServerConnectDialog.h"
#include "discovery/IPEntry.h"
#include "platform/Socket.h"
#include "settings/ConfigStore.h"
#include "support/Emulator.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"
#include "support/Loopback.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

constexpr std::uint32_t Loopback = 0x7F000001; // 127.0.0.1

// Delivers a button event straight to the window's handler, so the click's handler runs before
// this returns and the test can check its effects on the next line.
void click(wxWindow* window, int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    window->GetEventHandler()->ProcessEvent(event);
}

std::string text(wxTextCtrl* control) {
    return control->GetValue().ToStdString();
}

// Counts matches that may overlap, because the search restarts one character after each match:
// "aa" appears twice in "aaa".
std::size_t occurrences(const std::string& all, const std::string& piece) {
    std::size_t n = 0;
    for (auto at = all.find(piece); at != std::string::npos; at = all.find(piece, at + 1))
        ++n;
    return n;
}

// Appends the XOR of all body bytes, so that the XOR over the whole message is zero. For "ABC"
// that is 0x41^0x42^0x43 = 0x40, the same message the listener test writes out by hand; an empty
// body gets a single zero byte.
std::string withChecksum(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    return body + static_cast<char>(sum);
}

/// A socket of the test; closed with the object.
struct TestSocket {
    // Owned handle; closed by the destructor or by close(), which resets it so a second close does
    // nothing.
    SocketHandle handle = NoSocket;
    // Set only when a helper here binds the socket; otherwise stays 0.
    std::uint16_t port = 0;
    TestSocket() = default;
    // Copying is deleted so that exactly one object closes the handle.
    TestSocket(const TestSocket&) = delete;
    TestSocket& operator=(const TestSocket&) = delete;
    ~TestSocket() { close(); }
    void close() {
        if (handle != NoSocket) Socket::close(handle);
        handle = NoSocket;
    }
};

/// Binds a TCP socket at a port the simulator's port control can show (at most 32767),
/// trying a bounded number of candidates; listens with `backlog` when asked.
bool bindLowPort(TestSocket& socket, std::uint32_t address, int backlog = -1) {
    // The starting point depends on the process id, so parallel test processes tend to try
    // different ports. For example, pid % 1200 = 5 gives start 20050, then 20057, 20064 and so on.
    const int start = 20000 + static_cast<int>(getpid() % 1200) * 10;
    for (int attempt = 0; attempt < 200; ++attempt) {
        // Steps of 7 wrap within 12000 ports, so every candidate lies in 20000..31999 and stays
        // below the port control's maximum of 32767.
        const int port = 20000 + (start - 20000 + attempt * 7) % 12000;
        socket.handle = Socket::create(true);
        if (socket.handle == NoSocket) return false;
        if (Socket::bind(socket.handle, address, static_cast<std::uint16_t>(port)) == 0 &&
            (backlog < 0 || Socket::listen(socket.handle, backlog) == 0)) {
            socket.port = static_cast<std::uint16_t>(port);
            return true;
        }
        // A failed bind or listen closes the socket before the next candidate, so only the
        // returned socket stays open.
        socket.close();
    }
    return false;
}

/// A listening socket on 127.0.0.1 whose queue is full, so new connection attempts
/// towards it stay unanswered.
bool listenFull(TestSocket& server, TestSocket& filler) {
    server.handle = Socket::create(true);
    // A backlog of 0 leaves room for the single filler connection at most.
    if (Socket::bind(server.handle, Loopback, 0) != 0 || Socket::listen(server.handle, 0) != 0)
        return false;
    server.port = Socket::localPort(server.handle);
    filler.handle = Socket::create(true);
    // The filler's connection takes the queue slot; the result tells whether it got in.
    return Socket::connect(filler.handle, Loopback, server.port) == 0;
}

/// A port on 127.0.0.1 where nothing listens.
std::uint16_t refusingPort() {
    // The probe is bound but never listens, and its destructor closes it on return, so the port it
    // reports is free and refuses connections.
    TestSocket probe;
    probe.handle = Socket::create(true);
    Socket::bind(probe.handle, Loopback, 0);
    return Socket::localPort(probe.handle);
}

// ---------------------------------------------------------------- debug listener

class DebugListenerTest : public ::testing::Test {
protected:
    // The probe learns a free port and is closed before the panel binds it, so the panel can take
    // that same port and the tests know which number to send to.
    void SetUp() override {
        // A port the system just had free, so the banner names the port listened on.
        SocketHandle probe = Socket::create(false);
        ASSERT_EQ(0, Socket::bind(probe, Loopback, 0));
        port = Socket::localPort(probe);
        Socket::close(probe);
        panel = new BKTListenPanel(nullptr, wxID_ANY, "BKTListen", port);
        ASSERT_TRUE(panel->isListening());
        ASSERT_EQ(port, panel->boundPort());
    }
    void TearDown() override {
        delete second;
        delete panel;
    }

    // Sends one datagram to the listener's port through the test's own socket.
    void send(const std::string& bytes) { sender.sendTo("127.0.0.1", port, bytes); }
    std::string area() const { return text(panel->getMessageArea()); }
    // Counts each received datagram once, whether it was shown as a message or reported as
    // garbled.
    std::size_t shown() const {
        return occurrences(area(), "Message Received ") +
               occurrences(area(), "# Received something, but the message was garbled");
    }

    ScratchDirectory directory;
    LogCapture log;
    BKTListenPanel* panel = nullptr;
    BKTListenPanel* second = nullptr;
    std::uint16_t port = 0;
    e2e::UdpSocket sender;
};

TEST_F(DebugListenerTest, StartsListeningWithTheBanner) {
    const std::string ruler(55, '#');
    const std::string banner = ruler + "\n#    On-site Communication Gateway Diagnostic Tool\n";
    // The banner must start the area, at position 0.
    EXPECT_EQ(0u, area().find(banner)) << area();
    EXPECT_NE(std::string::npos, area().find(ruler +
                                             "\n# Waiting to hear from local gateways on "
                                             "port " +
                                             std::to_string(port) + " . . .\n\n"));
    // While listening, Listen is disabled and Clear and Save are enabled; the failed-bind test
    // checks the opposite state.
    EXPECT_FALSE(panel->FindWindow(BKTListenPanel::ListenId)->IsEnabled());
    EXPECT_TRUE(panel->FindWindow(BKTListenPanel::ClearId)->IsEnabled());
    EXPECT_TRUE(panel->FindWindow(BKTListenPanel::SaveId)->IsEnabled());
    EXPECT_EQ(panel->getMessageArea(), panel->FindWindow(BKTListenPanel::MessageAreaId));
}

TEST_F(DebugListenerTest, ShowsCheckedMessagesAndReportsGarbledOnes) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected; // the text in braces, or nullptr for garbled
    } cases[] = {
        {"ABC with 0x40", "ABC\x40", "ABC"},
        {"last byte changed", "ABC\x41", nullptr},
        {"single zero byte", "\0"s, ""},
        {"single non-zero byte", "Z", nullptr},
        {"control bytes escaped", withChecksum("a\nb\x01"), "a\\x0Ab\\x01"},
    };
    // Group 1 captures the timestamp and group 2 the text between the braces; both "." patterns
    // stop at a newline.
    const std::regex received("^Message Received (.+) \\{(.*)\\}$");
    for (const Case& c : cases) {
        // Clearing first means the area holds only this case's output, so shown() == 1 marks its
        // arrival.
        panel->getMessageArea()->Clear();
        send(c.bytes);
        // Each case shows either one message line or one garbled report; an entry with a null
        // expected value expects the garbled report.
        ASSERT_TRUE(pumpUntil([&] { return shown() == 1; }, 3000)) << c.name;
        if (!c.expected) {
            EXPECT_EQ("\n# Received something, but the message was garbled\n", area()) << c.name;
            continue;
        }
        std::smatch match;
        const std::string line = area();
        ASSERT_EQ('\n', line.back()) << c.name;
        // The trailing newline is cut off because regex_match must cover the whole string and "."
        // does not match "\n".
        const std::string firstLine = line.substr(0, line.size() - 1);
        ASSERT_TRUE(std::regex_match(firstLine, match, received)) << c.name << ": " << line;
        EXPECT_EQ(c.expected, match[2].str()) << c.name;
        // The time and date in the local format, as the clock says now.
        EXPECT_EQ(wxDateTime::Now().Format("%X %x").size(), match[1].str().size()) << c.name;
    }
}

// Ten checked datagrams, m0..m9, sent at once, to test the pace and the order of display.
TEST_F(DebugListenerTest, ShowsOneDatagramPerTickInArrivalOrder) {
    for (int n = 0; n < 10; ++n)
        send(withChecksum("m" + std::to_string(n)));
    // Let them all reach the queue, then check that one poll takes just one.
    wxMilliSleep(50);
    // Calling poll() directly bypasses the timer; each call must add exactly one line even though
    // ten datagrams are waiting.
    panel->poll();
    EXPECT_EQ(1u, shown());
    panel->poll();
    EXPECT_EQ(2u, shown());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpUntil([&] { return shown() == 10; }, 5000)) << area();
    // The remaining eight needed at least seven more 200 ms ticks.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
    // Each search starts at the previous match, so finding all ten in turn proves they appear in
    // sending order.
    std::size_t at = 0;
    for (int n = 0; n < 10; ++n) {
        std::size_t next = area().find("{m" + std::to_string(n) + "}", at);
        ASSERT_NE(std::string::npos, next) << "m" << n << " out of order:\n" << area();
        at = next;
    }
}

TEST_F(DebugListenerTest, ShowsTheEmulatorsBroadcastsAndTheGarbledOnes) {
    // The emulator sends its debug broadcasts to this listener's port every 0.05 s, some of them
    // garbled, and its other ports are set to 0.
    e2e::Emulator emulator({"--gateways", "1", "--debug-to", "127.0.0.1:" + std::to_string(port),
                            "--debug-interval", "0.05", "--debug-garbled", "--discovery-port", "0",
                            "--config-port", "0", "--base-address", "127.0.7.21"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    ASSERT_TRUE(pumpUntil(
        [&] {
            // The wait ends once at least one garbled report and three good messages have
            // appeared, whatever order they arrived in.
            return occurrences(area(), "# Received something, but the message was garbled") >= 1 &&
                   occurrences(area(), "Message Received ") >= 3;
        },
        5000))
        << area();
    // A good broadcast's braces start with the emulated gateway's identifier.
    EXPECT_NE(std::string::npos, area().find(" {00:90:E8:00:00:01")) << area();
}

TEST_F(DebugListenerTest, ASecondListenerSharesThePort) {
    // A second panel on a port the first already holds; it is deleted in TearDown through the
    // fixture member.
    second = new BKTListenPanel(nullptr, wxID_ANY, "BKTListen", port);
    EXPECT_TRUE(second->isListening()) << text(second->getMessageArea());
    EXPECT_EQ(port, second->boundPort());
    EXPECT_FALSE(second->FindWindow(BKTListenPanel::ListenId)->IsEnabled());
}

TEST_F(DebugListenerTest, AListenerOnAPortHeldAloneStaysIdleUntilListenWorks) {
    // A program that holds the port without sharing it keeps it for itself.
    TestSocket holder;
    // The holder binds on address 0 with create(false) and shares nothing, so the panel's bind on
    // that port fails.
    holder.handle = Socket::create(false);
    ASSERT_EQ(0, Socket::bind(holder.handle, 0, 0));
    const std::uint16_t taken = Socket::localPort(holder.handle);
    second = new BKTListenPanel(nullptr, wxID_ANY, "BKTListen", taken);
    // A failed bind leaves the panel idle with its error in the area, a shutdown line in the log,
    // Listen enabled, and Clear and Save disabled.
    EXPECT_FALSE(second->isListening());
    const std::string secondArea = text(second->getMessageArea());
    EXPECT_NE(std::string::npos, secondArea.find("Error: Could not bind to port " +
                                                 std::to_string(taken) + ". Exiting\n"))
        << secondArea;
    EXPECT_TRUE(log.contains("BKTListen Connection shut down"));
    EXPECT_TRUE(second->FindWindow(BKTListenPanel::ListenId)->IsEnabled());
    EXPECT_FALSE(second->FindWindow(BKTListenPanel::ClearId)->IsEnabled());
    EXPECT_FALSE(second->FindWindow(BKTListenPanel::SaveId)->IsEnabled());

    // Once the port is free, Listen takes it.
    holder.close();
    // Once the holder is closed, pressing Listen retries the bind and succeeds without a new
    // panel.
    click(second, BKTListenPanel::ListenId);
    EXPECT_TRUE(second->isListening());
    EXPECT_FALSE(second->FindWindow(BKTListenPanel::ListenId)->IsEnabled());
}

TEST_F(DebugListenerTest, ClearEmptiesTheAreaWithALogLine) {
    // Clear empties the area, writes its log line, and does not stop listening.
    click(panel, BKTListenPanel::ClearId);
    EXPECT_EQ("", area());
    EXPECT_TRUE(log.contains("Clearing log messages on button press"));
    EXPECT_TRUE(panel->isListening());
}

TEST_F(DebugListenerTest, SavesThroughTheChooserAndOffersTheLastChoiceAgain) {
    std::vector<FileRequest> requests;
    // Answers are consumed one per Save click, in order: cancel, a good file, a path in a
    // directory that does not exist, and a FIFO.
    std::deque<std::optional<wxString>> answers = {
        std::nullopt, wxString(directory.path("first.txt")),
        wxString(directory.path("missing/dir/x.txt")), wxString(directory.path("fifo.txt"))};
    // The stub records every request and returns the next queued answer, so no real dialog opens.
    panel->setFileChooser([&](wxWindow*, const FileRequest& request) {
        requests.push_back(request);
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    });

    // A cancelled chooser writes nothing, not even the "Saving" line.
    click(panel, BKTListenPanel::SaveId); // cancelled
    EXPECT_FALSE(log.contains("Saving"));
    send("ABC\x40");
    ASSERT_TRUE(pumpUntil([&] { return shown() == 1; }, 3000));
    click(panel, BKTListenPanel::SaveId);
    const std::string saved = directory.path("first.txt");
    EXPECT_TRUE(log.contains("Saving gateway broadcast log as " + saved + " ..."));
    EXPECT_TRUE(log.contains("File saved"));
    // The saved file holds exactly the text shown in the area.
    EXPECT_EQ(area(), directory.read("first.txt"));

    // An unwritable path still logs "Saving" but not "File saved", so the counts become 2 and 1.
    click(panel, BKTListenPanel::SaveId); // a directory that does not exist
    EXPECT_EQ(1u, log.count("File saved"));
    EXPECT_EQ(2u, log.count("Saving gateway broadcast log as "));
    const std::string fifo = directory.path("fifo.txt");
    // A named pipe at the chosen path; opening it for writing could block until a reader appears.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    click(panel, BKTListenPanel::SaveId); // refused, never waited on
    EXPECT_TRUE(log.contains("Cannot save " + fifo + ": it is a FIFO"));
    EXPECT_EQ(1u, log.count("File saved"));
    // The fourth request, made for the FIFO click, is dropped so the checks below cover the first
    // three.
    requests.pop_back();

    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("Choose a file", requests[0].message);
    EXPECT_EQ("", requests[0].directory);
    EXPECT_EQ("gatewaylog.txt", requests[0].fileName);
    EXPECT_EQ("TXT files (*.txt) |*.txt|All file types (*.*) |*.*", requests[0].wildcard);
    EXPECT_EQ(wxFD_SAVE | wxFD_OVERWRITE_PROMPT, requests[0].style);
    // The request after the cancel still offers the default name, so a cancel does not change what
    // is offered.
    EXPECT_EQ("gatewaylog.txt", requests[1].fileName);
    // The third request was made after first.txt was saved, so it offers that file's directory and
    // name.
    EXPECT_EQ(saved, wxFileName(requests[2].directory, requests[2].fileName).GetFullPath());
    EXPECT_EQ("first.txt", requests[2].fileName);
}

// ---------------------------------------------------------------- connectivity test

class ConnectivityTest : public ::testing::Test {
protected:
    // The dialog is built with the two ports to test and is then switched to a custom loopback
    // address.
    void open(std::uint16_t first, std::uint16_t second) {
        dialog =
            new ServerConnectDialog(nullptr, wxID_ANY, "Test Server Connectivity", first, second);
        selectCustom();
    }
    void TearDown() override { delete dialog; }

    void selectCustom() {
        // SetSelection does not emit wxEVT_CHOICE, so the event is sent by hand to let the dialog
        // enable the custom address fields.
        dialog->getServerChoice()->SetSelection(0);
        wxCommandEvent changed(wxEVT_CHOICE, ServerConnectDialog::ServerChoiceId);
        dialog->GetEventHandler()->ProcessEvent(changed);
        dialog->getCustomAddress()->setValue(Loopback);
    }
    // Index 0 is the first port passed to the dialog and index 1 the second.
    std::string result(std::size_t test) const { return text(dialog->resultField(test)); }
    bool idleControls() const {
        return dialog->getTestButton()->IsEnabled() && dialog->getServerChoice()->IsEnabled() &&
               !dialog->getCancelButton()->IsEnabled();
    }
    // While running, Test and the server choice are locked, Cancel is the only active button, and
    // the address fields are disabled.
    bool runningControls() const {
        return !dialog->getTestButton()->IsEnabled() && !dialog->getServerChoice()->IsEnabled() &&
               dialog->getCancelButton()->IsEnabled() &&
               !dialog->getCustomAddress()->field(0)->IsEnabled();
    }

    ScratchDirectory directory;
    LogCapture log;
    ServerConnectDialog* dialog = nullptr;
};

TEST_F(ConnectivityTest, ReportsSuccessAndFailurePerPort) {
    TestSocket server;
    server.handle = Socket::create(true);
    ASSERT_EQ(0, Socket::bind(server.handle, Loopback, 0));
    // A real listener on a system-chosen port gives the port that succeeds; refusingPort gives the
    // one that fails.
    ASSERT_EQ(0, Socket::listen(server.handle, 4));
    const std::uint16_t accepting = Socket::localPort(server.handle);
    const std::uint16_t refusing = refusingPort();
    open(refusing, accepting);

    // Two runs check that the dialog can be started again and yields the same results.
    for (int run = 0; run < 2; ++run) {
        click(dialog, ServerConnectDialog::TestId);
        EXPECT_EQ("Test Running...", result(0)) << "run " << run;
        EXPECT_EQ("Test Running...", result(1)) << "run " << run;
        EXPECT_TRUE(dialog->isRunning());
        EXPECT_TRUE(runningControls());
        ASSERT_TRUE(pumpUntil([&] { return !dialog->isRunning(); }, 3000));
        EXPECT_EQ("Failure", result(0)) << "run " << run;
        EXPECT_EQ("Success", result(1)) << "run " << run;
        EXPECT_TRUE(idleControls());
        EXPECT_TRUE(dialog->getCustomAddress()->field(0)->IsEnabled());
        // Take the accepted connection so the backlog never fills.
        Socket::close(Socket::accept(server.handle));
    }
    // Every count is 2 because each run logs each port once.
    EXPECT_EQ(2u, log.count("Testing network connection to server (127.0.0.1:" +
                            std::to_string(refusing) + "): "));
    EXPECT_EQ(2u, log.count("Testing network connection to server (127.0.0.1:" +
                            std::to_string(accepting) + "): "));
    // The refused port's failure line carries the socket error code.
    EXPECT_EQ(2u, log.count("Socket connection failed (111:"));
    // Each line says which of the two ports it is about, the success as well.
    EXPECT_EQ(2u, log.count("to 127.0.0.1:" + std::to_string(refusing)));
    EXPECT_EQ(2u, log.count("Connected to server (127.0.0.1:" + std::to_string(accepting) + ")"));
    // Every result the fields show fits them.
    for (std::size_t test = 0; test < 2; ++test) {
        wxTextCtrl* field = dialog->resultField(test);
        for (const char* shown : {"Test Running...", "TestCanceled"})
            EXPECT_GE(field->GetClientSize().GetWidth(), field->GetTextExtent(shown).GetWidth())
                << shown;
    }
}

TEST_F(ConnectivityTest, GivesUpAfterTheRunLength) {
    TestSocket server, filler;
    ASSERT_TRUE(listenFull(server, filler));
    open(server.port, server.port);
    // With both ports pointing at a full queue, neither connect completes, so only the 1.5 s run
    // length ends the test.
    dialog->setRunLength(1500);
    click(dialog, ServerConnectDialog::TestId);
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isRunning(); }, 4000));
    EXPECT_EQ("Timed Out", result(0));
    EXPECT_EQ("Timed Out", result(1));
    // The log gives the 1500 ms run as 1 whole second.
    EXPECT_TRUE(log.contains("Waited 1 seconds with no response, giving up"));
    // After a timeout, the first test stays in FailureShown rather than returning to Idle.
    EXPECT_EQ(ServerConnectDialog::FailureShown, dialog->state(0));
    EXPECT_TRUE(idleControls());
}

TEST_F(ConnectivityTest, CancelEndsTheRunAtTheNextTick) {
    TestSocket server, filler;
    ASSERT_TRUE(listenFull(server, filler));
    open(server.port, server.port);
    click(dialog, ServerConnectDialog::TestId);
    // Pumps for 600 ms with a predicate that never holds, so the run is certainly in progress when
    // Cancel is pressed.
    pumpUntil([] { return false; }, 600);
    EXPECT_EQ("Test Running...", result(0));
    EXPECT_TRUE(dialog->isRunning());
    click(dialog, ServerConnectDialog::CancelId);
    // Cancel writes its result into both fields at once; the run itself stops at a later tick.
    EXPECT_EQ("TestCanceled", result(0));
    EXPECT_EQ("TestCanceled", result(1));
    ASSERT_TRUE(pumpUntil([&] { return !dialog->isRunning(); }, 1500));
    EXPECT_EQ(ServerConnectDialog::Idle, dialog->state(0));
    // Results that arrive after the cancel do not overwrite "TestCanceled".
    EXPECT_EQ("TestCanceled", result(1));
    EXPECT_TRUE(idleControls());
}

TEST_F(ConnectivityTest, TheChoiceOffersCustomAndTheDataCentre) {
    // Built without ports, so the dialog uses its own defaults; the fixture's open() is not used
    // here.
    dialog = new ServerConnectDialog(nullptr, wxID_ANY, "Test Server Connectivity");
    wxChoice* choice = dialog->getServerChoice();
    ASSERT_EQ(2u, choice->GetCount());
    EXPECT_EQ("CUSTOM", choice->GetString(0));
    EXPECT_EQ("192.0.2.1", choice->GetString(1));
    // The dialog starts on the data-centre entry, so the custom address fields stay disabled until
    // CUSTOM is picked.
    EXPECT_EQ(1, choice->GetSelection());
    EXPECT_FALSE(dialog->getCustomAddress()->field(0)->IsEnabled());
    EXPECT_TRUE(idleControls());
    selectCustom();
    EXPECT_TRUE(dialog->getCustomAddress()->field(3)->IsEnabled());
    choice->SetSelection(1);
    wxCommandEvent changed(wxEVT_CHOICE, ServerConnectDialog::ServerChoiceId);
    dialog->GetEventHandler()->ProcessEvent(changed);
    EXPECT_FALSE(dialog->getCustomAddress()->field(3)->IsEnabled());
    EXPECT_EQ(ServerConnectDialog::TestId, dialog->getTestButton()->GetId());
    EXPECT_EQ(ServerConnectDialog::CancelId, dialog->getCancelButton()->GetId());
    // The gauge's range is the run length in milliseconds.
    EXPECT_EQ(ServerConnectDialog::DefaultRunLengthMs, dialog->getGauge()->GetRange());
}

TEST_F(ConnectivityTest, TheDataCentreEntryFollowsTheSetting) {
    const std::string previous =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // The configuration is kept in a scratch directory and the earlier value is restored at the
    // end.
    setenv("XDG_CONFIG_HOME", directory.path("config").c_str(), 1);
    // Built before the store exists, as the frame does.
    dialog = new ServerConnectDialog(nullptr, wxID_ANY, "Test Server Connectivity");
    wxConfigBase* config = ConfigStore::install();
    config->Write(ServerConnectDialog::DataCentreAddressKey, "198.51.100.7");
    // Showing the dialog makes it reread the setting, which changes the second choice entry.
    dialog->Show();
    EXPECT_TRUE(
        pumpUntil([&] { return dialog->getServerChoice()->GetString(1) == "198.51.100.7"; }, 2000));
    dialog->Hide();
    config->Write(ServerConnectDialog::DataCentreAddressKey, "data.example");
    // An entry that is not an IPv4 address is rejected: the built-in address is kept and a log
    // line names the bad value.
    dialog->refreshServerEntry();
    EXPECT_EQ("192.0.2.1", dialog->getServerChoice()->GetString(1));
    EXPECT_TRUE(log.contains("The setting DATACENTRE_ADDRESS (data.example) is not an IPv4 "
                             "address; using 192.0.2.1 instead"));
    ConfigStore::uninstall();
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
}

// ---------------------------------------------------------------- gateway simulator

class SimulatorTest : public ::testing::Test {
protected:
    // The panel is given the port, and its address control is then set, to loopback unless another
    // address is passed.
    void open(std::uint16_t port, std::uint32_t address = Loopback) {
        panel = new PlayGatewayPanel(nullptr, wxID_ANY, "Play Gateway", port);
        panel->getAddress()->setValue(address);
    }
    void TearDown() override { delete panel; }
    std::string area() const { return text(panel->getMessageArea()); }
    std::string notices() const { return text(panel->getNoticeArea()); }
    /// " (127.0.0.1:port)": how the notices name the server.
    static std::string where(std::uint16_t port, const std::string& host = "127.0.0.1") {
        return " (" + host + ":" + std::to_string(port) + ")";
    }
    // The disconnected state: Connect, port, MAC and address editable; Disconnect and Send
    // disabled.
    bool disconnectedControls() const {
        return panel->getConnectButton()->IsEnabled() && panel->getPort()->IsEnabled() &&
               panel->getMacText()->IsEnabled() && panel->getAddress()->field(0)->IsEnabled() &&
               !panel->getDisconnectButton()->IsEnabled() && !panel->getSendButton()->IsEnabled();
    }

    ScratchDirectory directory;
    LogCapture log;
    PlayGatewayPanel* panel = nullptr;
};

/// Reads from the test's end of the connection until `want` bytes came or time ran out.
std::string readBytes(SocketHandle socket, std::size_t want) {
    // At most 50 waits of 20 ms each; a wait that yields no data still uses up a try, and a closed
    // or failed receive ends the loop early.
    std::string got;
    for (int i = 0; i < 50 && got.size() < want; ++i) {
        if (Socket::waitReadable(socket, 20) != 1) continue;
        char buffer[256];
        long n = Socket::receive(socket, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST_F(SimulatorTest, TalksToAServerUntilItCloses) {
    TestSocket server;
    // A low port is needed so the simulator's port control can show it; a backlog of 2 lets the
    // simulator connect before the test accepts.
    ASSERT_TRUE(bindLowPort(server, Loopback, 2));
    open(server.port);
    EXPECT_TRUE(disconnectedControls());
    // The MAC field starts with a fixed prefix for the user to complete.
    EXPECT_EQ("00:90:E8:04:", text(panel->getMacText()));
    panel->getMacText()->SetValue("00:90:E8:04:12:34");

    click(panel, PlayGatewayPanel::ConnectId);
    ASSERT_TRUE(panel->isConnected());
    // Connecting right away reports the connection and sends the MAC line, which is shown indented
    // in a "Sending" block.
    EXPECT_EQ("ZTM Connection is up" + where(server.port) + "\n", notices());
    EXPECT_FALSE(panel->getConnectButton()->IsEnabled());
    EXPECT_FALSE(panel->getPort()->IsEnabled());
    EXPECT_TRUE(panel->getSendButton()->IsEnabled());
    EXPECT_EQ("\nSending {\n    00:90:E8:04:12:34\n}\n", area());
    TestSocket peer;
    peer.handle = Socket::accept(server.handle);
    ASSERT_NE(NoSocket, peer.handle);
    // 18 bytes: the 17-character MAC plus its newline.
    EXPECT_EQ("00:90:E8:04:12:34\n", readBytes(peer.handle, 18));

    click(panel, PlayGatewayPanel::SendId);
    // 11 bytes: "<dr>\n" plus "</dr>\n".
    EXPECT_EQ("<dr>\n</dr>\n", readBytes(peer.handle, 11));
    EXPECT_NE(std::string::npos, area().find("\nSending {\n    <dr>\n</dr>\n}\n"));

    const std::string twoLines = "ACK one\nACK two\n";
    // Both lines go in one send and appear together in a single received block.
    Socket::send(peer.handle, twoLines.data(), twoLines.size());
    ASSERT_TRUE(pumpUntil([&] { return area().find("Recieved") != std::string::npos; }, 2000));
    EXPECT_NE(std::string::npos, area().find("\nRecieved {\nACK one\nACK two\n}\n")) << area();
    // Data sent later forms a separate block after the first one.
    Socket::send(peer.handle, "later\n", 6);
    ASSERT_TRUE(pumpUntil([&] { return occurrences(area(), "Recieved") == 2; }, 2000));
    EXPECT_NE(std::string::npos, area().find("}\n\nRecieved {\nlater\n}\n")) << area();

    // Closing the peer makes the simulator see the server's close, note it, shut down and go back
    // to the disconnected controls.
    peer.close();
    ASSERT_TRUE(pumpUntil([&] { return !panel->isConnected(); }, 2000));
    EXPECT_NE(std::string::npos,
              notices().find("ZTM Connection is up" + where(server.port) +
                             "\nConnection closed by server" + where(server.port) +
                             "\nZTM Connection shut down" + where(server.port) + "\n"))
        << notices();
    EXPECT_TRUE(disconnectedControls());
    // The main window's log is not the simulator's.
    EXPECT_FALSE(log.contains("Connection")) << log.text();
}

TEST_F(SimulatorTest, IntroducesItselfToTheEmulatorsLineServer) {
    // The emulator is given this address so its line server is reached through a port the test
    // picked.
    const std::uint32_t address = 0x7F000703; // 127.0.7.3
    TestSocket probe;
    ASSERT_TRUE(bindLowPort(probe, address));
    const std::uint16_t port = probe.port;
    probe.close();
    // The port goes in third place in the list; the other two are 0.
    e2e::Emulator emulator({"--datacentre", "127.0.7.3", "--datacentre-ports",
                            "0,0," + std::to_string(port), "--discovery-port", "0", "--config-port",
                            "0"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    open(port, address);
    panel->getMacText()->SetValue("00:90:E8:04:00:07");
    click(panel, PlayGatewayPanel::ConnectId);
    ASSERT_TRUE(panel->isConnected());
    EXPECT_EQ("\nSending {\n    00:90:E8:04:00:07\n}\n", area());
    ASSERT_TRUE(pumpUntil([&] { return area().find("Recieved") != std::string::npos; }, 3000));
    // The emulator's line server answers the introduction with ACK followed by the same MAC.
    EXPECT_NE(std::string::npos, area().find("\nRecieved {\nACK 00:90:E8:04:00:07\n}\n")) << area();

    // Disconnect shuts the connection down at once, without pumping events, and the notice names
    // the emulator's address.
    click(panel, PlayGatewayPanel::DisconnectId);
    EXPECT_FALSE(panel->isConnected());
    EXPECT_NE(std::string::npos,
              notices().find("ZTM Connection shut down" + where(port, "127.0.7.3") + "\n"))
        << notices();
    EXPECT_TRUE(disconnectedControls());
}

TEST_F(SimulatorTest, NothingListeningTellsTheConnectErrorWithTheServer) {
    TestSocket probe;
    // The port is freed again after binding, so the connect is refused.
    ASSERT_TRUE(bindLowPort(probe, Loopback));
    const std::uint16_t port = probe.port;
    probe.close();
    open(port);
    click(panel, PlayGatewayPanel::ConnectId);
    EXPECT_FALSE(panel->isConnected());
    // One "Error: ", the server named, and in the simulator's own window.
    EXPECT_EQ("Error: Could not connect to port. Exiting" + where(port) + "\n", notices());
    EXPECT_EQ("", log.text());
    EXPECT_EQ("", area());
    EXPECT_TRUE(disconnectedControls());
    // Send while disconnected puts nothing in the area.
    click(panel, PlayGatewayPanel::SendId);
    EXPECT_EQ("", area());
}

TEST_F(SimulatorTest, ThePortControlRefusesValuesAbove32767) {
    open(PlayGatewayPanel::DefaultPort);
    // The default port is 8085 and the control's range is 0..32767.
    EXPECT_EQ(8085, panel->getPort()->GetValue());
    EXPECT_EQ(0, panel->getPort()->GetMin());
    EXPECT_EQ(32767, panel->getPort()->GetMax());
    // wxSpinCtrl keeps values within its range, so 40000 cannot be kept.
    panel->getPort()->SetValue(40000);
    EXPECT_LE(panel->getPort()->GetValue(), 32767);
}

// A whole message line shows when the windows open, and the area grows with the window.
TEST(MessageWindowsTest, TheListenerAndTheSimulatorOpenWideAndGrowWithTheirWindow) {
    // Port 0 and the simulator's default port, since only the layout is checked here.
    auto* listener = new BKTListenPanel(nullptr, wxID_ANY, "BKTListen", 0);
    auto* simulator = new PlayGatewayPanel(nullptr, wxID_ANY, "Play Gateway");
    for (wxDialog* window : {static_cast<wxDialog*>(listener), static_cast<wxDialog*>(simulator)}) {
        SCOPED_TRACE(window->GetTitle().utf8_string());
        window->Show();
        pumpEvents();
        wxTextCtrl* area = nullptr;
        // The message area is found as the window's multi-line text control, without using a panel
        // getter.
        for (wxWindow* child : window->GetChildren())
            if (auto* text = dynamic_cast<wxTextCtrl*>(child); text && text->IsMultiLine())
                area = text;
        ASSERT_NE(nullptr, area);
        EXPECT_TRUE(window->HasFlag(wxRESIZE_BORDER));
        // The area must fit a 110-character line of 'x' when the window first opens.
        const int line = area->GetTextExtent(std::string(110, 'x')).GetWidth();
        EXPECT_GE(area->GetClientSize().GetWidth(), line);
        const wxSize before = area->GetSize();
        // Growing the window by 120×90 must make the area wider and taller.
        window->SetSize(window->GetSize() + wxSize(120, 90));
        window->Layout();
        pumpEvents();
        EXPECT_GT(area->GetSize().GetWidth(), before.GetWidth());
        EXPECT_GT(area->GetSize().GetHeight(), before.GetHeight());
        // Destroy on a top-level window is carried out later; the final pumpEvents lets the
        // deletion run.
        window->Destroy();
    }
    pumpEvents();
}

// ---------------------------------------------------------------- the frame's commands

class DiagnosticCommandsTest : public FrameFixture {
protected:
    // Left empty: each test calls openFrame itself with its own LaunchOptions.
    void SetUp() override {}
};

TEST_F(DiagnosticCommandsTest, PlayGatewayIsOfferedAtFeatureLevelThree) {
    // At level 1 the menu item must be absent; at level 3 it must be present and open the
    // simulator.
    for (int level : {1, 3}) {
        LaunchOptions options;
        options.featureLevel = level;
        // A debug port of 0 lets the system choose a free port for the frame's listener.
        options.debugPort = 0;
        openFrame(options);
        wxMenuItem* item = frame->GetMenuBar()->FindItem(KelmotTopFrame::PlayGatewayId);
        EXPECT_EQ(level == 3, item != nullptr) << "level " << level;
        if (item) {
            EXPECT_EQ("&Play Gateway", item->GetItemLabel());
            EXPECT_EQ("Pretend to be a gateway (TEST)", item->GetHelp());
            command(KelmotTopFrame::PlayGatewayId);
            wxWindow* simulator = wxWindow::FindWindowByLabel("Play Gateway", frame);
            ASSERT_NE(nullptr, simulator);
            EXPECT_TRUE(simulator->IsShown());
        }
        // The connectivity test is available at both levels.
        command(KelmotTopFrame::TestCommunicationId);
        wxWindow* test = wxWindow::FindWindowByLabel("Test Server Connectivity", frame);
        ASSERT_NE(nullptr, test);
        EXPECT_TRUE(test->IsShown());
        // The frame is closed so the next level starts with a fresh one.
        closeFrame();
    }
}

TEST_F(DiagnosticCommandsTest, DebugMessagesShowsTheListeningWindow) {
    LaunchOptions options;
    options.debugPort = 0;
    openFrame(options);
    // The frame creates the listener hidden and already listening, before any command.
    auto* listener = dynamic_cast<BKTListenPanel*>(wxWindow::FindWindowByLabel("BKTListen", frame));
    ASSERT_NE(nullptr, listener);
    EXPECT_FALSE(listener->IsShown());
    EXPECT_TRUE(listener->isListening());
    command(KelmotTopFrame::DebugMessagesId);
    EXPECT_TRUE(listener->IsShown());
    // Closing the window only hides it; the listener keeps receiving.
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, listener->GetId());
    listener->GetEventHandler()->ProcessEvent(close);
    EXPECT_FALSE(listener->IsShown());
    EXPECT_TRUE(listener->isListening());
}

} // namespace
