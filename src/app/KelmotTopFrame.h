#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include <wx/frame.h>

#include "app/LaunchOptions.h"
#include "discovery/SearchTargets.h"
#include "gateway/GatewayLink.h"
#include "model/Device.h"
#include "model/KelmotSettings.h"
#include "ui/FileChooser.h"

class wxButton;
class wxFileHistory;
class wxHtmlHelpController;
class wxLog;
class wxLogChain;
class wxNotebook;
class wxPanel;
class wxSplitterWindow;
class wxTextCtrl;
class wxListEvent;
class wxMenu;
class wxBookCtrlEvent;

namespace kelmot {

class APSettingPanel;
class BKTListenPanel;
class DeviceList;
class DialTimes;
class FirewallSettingPanel;
class ModAccountPanel;
class NetworkSettingPanel;
class NetworkValidateDialog;
class PlayGatewayPanel;
class ServerConnectDialog;
class SettingsDialog;
class SystemStatusDialog;
class SystemUpdateDialog;

/// The main window: the session and the working device, the device list, the notebook of
/// configuration pages, the Status box that shows the log, and the commands that act on
/// the session and on the selected gateway.
///
/// One class over several files, one per seam: KelmotTopFrame.cpp (construction, menus,
/// events, pages), TopFrameGeometry.cpp (size, place and splitters), TopFrameSessionFiles.cpp
/// (open, save, recent files, export), TopFrameDeviceCommands.cpp (add, delete, search,
/// copy) and TopFrameGatewayCommands.cpp (the Device menu's gateway commands).
class KelmotTopFrame : public wxFrame {
public:
    static constexpr int SearchButtonId = 6003;
    static constexpr int DeviceListId = 6004;
    static constexpr int NotebookId = 6005;
    static constexpr int PlayGatewayId = 6006;
    static constexpr int DebugMessagesId = 6007;
    static constexpr int TestCommunicationId = 6008;
    static constexpr int RebootGatewayId = 6009;
    static constexpr int NetworkDetailsId = 6010;
    static constexpr int AddDeviceId = 6011;
    static constexpr int DeleteDeviceId = 6012;
    static constexpr int TestNetworkInfoId = 6014;
    static constexpr int SystemDetailsId = 6015;
    static constexpr int UpdateSystemId = 6016;
    static constexpr int EditSettingsId = 6017;
    static constexpr int ExportDevicesId = 6018;
    static constexpr int RecentFilesId = 6019;
    static constexpr int CopyAddressId = 6020;
    static constexpr int CopyMacId = 6021;

    static constexpr const char* SessionWildcard = "Kelmot save files (.klx)|*.klx";
    static constexpr const char* ExportWildcard = "CSV files (*.csv)|*.csv|All files (*)|*";
    static constexpr const char* ExportFileName = "devices.csv";
    static constexpr const char* IconFile = "GFX/bkt_logo64.ico";
    static constexpr const char* HelpBook = "Help/kelmotHelp.htb";
    /// How long one gateway exchange of the window may take in all. Long enough for a
    /// package of several MiB through a modem link of a few tens of kbit/s (8 MiB at
    /// 40 kbit/s is about 28 minutes); the progress window's Cancel ends it sooner.
    static constexpr int ExchangeDeadlineMs = 30 * 60 * 1000;
    /// The program setting that says where the gateway search goes: a comma-separated
    /// list of addresses and blocks; empty or missing for every interface that can
    /// broadcast.
    static constexpr const char* SearchAddressKey = "SEARCH_ADDRESS";
    /// Lines of text the Status box shows at first: a whole Network Details report of a
    /// gateway with three interfaces (eth0, ppp0, lo), and the line break it ends with.
    static constexpr int StatusLines = 20;
    /// No split makes a side smaller than this.
    static constexpr int MinimumPaneSize = 60;
    /// Height the device list gets at the least, for a few rows.
    static constexpr int MinimumListHeight = 200;
    /// Room between two notebook tabs.
    static constexpr int TabSpacing = 4;
    /// Where the store keeps the window's size, position and splits.
    static constexpr const char* GeometryGroup = "/Window";
    /// Interface status records Network Details has room for.
    static constexpr int NetworkDetailsCapacity = 10;
    static constexpr const char* DefaultSearchAddress = "";
    /// The settings page the window adds for the site.
    static constexpr const char* SitePageTitle = "Site Settings";
    /// Where the store keeps the recent-files list.
    static constexpr const char* RecentFilesGroup = "/RecentFiles";
    /// The unsaved-values questions before another file replaces the session and before
    /// the window closes.
    static constexpr const char* OpenQuestion =
        "There are unsaved values. Do you wish to save before opening another file?";
    static constexpr const char* ExitQuestion =
        "There are unsaved values. Do you wish to save before exiting?";
    /// The window's title before any file is open; a file's name goes in front of it.
    static constexpr const char* BaseTitle = "kelmot - Brackwell Technologies Inc.";
    /// "kelmot Version 1.1.0": the status line and the About box's title.
    static wxString versionTitle();

    KelmotTopFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                   const wxSize& size, const LaunchOptions& options = LaunchOptions());
    ~KelmotTopFrame() override;

    /// Redisplays the notebook's current page from the working device (not the Info page).
    void refreshCurrentPage();

    /// The commands; each returns wxID_OK when done and wxID_CANCEL otherwise.
    int doOpen();
    /// Opens `path` as the session, after the unsaved-values question when the session
    /// is modified; an unreadable file shows an error box and keeps the session.
    int openSession(const wxString& path);
    /// Saves into the session's file, asking for one only when the session has none.
    int doSave();
    /// Asks for a file and saves the session into it.
    int doSaveAs();
    void doSearch();
    /// Writes the device list to a CSV file the user chooses.
    int doExportDevices();
    void doAddDevice();
    void doDeleteDevice();
    void doNetworkDetails();
    void doRebootGateway();
    void doSystemDetails();
    /// Puts the selected device's contact address or MAC address on the clipboard.
    void doCopy(int id);
    /// The device list's context menu (the caller owns it): the selected gateway's
    /// diagnostics, copying its addresses, deleting it.
    wxMenu* makeDeviceMenu() const;

    /// Where the search goes: the option, else the setting, else (or when the setting is
    /// bad, with an error logged) every interface that can broadcast.
    SearchTargetList searchTargets() const;

    /// Replaces the file chooser of every file prompt of the window: Open, Save, Export,
    /// the Applications page, the debug and update logs and the file settings (tests
    /// script it).
    void setFileChooser(FileChooser chooser);
    /// Builds what the first view does not show: the pages behind the Info tab and the
    /// tool windows. Runs when the window first goes idle, or sooner for a command that
    /// needs them; the window's default size builds the pages before it shows.
    void completeStartup();
    /// The window's settings dialog, with the update's and the site's pages; built on the
    /// first call.
    SettingsDialog* settingsDialog();

