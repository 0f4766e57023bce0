#include "app/KelmotTopFrame.h"

#include <algorithm>
#include <array>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/dataobj.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpctrl.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "app/DeviceList.h"
#include "app/DeviceRow.h"
#include "app/ResourceLocator.h"
#include "diagnostics/BKTListenPanel.h"
#include "diagnostics/PlayGatewayPanel.h"
#include "diagnostics/ServerConnectDialog.h"
#include "diagnostics/SystemStatusDialog.h"
#include "discovery/AboutDialog.h"
#include "discovery/DeviceAddDialog.h"
#include "discovery/GwSearchDialog.h"
#include "fleet/CsvFile.h"
#include "gateway/ContactAddress.h"
#include "gateway/GatewaySections.h"
#include "model/SessionEdits.h"
#include "model/SessionFile.h"
#include "pages/APSettingPanel.h"
#include "pages/DialTimes.h"
#include "pages/FirewallSettingPanel.h"
#include "pages/ModAccountPanel.h"
#include "pages/NetworkSettingPanel.h"
#include "pages/NetworkValidateDialog.h"
#include "platform/RegularFile.h"
#include "protocol/GatewayMessage.h"
#include "protocol/NetStatusRecord.h"
#include "settings/ConfigStore.h"
#include "settings/SettingDescriptor.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsPage.h"
#include "ui/FileSystemPath.h"
#include "ui/GatewayJob.h"
#include "update/SystemUpdateDialog.h"

namespace kelmot {
namespace {

// Feature levels of the optional pages and commands.
constexpr int NetworkLevel = 0;
constexpr int ApplicationsLevel = 1;
constexpr int DialTimesLevel = 2;
constexpr int SettingsLevel = 2;
constexpr int UpdateLevel = 2;
constexpr int SimulatorLevel = 3;

// A gateway names its interfaces; anything but printable US-ASCII is shown as "?".
wxString printableText(const std::string& text) {
    wxString shown;
    for (char c : text)
        shown += (c >= 32 && c <= 126) ? c : '?';
    return shown;
}

// The tool windows go before the log and the session they may still use.
template <class Window> void destroyTool(Window*& window) {
    delete window;
    window = nullptr;
}

} // namespace

wxString KelmotTopFrame::versionTitle() {
    return "kelmot Version " KELMOT_VERSION;
}

KelmotTopFrame::KelmotTopFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, const LaunchOptions& options)
    : wxFrame(parent, id, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame"), options(options),
      fileChooser(systemFileChooser()) {
    link.setPort(options.gatewayPort);
    link.setDeadline(ExchangeDeadlineMs);
    settings = new SettingsDialog(this, wxID_ANY, "Settings");
    SettingsDialog::setInstance(settings);
    loadIcon();
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
    SetStatusText(versionTitle(), 0);
    buildLayout();
    buildMenus();
    createToolWindows();
    loadHelp();
    bindEvents();
    placeWindow(pos, size);
    updateTitle();
}

KelmotTopFrame::~KelmotTopFrame() {
    destroyTool(debugListener);
    destroyTool(simulator);
    destroyTool(connectivityTest);
    destroyTool(networkCheck);
    destroyTool(systemStatus);
    // Neither log target may outlive the Status box it writes into.
    if (logChain) {
        logChain->DetachOldLog();
        if (wxLog::GetActiveTarget() == logChain) wxLog::SetActiveTarget(nullptr);
        delete logChain;
        logChain = nullptr;
    } else if (wxLog::GetActiveTarget() == textLog) {
        wxLog::SetActiveTarget(nullptr);
    }
    delete textLog;
    textLog = nullptr;
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
    helpController.reset();
}

void KelmotTopFrame::loadIcon() {
    // A missing icon is not worth an error box before the window even shows.
    const wxString path = ResourceLocator::locate(IconFile);
    if (!wxFileName::FileExists(path)) return;
    iconPath = path;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_ICO)) wxImage::AddHandler(new wxICOHandler);
    wxIcon icon;
    if (icon.LoadFile(path, wxBITMAP_TYPE_ICO)) SetIcon(icon);
}

