#pragma once
// Base of the controls bound to one key of the program's configuration store.

#include <wx/string.h>

class wxConfigBase;

namespace kelmot {

class SmartBase {
public:
    explicit SmartBase(const wxString& key) : storeKey(key) {}
    virtual ~SmartBase() = default;
    /// Shows the stored value, or the kind's default when the key is missing.
    virtual void load() = 0;
    /// Writes the shown value under the key.
    virtual void save() = 0;
    /// Whether the shown value differs from the stored one (a missing key compares as the
    /// kind's change-test default).
    virtual bool isChanged() = 0;
    /// What is wrong with the shown value, in words; empty when it may be saved.
    virtual wxString problem() { return wxString(); }

    const wxString& key() const { return storeKey; }

protected:
    /// The global store, or null when none is installed (reads then give the defaults and
    /// writes are dropped).
    static wxConfigBase* store();

private:
    wxString storeKey;
};

} // namespace kelmot
