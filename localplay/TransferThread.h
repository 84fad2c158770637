// The download writer: stores the download stream as it arrives in the
// recording files of the Download folder (see RecordingFormat.h), cuts it into
// segments, indexes each second, splits it into parts of about 1 GiB and
// reports progress to the main window.
//
// What reached the disk is kept, and nothing else is claimed: a block's bytes
// are written before its index entry, a segment record after the last entry
// it covers, and the trailers that mark a closed part only after the data
// files are synced. The first failed write cuts the part back to its last
// whole block, closes it as far as it goes and tells the user.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "localplay/RecordingFileLayer.h"
#include "localplay/RecordingFormat.h"
#include "localplay/TransferWriter.h"
#include "platform/win/WinDefs.h"

// Notice details of category 13 that the writer posts.
constexpr int kNoticeDownload = 13;
constexpr int kNoticeDownloadDiskFull = 1;
constexpr int kNoticeDownloadIncomplete = 2;

// Download commands the writer tells apart.
constexpr DWORD kCmdTransOnData = 295;
constexpr DWORD kCmdTransOnDone = 297;
constexpr DWORD kCmdTransOnFail = 298;

struct TransferConfig {
    HWND mainWnd = nullptr;          // receives WM_TRANS_* and WM_NOTICE
    std::string folder;              // the Download folder, with its trailing '/'
    std::string name;                // as typed; cleaned by CleanName
    DWORD fileSizeKiB = 0;           // the size the recorder announced
    IRecordingFileLayer* files = nullptr;      // the real file system when null
    std::function<DWORD()> clock;               // PC time (s since 1970, UTC)
    std::function<void(UINT, WPARAM, LPARAM)> post;  // PostMessage to mainWnd when empty
    uint64_t splitThreshold = 0x40000000;       // .vid / .aud offset that ends a part
    size_t queueLimit = 32u << 20;              // payload bytes the queue may hold
    // False: no worker thread. The blocks wait in the queue (without limit)
    // and Stop writes them all on the caller's thread, in order, as the
    // worker would. For a program that drives the writer from one thread and
    // checks what it writes, not how it keeps pace (the fuzz round trip).
    bool ownThread = true;
};

class CTransferThread : public ITransferWriter {
public:
    explicit CTransferThread(TransferConfig config);
    ~CTransferThread() override;
    CTransferThread(const CTransferThread&) = delete;
    CTransferThread& operator=(const CTransferThread&) = delete;

    // UI thread, before the data request: opens the first part and starts
    // the worker, then posts WM_TRANS_START. A part that cannot be opened
    // posts notice (13, 2) instead and returns FALSE; nothing else happens.
    BOOL Start();

    // ITransferWriter
    bool PushBlock(const DWORD packetHeader[4], const BYTE* payload, size_t length,
                   const std::atomic<bool>* abandon = nullptr) override;
    DWORD QueueCount() const override { return m_nQueueCount.load(); }
    bool HasFailed() const override { return m_bFailed.load(); }
    void Stop() override;

    // After Stop: every part closed with every sync, no write failed and no
    // block was dropped.
    bool Completed() const;
    // Stream bytes (block headers and data) that reached the files.
    uint64_t BytesWritten() const { return m_nBytesDone.load(); }
    DWORD DroppedBlocks() const { return m_nDropped.load(); }
    size_t PeakQueuedBytes() const { return m_nPeakQueued.load(); }
    // The .idx paths of the parts opened so far, in order. Stable after Stop.
    std::vector<std::string> PartPaths() const;