void KelmotTopFrame::buildLayout() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Both splits live: the device list against the pages, and the pages against the
    // Status box, which a long report may want taller.
    statusSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxSP_LIVE_UPDATE | wxSP_3D, "status_splitter");
    listSplitter = new wxSplitterWindow(statusSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxSP_LIVE_UPDATE | wxSP_3D, "list_splitter");
    deviceList = new DeviceList(listSplitter, DeviceListId);
    notebook =
        new wxNotebook(listSplitter, NotebookId, wxDefaultPosition, wxDefaultSize, 0, "notebook");

    statusPanel = new wxPanel(statusSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxNO_BORDER | wxTAB_TRAVERSAL, "panel");
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, statusPanel, "Status");
    logText = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                             wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL,
                             wxDefaultValidator, "text");
    // Room for a whole Network Details report of a gateway with two interfaces.
    // Half a line more covers the text view's own margin, which the theme leaves out of
    // its size for a text.
    const int lineHeight = logText->GetCharHeight();
    logText->SetMinSize(
        logText->GetSizeFromTextSize(wxSize(-1, lineHeight * StatusLines + lineHeight / 2)));
    box->Add(logText, 1, wxEXPAND);
    statusPanel->SetSizer(box);
    installLog();

    buildPages();
    listSplitter->SetMinimumPaneSize(MinimumPaneSize);
    statusSplitter->SetMinimumPaneSize(MinimumPaneSize);
    // A wider window widens the pages, a taller one lengthens them; the list and the
    // Status box keep what they were given.
    listSplitter->SetSashGravity(0.0);
    statusSplitter->SetSashGravity(1.0);
    listSplitter->SplitVertically(deviceList, notebook, deviceList->GetBestSize().GetWidth());
    statusSplitter->SplitHorizontally(listSplitter, statusPanel,
                                      -statusPanel->GetBestSize().GetHeight());
    top->Add(statusSplitter, 1, wxEXPAND);
    SetSizer(top);
    deviceList->setSession(&session, &workingDevice);
}

wxSize KelmotTopFrame::pagesBestSize() const {
    wxSize pages(0, 0);
    int tabs = 0;
    for (std::size_t n = 0; n < notebook->GetPageCount(); ++n) {
        // A scrolling page reports a small best size; what it holds is its virtual size.
        wxWindow* page = notebook->GetPage(n);
        pages.IncTo(page->GetBestSize());
        pages.IncTo(page->GetBestVirtualSize());
        // A tab is its label and the theme's padding; a notebook that is too narrow hides
        // tabs behind arrows.
        tabs += notebook->GetTextExtent(notebook->GetPageText(n)).GetWidth() +
                2 * notebook->GetCharHeight() + TabSpacing;
    }
    wxSize wanted = notebook->CalcSizeFromPage(pages);
    wanted.IncTo(wxSize(tabs, 0));
    return wanted;
}

wxSize KelmotTopFrame::defaultClientSize() const {
    const int sash = statusSplitter->GetSashSize();
    const wxSize pages = pagesBestSize();
    const wxSize list = deviceList->GetBestSize();
    const int width = list.GetWidth() + listSplitter->GetSashSize() + pages.GetWidth();
    const int height = std::max(pages.GetHeight(), MinimumListHeight) + sash +
                       statusPanel->GetBestSize().GetHeight();
    return wxSize(width, height);
}

void KelmotTopFrame::placeWindow(const wxPoint& pos, const wxSize& size) {
    if (size != wxDefaultSize) return; // a caller that names a size keeps it
    SetClientSize(defaultClientSize());
    const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                                        ? 0u
                                        : static_cast<unsigned>(wxDisplay::GetFromWindow(this)))
                              .GetClientArea();
    wxRect placed(pos == wxDefaultPosition ? wxPoint(screen.x, screen.y) : pos, GetSize());
    placed.width = std::min(placed.width, screen.width);
    placed.height = std::min(placed.height, screen.height);
    bool maximized = false;
    int listWidth = listSplitter->GetSashPosition();
    int statusHeight = statusPanel->GetBestSize().GetHeight() + statusSplitter->GetSashSize();
    if (wxConfigBase* store = wxConfigBase::Get(false)) {
        const wxString previous = store->GetPath();
        store->SetPath(GeometryGroup);
        wxRect remembered(store->ReadLong("X", placed.x), store->ReadLong("Y", placed.y),
                          store->ReadLong("Width", placed.width),
                          store->ReadLong("Height", placed.height));
        // A window remembered on a screen that is gone, or larger than this one, comes
        // back where it can be seen.
        if (remembered.width >= MinimumPaneSize * 3 && remembered.height >= MinimumPaneSize * 3 &&
            screen.Contains(remembered))
            placed = remembered;
        maximized = store->ReadBool("Maximized", false);
        listWidth = store->ReadLong("ListWidth", listWidth);
        statusHeight = store->ReadLong("StatusHeight", statusHeight);
        store->SetPath(previous);
    }
    SetSize(placed);
    Layout();
    listSplitter->SetSashPosition(std::clamp(
        listWidth, MinimumPaneSize, std::max(MinimumPaneSize, placed.width - MinimumPaneSize)));
    const int splitHeight = statusSplitter->GetSize().GetHeight();
    statusSplitter->SetSashPosition(
        splitHeight - std::clamp(statusHeight, MinimumPaneSize,
                                 std::max(MinimumPaneSize, splitHeight - MinimumPaneSize)));
    if (maximized) Maximize();
}

