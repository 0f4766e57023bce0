#include "settings/SmartPortCombo.h"

#include <wx/arrstr.h>
#include <wx/config.h>

#include "platform/SerialPortList.h"

namespace kelmot {

SmartPortCombo::SmartPortCombo(wxWindow* parent, const wxString& key)
    : wxComboBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1)),
      SmartBase(key) {
    load();
}

void SmartPortCombo::refreshPorts() {
    const wxString shown = portName();
    listPorts();
    showPort(shown);
}

void SmartPortCombo::load() {
    wxConfigBase* config = store();
    const wxString stored = config ? config->Read(key(), wxString()) : wxString();
    // Read afresh each time the page is shown: adapters come and go.
    listPorts();
    showPort(stored);
}

void SmartPortCombo::save() {
    if (wxConfigBase* config = store()) config->Write(key(), portName());
}

bool SmartPortCombo::isChanged() {
    wxConfigBase* config = store();
    return (config ? config->Read(key(), wxString()) : wxString()) != portName();
}

wxString SmartPortCombo::portName() const {
    const wxString text = GetValue();
    // The lines of the list stand for their devices; anything else is a name as typed.
    for (unsigned int n = 0; n < GetCount() && n < devices.size(); ++n)
        if (GetString(n) == text) return devices[n];
    return text;
}

void SmartPortCombo::listPorts() {
    wxArrayString lines;
    devices.clear();
    for (const SerialPortInfo& port : listSerialPorts()) {
        devices.push_back(wxString::FromUTF8(port.device));
        lines.push_back(wxString::FromUTF8(serialPortLabel(port)));
    }
    // Replacing the items may clear the text; the caller shows the port again.
    Set(lines);
}

void SmartPortCombo::showPort(const wxString& device) {
    for (std::size_t n = 0; n < devices.size(); ++n) {
        if (devices[n] != device || device.empty()) continue;
        SetSelection(static_cast<int>(n));
        return;
    }
    // Not present now (unplugged, or a path typed by hand): the name itself stays shown.
    ChangeValue(device);
}

} // namespace kelmot