    // The name as it may appear in a file name: at most 100 bytes cut at a
    // UTF-8 boundary, '/', '\\', NUL and control characters as '_', no
    // leading dots. May be empty (the part then takes a time name).
    static std::string CleanName(const std::string& raw);

private:
    struct Part {
        int idx = -1, vid = -1, aud = -1;
        std::string base;  // folder + name without extension
    };
    // Everything the worker knows about the open part, copied for each block
    // and kept only once every write of the block succeeded.
    struct PartState {
        uint64_t vidPos = rec::kFirstBlockOffset;
        uint64_t audPos = rec::kFirstBlockOffset;
        uint64_t idxPos = rec::kIdxEntriesOffset;
        DWORD lastVidPos = 0;
        DWORD lastAudPos = 0;
        DWORD prevVidPos = DWORD(rec::kFirstBlockOffset);
        DWORD segListPos = 0;
        bool segOpen = false;
        bool forceEntry = false;
        bool haveKey = false;
        DWORD key = 0;
        DWORD segStart = 0;
        DWORD prevFrameTime = 0;
        DWORD lastEntryTime = 0;
        DWORD videoMask = 0;
        DWORD audioMask = 0;
        std::array<uint64_t, 16> videoBytes{};
        std::array<uint64_t, 16> audioBytes{};
        DWORD recordCount = 0;
        DWORD earliest = 0;
        DWORD latest = 0;
        rec::VidFrameHeader lastVid;
    };
    struct Block {
        std::unique_ptr<BYTE[]> bytes;  // the queue element, payload at 24
        size_t length = 0;              // payload bytes
    };

    // A block handled but not yet written: its bytes go out with the
    // others of its file at the next FlushPending.
    struct Pending {
        Block block;
        bool video = false;
        rec::VidFrameHeader head;  // video: the header with the back link
        uint64_t offset = 0;
        PartState before;          // the state to fall back to should it fail
    };

    void Worker();
    void Handle(Block& block);
    void HandleVideo(Block& block);
    void HandleAudio(Block& block);
    // countLast false: the last block's bytes are counted by the caller,
    // once the entry that must follow it is written.
    bool FlushPending(bool countLast = true);
    bool CheckBlock(const BYTE* payload, size_t length, bool isVideo) const;
    bool OpenPart(DWORD linkId);
    bool ClosePart(DWORD linkId);
    void ResetSegmentState(PartState& s) const;
    void Split();
    bool WriteSegmentRecord(PartState& s);
    bool Write(int file, const struct iovec* iov, int count, uint64_t offset);
    bool WriteBytes(int file, const void* data, size_t size, uint64_t offset);
    bool Sync(int file);
    void Fail(int error, int noticeDetail);
    void CloseHandles();
    void PostProgress(bool force);
    void Post(UINT message, WPARAM wParam, LPARAM lParam);
    void PostNotice(int detail);
    DWORD NextLinkId();
    bool ChooseNames(std::string* base);

    TransferConfig m_config;
    IRecordingFileLayer* m_files;
    std::string m_strName;

    // Queue and flags shared with the producer and the UI thread.
    mutable std::mutex m_cs;
    std::condition_variable m_cvWork;
    std::condition_variable m_cvRoom;
    std::deque<Block> m_pQueue;
    size_t m_nQueued = 0;
    std::atomic<size_t> m_nPeakQueued{0};
    std::atomic<DWORD> m_nQueueCount{2};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bFailed{false};
    std::atomic<uint64_t> m_nBytesDone{0};
    std::atomic<DWORD> m_nDropped{0};
    std::thread m_thread;
    std::mutex m_stopLock;
    bool m_bStarted = false;
    bool m_bStopped = false;

    // Worker state (the worker's alone once Start has returned).
    Part m_part;
    PartState m_state;            // as if every pending block were written
    std::vector<Pending> m_pending;
    bool m_bEnded = false;        // TRANS_ON_DONE / TRANS_ON_FAIL seen
    bool m_bClosing = false;      // inside ClosePart
    bool m_bOpening = false;      // inside OpenPart: failures are its to report
    int m_nOpenError = 0;
    bool m_bAllClosed = true;     // every closed part closed with its syncs
    DWORD m_nPartNo = 0;
    DWORD m_nLastLinkId = 0;
    DWORD m_nLastTimeName = 0;
    std::string m_firstBase;      // the first part's name, for the numbered ones
    std::vector<std::string> m_partPaths;
    uint64_t m_lastProgressKiB = UINT64_MAX;
    int64_t m_lastProgressMs = 0;
};