void KelmotTopFrame::saveGeometry() const {
    wxConfigBase* store = wxConfigBase::Get(false);
    if (!store) return;
    const wxString previous = store->GetPath();
    store->SetPath(GeometryGroup);
    store->Write("Maximized", IsMaximized());
    // A maximized window keeps the size it had before, to come back to.
    if (!IsMaximized() && !IsIconized()) {
        const wxRect rect = GetRect();
        store->Write("X", static_cast<long>(rect.x));
        store->Write("Y", static_cast<long>(rect.y));
        store->Write("Width", static_cast<long>(rect.width));
        store->Write("Height", static_cast<long>(rect.height));
    }
    store->Write("ListWidth", static_cast<long>(listSplitter->GetSashPosition()));
    store->Write("StatusHeight", static_cast<long>(statusSplitter->GetSize().GetHeight() -
                                                   statusSplitter->GetSashPosition()));
    store->SetPath(previous);
    store->Flush();
}

wxWindow* KelmotTopFrame::buildInfoPage() {
    auto* page = new wxPanel(notebook, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    const wxString text = "Welcome to Kelmot. To begin, please Click \"Search For Gateways\" to "
                          "scan your network for communication gateways";
    auto* welcome = new wxStaticText(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL);
    column->Add(welcome, 0, wxEXPAND | wxALL, 20);
    // A static text does not wrap by itself: fold it to the page's width whenever that
    // changes.
    page->Bind(wxEVT_SIZE, [page, welcome, text](wxSizeEvent& event) {
        welcome->SetLabel(text);
        welcome->Wrap(std::max(100, event.GetSize().GetWidth() - 40));
        page->Layout();
        event.Skip();
    });
    searchButton = new wxButton(page, SearchButtonId, "Search For Gateways");
    column->Add(searchButton, 0, wxALIGN_CENTER | wxALL, 2);
    page->SetSizer(column);
    return page;
}

void KelmotTopFrame::buildPages() {
    infoPage = buildInfoPage();
    notebook->AddPage(infoPage, "Info", true);
    auto add = [this](auto* page, const char* title) {
        notebook->AddPage(page, title);
        page->setDevice(&workingDevice);
        page->setGatewayLink(&link);
        return page;
    };
    if (options.isFeatureEnabled(NetworkLevel)) {
        networkPage = add(new NetworkSettingPanel(notebook, wxID_ANY), "Network");
        firewallPage = add(new FirewallSettingPanel(notebook, wxID_ANY), "Connection Sharing");
    }
    if (options.isFeatureEnabled(ApplicationsLevel)) {
        applicationsPage = add(new APSettingPanel(notebook, wxID_ANY), "Applications");
        modemPage = add(new ModAccountPanel(notebook, wxID_ANY), "Modem Accounts");
    }
    if (options.isFeatureEnabled(DialTimesLevel))
        dialTimesPage = add(new DialTimes(notebook, wxID_ANY), "Dial Times");
}

void KelmotTopFrame::buildMenus() {
    auto* file = new wxMenu;
    file->Append(wxID_OPEN, "&Open...", "Open a saved session");
    file->Append(wxID_SAVE, "&Save...", "Save all current devices");
    file->Append(wxID_SAVEAS, "Save &Current...", "Save only the currently selected device");
    file->Append(ExportDevicesId, "&Export Device List...", "Write the device list to a CSV file");
    file->AppendSeparator();
    auto* recent = new wxMenu;
    file->Append(RecentFilesId, "&Recent Files", recent, "Open a session file used lately");
    file->AppendSeparator();
    file->Append(wxID_EXIT, "&Exit", "Exit the program");
    fileHistory = std::make_unique<wxFileHistory>();
    fileHistory->UseMenu(recent);
    loadFileHistory();

    auto* edit = new wxMenu;
    edit->Append(AddDeviceId, "&Add Device", "Manually add a device");
    edit->Append(DeleteDeviceId, "&Delete Device", "Delete the selected device");
    if (options.isFeatureEnabled(SettingsLevel)) {
        edit->AppendSeparator();
        edit->Append(EditSettingsId, "&Edit Settings", "Edit Kelmot settings");
    }

    auto* tools = new wxMenu;
    tools->Append(TestCommunicationId, "&Test Communication",
                  "Test network communication with Brackwell");
    tools->Append(TestNetworkInfoId, "&Test Network Info",
                  "Check network config info to for validity");
    if (options.isFeatureEnabled(SimulatorLevel))
        tools->Append(PlayGatewayId, "&Play Gateway", "Pretend to be a gateway (TEST)");
    if (options.isFeatureEnabled(UpdateLevel))
        tools->Append(UpdateSystemId, "&Update System", "Load firmware onto a blank gateway");

    auto* diagnostics = new wxMenu;
    diagnostics->Append(DebugMessagesId, "&Debug Messages",
                        "Display debug messages broadcast by communication gateways");
    diagnostics->AppendSeparator();
    diagnostics->Append(NetworkDetailsId, "&Network Details", "Get detailed network information");
    diagnostics->Append(SystemDetailsId, "&System Details", "Low level system status");
    diagnostics->Append(RebootGatewayId, "&Reboot Gateway", "Reboot the selected gateway");

    auto* about = new wxMenu;
    about->Append(wxID_ABOUT, "&About", "Show program details");
    about->Append(wxID_HELP, "&Help", "Show help documentation");

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(tools, "&Tools");
    bar->Append(diagnostics, "&Diagnostics");
    bar->Append(about, "&About");
    SetMenuBar(bar);
}

void KelmotTopFrame::createToolWindows() {
    debugListener = new BKTListenPanel(this, wxID_ANY, "BKTListen", options.debugPort);
    simulator = new PlayGatewayPanel(this, wxID_ANY, "Play Gateway");
    connectivityTest = new ServerConnectDialog(this, wxID_ANY, "Test Server Connectivity");
    networkCheck = new NetworkValidateDialog(this, wxID_ANY, "Check Network Settings");
    systemStatus = new SystemStatusDialog(this, wxID_ANY, "Gateway Status");
    systemStatus->setGatewayLink(&link);
    settings = SettingsDialog::instance();
    systemUpdate = new SystemUpdateDialog(this, wxID_ANY, "System Update");
    registerSitePage();
}

void KelmotTopFrame::registerSitePage() {
    SettingsPage site(SitePageTitle);
    site.add(SettingDescriptor::address(ServerConnectDialog::DataCentreAddressKey,
                                        "Data Centre Address",
                                        ServerConnectDialog::DefaultDataCentreAddress));
    site.add(SettingDescriptor::text(
        SearchAddressKey, "Search Addresses",
        [](const std::string& value) {
            const std::string problem = SearchTargets::settingProblem(value);
            return problem.empty() ? problem : "Search Addresses: " + problem;
        },
        DefaultSearchAddress));
    site.add(SettingDescriptor::number(setting::UPDATE_FTP_PORT, "Update FTP Port", 1, 65535,
                                       setting::UPDATE_FTP_PORT_DEFAULT));
    site.add(SettingDescriptor::secret(setting::UPDATE_FTP_PASSWORD, "Update FTP Password",
                                       setting::UPDATE_FTP_PASSWORD_DEFAULT));
    SettingsDialog::instance()->addPage(site);
}

void KelmotTopFrame::loadHelp() {
    static const bool zipHandlerAdded = [] {
        wxFileSystem::AddHandler(new wxZipFSHandler);
        return true;
    }();
    (void)zipHandlerAdded;
    helpController = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, this);
    helpBookPath = ResourceLocator::locate(HelpBook);
}

