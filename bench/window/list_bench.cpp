// Refreshing the device list with 10,000 devices, painted, against formatting the same
// row texts alone: the virtual list formats only the rows on screen.
#include <benchmark/benchmark.h>

#include <vector>

#include <wx/app.h>
#include <wx/frame.h>

#include "app/DeviceList.h"
#include "app/DeviceRow.h"
#include "model/KelmotSettings.h"
#include "platform/Trace.h"
#include "support/RatioMain.h"
#include "window/WindowBench.h"

using namespace kelmot;

namespace {

constexpr int kDevices = 10000;

// A lighter device than a full session needs: only what a list row shows.
Device rowDevice(int index) {
    Device d;
    d.setMac(MacAddress({0x00, 0x90, 0xE8, static_cast<std::uint8_t>(index >> 16),
                         static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)}));
    DeviceType type;
    type.setCode(DeviceType::DA7110);
    d.setType(type);
    CGNetworkSettings network;
    NetworkSetting seek;
    seek.networkIP = Ipv4Address::fromHostOrder(0x0A000000u + static_cast<std::uint32_t>(index));
    network.setInterface(seek);
    NetworkSetting eth;
    eth.deviceType = "eth";
    eth.networkIP =
        Ipv4Address::fromHostOrder(0xC0A80000u + static_cast<std::uint32_t>(index % 250));
    network.setInterface(eth);
    d.setNetworkSettings(network);
    return d;
}

// Holds the data the list shows; frame and list belong to wx and are not deleted here, and session
// and working are passed by pointer, so this must outlive the list.
struct ListWindow {
    wxFrame* frame = nullptr;
    DeviceList* list = nullptr;
    KelmotSettings session;
    Device working;
    std::vector<Device> devices;

    ListWindow() {
        LastSearch half;
        for (int i = 1; i <= kDevices; ++i) {
            devices.push_back(rowDevice(i));
            session.storeDevice(devices.back());
            // Only even indices go into the last search, which marks half the rows as found.
            if (i % 2 == 0) half[devices.back().getMac()] = FoundOn{"eth0", false};
        }
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(600, 450));
        list = new DeviceList(frame, wxID_ANY);
        list->setLastSearch(half); // half the rows red
        list->setSession(&session, &working);
        frame->Show();
        // Yields so the first paint is done before anything is timed.
        wxTheApp->Yield(true);
    }
};

ListWindow& window() {
    // Static, so both benchmarks share one window built on first use.
    static ListWindow w;
    return w;
}

void BM_DeviceListRefresh(benchmark::State& state) {
    ListWindow& w = window();
    for (auto _ : state) {
        w.list->refreshView();
        // Update forces the rows now on screen to paint inside the timed loop.
        w.list->Update(); // the visible rows painted
    }
    if (w.list->GetItemCount() != kDevices) state.SkipWithError("rows lost");
}
BENCHMARK(BM_DeviceListRefresh)->Unit(benchmark::kMillisecond);

void BM_FormatRowsAlone(benchmark::State& state) {
    ListWindow& w = window();
    for (auto _ : state) {
        // Formats all 10,000 rows, where the virtual list formats only the visible ones.
        for (const Device& d : w.devices)
            benchmark::DoNotOptimize(DeviceRow::of(d));
    }
}
BENCHMARK(BM_FormatRowsAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!kelmot::bench::startWindowBench(argc, argv, "bench_window_list")) return 1;
    int rc = kelmot::bench::runWithFigures(
        argc, argv,
        {{"device list refresh / row texts", "BM_DeviceListRefresh", "BM_FormatRowsAlone", 3.0}});
    // Cleans up wx only after all benchmarks and figures are done.
    wxEntryCleanup();
    return rc;
}
