/*
 * Builds and runs the main window: two splitters holding the device list, the notebook of pages
 * and the Status log, plus the menus, the help controller and the log targets. The frame owns the
 * session and the working device; the device list and every page are handed pointers to them, and
 * to the one gateway link. Start-up is split in two. The constructor builds only what is needed to
 * show the window, and completeStartup adds the pages and tool windows on the first idle event or
 * the first tool command. The destructor tears down the tool windows, then the log targets, the
 * log file and the help controller, in that order.
 */
#include "app/KelmotTopFrame.h"

#include <algorithm>
#include <array>

#include <wx/button.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpctrl.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "app/DeviceList.h"
#include "app/LogFilePlace.h"
#include "app/ProgramIcon.h"
#include "app/ResourceLocator.h"
#include "diagnostics/BKTListenPanel.h"
#include "diagnostics/PlayGatewayPanel.h"
#include "diagnostics/ServerConnectDialog.h"
#include "diagnostics/SystemStatusDialog.h"
#include "discovery/AboutDialog.h"
#include "pages/APSettingPanel.h"
#include "pages/DialTimes.h"
#include "pages/FirewallSettingPanel.h"
#include "pages/ModAccountPanel.h"
#include "pages/NetworkSettingPanel.h"
#include "pages/NetworkValidateDialog.h"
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
// Each of these levels is passed to options.isFeatureEnabled. A page or menu item is added only
// when its level is accepted, and several share level 2.
constexpr int SimulatorLevel = 3;

// The tool windows go before the log and the session they may still use.
template <class Window> void destroyTool(Window*& window) {
    // Deleting a null pointer does nothing, so a tool that completeStartup never built is fine
    // here. Nulling the pointer makes a second call harmless.
    delete window;
    window = nullptr;
}

// Some messages end in a line break of their own; the log targets add one to every line,
// which would leave a blank line after each of those in the Status box and the log file.
class OneLineFormatter : public wxLogFormatter {
public:
    wxString Format(wxLogLevel level, const wxString& message,
                    const wxLogRecordInfo& info) const override {
        wxString line = message;
        // Every trailing line break is stripped, so a message ending in "\r\n" loses both
        // characters before the base formatter adds its own.
        while (line.EndsWith("\n") || line.EndsWith("\r"))
            line.RemoveLast();
        return wxLogFormatter::Format(level, line, info);
    }
};

} // namespace

wxString KelmotTopFrame::versionTitle() {
    // KELMOT_VERSION must expand to a string literal, since it is joined to the text at compile
    // time.
    return "kelmot Version " KELMOT_VERSION;
}

KelmotTopFrame::KelmotTopFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, const LaunchOptions& options)
    : wxFrame(parent, id, title, pos, size, wxDEFAULT_FRAME_STYLE, "frame"), options(options),
      fileChooser(systemFileChooser()) {
    // The port from the command line is set before any page or tool is given the link.
    link.setPort(options.gatewayPort);
    link.setDeadline(ExchangeDeadlineMs);
    loadIcon();
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
    SetStatusText(versionTitle(), 0);
    // buildLayout installs the log, so the menus and later steps can already report into the
    // Status box.
    buildLayout();
    buildMenus();
    // Listening from the start: a gateway's messages are not held back for a window that
    // opens later.
    debugListener = new BKTListenPanel(this, wxID_ANY, "BKTListen", options.debugPort);
    loadHelp();
    bindEvents();
    placeWindow(pos, size);
    updateTitle();
}

