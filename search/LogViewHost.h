// What the log views (the seven log lists, the detail page and the two grid
// views) need of the remote search window. The window implements it; the
// views keep no socket and no session of their own, so tests drive them
// with a fake window.
#pragma once

#include <array>
#include <vector>

#include "platform/sys/Resource.h"
#include "search/LogRecords.h"
#include "ui/PrintJob.h"

class CListCtrl;
class CMotionGridCtrl;
class CWnd;

// Where a detail or grid view was opened from (the list it goes back to).
enum LogOrigin { kLogFromAll = 0, kLogFromOperation = 1, kLogFromArchive = 2 };

class ILogViewHost {
public:
    virtual ~ILogViewHost() = default;

    virtual HINSTANCE LogResources() = 0;
    // The window's record copies, at most 2500; the All and Event pages
    // replace them, every view reads them.
    virtual std::vector<LogCopy>& LogRecords() = 0;
    // The main window's date order (DateFormat).
    virtual int LogDateFormat() = 0;
    virtual BOOL LogHasSession() = 0;
    // How the session logged in (which records the lists hide).
    virtual LogLogin LogLoginKind() = 0;
    virtual BOOL LogLocalPlayerOpen() = 0;

    // The session's saved search is set: the window came back after a play
    // and the All page shows the session's kept copies instead of a reply.
    virtual BOOL LogComesBackAfterPlay() = 0;
    // The session's kept copies (they outlive the window), and replacing them.
    virtual std::vector<LogCopy> LogKeptCopies() = 0;
    virtual void LogKeepCopies(const std::vector<LogCopy>& records) = 0;
    // The reply buffer with its fill count, and emptying it.
    virtual void LogReplyBytes(const BYTE** data, size_t* size) = 0;
    virtual void LogClearReply() = 0;

    // The number of the record last shown in a detail view; -1 when none.
    virtual long long LogSelection() = 0;
    virtual void SetLogSelection(long long number) = 0;

    // The window's view operations; each closes the calling view.
    virtual void OpenLogDetailPage(int origin, int record, int subKind) = 0;
    virtual void OpenLogSchedulePage(int origin, int record, int mode) = 0;
    virtual void OpenLogMotionRegionPage(int origin, int record, int subKind) = 0;
    // Kinds 1-6: Power, Record, Operation, Client, Event, Archive.
    virtual void OpenLogPage(int kind) = 0;
    virtual void SendLogInfoReq() = 0;

    // Play from a log record: PLAY_ON_REQ with this 24-byte range on the
    // window's socket.
    virtual void LogSendPlayRequest(const std::array<BYTE, 24>& range) = 0;
    // With a session: the saved search of a play from a log record (log kind
    // 0 All, 1 Event; the record's time; the window's channel mask) and the
    // session's play-request flag. Nothing without a session.
    virtual void LogSavePlaySearch(int logKind, DWORD time) = 0;
    // After Play: the main window's play clock area is repainted and the
    // window closes.
    virtual void LogPlayStarted() = 0;

    // The printer of a print job (the default printer; tests give a PDF).
    virtual PrinterProvider LogPrinter();

    // The main window's current picture of a camera (0-15) into the motion
    // grid, when that camera is on screen; nothing otherwise.
    virtual void LogGrabChannelPicture(CMotionGridCtrl* grid, int channel) = 0;

    // The window's list operations, which every log view fills its list
    // through: colour, grid lines and full-row selection, then one column
    // for each of the first `count` widths (at most five, none removed); a
    // cell of column 0 appends a row, any other column fills that cell of
    // the last row, cut at 127 characters. Nothing for a page that is not
    // the window's.
    virtual void SetLogListColumns(CWnd* page, CListCtrl* list, int count, const int* widths) = 0;
    virtual void SetLogListCell(CWnd* page, CListCtrl* list, int column, const char* text) = 0;
};

// Texts of a resource module by number, without a leading blank.
LogTextLoader ResourceTexts(HINSTANCE module);

