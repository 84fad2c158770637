// The main window as the local search window's tests see it: every answer
// is a field the test sets, every call is counted or recorded.
#pragma once

#include <string>
#include <vector>

#include <QWidget>

#include "localsearch/LocalEventPage.h"
#include "localsearch/LocalSearchDlg.h"
#include "tests/ui/UiTestHost.h"

namespace localsearchtest {

// Test double for the main window. Each answer comes from a public field the test sets before
// opening the window. Each call it receives increments a counter or appends to a vector the test
// reads afterwards.
struct FakeLocalSearchHost : localsearch::ILocalSearchHost {
    std::string folder, logFile, bookmarkFile;
    bool removable = false;
    int dateFormat = 0;
    // Pending() hands this object out by reference. The window's writes therefore land here and
    // survive destroying and recreating the dialog, which is how the reopen tests see the page
    // restored.
    localsearch::PendingPlayRequest pending;
    bool remotePlay = false, sessionBusy = false;
    // These count the calls to ClearPlayTable, StopLocalPlayback and InvalidatePlayArea
    // respectively.
    int tableClears = 0, stops = 0, invalidates = 0;
    localplay::CLocalPlayer* player = nullptr;
    localplay::CLocalPlayList* list = nullptr;
    // Every bit of the WORD is set by default, so every channel counts as visible unless a test
    // narrows it.
    WORD visible = 0xFFFF;
    std::vector<localsearch::LocalPlayRequest> started;
    // Whether `window` was still shown when each request arrived.
    CWnd* window = nullptr;
    std::vector<bool> startedWhileOpen;
    std::vector<LPARAM> notices;
    struct Table {
        int filter = 0, selected = 0;
        std::vector<localsearch::LocalEventItem> items;
    };
    std::vector<Table> tables;

    HINSTANCE Resources() override { return uitest::Bundle(); }
    std::string DownloadFolder() override { return folder; }
    std::string ClientLogFile() override { return logFile; }
    std::string BookmarkFile() override { return bookmarkFile; }
    bool RunsFromRemovable() override { return removable; }
    int DateFormat() override { return dateFormat; }
    localsearch::PendingPlayRequest& Pending() override { return pending; }
    void ClearPlayTable() override { ++tableClears; }
    void SetEventPlayTable(int filter, int selected, const std::vector<localsearch::LocalEventItem>& items) override
    {
        // The items are stored by value in each Table, so a test can check the copy a page sent
        // even after the page has gone.
        tables.push_back({filter, selected, items});
    }
    bool RemotePlayOn() override { return remotePlay; }
    bool SessionBusy() override { return sessionBusy; }
    localplay::CLocalPlayer* LocalPlayer() override { return player; }
    localplay::CLocalPlayList* PlayList() override { return list; }
    WORD VisibleChannelMask() override { return visible; }
    void StopLocalPlayback() override { ++stops; }
    void StartLocalPlay(CWnd*, const localsearch::LocalPlayRequest& r) override
    {
        started.push_back(r);
        // Visibility is sampled at the moment of the call. With window left null, the entry is
        // always false.
        startedWhileOpen.push_back(window && window->GetWidget() && window->GetWidget()->isVisible());
    }
    void PostNotice(CWnd*, LPARAM l) override { notices.push_back(l); }
    void InvalidatePlayArea() override { ++invalidates; }
    void FileVersion(WORD (&parts)[4]) override
    {
        // Always answers 1, 2, 3, 4.
        const WORD v[4] = {1, 2, 3, 4};
        for (int i = 0; i < 4; ++i)
            parts[i] = v[i];
    }
};

} // namespace localsearchtest
