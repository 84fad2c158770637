// The FirmUp command (button 374) and the firmware window's life around the
// notice box: FirmUp builds the window over the session, scans the Upgrade
// folder and posts notice (11, 0) or (11, 1); the box then runs the window
// (RunWindow) and, whatever the answer, deletes it (DeleteWindow). The
// restart question after a done module is notice (8, 5), whose OK sends
// REBOOT_REQ (SendRebootReq).
#pragma once

#include <memory>
#include <string>

#include "platform/sys/Resource.h"
#include "session/FirmwareDlg.h"

class CSessionWnd;
class CWnd;

struct FirmUpContext {
    CSessionWnd* session = nullptr;  // null: not connected
    CWnd* mainWnd = nullptr;
    std::string upgradeFolder;       // <Location>/Upgrade
    BOOL upgradeFolderUsable = FALSE;
    BYTE alpha = 255;                // Opacity entry 6
    HINSTANCE resLib = nullptr;
    FwPoster postToMain;             // thread-safe post to the main window
};

enum class FirmUpOutcome {
    NotAllowed,   // nothing happens
    NoRight,      // notice (15, 0) was posted
    FilesFound,   // notice (11, 0) was posted
    NoFile,       // notice (11, 1) was posted
};

class CFirmUp {
public:
    CFirmUp() = default;
    ~CFirmUp();
    CFirmUp(const CFirmUp&) = delete;
    CFirmUp& operator=(const CFirmUp&) = delete;

    // Button 374: when the Upgrade folder is usable, a login stands, no
    // firmware window is open and no setup request is pending, the window is
    // built and the folder scanned; without right 1, notice (15, 0).
    FirmUpOutcome OnFirmUp(const FirmUpContext& ctx);
    // OK of notice (11, 0): the window runs modally (the box checks the
    // login and the setup request first).
    void RunWindow();
    // After either answer of category 11: the window goes, and `session`
    // (the current one, or null when it is gone) forgets it.
    void DeleteWindow(CSessionWnd* session);

    // The connection ended: `session` forgets the window, and the caller
    // takes it (it may still be running its loop).
    std::unique_ptr<CFwUpgradeDlg> TakeWindow(CSessionWnd* session);

    CFwUpgradeDlg* Window() const { return m_window.get(); }
    bool IsRunning() const { return m_bRunning; }

private:
    std::unique_ptr<CFwUpgradeDlg> m_window;
    bool m_bRunning = false;
};

// OK of the restart question: REBOOT_REQ through the session.
BOOL SendRebootReq(CSessionWnd* session);