bool KelmotTopFrame::ensureHelpBook() {
    // Reading the book takes longer than building the rest of the window, so it waits
    // until the user first asks for help.
    if (!helpBookLoaded && wxFileName::FileExists(helpBookPath))
        helpBookLoaded = helpController->AddBook(wxFileName(helpBookPath));
    return helpBookLoaded;
}

void KelmotTopFrame::installLog() {
    if (textLog) return;
    textLog = new wxLogTextCtrl(logText);
    delete wxLog::SetActiveTarget(textLog);
    logFile = openRegularFileToAppend(LogFileName);
    if (logFile) logChain = new wxLogChain(new wxLogStderr(logFile));
    // What the settings store could not take was said before the log existed.
    for (const std::string& warning : ConfigStore::takeWarnings())
        wxLogWarning("%s", wxString::FromUTF8(warning));
}

void KelmotTopFrame::bindEvents() {
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { doSearch(); }, SearchButtonId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doOpen(); }, wxID_OPEN);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doSave(); }, wxID_SAVE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doSave(); }, wxID_SAVEAS);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doExportDevices(); }, ExportDevicesId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(false); }, wxID_EXIT);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            AboutDialog about(this, wxID_ANY, versionTitle());
            about.ShowModal();
        },
        wxID_ABOUT);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            if (ensureHelpBook())
                helpController->DisplayContents();
            else
                wxLogError("The help book %s was not found", HelpBook);
        },
        wxID_HELP);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { debugListener->Show(); }, DebugMessagesId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { simulator->Show(); }, PlayGatewayId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { connectivityTest->Show(); }, TestCommunicationId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { networkCheck->Show(); }, TestNetworkInfoId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doSystemDetails(); }, SystemDetailsId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { systemUpdate->Show(); }, UpdateSystemId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doRebootGateway(); }, RebootGatewayId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doNetworkDetails(); }, NetworkDetailsId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doAddDevice(); }, AddDeviceId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doDeleteDevice(); }, DeleteDeviceId);
    Bind(
        wxEVT_MENU, [](wxCommandEvent&) { SettingsDialog::instance()->showSettings(); },
        EditSettingsId);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            const size_t index = static_cast<size_t>(event.GetId() - wxID_FILE1);
            if (index < fileHistory->GetCount()) openSession(fileHistory->GetHistoryFile(index));
        },
        wxID_FILE1, wxID_FILE9);
    // The session is marked modified from every page and command; checking when the
    // window goes idle keeps the title true without each of them knowing about it.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        updateTitle();
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, &KelmotTopFrame::handleClose, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { doCopy(event.GetId()); }, CopyAddressId,
        CopyMacId);
    // A double click means "work on this gateway": its LAN page is where that starts.
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED,
        [this](wxListEvent&) {
            const int page = networkPage ? notebook->FindPage(networkPage) : wxNOT_FOUND;
            if (page != wxNOT_FOUND) notebook->SetSelection(static_cast<size_t>(page));
        },
        DeviceListId);
    Bind(
        wxEVT_LIST_ITEM_RIGHT_CLICK,
        [this](wxListEvent& event) {
            if (event.GetIndex() < 0) return;
            if (!deviceList->IsSelected(event.GetIndex())) deviceList->Select(event.GetIndex());
            std::unique_ptr<wxMenu> menu(makeDeviceMenu());
            PopupMenu(menu.get());
        },
        DeviceListId);
    Bind(wxEVT_LIST_ITEM_SELECTED, &KelmotTopFrame::handleListSelection, this, DeviceListId);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &KelmotTopFrame::handleListSelection, this, DeviceListId);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &KelmotTopFrame::handlePageChanged, this, NotebookId);
}

