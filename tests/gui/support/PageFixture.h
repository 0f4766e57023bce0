#pragma once
// A window whose exchanges go to one emulated gateway, with helpers to reach a
// configuration page and work its controls as a user would.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "app/KelmotTopFrame.h"
#include "discovery/IPEntry.h"
#include "support/DeviceFixtures.h"
#include "support/Emulator.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"

namespace kelmot::test {

class PageFixture : public FrameFixture {
protected:
    static constexpr const char* Mac = "00:90:E8:00:00:01";
    static constexpr const char* Address = "127.0.6.1";

    void SetUp() override {}
    void TearDown() override {
        FrameFixture::TearDown();
        if (emulator) emulator->stop();
    }

    /// The gateway's state directory, which the emulator reads at start and writes after
    /// every change.
    std::string stateFile(const std::string& name) const {
        std::string mac = Mac;
        for (char& c : mac)
            if (c == ':') c = '-';
        return directory.path("state/" + mac + "/" + name);
    }
    void seedState(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(stateFile(name)).parent_path());
        std::ofstream(stateFile(name)) << content;
    }
    std::string readState(const std::string& name) const {
        std::ifstream in(stateFile(name));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    /// One emulated gateway at Address (with `extra` options) and a window whose
    /// exchanges go to its port, with that gateway selected.
    void startGateway(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--gateways",       "1",
                                         "--config-port",    "0",
                                         "--discovery-port", "0",
                                         "--base-address",   Address,
                                         "--state",          directory.path("state")};
        args.insert(args.end(), extra.begin(), extra.end());
        emulator = std::make_unique<e2e::Emulator>(args);
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
        LaunchOptions options;
        options.gatewayPort = static_cast<std::uint16_t>(emulator->service("config").port);
        openFrame(options);
        loadSession({gateway(Mac, Address)});
        selectRow(0);
    }
    void startFailingGateway() { startGateway({"--fault", std::string(Mac) + ":status:5"}); }

    /// The next request line the emulator printed within a short while; empty for none.
    std::string nextRequest() {
        std::string line;
        while (emulator->output().readLine(line, e2e::Seconds(0.3)))
            if (line.rfind("request ", 0) == 0) return line;
        return "";
    }

    /// The notebook's page of type T, left as it is; nullptr when the window has none.
    template <class T> T* findPage() {
        wxNotebook* notebook = frame->getNotebook();
        for (std::size_t n = 0; n < notebook->GetPageCount(); ++n)
            if (auto* page = dynamic_cast<T*>(notebook->GetPage(n))) return page;
        return nullptr;
    }
    /// Makes the page of type T current, as a click on its tab would.
    template <class T> T* showPage() {
        T* page = findPage<T>();
        if (!page) return nullptr;
        wxNotebook* notebook = frame->getNotebook();
        notebook->SetSelection(static_cast<std::size_t>(notebook->FindPage(page)));
        pumpEvents();
        return page;
    }

    static void click(wxWindow* page, int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(page->FindWindow(id));
        page->ProcessWindowEvent(event);
    }
    static void choose(wxChoice* choice, int index) {
        choice->SetSelection(index);
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetInt(index);
        event.SetEventObject(choice);
        choice->ProcessWindowEvent(event);
    }
    static void pickRadio(wxWindow* page, int id) {
        auto* button = dynamic_cast<wxRadioButton*>(page->FindWindow(id));
        ASSERT_NE(nullptr, button);
        button->SetValue(true);
        wxCommandEvent event(wxEVT_RADIOBUTTON, id);
        event.SetInt(1);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    /// Types a dotted quad into an address field, box by box.
    static void type(IPEntry* entry, const std::string& dotted) {
        wxArrayString octets = wxSplit(dotted, '.');
        for (std::size_t n = 0; n < 4; ++n)
            entry->field(n)->SetValue(octets[n]);
    }
    static std::string shown(IPEntry* entry) {
        std::uint32_t value = 0;
        entry->getValue(&value);
        return Ipv4Address::fromHostOrder(value).toString();
    }

    std::unique_ptr<e2e::Emulator> emulator;
};

} // namespace kelmot::test
