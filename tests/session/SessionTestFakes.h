// Small fakes of what the session talks to: a main window that records what
// it is told, and windows that count their close requests.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "session/SessionHost.h"
#include "tests/support/Waits.h"

// The recorder's side of a receive-path test: writes all of `bytes` to one
// end of a socket pair on a thread of its own, then closes that end. The
// bytes must outlive the thread.
inline std::thread FeedAndClose(int fd, const std::vector<BYTE>& bytes)
{
    // The thread holds `bytes` by reference and copies nothing, so the caller's vector must stay
    // alive and unchanged until the thread is joined.
    return std::thread([fd, &bytes] {
        size_t off = 0;
        while (off < bytes.size()) {
            // A send may take only part of what is left, so the loop moves `off` on by each count;
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE that would end the test process.
            const ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            // On an error or a zero return the rest is dropped, but the descriptor is still closed
            // below, so the reading side sees end of stream either way.
            if (n <= 0)
                break;
            off += static_cast<size_t>(n);
        }
        ::close(fd);
    });
}

// One PostToMain call, kept in the order the calls arrived.
struct FakePost {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// One WriteClientLog call; a null name or text is stored as an empty string.
struct FakeLogRecord {
    int kind = 0;
    int subKind = 0;
    std::string name;
    std::string text;
};

// Each ISessionHost notification changes its fields only through Record, under `mutex`, and then
// wakes `cv`, so a test thread can wait on or read them while the session's threads write; the
// query methods just return answer fields.
class FakeSessionHost : public ISessionHost {
public:
    // Zero-filled, so SetupDbImage hands the session a known all-zero buffer until a test writes
    // into `image`.
    FakeSessionHost() { image.fill(0); }

    // ---- ISessionHost
    void PostToMain(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        Record([&] { posts.push_back({message, wParam, lParam}); });
    }
    void SetLoginTimer(UINT elapseMs) override
    {
        Record([&] {
            timerSetMs = elapseMs;
            timerRunning = true;
        });
    }
    void KillLoginTimer() override { Record([&] { timerRunning = false; ++timerKills; }); }
    void WriteClientLog(int kind, int subKind, const char* name, const char* text) override
    {
        Record([&] { logs.push_back({kind, subKind, name ? name : "", text ? text : ""}); });
    }
    void SetConnectButtonState(int state) override { Record([&] { connectState = state; }); }
    void SetAudioIndicatorState(int state) override { Record([&] { audioIndicator = state; }); }
    void EnableLiveButton(BOOL enable) override { Record([&] { liveEnabled = enable; }); }
    void SetLiveButtonState(int state) override { Record([&] { liveState = state; }); }
    void ShowMikeButton(BOOL show) override { Record([&] { mikeShown = show; }); }
    void SetMikeButtonState(int state) override { Record([&] { mikeState = state; }); }
    void SetRecordButtonState(int state) override { Record([&] { recordState = state; }); }
    void EnableUpperRelayButtons(BOOL enable) override { Record([&] { upperRelaysEnabled = enable; }); }
    void UpdateRelayButtons(const BYTE status[4]) override
    {
        Record([&] {
            // emplace replaces any earlier array, so `relays` holds only the four bytes from the
            // latest call; `status` must point at four readable bytes.
            relays.emplace();
            std::copy(status, status + 4, relays->begin());
        });
    }
    void ClosePasswordDialog() override { Record([&] { ++passwordDialogCloses; }); }
    // These answers are read without the lock; `setupOpen` is atomic, so a test may change it
    // while the session runs, whereas the others are meant to be set before the session starts.
    BOOL IsLocalPlayerOpen() override { return localPlayerOpen; }
    BOOL IsDownloadFolderUsable() override { return downloadFolderUsable; }
    BYTE* SetupDbImage() override { return image.data(); }
    BOOL IsRemoteSetupOpen() override { return setupOpen; }

    // ---- test side
    // Waits until `pred` holds (checked under the lock after every change).
    bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = rztest::kEventWaitMs)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // wait_for with a predicate checks `pred` under the lock before it sleeps and again after
        // each wake, so a change already recorded counts at once; it returns the predicate's last
        // value, false on timeout.
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
    }
    bool WaitForPost(UINT message, int timeoutMs = rztest::kEventWaitMs)
    {
        return WaitUntil([&] { return CountLocked(message) > 0; }, timeoutMs);
    }
    bool WaitForNotice(LPARAM lParam, int timeoutMs = rztest::kEventWaitMs)
    {
        return WaitUntil([&] { return NoticeCountLocked(lParam) > 0; }, timeoutMs);
    }
    bool WaitForNoticeCount(LPARAM lParam, size_t count, int timeoutMs = rztest::kEventWaitMs)
    {
        // At least `count`, not exactly, so extra matching notices still satisfy the wait.
        return WaitUntil([&] { return NoticeCountLocked(lParam) >= count; }, timeoutMs);
    }
    bool WaitForLog(int subKind, int timeoutMs = rztest::kEventWaitMs)
    {
        return WaitUntil([&] { return LogCountLocked(subKind) > 0; }, timeoutMs);
    }
    size_t Count(UINT message)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return CountLocked(message);
    }
    size_t NoticeCount(LPARAM lParam)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return NoticeCountLocked(lParam);
    }
    // Notices other than the disconnect notice that every end of a
    // connection gives.
    std::vector<LPARAM> Notices()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copies the lParam of every WM_NOTICE post, in posting order, including repeats.
        std::vector<LPARAM> out;
        for (const FakePost& p : posts)
            if (p.message == WM_NOTICE)
                out.push_back(p.lParam);
        return out;
    }
    std::vector<FakePost> Posts()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return posts;
    }
    std::vector<FakeLogRecord> Logs()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return logs;
    }
    template <typename T>
    T Get(const T& field)
    {
        // The copy is taken under the lock, so it cannot be torn by a Record running on a session
        // thread.
        std::lock_guard<std::mutex> lock(mutex);
        return field;
    }

    // Guards `posts`, `logs` and every recorded state field below; `cv` is notified after each
    // change.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<FakePost> posts;
    std::vector<FakeLogRecord> logs;
    UINT timerSetMs = 0;
    bool timerRunning = false;
    int timerKills = 0;
    // -1 stays until the first matching call, so it can be told apart from a 0 or FALSE that the
    // session set.
    int connectState = -1;
    int audioIndicator = -1;
    BOOL liveEnabled = FALSE;
    int liveState = -1;
    BOOL mikeShown = -1;
    int mikeState = -1;
    int recordState = -1;
    BOOL upperRelaysEnabled = -1;
    std::optional<std::array<BYTE, 4>> relays;
    int passwordDialogCloses = 0;
    // Answers (set before the session starts).
    BOOL localPlayerOpen = FALSE;
    BOOL downloadFolderUsable = TRUE;
    std::atomic<BOOL> setupOpen{FALSE};
    // Its size comes from kSetupDbImageSize, so its data() pointer gives the session the full
    // image length.
    std::array<BYTE, kSetupDbImageSize> image;