void KelmotTopFrame::handleListSelection(wxListEvent&) {
    refreshCurrentPage();
}

void KelmotTopFrame::handlePageChanged(wxBookCtrlEvent&) {
    refreshCurrentPage();
}

void KelmotTopFrame::refreshCurrentPage() {
    if (!notebook) return;
    wxWindow* page = notebook->GetCurrentPage();
    if (!page || page == infoPage) return;
    if (page == applicationsPage)
        applicationsPage->refreshView();
    else if (page == modemPage)
        modemPage->refreshView();
    else if (page == networkPage)
        networkPage->refreshView();
    else if (page == firewallPage)
        firewallPage->refreshView();
    else if (page == dialTimesPage)
        dialTimesPage->refreshView();
}

void KelmotTopFrame::handleClose(wxCloseEvent& event) {
    // A page is still waiting for its answer on the stack below: closing now would pull
    // the window from under it. The progress window's Cancel ends the wait first.
    if (GatewayJob::running() && event.CanVeto()) {
        event.Veto();
        return;
    }
    deviceList->commitSelection();
    if (settleUnsavedValues(event.CanVeto())) {
        saveGeometry();
        event.Skip();
        return;
    }
    event.Veto();
}

bool KelmotTopFrame::settleUnsavedValues(bool canCancel) {
    if (!session.isModified()) return true;
    const int answer = wxMessageBox("There are unsaved values. Do you wish to save before exiting?",
                                    "Confirm", wxYES_NO | wxCANCEL, this);
    return (answer == wxYES && doSave() == wxID_OK) || answer == wxNO || !canCancel;
}