KelmotTopFrame::~KelmotTopFrame() {
    // The tool windows go first, while the log and the session they may still use exist.
    destroyTool(debugListener);
    destroyTool(simulator);
    destroyTool(connectivityTest);
    destroyTool(networkCheck);
    destroyTool(systemStatus);
    // Neither log target may outlive the Status box it writes into.
    if (logChain) {
        // Detaching the old log keeps the chain from deleting textLog, which is deleted on its own
        // below. The active target is cleared so wx keeps no pointer to a deleted log.
        logChain->DetachOldLog();
        if (wxLog::GetActiveTarget() == logChain) wxLog::SetActiveTarget(nullptr);
        delete logChain;
        logChain = nullptr;
    } else if (wxLog::GetActiveTarget() == textLog) {
        wxLog::SetActiveTarget(nullptr);
    }
    delete textLog;
    textLog = nullptr;
    // The file is closed only after the wxLogStderr that wrote into it went with the chain.
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
    // The controller was created with this frame as its parent, so it is released here, before the
    // frame's own teardown.
    helpController.reset();
}

void KelmotTopFrame::loadIcon() {
    const wxString path = ResourceLocator::locate(IconFile);
    // When the icon file is missing, the window keeps the platform's default icon and iconPath
    // stays empty.
    if (!wxFileName::FileExists(path)) return;
    iconPath = path;
    const ProgramIcon icon(path);
    // A file that exists may still fail to load as an icon; then no icons are set.
    if (icon.isOk()) SetIcons(icon.iconBundle());
}

void KelmotTopFrame::buildLayout() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Both splits live: the device list against the pages, and the pages against the
    // Status box, which a long report may want taller.
    statusSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxSP_LIVE_UPDATE | wxSP_3D, "status_splitter");
    // The list splitter is the top pane of the status splitter: list and pages above, Status box
    // below.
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
    // For example, a 16-pixel line and ten Status lines ask for 16 × 10 + 8 = 168 pixels of text,
    // which GetSizeFromTextSize turns into the control's outer size.
    logText->SetMinSize(
        logText->GetSizeFromTextSize(wxSize(-1, lineHeight * StatusLines + lineHeight / 2)));
    box->Add(logText, 1, wxEXPAND);
    statusPanel->SetSizer(box);
    // Installed right after logText exists, so every later message of the construction reaches the
    // Status box.
    installLog();

    infoPage = buildInfoPage();
    // The Info page is added selected, so it shows first while the other pages are still unbuilt.
    notebook->AddPage(infoPage, "Info", true);
    listSplitter->SetMinimumPaneSize(MinimumPaneSize);
    statusSplitter->SetMinimumPaneSize(MinimumPaneSize);
    // A wider window widens the pages, a taller one lengthens them; the list and the
    // Status box keep what they were given.
    listSplitter->SetSashGravity(0.0);
    // A gravity of 1.0 gives any change in height to the top pane, so the Status box keeps its
    // height.
    statusSplitter->SetSashGravity(1.0);
    // The sash sits at the list's best width, which DeviceList widens when the platform's font
    // needs wider columns.
    listSplitter->SplitVertically(deviceList, notebook, deviceList->GetBestSize().GetWidth());
    // A negative position is measured from the bottom, so the Status panel starts at its best
    // height.
    statusSplitter->SplitHorizontally(listSplitter, statusPanel,
                                      -statusPanel->GetBestSize().GetHeight());
    top->Add(statusSplitter, 1, wxEXPAND);
    SetSizer(top);
    // Set last, once the list exists: the list fills itself from the session at once and holds
    // both pointers without owning them.
    deviceList->setSession(&session, &workingDevice);
}