    KelmotSettings& getSession() { return session; }
    Device& getWorkingDevice() { return workingDevice; }
    DeviceList* getDeviceList() const { return deviceList; }
    wxNotebook* getNotebook() const { return notebook; }
    wxTextCtrl* getLogText() const { return logText; }
    SystemStatusDialog* getSystemStatusDialog() const { return systemStatus; }
    wxHtmlHelpController* getHelpController() const { return helpController.get(); }
    /// Loads the help book on first use; false when it cannot be found or read.
    bool ensureHelpBook();
    /// Where the icon was found (empty when nowhere) and where the help book is looked for.
    const wxString& getIconPath() const { return iconPath; }
    const wxString& getHelpBookPath() const { return helpBookPath; }
    /// The full name of the log file the lines go to (UTF-8); empty when none is kept.
    const std::string& getLogPath() const { return logPath; }
    const LaunchOptions& getOptions() const { return options; }
    /// The file the session was last opened from or saved to (empty before either).
    const wxString& getSessionPath() const { return sessionPath; }
    wxFileHistory* getFileHistory() const { return fileHistory.get(); }
    /// The Recent Files entry of the `index`th file: "&1 name.klx - /its/folder".
    static wxString recentFileLabel(std::size_t index, const wxString& path);
    /// The title the window should show now: the file's name, "*" while modified.
    wxString expectedTitle() const;
    /// How every page and command of the window reaches gateways (port, time-outs).
    GatewayLink& gatewayLink() { return link; }

private:
    void buildLayout();
    /// The notebook's size with its largest page and every tab in view.
    wxSize pagesBestSize() const;
    /// The client size that shows the list, every tab and page and the Status box whole.
    wxSize defaultClientSize() const;
    /// Without a named size: the remembered size, position and splits, or the default
    /// size on the screen the window is on.
    void placeWindow(const wxPoint& pos, const wxSize& size);
    void keepTabsInView();
    void saveGeometry() const;
    /// Gives the splits the wanted list width and Status height again at each new size.
    void keepSplits();
    void applySplits();
    void splitList(int width);
    void splitStatus(int height);
    wxWindow* buildInfoPage();
    /// The configuration pages after the Info page (once).
    void buildPages();
    void buildMenus();
    void createToolWindows();
    /// The settings of the site: the data centre, where searches go, the gateways' FTP.
    void registerSitePage();
    void installLog();
    void loadIcon();
    void loadHelp();
    void bindEvents();

    void handleClose(wxCloseEvent& event);
    /// The unsaved-values question before the session is replaced or the window closes:
    /// true when the caller may go on (saved, or discarded by the user's No).
    bool settleUnsavedValues(const wxString& question, bool canCancel);
    /// Writes the session into `path`, keeping the selection; wxID_OK when written.
    int writeSession(const wxString& path);
    bool openChosenPath(const wxString& path);
    void rememberFile(const wxString& path);
    void loadFileHistory();
    void labelRecentFiles();
    void updateTitle();
    void handleListSelection(wxListEvent& event);
    void handlePageChanged(wxBookCtrlEvent& event);

    KelmotSettings session;
    Device workingDevice;
    wxString lastDirectory;
    wxString lastFileName;
    wxTextCtrl* logText = nullptr;
    wxSplitterWindow* listSplitter = nullptr;
    wxSplitterWindow* statusSplitter = nullptr;
    wxPanel* statusPanel = nullptr;
    /// The list's width and the Status box's height (with its sash) the splits keep.
    int wantedListWidth = -1;
    int wantedStatusHeight = -1;
    /// The frame's size and place when last neither maximized nor iconized.
    wxRect normalRect;
    bool maximizeWhenShown = false;
    /// The sizes of the splits the window last gave them their wanted sizes at.
    int listSplitWidth = -1;
    int statusSplitHeight = -1;
    DeviceList* deviceList = nullptr;
    wxNotebook* notebook = nullptr;
    wxWindow* infoPage = nullptr;
    NetworkSettingPanel* networkPage = nullptr;
    FirewallSettingPanel* firewallPage = nullptr;
    APSettingPanel* applicationsPage = nullptr;
    ModAccountPanel* modemPage = nullptr;
    DialTimes* dialTimesPage = nullptr;
    wxButton* searchButton = nullptr;
    BKTListenPanel* debugListener = nullptr;
    PlayGatewayPanel* simulator = nullptr;
    ServerConnectDialog* connectivityTest = nullptr;
    NetworkValidateDialog* networkCheck = nullptr;
    SystemStatusDialog* systemStatus = nullptr;
    SettingsDialog* settings = nullptr;
    SystemUpdateDialog* systemUpdate = nullptr;
    std::FILE* logFile = nullptr;
    std::string logPath;
    wxLogChain* logChain = nullptr;
    wxLog* textLog = nullptr;
    std::unique_ptr<wxHtmlHelpController> helpController;
    std::unique_ptr<wxFileHistory> fileHistory;
    wxString sessionPath;
    wxString helpBookPath;
    wxString iconPath;
    bool helpBookLoaded = false;
    bool pagesBuilt = false;
    bool startupComplete = false;

    LaunchOptions options;
    GatewayLink link;
    FileChooser fileChooser;
};

} // namespace kelmot