int KelmotTopFrame::doOpen() {
    wxLogMessage("Syncing current device");
    deviceList->commitSelection();
    if (!settleUnsavedValues(true)) return wxID_CANCEL;
    int result = wxID_CANCEL;
    const auto path = fileChooser(this, {"Select a file to open", lastDirectory, lastFileName,
                                         SessionWildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST});
    if (!path)
        wxLogMessage("File load canceled by user");
    else if (openChosenPath(*path))
        result = wxID_OK;
    deviceList->refreshView();
    refreshCurrentPage();
    return result;
}

int KelmotTopFrame::openSession(const wxString& path) {
    deviceList->commitSelection();
    if (!settleUnsavedValues(true)) return wxID_CANCEL;
    const int result = openChosenPath(path) ? wxID_OK : wxID_CANCEL;
    deviceList->refreshView();
    refreshCurrentPage();
    return result;
}

bool KelmotTopFrame::openChosenPath(const wxString& path) {
    wxLogMessage("Loading file %s", path);
    KelmotSettings loaded;
    std::string error;
    if (!SessionFile::load(fileSystemPath(path), loaded, error)) {
        const wxString failure =
            wxString::FromUTF8(SessionFile::loadFailure(path.utf8_string(), error));
        wxLogError("Could not load the %s", failure);
        wxMessageBox("Could not open the " + failure, "Open Error", wxOK | wxICON_ERROR, this);
        return false;
    }
    wxLogMessage("Loaded %u devices", static_cast<unsigned>(loaded.deviceCount()));
    // A file without devices leaves the session (and the file it belongs to) as it was.
    if (loaded.deviceCount() == 0) return true;
    session = loaded;
    session.clearModified();
    deviceList->refreshView();
    rememberFile(path);
    return true;
}

void KelmotTopFrame::rememberFile(const wxString& path) {
    sessionPath = path;
    wxFileName name(path);
    lastDirectory = name.GetPath();
    lastFileName = name.GetFullName();
    fileHistory->AddFileToHistory(path);
    if (wxConfigBase* store = wxConfigBase::Get(false)) {
        const wxString previous = store->GetPath();
        store->SetPath(RecentFilesGroup);
        fileHistory->Save(*store);
        store->SetPath(previous);
        store->Flush();
    }
    updateTitle();
}

void KelmotTopFrame::loadFileHistory() {
    wxConfigBase* store = wxConfigBase::Get(false);
    if (!store) return;
    const wxString previous = store->GetPath();
    store->SetPath(RecentFilesGroup);
    fileHistory->Load(*store);
    store->SetPath(previous);
}

wxString KelmotTopFrame::expectedTitle() const {
    wxString title = BaseTitle;
    if (!sessionPath.empty()) title = wxFileName(sessionPath).GetFullName() + " - " + title;
    if (session.isModified()) title = "*" + title;
    return title;
}

void KelmotTopFrame::updateTitle() {
    const wxString title = expectedTitle();
    if (GetTitle() != title) SetTitle(title);
}

