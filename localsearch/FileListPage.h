// The File List view of the local search window: every downloaded recording
// part with its first and last recorded time, newest first, and Play.
#pragma once

#include <string>
#include <vector>

#include "localplay/LocalPlayList.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinListCtrl.h"

namespace localsearch {

class CLocalSearchDlg;

constexpr int IDC_FILE_LIST = 914;
constexpr int IDC_FILE_LIST_PLAY = 482;

// One part: its name (the .idx file name less ".idx"), its own index in the
// sorted table, and the part's earliest start and latest end (0 when the
// part cannot be read or was never closed).
struct FileListEntry {
    std::string name;
    int index = 0;
    DWORD start = 0;
    DWORD end = 0;
};

// The parts of `folder`, sorted by signed start (equal starts keep name
// order), at most 100,000.
std::vector<FileListEntry> ScanFileList(const std::string& folder);

// "%04d-%02d-%02d %02d:%02d:%02d" and its month-first (1) and day-first (2)
// orders; a negative time counts as 0; any other order gives "".
std::string FormatFileListTime(DWORD time, int dateFormat);

class CFileListPage : public CSkinDialog {
public:
    explicit CFileListPage(CLocalSearchDlg* owner);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    const std::vector<FileListEntry>& Entries() const { return m_entries; }
    int Selected() const { return m_nSelected; }
    void OnPlay();

    CSkinListCtrl m_list;
    CSkinCaptionButton m_btnPlay;
    DECLARE_MESSAGE_MAP()

protected:
    void OnItemChanged(NMHDR* hdr, LRESULT* result);
    void OnClose() { DestroyWindow(); }
    void FillList();

    CLocalSearchDlg* m_pOwner;
    std::vector<FileListEntry> m_entries;
    int m_nSelected = -1;
};

} // namespace localsearch
