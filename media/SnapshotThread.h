// One snapshot: a worker thread that renders one channel's frame copy with
// its caption and writes it under <Location>/Saved/. The main window keeps
// up to 16 of these (one per channel) and frees each once its done flag is
// set.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/Sync.h"
#include "platform/sys/WinTypes.h"

// A channel's picture as the video window hands it over: its own copy,
// taken under the channel's tile lock together with its size.
struct SnapshotFrame {
    int channel = 0;  // 0..15
    int width = 0, height = 0;
    bool yuv = false;     // planar YUV 4:2:0 (the YUV drawing path); else bottom-up BGR24
    int chromaOrder = 8;  // 1: the plane after Y is V
    std::vector<BYTE> bytes;
};

// Everything one snapshot needs besides the frame.
struct SnapshotRequest {
    std::string caption;  // time text printed on the picture (UTF-8; at most 259 bytes are kept)
    int format = 0;       // SaveFormat: 0 JPEG, 1 BMP, any other value TIFF
    std::string name;     // typed by the user; empty for the automatic name
    std::string savedFolder;  // <Location>/Saved/ (a trailing '/' is added when missing)
    bool savedFolderOk = true;  // the main window's Saved folder is usable
    // The clock for automatic names; time() when empty.
    std::function<std::time_t()> clock;
};

// A typed name made safe as a file name inside the Saved folder: '/', '\',
// control characters and leading dots become '_', and the text is cut to
// at most `maxBytes` bytes without splitting a UTF-8 character.
std::string SanitizeSnapshotName(const std::string& name, std::size_t maxBytes = 200);

// The file name without extension: "<name>_<channel+1, 2 digits>" for a
// typed name, otherwise "YYYYMMDDhhmmss_00<channel+1, 2 digits>" from the
// local time `now`.
std::string SnapshotFileName(const std::string& name, int channel, std::time_t now);

class CSnapshotThread {
public:
    // Copies the caption and the frame, and starts the thread. The caller may
    // drop its frame as soon as the constructor returns.
    CSnapshotThread(SnapshotFrame frame, SnapshotRequest request);
    ~CSnapshotThread();
    CSnapshotThread(const CSnapshotThread&) = delete;
    CSnapshotThread& operator=(const CSnapshotThread&) = delete;

    // 1 once the thread has finished, on every path.
    BYTE IsDone() const { return m_bDone.load(std::memory_order_acquire); }
    // Waits for the thread and frees the frame copy.
    BOOL DestroyWindow();

    int GetChannel() const { return m_nChannel; }
    // After done: whether a file was written, and its path (empty when none).
    bool Written() const { return m_bWritten; }
    const std::string& GetPath() const { return m_strPath; }

private:
    static unsigned ThreadProc(void* arg);
    void Run();

    std::atomic<BYTE> m_bDone{0};
    HANDLE m_hThread = nullptr;
    int m_nChannel = 0;
    SnapshotFrame m_frame;
    SnapshotRequest m_request;
    bool m_bWritten = false;
    std::string m_strPath;
};
