#pragma once
// The program's icon at every size a desktop asks for, drawn from its SVG source so it is
// sharp at any scaling, with the icon file beside it as the fallback.

#include <vector>

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>
#include <wx/string.h>

namespace kelmot {

class ProgramIcon {
public:
    /// The SVG source's name, beside the icon file.
    static constexpr const char* SvgName = "kelmot.svg";

    /// The sizes in pixels a title bar, task bar, switcher or dock asks for, from 100 % to
    /// 200 % scaling.
    static const std::vector<int>& sizes();

    /// Reads the icon: from the SVG beside `iconFile` when there is one and this build of wx
    /// draws SVG, else from `iconFile` itself with every size it holds.
    explicit ProgramIcon(const wxString& iconFile);

    bool isOk() const { return !icons.IsEmpty(); }
    /// The file the pictures came from (the SVG or the icon file); empty when neither read.
    const wxString& source() const { return from; }
    /// The icon drawn anew at any size (the window's own pictures of it).
    const wxBitmapBundle& bundle() const { return pictures; }
    /// The icon at each of `sizes()` (or each size the icon file holds), for the frame.
    const wxIconBundle& iconBundle() const { return icons; }

private:
    wxBitmapBundle pictures;
    wxIconBundle icons;
    wxString from;
};

} // namespace kelmot