private:
    void Record(const std::function<void()>& change)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The change runs while the lock is held, and the lock is released before notify_all,
            // so a woken waiter can take the mutex at once and see the whole change.
            change();
        }
        cv.notify_all();
    }
    // Callers must already hold `mutex`; the WaitFor predicates run inside wait_for, where it is
    // held.
    size_t CountLocked(UINT message) const
    {
        return static_cast<size_t>(
            std::count_if(posts.begin(), posts.end(), [&](const FakePost& p) { return p.message == message; }));
    }
    size_t NoticeCountLocked(LPARAM lParam) const
    {
        return static_cast<size_t>(std::count_if(posts.begin(), posts.end(), [&](const FakePost& p) {
            return p.message == WM_NOTICE && p.lParam == lParam;
        }));
    }
    size_t LogCountLocked(int subKind) const
    {
        return static_cast<size_t>(
            std::count_if(logs.begin(), logs.end(), [&](const FakeLogRecord& r) { return r.subKind == subKind; }));
    }
};

// Windows that only count what they are asked to do.
class FakeSearchWindow : public IRemoteSearchWindow {
public:
    void PostClose(BOOL subWindowFirst) override
    {
        ++closes;
        lastSubWindowFirst = subWindowFirst;
    }
    void PostCloseSubWindow() override { ++subWindowCloses; }
    // The lParam is dropped; only the message and wParam pairs are kept, in call order.
    void PostMessage(UINT message, WPARAM wParam, LPARAM) override { messages.push_back({message, wParam}); }
    std::atomic<int> closes{0};
    std::atomic<int> subWindowCloses{0};
    BOOL lastSubWindowFirst = FALSE;
    std::vector<std::pair<UINT, WPARAM>> messages;
};

class FakeSetupFrame : public IRemoteSetupFrame {
public:
    void PostClose() override { ++closes; }
    void PostRecorderTime(DWORD time) override { lastTime = time; }
    std::atomic<int> closes{0};
    std::atomic<DWORD> lastTime{0};
};

class FakeVideoWindow : public IVideoWindow {
public:
    void LeaveFullScreen() override { ++leaveFullScreen; }
    void SetChannelMask(DWORD mask, BOOL resetMap) override
    {
        lastMask = mask;
        // The ternary picks which counter to increment, so every call bumps exactly one of
        // maskResets and maskKeeps.
        ++(resetMap ? maskResets : maskKeeps);
    }
    void SetChannelCovert(int channel, BOOL covert) override
    {
        // Channels outside 0 to 15 are ignored here, and IsChannelCovert answers FALSE for them.
        if (channel >= 0 && channel < 16)
            covertFlags[channel] = covert;
    }
    BOOL IsChannelCovert(int channel) override { return channel >= 0 && channel < 16 ? covertFlags[channel].load() : FALSE; }
    void Repaint(BOOL) override { ++repaints; }
    std::atomic<int> leaveFullScreen{0};
    std::atomic<DWORD> lastMask{0};
    std::atomic<int> repaints{0};
    std::atomic<int> maskResets{0};
    std::atomic<int> maskKeeps{0};
    // The empty braces value-initialise all 16 flags to FALSE.
    std::array<std::atomic<BOOL>, 16> covertFlags{};
};

// Counts whole live contents.
class CountingLiveSink : public ILiveSink {
public:
    void OnLiveChannelInfo(DWORD word) override { channelInfo = word; }
    // Only the number of calls and the last length are kept; the data pointer and the DWORD are
    // ignored.
    void OnLiveContent(const BYTE*, size_t length, DWORD) override
    {
        ++contents;
        lastLength = length;
    }
    std::atomic<DWORD> channelInfo{0};
    std::atomic<int> contents{0};
    std::atomic<size_t> lastLength{0};
};

class FakeWorker : public ISessionWorker {
public:
    // The counter belongs to the test and must outlive the worker; several workers can share one
    // counter, so it sums their Stop calls.
    explicit FakeWorker(std::atomic<int>* stops) : m_stops(stops) {}
    void Stop() override { ++*m_stops; }

private:
    std::atomic<int>* m_stops;
};