wxWindow* KelmotTopFrame::buildInfoPage() {
    auto* page = new wxPanel(notebook, wxID_ANY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    const wxString text = "Welcome to Kelmot. To begin, please Click \"Search For Gateways\" to "
                          "scan your network for communication gateways";
    auto* welcome = new wxStaticText(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL);
    // The 20-pixel margin on each side is why the wrap width below subtracts 40.
    column->Add(welcome, 0, wxEXPAND | wxALL, 20);
    // A static text does not wrap by itself: fold it to the page's width whenever that
    // changes.
    page->Bind(wxEVT_SIZE, [page, welcome, text](wxSizeEvent& event) {
        // The plain label is restored first, because Wrap puts line breaks into the label, and
        // wrapping an already wrapped text would keep its old breaks.
        welcome->SetLabel(text);
        // A page narrower than 140 pixels still wraps at 100, so the text never folds into a
        // column of single words.
        welcome->Wrap(std::max(100, event.GetSize().GetWidth() - 40));
        page->Layout();
        event.Skip();
    });
    searchButton = new wxButton(page, SearchButtonId, "Search For Gateways");
    column->Add(searchButton, 0, wxALIGN_CENTER | wxALL, 2);
    page->SetSizer(column);
    return page;
}

void KelmotTopFrame::completeStartup() {
    // Called from every idle event and from each tool command; only the first call does any work.
    if (startupComplete) return;
    startupComplete = true;
    buildPages();
    createToolWindows();
}

void KelmotTopFrame::buildPages() {
    if (pagesBuilt) return;
    pagesBuilt = true;
    // Behind the Info tab: the start-up shows the window without waiting for them.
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
        // The chooser current at build time; setFileChooser forwards any later one.
        applicationsPage->setFileChooser(fileChooser);
        modemPage = add(new ModAccountPanel(notebook, wxID_ANY), "Modem Accounts");
    }
    if (options.isFeatureEnabled(DialTimesLevel))
        dialTimesPage = add(new DialTimes(notebook, wxID_ANY), "Dial Times");
    keepTabsInView();
}

void KelmotTopFrame::buildMenus() {
    auto* file = new wxMenu;
    file->Append(wxID_OPEN, "&Open...", "Open a saved session");
    file->Append(wxID_SAVE, "&Save...", "Save all current devices");
    file->Append(wxID_SAVEAS, "Save &Current...", "Save only the currently selected device");
    file->Append(ExportDevicesId, "&Export Device List...", "Write the device list to a CSV file");
    file->AppendSeparator();
    // The recent-files submenu is filled by wxFileHistory with the ids wxID_FILE1 to wxID_FILE9,
    // which bindEvents handles.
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
    // Only the menu item depends on the level; the command's handler is bound in every build.
    if (options.isFeatureEnabled(SettingsLevel)) {
        edit->AppendSeparator();
        edit->Append(EditSettingsId, "&Edit Settings", "Edit Kelmot settings");
    }

    auto* tools = new wxMenu;
    tools->Append(TestCommunicationId, "&Test Communication",
                  "Test network communication with Brackwell");
    tools->Append(TestNetworkInfoId, "&Test Network Info",
                  "Check network config info to for validity");
    // The menu item depends on the level, but createToolWindows builds the simulator window either
    // way.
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
    // All five tool windows are built together in completeStartup; their menu commands only show
    // them.
    simulator = new PlayGatewayPanel(this, wxID_ANY, "Play Gateway");
    connectivityTest = new ServerConnectDialog(this, wxID_ANY, "Test Server Connectivity");
    networkCheck = new NetworkValidateDialog(this, wxID_ANY, "Check Network Settings");
    systemStatus = new SystemStatusDialog(this, wxID_ANY, "Gateway Status");
    // The status dialog reaches gateways through the frame's link, so it uses the same port and
    // time-outs as the pages.
    systemStatus->setGatewayLink(&link);
    systemUpdate = new SystemUpdateDialog(this, wxID_ANY, "System Update");
    systemUpdate->setFileChooser(fileChooser);
}

SettingsDialog* KelmotTopFrame::settingsDialog() {
    // Built on the first call; every later call returns the same dialog.
    if (settings) return settings;
    // Built when first asked for: nothing of it shows until then.
    settings = new SettingsDialog(this, wxID_ANY, "Settings");
    // The update pages are registered before the site page, in that order.
    SystemUpdateDialog::registerSettingsPages(*settings);
    registerSitePage();
    settings->setFileChooser(fileChooser);
    return settings;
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
            // The validator's empty result means the value is accepted; it returns that empty
            // string itself rather than prefixing it.
            return problem.empty() ? problem : "Search Addresses: " + problem;
        },
        DefaultSearchAddress));
    // A port is accepted only in the range 1 to 65535.
    site.add(SettingDescriptor::number(setting::UPDATE_FTP_PORT, "Update FTP Port", 1, 65535,
                                       setting::UPDATE_FTP_PORT_DEFAULT));
    site.add(SettingDescriptor::secret(setting::UPDATE_FTP_PASSWORD, "Update FTP Password",
                                       setting::UPDATE_FTP_PASSWORD_DEFAULT));
    // The note is a function, so the password's place is worked out each time the note is asked
    // for.
    site.setNote([] { return ConfigStore::passwordPlace().utf8_string(); });
    settings->addPage(site);
}

