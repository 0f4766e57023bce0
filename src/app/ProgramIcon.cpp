/*
 * Builds the program's icon once, at construction: when wx can draw SVG and the SVG sits beside
 * the icon file, it renders that SVG at each of sizes() into the icon bundle. Otherwise it reads
 * the icon file through the ICO and PNG image handlers and derives the bitmap bundle from it. A
 * successful path records the file it used; when neither yields an icon, isOk() reports false.
 */
#include "app/ProgramIcon.h"

#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/imagpng.h>
#include <wx/log.h>

namespace kelmot {

const std::vector<int>& ProgramIcon::sizes() {
    static const std::vector<int> all{16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
    return all;
}

ProgramIcon::ProgramIcon(const wxString& iconFile) {
    // A missing or broken icon is not worth an error box before the window even shows.
    wxLogNull quiet;
#ifdef wxHAS_SVG
    const wxString svg = wxFileName(iconFile).GetPathWithSep() + SvgName;
    if (wxFileName::FileExists(svg)) {
        pictures = wxBitmapBundle::FromSVGFile(svg, wxSize(64, 64));
        if (pictures.IsOk()) {
            for (int size : sizes()) {
                wxIcon icon;
                icon.CopyFromBitmap(pictures.GetBitmap(wxSize(size, size)));
                if (icon.IsOk()) icons.AddIcon(icon);
            }
            // An SVG that gives no usable icon at any size falls through to the icon file below.
            if (!icons.IsEmpty()) {
                from = svg;
                return;
            }
        }
    }
#endif
    if (!wxFileName::FileExists(iconFile)) return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
    // Icon files keep their largest pictures PNG-compressed.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    icons = wxIconBundle(iconFile, wxBITMAP_TYPE_ICO);
    if (icons.IsEmpty()) return;
    pictures = wxBitmapBundle::FromIconBundle(icons);
    from = iconFile;
}

} // namespace kelmot
