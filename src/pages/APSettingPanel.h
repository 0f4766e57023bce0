#pragma once

#include <array>

#include <wx/scrolwin.h>

#include "gateway/GatewayLink.h"
#include "model/Device.h"
#include "ui/FileChooser.h"

class wxChoice;
class wxTextCtrl;

namespace kelmot {

/// The Applications page: the packages in the gateway's slots.
/// Shows what the gateway last reported; a slot changes only by uploading a package.
class APSettingPanel : public wxScrolledWindow {
public:
    enum { UpdateId = 5999, SlotId = 6000, StartAtBootId = 6001, CheckId = 6002 };
    static constexpr int SlotCount = 10;

    APSettingPanel(wxWindow* parent, wxWindowID id);

    /// The device the page shows (not owned); nothing is shown until refreshView.
    void setDevice(Device* device) { this->device = device; }
    /// How the page reaches the gateway (not owned; the frame's link).
    void setGatewayLink(const GatewayLink* link) { this->link = link; }
    /// Redisplays the chosen slot from the device; false when no device is set.
    bool refreshView();
    /// Replaces the file dialog of "Update Firmware" (tests script it).
    void setFileChooser(FileChooser chooser) { fileChooser = std::move(chooser); }

    wxChoice* slotChoice() const { return choice; }
    wxTextCtrl* versionField() const { return version; }
    wxTextCtrl* startAtBootField() const { return startAtBoot; }

private:
    void populateFromModel();
    void handleCheckCurrent();
    void handleUpdateFirmware();

    Device* device = nullptr;
    const GatewayLink* link = nullptr;
    FileChooser fileChooser;
    wxChoice* choice = nullptr;
    wxTextCtrl* version = nullptr;
    wxTextCtrl* startAtBoot = nullptr;
    std::array<wxString, SlotCount> directories;
    std::array<wxString, SlotCount> fileNames;
};

} // namespace kelmot