int KelmotTopFrame::doSave() {
    const auto chosen = fileChooser(this, {"Select a file to save to", lastDirectory, lastFileName,
                                           SessionWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT});
    if (!chosen) return wxID_CANCEL;
    // GTK's chooser hands back the name as typed; without ".klx" the Open dialog's filter
    // would hide the file from its own user.
    wxFileName name(*chosen);
    if (!name.HasExt()) {
        name.SetExt("klx");
        if (name.FileExists() &&
            wxMessageBox(wxString::Format("%s already exists. Do you want to replace it?",
                                          name.GetFullName()),
                         "Confirm", wxYES_NO, this) != wxYES)
            return wxID_CANCEL;
    }
    const wxString path = name.GetFullPath();
    deviceList->commitSelection();
    std::string error;
    // The file is replaced only once every byte is on disk; a failed write keeps the old
    // file and the session stays modified.
    if (!SessionFile::save(session, fileSystemPath(path), error)) {
        wxMessageBox("Could not open file for writing. Please check permissions\n" + path + ": " +
                         wxString::FromUTF8(error),
                     "Save Error", wxOK | wxICON_ERROR, this);
        return wxID_CANCEL;
    }
    session.clearModified();
    wxLogMessage("Saved %d devices to %s", static_cast<int>(session.deviceCount()), path);
    rememberFile(path);
    return wxID_OK;
}

void KelmotTopFrame::doAddDevice() {
    DeviceAddDialog dialog(this, wxID_ANY, "Add a New Device");
    auto tryAgain = [this](const char* caption, const char* what) {
        wxMessageDialog box(this,
                            wxString::Format("The %s you entered is not valid. Would you like "
                                             "to try again?",
                                             what),
                            caption, wxOK | wxCENTRE);
        return box.ShowModal() == wxID_OK;
    };
    while (dialog.ShowModal() == wxID_OK) {
        Ipv4Address address;
        if (!dialog.getIPAddress(address)) {
            if (!tryAgain("Bad IP Address", "IP Address")) return;
            continue;
        }
        MacAddress mac;
        if (dialog.getMacAddress(mac) && !mac.isZero()) {
            // The working device may carry page edits of this very device; committing them
            // first keeps them from being lost or written over the new address later.
            deviceList->commitSelection();
            SessionEdits::enterDevice(session, mac, address);
            deviceList->refreshView();
            refreshCurrentPage();
            return;
        }
        if (!tryAgain("Bad MAC Address", "MAC Address")) return;
    }
}

void KelmotTopFrame::doDeleteDevice() {
    const MacAddress mac = workingDevice.getMac();
    if (mac.isZero()) {
        wxLogMessage("No device selected");
        return;
    }
    if (wxMessageBox(wxString::Format("Delete device %s from the session?", mac.toString()),
                     "Confirm", wxYES_NO, this) != wxYES)
        return;
    session.removeDevice(mac);
    workingDevice.reset();
    deviceList->refreshView();
    refreshCurrentPage();
}

bool KelmotTopFrame::selectedGateway(Ipv4Address& address) {
    if (contactOf(workingDevice, address) != Contact::Known) {
        wxLogMessage("No device selected");
        return false;
    }
    wxLogMessage("Device selected at address %s", address.toString());
    return true;
}

SearchTargetList KelmotTopFrame::searchTargets() const {
    const wxString text = options.searchAddress
                              ? wxString(*options.searchAddress)
                              : ConfigStore::readString(SearchAddressKey, DefaultSearchAddress);
    const std::vector<NetworkInterface> interfaces = listNetworkInterfaces();
    SearchTargetList targets;
    std::string problem;
    // An empty setting is the default of every interface.
    if (SearchTargets::resolve(text.utf8_string(), interfaces, targets, problem)) return targets;
    wxLogError("The setting %s (%s) is not a list of addresses and blocks: %s; searching "
               "every interface instead",
               SearchAddressKey, text, wxString::FromUTF8(problem));
    return SearchTargets::defaults(interfaces);
}

void KelmotTopFrame::doSearch() {
    deviceList->commitSelection();
    KelmotSettings found;
    {
        GwSearchDialog search(this, wxID_ANY, "Search");
        search.setTarget(searchTargets(), options.searchPort);
        search.ShowModal();
        found = search.foundDevices();
        deviceList->setLastSearch(search.foundOn());
    }
    wxLogMessage("Syncing current device");
    for (const SessionEdits::MergeStep& step : SessionEdits::mergeFound(session, found)) {
        if (step.existed)
            wxLogMessage("Updating existing Device (%s)\n", step.mac.toString());
        else
            wxLogMessage("Added a new Device (%s)\n", step.mac.toString());
    }
    deviceList->refreshView();
    refreshCurrentPage();
}