void KelmotTopFrame::loadHelp() {
    // A static initialiser runs once per process, so the zip handler is added only once even if a
    // second frame is built.
    static const bool zipHandlerAdded = [] {
        wxFileSystem::AddHandler(new wxZipFSHandler);
        return true;
    }();
    (void)zipHandlerAdded;
    helpController = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, this);
    // Only the path is found here; the book itself is read by ensureHelpBook.
    helpBookPath = ResourceLocator::locate(HelpBook);
}

// A failed AddBook leaves helpBookLoaded false, so each later request tries again. A missing file
// returns false, and the caller logs the error.
bool KelmotTopFrame::ensureHelpBook() {
    // Reading the book takes longer than building the rest of the window, so it waits
    // until the user first asks for help.
    if (!helpBookLoaded && wxFileName::FileExists(helpBookPath))
        helpBookLoaded = helpController->AddBook(wxFileName(helpBookPath));
    return helpBookLoaded;
}

void KelmotTopFrame::installLog() {
    // A second call would install a second text target over the first; the guard makes it a no-op.
    if (textLog) return;
    textLog = new wxLogTextCtrl(logText);
    // SetFormatter and SetActiveTarget both return the previous object, which the caller owns, so
    // each is deleted here.
    delete textLog->SetFormatter(new OneLineFormatter);
    delete wxLog::SetActiveTarget(textLog);
    const LogFilePlace::Opened opened = LogFilePlace::open();
    // logFile may be null; then messages reach only the Status box.
    logFile = opened.file;
    logPath = opened.path;
    if (logFile) {
        auto* fileLog = new wxLogStderr(logFile);
        delete fileLog->SetFormatter(new OneLineFormatter);
        // wxLogChain makes fileLog the active target and passes each message on to the previous
        // target, textLog, so every line goes to both the file and the Status box.
        logChain = new wxLogChain(fileLog);
    }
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
        wxEVT_MENU, [this](wxCommandEvent&) { doSaveAs(); }, wxID_SAVEAS);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doExportDevices(); }, ExportDevicesId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Close(false); }, wxID_EXIT);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            // The dialog lives on the stack; ShowModal returns when it closes, and it is destroyed
            // at the end of the handler.
            AboutDialog about(this, wxID_ANY, versionTitle(),
                              fromFileSystemPath(LogFilePlace::describe(logPath)));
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
    // debugListener exists from the constructor, so this command needs no completeStartup.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { debugListener->Show(); }, DebugMessagesId);
    // A tool window is built with the rest of the start-up; its command completes that first.
    auto showTool = [this](auto window) {
        return [this, window](wxCommandEvent&) {
            completeStartup();
            (this->*window)->Show();
        };
    };
    Bind(wxEVT_MENU, showTool(&KelmotTopFrame::simulator), PlayGatewayId);
    Bind(wxEVT_MENU, showTool(&KelmotTopFrame::connectivityTest), TestCommunicationId);
    Bind(wxEVT_MENU, showTool(&KelmotTopFrame::networkCheck), TestNetworkInfoId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doSystemDetails(); }, SystemDetailsId);
    Bind(wxEVT_MENU, showTool(&KelmotTopFrame::systemUpdate), UpdateSystemId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doRebootGateway(); }, RebootGatewayId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doNetworkDetails(); }, NetworkDetailsId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doAddDevice(); }, AddDeviceId);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { doDeleteDevice(); }, DeleteDeviceId);
    // settingsDialog builds the dialog on the first use of this command.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { settingsDialog()->showSettings(); }, EditSettingsId);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            // The ids wxID_FILE1 to wxID_FILE9 are contiguous, giving index 0 to 8. The check
            // against GetCount is needed because the history may hold fewer files than the menu
            // ids allow.
            const size_t index = static_cast<size_t>(event.GetId() - wxID_FILE1);
            if (index < fileHistory->GetCount()) openSession(fileHistory->GetHistoryFile(index));
        },
        wxID_FILE1, wxID_FILE9);
    // The session is marked modified from every page and command; checking when the
    // window goes idle keeps the title true without each of them knowing about it.
    Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        // The pages behind the Info tab and the tool windows follow once the window is up.
        completeStartup();
        updateTitle();
        // Skipped, so any other idle handlers still run.
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, &KelmotTopFrame::handleClose, this);
    // The one handler covers the id range CopyAddressId to CopyMacId and passes the chosen id on
    // to doCopy.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { doCopy(event.GetId()); }, CopyAddressId,
        CopyMacId);
    // A double click means "work on this gateway": its LAN page is where that starts.
    Bind(
        wxEVT_LIST_ITEM_ACTIVATED,
        [this](wxListEvent&) {
            // networkPage is null when the Network level is off or the pages are not yet built;
            // then a double click changes nothing.
            const int page = networkPage ? notebook->FindPage(networkPage) : wxNOT_FOUND;
            if (page != wxNOT_FOUND) notebook->SetSelection(static_cast<size_t>(page));
        },
        DeviceListId);
    Bind(
        wxEVT_LIST_ITEM_RIGHT_CLICK,
        [this](wxListEvent& event) {
            // An index below zero means the click hit no row, and no menu is shown.
            if (event.GetIndex() < 0) return;
            // Selecting the row first makes the menu act on the row clicked. The selection runs
            // through DeviceList's handler, which copies the row's device into the working device.
            if (!deviceList->IsSelected(event.GetIndex())) deviceList->Select(event.GetIndex());
            // The popup is modal; the unique_ptr deletes the menu once PopupMenu returns.
            std::unique_ptr<wxMenu> menu(makeDeviceMenu());
            PopupMenu(menu.get());
        },
        DeviceListId);
    // DeviceList handles these events first and skips them only when it accepted the change. The
    // event then reaches the frame, so the page refreshes after the working device has been
    // replaced.
    Bind(wxEVT_LIST_ITEM_SELECTED, &KelmotTopFrame::handleListSelection, this, DeviceListId);
    // On deselection DeviceList has already stored and reset the working device, so the refreshed
    // page shows the reset device.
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
    // The Info page has nothing to refresh.
    if (!page || page == infoPage) return;
    // Pages not yet built are null and never equal the current page, so this chain needs no
    // separate null checks.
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
    // The working device is stored into the session first, so its edits count when unsaved values
    // are settled.
    deviceList->commitSelection();
    // When settling allows the close, the geometry is saved and Skip lets the default handling
    // destroy the window; otherwise the close is vetoed.
    if (settleUnsavedValues(ExitQuestion, event.CanVeto())) {
        saveGeometry();
        event.Skip();
        return;
    }
    event.Veto();
}

void KelmotTopFrame::setFileChooser(FileChooser chooser) {
    // Windows not yet built are null and are skipped. buildPages, createToolWindows and
    // settingsDialog take the stored chooser when they build them later.
    if (applicationsPage) applicationsPage->setFileChooser(chooser);
    if (debugListener) debugListener->setFileChooser(chooser);
    if (systemUpdate) systemUpdate->setFileChooser(chooser);
    if (settings) settings->setFileChooser(chooser);
    // Stored last, because the calls above copy `chooser` before it is moved from.
    fileChooser = std::move(chooser);
}

} // namespace kelmot
