// How the window behaves while it waits for a gateway that never answers, at the default
// (two-minute) time-outs: the longest stretch its GUI thread handles no event (against the
// same timer in an idle event loop), and the time from pressing Cancel to the progress
// window closing. Also the engine alone: from cancel to the exchange's return.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "gateway/GatewaySections.h"
#include "platform/CancelToken.h"
#include "platform/Socket.h"
#include "platform/Trace.h"
#include "protocol/GatewayMessage.h"
#include "support/RatioMain.h"
#include "ui/GatewayJob.h"
#include "window/WindowBench.h"

using namespace kelmot;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

namespace {

constexpr int waitMs = 2000;
constexpr int tickMs = 5;
constexpr std::uint32_t loopback = 0x7F000001;

// The kernel completes the connection, the request lands in its queue, nothing answers.
struct SilentGateway {
    SocketHandle listener = Socket::create(true);
    SilentGateway() {
        Socket::bind(listener, loopback, 0);
        Socket::listen(listener, 16);
    }
    ~SilentGateway() { Socket::close(listener); }
    std::uint16_t port() const { return Socket::localPort(listener); }
};

// The longest gap between ticks of a 5 ms timer while `body` runs on the GUI thread.
class GapMeter {
public:
    explicit GapMeter(std::function<void(double elapsedMs)> onTick = {})
        : onTick(std::move(onTick)) {
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            const auto now = Clock::now();
            longest = std::max(longest, Ms(now - last).count());
            last = now;
            if (this->onTick) this->onTick(Ms(now - started).count());
        });
    }
    void start() {
        started = last = Clock::now();
        timer.Start(tickMs);
    }
    double stop() {
        timer.Stop();
        return longest;
    }

private:
    std::function<void(double)> onTick;
    wxTimer timer;
    Clock::time_point started;
    Clock::time_point last;
    double longest = 0;
};

wxWindow* progressWindow() {
    for (wxWindow* window : wxTopLevelWindows)
        if (window->GetName() == GatewayJob::WindowName && window->IsShown()) return window;
    return nullptr;
}

struct JobFigures {
    double longestStallMs = 0;
    double cancelToCloseMs = 0;
};

JobFigures measureJob(wxFrame* frame, std::uint16_t port) {
    GatewayLink link; // the default time-outs
    link.setPort(port);
    Clock::time_point pressed;
    bool pressedOnce = false;
    GapMeter meter([&](double elapsedMs) {
        if (pressedOnce || elapsedMs < waitMs) return;
        wxWindow* window = progressWindow();
        if (!window) return;
        pressedOnce = true;
        pressed = Clock::now();
        wxWindow* button = window->FindWindow(wxID_CANCEL);
        wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    });
    meter.start();
    const Ipv4Address address = Ipv4Address::fromHostOrder(loopback);
    GatewayJob::run(frame, link, address, [address](const GatewayLink& own) {
        return GatewaySections::reboot(own, address);
    });
    JobFigures figures;
    figures.cancelToCloseMs = Ms(Clock::now() - pressed).count();
    figures.longestStallMs = meter.stop();
    return figures;
}

double measureIdle() {
    GapMeter meter;
    meter.start();
    wxGUIEventLoop loop;
    wxTimer end;
    end.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.ScheduleExit(); });
    end.StartOnce(waitMs);
    loop.Run();
    return meter.stop();
}

double measureEngineCancel(std::uint16_t port) {
    GatewayLink link;
    link.setPort(port);
    std::shared_ptr<CancelToken> token;
    const GatewayLink own = link.cancellable(token);
    Clock::time_point cancelled;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancelled = Clock::now();
        token->cancel();
    });
    GatewaySections::reboot(own, Ipv4Address::fromHostOrder(loopback));
    const auto ended = Clock::now();
    canceller.join();
    return Ms(ended - cancelled).count();
}

} // namespace

int main(int argc, char** argv) {
    if (!kelmot::bench::startWindowBench(argc, argv, "bench_window_job")) return 1;
    // The cancel line goes to the log; a log window would wait for a click.
    wxLogNull quiet;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(600, 450));
    frame->Show();
    wxTheApp->Yield(true);

    SilentGateway gateway;
    const double idle = measureIdle();
    JobFigures job;
    double engine = 0;
    // The worst of three: a user meets the slowest run, not the quickest, so the figure
    // that has to stay under its target is the longest stall and the slowest close.
    for (int run = 0; run < 3; ++run) {
        const JobFigures once = measureJob(frame, gateway.port());
        job.longestStallMs = std::max(job.longestStallMs, once.longestStallMs);
        job.cancelToCloseMs = std::max(job.cancelToCloseMs, once.cancelToCloseMs);
        engine = std::max(engine, measureEngineCancel(gateway.port()));
    }
    std::printf("idle loop: longest gap %.1f ms; waiting job: longest gap %.1f ms; cancel to "
                "close %.1f ms; engine cancel %.1f ms\n",
                idle, job.longestStallMs, job.cancelToCloseMs, engine);
    // Absolute targets: the baseline column shows what the machine gives an idle loop.
    bench::printFigureLine("GUI stall while a job waits (ms)", job.longestStallMs, idle,
                           idle > 0 ? job.longestStallMs / idle : 0, "<=50 ms",
                           job.longestStallMs <= 50);
    bench::printFigureLine("Cancel to progress window closed (ms)", job.cancelToCloseMs, idle,
                           idle > 0 ? job.cancelToCloseMs / idle : 0, "<=150 ms",
                           job.cancelToCloseMs <= 150);
    bench::printFigureLine("Cancel to exchange ended, engine (ms)", engine, idle,
                           idle > 0 ? engine / idle : 0, "<=100 ms", engine <= 100);
    frame->Destroy();
    wxEntryCleanup();
    return 0;
}
