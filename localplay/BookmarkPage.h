// The bookmark page of the local search window (dialog 1023): the list of
// bookmarks with Delete, Edit/Save, Del All and Play. Its state is a plain
// table changed by small functions; the page shows it.
#pragma once

#include <string>
#include <vector>

#include "localplay/Bookmarks.h"
#include "platform/sys/Resource.h"
#include "ui/SkinButton.h"
#include "ui/SkinDialog.h"
#include "ui/SkinEdit.h"
#include "ui/SkinListCtrl.h"

namespace localplay {

class CLocalPlayer;
class CLocalPlayList;

constexpr UINT IDD_BOOKMARK_PAGE = 1023;
constexpr int IDC_BOOKMARK_LIST = 914;
constexpr int IDC_BOOKMARK_DELETE = 480;
constexpr int IDC_BOOKMARK_EDIT = 481;
constexpr int IDC_BOOKMARK_SAVE = 482;
constexpr int IDC_BOOKMARK_DELALL = 483;
constexpr int IDC_BOOKMARK_PLAY = 484;
constexpr int IDC_BOOKMARK_NAME = 530;
// The pending local play request's mode for the bookmark page.
constexpr int kPendingBookmark = 3;

// What the page reaches of the local search window and the main window.
class IBookmarkPageHost {
public:
    virtual ~IBookmarkPageHost() = default;
    virtual HINSTANCE Resources() = 0;
    virtual std::string BookmarkFile() = 0;
    virtual std::string DownloadFolder() = 0;
    virtual int DateFormat() = 0;
    // A logged-in session plays back remotely: Play does nothing.
    virtual BOOL RemotePlayRunning() = 0;
    virtual CLocalPlayer* LocalPlayer() = 0;
    virtual CLocalPlayList* PlayList() = 0;
    virtual WORD VisibleChannelMask() = 0;
    // Stops local playback and frees its play list (keep-toolbar 0).
    virtual void StopLocalPlayback() = 0;
    virtual void ClearPlayTable() = 0;
    // Posts the request (copied) to the local search window.
    virtual void PostPlayRequest(const LocalPlayRequest& request) = 0;
    // The row of the pending request when it is the bookmark page's, else -1.
    virtual int PendingRow() = 0;
    // Clears the pending request and records (mode, row).
    virtual void SetPendingRequest(int mode, int row) = 0;
    // Posts WM_CLOSE to the local search window (behind the request).
    virtual void CloseSearchWindow() = 0;
};

// The page's state: the file's records, the rows shown (record indices of
// the records in use, in order), the remembered row and the name entry.
struct BookmarkPageState {
    BookmarkTable table{};
    std::vector<size_t> rows;
    int selected = -1;
    bool editing = false;

    void Load(const std::string& file, const std::string& downloadFolder);
    void RebuildRows();
    // A row became selected and focused: true when it is another row.
    bool Select(int row);
    // Delete the remembered row: true when one was deleted.
    bool DeleteSelected(const std::string& file);
    bool Rename(const std::string& file, const std::string& typed);
    void DeleteAll(const std::string& file);
    const BookmarkRecord* Selected() const;
};

// Plays record `record` from row `row`: in place in a running playback, or
// as a new request. Returns true when something was started or asked for.
bool PlayBookmark(IBookmarkPageHost* host, const BookmarkRecord& record, int row);

class CBookmarkPage : public CSkinDialog {
public:
    CBookmarkPage(IBookmarkPageHost* host, CWnd* owner);
    ~CBookmarkPage() override;

    const BookmarkPageState& State() const { return m_state; }

    CSkinListCtrl m_list;
    CSkinCaptionButton m_btnDelete, m_btnEdit, m_btnSave, m_btnDelAll, m_btnPlay;
    CSkinEdit m_edit;

    DECLARE_MESSAGE_MAP()

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnItemChanged(NMHDR* hdr, LRESULT* result);
    void OnDelete();
    void OnEdit();
    void OnSave();
    void OnDelAll();
    void OnPlay();

private:
    void FillList();
    void EndEdit();
    void ShowButtons();

    IBookmarkPageHost* m_pHost;
    BookmarkPageState m_state;
};

} // namespace localplay
