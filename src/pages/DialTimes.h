#pragma once

#include <wx/scrolwin.h>

#include "model/Device.h"

namespace kelmot {

/// The Dial Times page: when the gateway's modem may dial.
/// Edits the frame's working device in place; empty until its page is built.
class DialTimes : public wxScrolledWindow {
public:
    DialTimes(wxWindow* parent, wxWindowID id);

    /// The device the page edits (not owned); nothing is shown until refreshView.
    void setDevice(Device* device) { this->device = device; }
    /// Redisplays the page from the device; false when no device is set.
    bool refreshView();

private:
    Device* device = nullptr;
};

} // namespace kelmot
