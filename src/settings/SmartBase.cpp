#include "settings/SmartBase.h"

#include <wx/config.h>

namespace kelmot {

wxConfigBase* SmartBase::store() {
    // Never create a store behind the application's back: it installs the one it wants.
    return wxConfigBase::Get(false);
}

} // namespace kelmot
