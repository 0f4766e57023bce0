#pragma once

#include <vector>

#include <wx/combobox.h>

#include "settings/SmartBase.h"

namespace kelmot {

/// A 300-pixel editable combo box bound to a serial port setting. Its list offers the ports
/// present, each under a line with the adapter's name and USB id; what it stores is the
/// port's device name alone ("/dev/ttyUSB0", "COM3"), or the text as typed when it names
/// no listed port (a pseudo-terminal's path). A stored port that is not present now still
/// shows. Empty when the key is missing.
class SmartPortCombo : public wxComboBox, public SmartBase {
public:
    /// Creates the field, lists the ports and loads its value.
    SmartPortCombo(wxWindow* parent, const wxString& key);
    /// Lists the ports present again and shows the stored value.
    void load() override;
    void save() override;
    bool isChanged() override;

    /// Lists the ports present again, keeping the port the field shows.
    void refreshPorts();
    /// The device name the field stands for: the port whose line is shown, or the text as
    /// typed.
    wxString portName() const;
    /// The device names of the listed ports, in list order.
    const std::vector<wxString>& listedDevices() const { return devices; }

private:
    void listPorts();
    void showPort(const wxString& device);

    std::vector<wxString> devices;
};

} // namespace kelmot
