// A fake search window for the log views: it holds the records, the reply
// buffer and the session's kept copies, and records what the views asked of
// it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <QPrinter>

#include "search/LogViewHost.h"
#include "search/SearchFrame.h"
#include "tests/search/LogTestUtil.h"
#include "tests/ui/UiTestHost.h"
#include "ui/GridCtrls.h"

namespace logtest {

// One request a view made of the host. Fields the call does not use stay at -1, so OpenLogPage(3)
// is recorded as {"page", 3, -1, -1} and SendLogInfoReq as {"request", -1, -1, -1}. The defaulted
// equality compares the kind and all three numbers.
struct Opened {
    std::string what; // "detail", "schedule", "region", "page", "request"
    int a = -1, b = -1, c = -1;
    bool operator==(const Opened&) const = default;
};

// Tests set the plain public fields before a view runs and read them afterwards. Each override
// either returns a field or appends to one of the record lists, and none of them checks the order
// of calls.
struct FakeLogHost : ILogViewHost {
    std::vector<LogCopy> records;
    std::vector<LogCopy> kept;
    // Raw reply bytes, built by Add and handed out by LogReplyBytes. A pointer taken from it can
    // dangle after a later Add or LogClearReply, because both change the vector.
    std::vector<BYTE> reply;
    int dateFormat = 0;
    bool session = true;
    LogLogin login = LogLogin::NewFull;
    bool localPlayer = false;
    bool afterPlay = false;
    long long selection = -1;
    // Counts the LogClearReply calls; keeps counts the LogKeepCopies calls.
    int replyClears = 0;
    int keeps = 0;
    std::vector<Opened> opened;
    // Each 24-byte range passed to LogSendPlayRequest, in the order it was sent.
    std::vector<std::array<BYTE, 24>> plays;
    std::vector<std::pair<int, DWORD>> savedSearches;
    int playStarted = 0;
    // By default the provider yields an empty pointer, which is how a test has no printer.
    PrinterProvider printer = [] { return std::unique_ptr<QPrinter>(); };
    std::vector<int> grabs;
    // A picture the grab delivers (empty: the camera is not on screen).
    std::vector<BYTE> picture;
    int pictureWidth = 0, pictureHeight = 0;

    HINSTANCE LogResources() override { return uitest::Bundle(); }
    std::vector<LogCopy>& LogRecords() override { return records; }
    int LogDateFormat() override { return dateFormat; }
    BOOL LogHasSession() override { return session; }
    LogLogin LogLoginKind() override { return login; }
    BOOL LogLocalPlayerOpen() override { return localPlayer; }
    BOOL LogComesBackAfterPlay() override { return afterPlay; }
    // Returns the kept copies by value, so a view that changes the result leaves `kept` as it was.
    std::vector<LogCopy> LogKeptCopies() override { return kept; }
    void LogKeepCopies(const std::vector<LogCopy>& r) override
    {
        kept = r;
        ++keeps;
    }
    void LogReplyBytes(const BYTE** data, size_t* size) override
    {
        *data = reply.data();
        *size = reply.size();
    }
    void LogClearReply() override
    {
        reply.clear();
        ++replyClears;
    }
    long long LogSelection() override { return selection; }
    void SetLogSelection(long long n) override { selection = n; }
    void OpenLogDetailPage(int o, int r, int s) override { opened.push_back({"detail", o, r, s}); }
    void OpenLogSchedulePage(int o, int r, int m) override { opened.push_back({"schedule", o, r, m}); }
    void OpenLogMotionRegionPage(int o, int r, int s) override { opened.push_back({"region", o, r, s}); }
    void OpenLogPage(int kind) override { opened.push_back({"page", kind}); }
    void SendLogInfoReq() override { opened.push_back({"request"}); }
    void LogSendPlayRequest(const std::array<BYTE, 24>& range) override { plays.push_back(range); }
    // The search is recorded only while `session` is true, so a test that clears `session` sees
    // savedSearches stay empty.
    void LogSavePlaySearch(int kind, DWORD time) override
    {
        if (session)
            savedSearches.push_back({kind, time});
    }
    void LogPlayStarted() override { ++playStarted; }
    PrinterProvider LogPrinter() override { return printer; }
    // The channel is always recorded. The grid gets the picture only when `picture` is non-empty
    // and SetPicture accepts it, and only then is m_bHasPicture set.
    void LogGrabChannelPicture(CMotionGridCtrl* grid, int channel) override
    {
        grabs.push_back(channel);
        if (!picture.empty() && grid->SetPicture(this, picture.data(), 0, pictureWidth, pictureHeight))
            grid->m_bHasPicture = 1;
    }

    // The window's own list code, without its page check.
    void SetLogListColumns(CWnd*, CListCtrl* list, int count, const int* widths) override
    {
        ApplySearchListColumns(list, count, widths, 5);
    }
    void SetLogListCell(CWnd*, CListCtrl* list, int column, const char* text) override
    {
        ApplySearchListCell(list, column, text);
    }

    // Appends the wire bytes of a record to the reply.
    void Add(const Wire& w)
    {
        // Each record is w.size bytes long (256 by default), so repeated calls lay records end to
        // end in one reply.
        const std::vector<BYTE> b = Record(w);
        reply.insert(reply.end(), b.begin(), b.end());
    }
};

// Loads a string resource from the test bundle and returns it as a std::string for comparisons.
inline std::string Res(UINT id)
{
    return ResLoadString(uitest::Bundle(), id);
}

} // namespace logtest