int KelmotTopFrame::doExportDevices() {
    const auto path =
        fileChooser(this, {"Select a file to export the device list to", lastDirectory,
                           ExportFileName, ExportWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT});
    if (!path) return wxID_CANCEL;
    // Edits of the selected device belong in the export as they would in a save.
    deviceList->commitSelection();
    // In the order the user sorted the list into.
    const std::vector<DeviceRow> rows =
        DeviceRow::table(session, deviceList->getLastSearch(), deviceList->rowOrder());
    std::vector<CsvFile::Row> table{DeviceRow::csvHeader()};
    for (const DeviceRow& row : rows)
        table.push_back(row.csvCells());
    std::string error;
    if (!CsvFile::write(fileSystemPath(*path), table, error)) {
        wxMessageBox(wxString::Format("Could not export the device list to %s: %s", *path,
                                      wxString::FromUTF8(error)),
                     "Export Error", wxOK | wxICON_ERROR, this);
        return wxID_CANCEL;
    }
    wxLogMessage("Exported %d devices to %s", static_cast<int>(rows.size()), *path);
    return wxID_OK;
}

void KelmotTopFrame::setFileChooser(FileChooser chooser) {
    if (applicationsPage) applicationsPage->setFileChooser(chooser);
    fileChooser = std::move(chooser);
}

void KelmotTopFrame::doNetworkDetails() {
    Ipv4Address address;
    if (!selectedGateway(address)) return;
    std::vector<NetStatusRecord> records;
    const int status =
        GatewayJob::run(this, link, address, [&records, address](const GatewayLink& own) {
            return GatewaySections::fetchNetStatus(own, address, NetworkDetailsCapacity, records);
        });
    if (status == GwStatus::Cancelled) return;
    if (status != 0) {
        wxLogError("Network Status failed %i:%s", status, statusName(status));
        return;
    }
    wxLogMessage("Got an OK status");
    for (const NetStatusRecord& record : records) {
        const auto& mac = record.mac.raw();
        wxLogMessage("Name: \t%s", printableText(record.name));
        wxLogMessage("    ipAddress: %s", record.address.toString());
        wxLogMessage("    Netmask:   %s", record.mask.toString());
        wxLogMessage("    Gateway:   %s", record.gateway.toString());
        wxLogMessage("    MAC Addr:  %02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX\n", mac[0], mac[1],
                     mac[2], mac[3], mac[4], mac[5]);
    }
}

void KelmotTopFrame::doRebootGateway() {
    Ipv4Address address;
    if (!selectedGateway(address)) return;
    // A reboot drops the site's link for minutes: one stray click must not cost that.
    if (wxMessageBox(wxString::Format("Reboot the gateway at %s?", address.toString()), "Confirm",
                     wxYES_NO, this) != wxYES)
        return;
    const int status = GatewayJob::run(this, link, address, [address](const GatewayLink& own) {
        return GatewaySections::reboot(own, address);
    });
    if (status == GwStatus::Cancelled) return;
    if (status != 0)
        wxLogError("Reboot attempt failed with error %i:%s", status, statusName(status));
    else
        wxLogMessage("Device is rebooting");
}

wxMenu* KelmotTopFrame::makeDeviceMenu() const {
    auto* menu = new wxMenu;
    menu->Append(NetworkDetailsId, "&Network Details", "Get detailed network information");
    menu->Append(SystemDetailsId, "&System Details", "Low level system status");
    menu->Append(RebootGatewayId, "&Reboot Gateway", "Reboot the selected gateway");
    menu->AppendSeparator();
    menu->Append(CopyAddressId, "Copy &IP Address", "Copy the gateway's address");
    menu->Append(CopyMacId, "Copy &MAC Address", "Copy the gateway's MAC address");
    menu->AppendSeparator();
    menu->Append(DeleteDeviceId, "&Delete Device", "Delete the selected device");
    return menu;
}

void KelmotTopFrame::doCopy(int id) {
    if (workingDevice.getMac().isZero()) {
        wxLogMessage("No device selected");
        return;
    }
    const wxString text = id == CopyMacId ? wxString(workingDevice.getMac().toString())
                                          : wxString(DeviceRow::of(workingDevice).address);
    if (!wxTheClipboard->Open()) {
        wxLogError("The clipboard is not available");
        return;
    }
    wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Flush(); // still there for other programs after Kelmot exits
    wxTheClipboard->Close();
}

void KelmotTopFrame::doSystemDetails() {
    Ipv4Address address;
    if (!selectedGateway(address)) return;
    systemStatus->showFor(address, workingDevice.getMac());
}

} // namespace kelmot
