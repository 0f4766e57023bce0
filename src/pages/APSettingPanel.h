#pragma once

#include <wx/scrolwin.h>

#include "model/Device.h"

namespace kelmot {

/// The Applications page: the packages in the gateway's slots.
/// Edits the frame's working device in place; empty until its page is built.
class APSettingPanel : public wxScrolledWindow {
public:
    APSettingPanel(wxWindow* parent, wxWindowID id);

    /// The device the page edits (not owned); nothing is shown until refreshView.
    void setDevice(Device* device) { this->device = device; }
    /// Redisplays the page from the device; false when no device is set.
    bool refreshView();

private:
    Device* device = nullptr;
};

} // namespace kelmot
