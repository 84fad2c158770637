/*
 * Runs the firmware upgrade behind one dialog. Free Fw... functions update an FwUpgradeState for
 * clicks, recorder replies and upload posts, and return FwEffects. CFwUpgradeEngine carries out
 * those effects: it reopens the chosen file, sends the update request through IFwLink, and starts
 * CFwUploadThread. The thread streams the file in pieces and posts its progress and end, each
 * tagged with a generation so that posts from an earlier upload are ignored. Each ticked row
 * passes through request, acknowledgement, upload and the recorder's verdict before FwNextRequest
 * moves on to the next row.
 */
#include "session/FirmwareUpgrade.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sys/Trace.h"
#include "session/Commands.h"
#include "session/SessionWnd.h"

// ---------------------------------------------------------------- the link

BOOL SessionFwLink::SendUpdateRequest(const BYTE request[kFwRequestSize])
{
    // The extra zero byte ensures the copied name always ends, even when all 35 bytes are used.
    char name[kFwRequestNameSize + 1] = {};
    std::memcpy(name, request + kFwRequestNameOffset, kFwRequestNameSize);
    // Control bytes and bytes above 0x7E become '?', so the trace prints text. Zeros are kept and
    // end the string.
    for (char& c : name)
        if (c != 0 && (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E))
            c = '?';
    TRACE("Send...FW_UPDATE_REQ... %s\n", name);
    return m_session->SendFragment(ToRecorder::FW_UPDATE_REQ, request, kFwRequestSize, FALSE);
}

BOOL SessionFwLink::SendPiece(BYTE* message, UINT length, BOOL last)
{
    return m_session->SendFramed(ToRecorder::FW_DATA, message, length, last);
}

// ---------------------------------------------------------------- the thread

CFwUploadThread::~CFwUploadThread()
{
    // Stops and joins first, because the running lambda captures this and must not outlive the
    // object.
    RequestStop();
    Join();
}

BOOL CFwUploadThread::Start(FwFile file, std::uint64_t size, IFwLink* link, FwPoster post, WPARAM generation)
{
    // A thread that has finished stays joinable until Join, so callers must Join before starting
    // again.
    if (m_thread.joinable() || !link || !file.IsOpen())
        return FALSE;
    m_file = std::move(file);
    m_size = size;
    m_link = link;
    m_post = std::move(post);
    m_generation = generation;
    // These are reset before the thread exists, because Run reads them as soon as it starts.
    m_stop = false;
    m_finished = false;
    m_result = FwUploadResult::Stopped;
    try {
        // std::thread can throw. On failure the file is closed and m_finished is set, so no one
        // waits for a thread that never ran.
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        m_file.Close();
        m_finished = true;
        return FALSE;
    }
    return TRUE;
}

void CFwUploadThread::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CFwUploadThread::Run()
{
    TRACE("Thread_FwUpgrade Start...\n");
    // The header goes in front of the piece in the same buffer.
    std::vector<BYTE> message(PacketHeader::kWireSize + kFwPieceSize);
    BYTE* piece = message.data() + PacketHeader::kWireSize;
    std::uint64_t offset = 0;
    std::uint64_t remaining = m_size;
    int lastPercent = -1;
    // An empty file never enters the loop and ends as FileError. Otherwise Stopped stands unless a
    // later step sets another result.
    FwUploadResult result = m_size == 0 ? FwUploadResult::FileError : FwUploadResult::Stopped;
    while (remaining > 0) {
        if (m_stop.load())
            break;
        // Each piece is the full piece size or whatever remains, so only the final piece can be
        // shorter.
        const size_t n = static_cast<size_t>(std::min<std::uint64_t>(kFwPieceSize, remaining));
        size_t done = 0;
        // A piece is sent only when it was read whole: a file with a hole in
        // it must never reach the recorder marked complete.
        if (!m_file.ReadAt(offset, piece, n, &done) || done != n) {
            TRACE("Thread_FwUpgrade: read of %zu bytes at %llu gave %zu\n", n,
                  static_cast<unsigned long long>(offset), done);
            result = FwUploadResult::FileError;
            break;
        }
        // last is TRUE for the piece that ends the file.
        const BOOL last = remaining == n ? TRUE : FALSE;
        if (!m_link->SendPiece(message.data(), static_cast<UINT>(n), last)) {
            result = FwUploadResult::SendFailed;
            break;
        }
        offset += n;
        remaining -= n;
        // Example: 300 of 1000 bytes sent gives 30. Posting only on change limits an upload to at
        // most 101 progress posts, whatever the number of pieces.
        const int percent = static_cast<int>((m_size - remaining) * 100 / m_size);
        if (percent != lastPercent) {
            lastPercent = percent;
            m_post(WM_FW_UPLOAD_PROGRESS, m_generation, percent);
        }
        // Leaves before the next stop check, so a fully sent file always ends as Complete.
        if (last) {
            result = FwUploadResult::Complete;
            break;
        }
        std::this_thread::yield();
    }
    // The file is closed before the end is posted.
    m_file.Close();
    m_result = result;
    m_post(WM_FW_UPLOAD_END, m_generation, static_cast<LPARAM>(result));
    TRACE("Thread_FwUpgrade close...\n");
    // Set last, after the end post, so the wait in OnClose ends only once that message is already
    // queued.
    m_finished = true;
}

// ---------------------------------------------------------------- the state

namespace {

// Uploaded means the thread has ended but the recorder's verdict may still arrive.
bool UploadBegan(const FwUpgradeState& s) { return s.phase == FwPhase::Uploading || s.phase == FwPhase::Uploaded; }

FwRowState* CurrentRow(FwUpgradeState& s)
{
    // An out-of-range curSlot gives null, so text and progress updates then do nothing.
    return s.curSlot >= 0 && s.curSlot < kFwMaxRows ? &s.rows[static_cast<size_t>(s.curSlot)] : nullptr;
}

void SetCurrentText(FwUpgradeState& s, int text)
{
    if (FwRowState* row = CurrentRow(s))
        row->statusText = text;
}

// The dialog as after Stop: Close usable, nothing shown in the status area.
void AsAfterStop(FwUpgradeState& s, int text)
{
    s.stopped = true;
    s.stopEnabled = false;
    s.closeEnabled = true;
    s.statusState = 0;
    SetCurrentText(s, text);
}

} // namespace

void FwInit(FwUpgradeState& s, const FwScanResult& scan)
{
    // Every field starts from its default, so leftovers from an earlier scan cannot survive.
    s = FwUpgradeState{};
    s.sixRows = scan.sixRows;
    // Slot index equals row index because the scan files each module at GetTypeToIdx of its type.
    s.moduleSlots = scan.moduleSlots;
    const int n = s.RowCount();
    for (int k = 0; k < kFwMaxRows; ++k) {
        FwRowState& row = s.rows[static_cast<size_t>(k)];
        // Rows from y = 88 on (3 to 5) are hidden, but a ticked one is sent.
        row.visible = k < 3;
        if (k >= n)
            continue;
        const FwModuleSlot& slot = s.moduleSlots[static_cast<size_t>(k)];
        // A row is ticked and enabled only when its slot holds a file of that row's own type.
        if (slot.chosen && slot.type == GetIdxToType(k, s.sixRows)) {
            row.checked = true;
            row.enabled = true;
            row.showPercent = true;
            s.startEnabled = true;
        }
    }
}

FwEffects FwOnCheckClicked(FwUpgradeState& s, int row, bool checked)
{
    if (row < 0 || row >= s.RowCount() || !s.rows[static_cast<size_t>(row)].enabled)
        return {};
    // A tick is stored even while a module is in progress, and it counts when FwNextRequest
    // reaches that row.
    s.rows[static_cast<size_t>(row)].checked = checked;
    // While a module is on its way, Start stays away: a second request could
    // otherwise leave before the first is answered.
    if (s.InProgress() || s.closing)
        return {};
    // Start is enabled when at least one enabled row is ticked.
    int count = 0;
    for (int k = 0; k < s.RowCount(); ++k)
        if (s.rows[static_cast<size_t>(k)].checked && s.rows[static_cast<size_t>(k)].enabled)
            ++count;
    s.startVisible = true;
    s.stopVisible = false;
    s.startEnabled = count > 0;
    return {};
}

FwEffects FwOnStart(FwUpgradeState& s)
{
    if (s.InProgress() || s.closing || !s.startVisible || !s.startEnabled)
        return {};
    return FwNextRequest(s);
}

FwEffects FwNextRequest(FwUpgradeState& s)
{
    FwEffects fx;
    const int n = s.RowCount();
    // Walks on from curSlot. The row just sent is skipped because its chosen flag was cleared when
    // its request went out.
    while (s.curSlot < n) {
        const FwModuleSlot& slot = s.moduleSlots[static_cast<size_t>(s.curSlot)];
        if (slot.chosen && s.rows[static_cast<size_t>(s.curSlot)].checked)
            break;
        ++s.curSlot;
    }
    s.uploadComplete = false;
    s.stopped = false;
    s.stopRequested = false;
    s.heldVerdict = 0;
    if (s.curSlot < n) {
        s.startVisible = false;
        s.stopVisible = true;
        s.stopEnabled = true;
        // Clearing chosen means a slot is never requested twice. It also makes the loop in Apply
        // end even when every reopen fails.
        s.moduleSlots[static_cast<size_t>(s.curSlot)].chosen = false;
        s.phase = FwPhase::Requested;
        fx.sendRequestSlot = s.curSlot;
        return fx;
    }
    s.phase = FwPhase::Idle;
    s.statusState = 0;
    s.startVisible = true;
    s.startEnabled = false;
    s.stopVisible = false;
    s.closeEnabled = true;
    // Rows left unticked can be sent later; a module sent once is not
    // offered again, whether it got as far as its upload or not.
    for (int k = 0; k < n; ++k)
        s.rows[static_cast<size_t>(k)].enabled = s.moduleSlots[static_cast<size_t>(k)].chosen;
    // Example: rows 0 and 2 are ticked and row 1 is chosen but unticked. Requests go out for 0,
    // then 2, and at the end only row 1 stays enabled. curSlot returns to 0 so a later Start scans
    // from the top.
    s.curSlot = 0;
    return fx;
}

FwEffects FwOnFileChanged(FwUpgradeState& s)
{
    // The text is set on the failed row before FwNextRequest moves curSlot on.
    SetCurrentText(s, kTextFwFileError);
    s.phase = FwPhase::Idle;
    return FwNextRequest(s);
}

FwEffects FwOnReply(FwUpgradeState& s, UINT message, LONG reason)
{
    FwEffects fx;
    // Once closing has begun, every recorder reply is dropped.
    if (s.closing) {
        TRACE("firmware reply 0x%x while closing: dropped\n", message);
        return fx;
    }
    switch (message) {
    case WM_FW_UPDATE_ACK:
        // One answer per request; after Stop nothing more is sent.
        if (s.phase != FwPhase::Requested || s.stopped)
            break;
        s.phase = FwPhase::Uploading;
        s.uploadRunning = true;
        s.uploadComplete = false;
        // Each upload gets a new generation. Progress and end posts that carry an older one are
        // dropped.
        ++s.generation;
        s.statusState = 1;
        s.stopButtonState = 0;
        s.stopEnabled = true;
        s.closeEnabled = false;
        // Every row is locked while a module uploads, so ticks cannot change mid-upload.
        for (FwRowState& row : s.rows)
            row.enabled = false;
        if (FwRowState* row = CurrentRow(s))
            row->progress = 0;
        fx.startUpload = true;
        return fx;
    case WM_FW_UPDATE_NACK:
        if (s.phase != FwPhase::Requested)
            break;
        // Each known reason has its own text. An unknown reason is only traced, and the row keeps
        // its current text.
        switch (reason) {
        case 1:
            SetCurrentText(s, kTextFwRefused);
            break;
        case 17:
            SetCurrentText(s, kTextFwBusy17);
            break;
        case 18:
            SetCurrentText(s, kTextFwBusy18);
            break;
        default:
            TRACE("RecvFn_FwUpdateNack... %d\n", reason);
            break;
        }
        s.statusState = 0;
        s.phase = FwPhase::Idle;
        return FwNextRequest(s);
    case WM_FW_DATA_RX_DONE:
        if (!UploadBegan(s))
            break;
        // Only the status area changes. The row still waits for the recorder's verdict.
        s.statusState = 3;
        return fx;
    case WM_FW_DATA_RX_FAIL:
    case WM_FW_UPDATE_FAIL:
    case WM_FW_UPDATE_DONE:
        // Verdicts count only for a module whose upload began.
        if (!UploadBegan(s))
            break;
        if (s.uploadRunning) {
            // The thread may be blocked in a send: it is asked to stop, and
            // the verdict waits for its end, which says whether the whole
            // file went out. The first verdict stands.
            if (s.heldVerdict == 0) {
                s.heldVerdict = message;
                s.heldReason = reason;
            }
            fx.stopUpload = true;
            return fx;
        }
        s.uploadRunning = false;
        // "Done" needs both the recorder's done message and a thread that sent the whole file. Any
        // other verdict, or done after an incomplete upload, shows as failed.
        if (message == WM_FW_UPDATE_DONE && s.uploadComplete) {
            SetCurrentText(s, kTextFwDone);
            ++s.doneCount;
        } else {
            SetCurrentText(s, kTextFwFailed);
        }
        if (FwRowState* row = CurrentRow(s); row && message == WM_FW_UPDATE_DONE && s.uploadComplete)
            row->progress = 100;
        s.statusState = 0;
        s.phase = FwPhase::Idle;
        return FwNextRequest(s);
    default:
        break;
    }
    TRACE("firmware reply 0x%x (reason %d) not expected now: dropped\n", message, reason);
    return fx;
}

void FwOnUploadProgress(FwUpgradeState& s, WPARAM generation, int percent)
{
    // Posts from an older upload, or arriving after the end was handled, are dropped. The percent
    // is clamped to 0-100.
    if (generation != s.generation || !s.uploadRunning)
        return;
    if (FwRowState* row = CurrentRow(s))
        row->progress = std::clamp(percent, 0, 100);
}

FwEffects FwOnUploadEnd(FwUpgradeState& s, WPARAM generation, FwUploadResult result)
{
    if (generation != s.generation || !s.uploadRunning)
        return {};
    s.uploadRunning = false;
    s.stopButtonState = 3;
    // While closing, only the thread's end is recorded; no texts change and no held verdict is
    // replayed.
    if (s.closing)
        return {};
    s.phase = FwPhase::Uploaded;  // the recorder's verdict may still come
    switch (result) {
    case FwUploadResult::Complete:
        s.uploadComplete = true;
        if (FwRowState* row = CurrentRow(s))
            row->progress = 100;
        break;
    case FwUploadResult::Stopped:
        AsAfterStop(s, kTextFwStopped);
        break;
    case FwUploadResult::FileError:
        AsAfterStop(s, kTextFwFileError);
        break;
    case FwUploadResult::SendFailed:
        // A send that was stalled when Stop was pressed ends this way too.
        AsAfterStop(s, s.stopRequested ? kTextFwStopped : kTextFwFailed);
        break;
    }
    // A verdict held back while the thread ran is replayed now that uploadComplete is known.
    // FwOnReply then ends the row and requests the next one.
    if (const UINT verdict = s.heldVerdict) {
        s.heldVerdict = 0;
        return FwOnReply(s, verdict, s.heldReason);
    }
    return {};
}

FwEffects FwOnStop(FwUpgradeState& s)
{
    FwEffects fx;
    if (!s.InProgress() || s.stopped || s.closing)
        return fx;
    s.stopRequested = true;
    // With a thread running, the stop finishes when its end post arrives. Disabling Stop prevents
    // a second press in the meantime.
    if (s.uploadRunning) {
        // Finished when the thread reports its end.
        s.stopEnabled = false;
        fx.stopUpload = true;
        return fx;
    }
    // Before the acknowledgement nothing is running, so Stop takes effect at once. A later ACK is
    // then dropped because stopped is set.
    AsAfterStop(s, kTextFwStopped);
    return fx;
}

FwEffects FwOnClose(FwUpgradeState& s, bool escape)
{
    FwEffects fx;
    if (s.closing)
        return fx;
    s.closing = true;
    fx.stopUpload = s.uploadRunning;
    // The restart notice is posted only when the window closes without escape and at least one
    // module was reported done.
    fx.postRestartNotice = !escape && s.doneCount > 0;
    fx.closeWindow = true;
    return fx;
}

// ---------------------------------------------------------------- the engine

CFwUpgradeEngine::CFwUpgradeEngine(std::unique_ptr<IFwLink> link, const FwRecorderModules& recorder,
                                   FwPoster postToSelf, FwPoster postToMain)
    : m_link(std::move(link)), m_recorder(recorder), m_postToSelf(std::move(postToSelf)),
      m_postToMain(std::move(postToMain))
{
}

// Joining here ensures the thread never posts into or reads from an engine that is gone.
CFwUpgradeEngine::~CFwUpgradeEngine() { StopAndJoin(); }

void CFwUpgradeEngine::StopAndJoin()
{
    m_thread.RequestStop();
    m_thread.Join();
}

void CFwUpgradeEngine::Apply(FwEffects fx)
{
    // This only asks the thread to stop. Its end arrives later as WM_FW_UPLOAD_END.
    if (fx.stopUpload)
        m_thread.RequestStop();
    // Each failed reopen marks its row and lets FwOnFileChanged pick the next slot. The loop ends
    // when a request is sent or no ticked slot remains.
    while (fx.sendRequestSlot >= 0) {
        const FwModuleSlot& slot = m_state.moduleSlots[static_cast<size_t>(fx.sendRequestSlot)];
        FwFile file;
        if (!m_link || !ReopenForUpload(slot, m_recorder, &file)) {
            // Nothing is asked for a file that is not the one the user saw.
            fx = FwOnFileChanged(m_state);
            continue;
        }
        m_pendingSize = file.Identity().size;
        // The checked descriptor is kept until the ACK, so the upload streams exactly the file
        // that was verified.
        m_pending = std::move(file);
        m_link->SendUpdateRequest(slot.request.data());
        break;
    }
    if (fx.startUpload) {
        FwFile file = std::move(m_pending);
        const WPARAM generation = m_state.generation;
        // Start refuses a joinable thread, so the previous one is joined first.
        m_thread.Join();
        // If the thread cannot start, a FileError end with the current generation is fed to the
        // state, and the row then shows as it would after a file error.
        if (!m_link || !m_thread.Start(std::move(file), m_pendingSize, m_link.get(), m_postToSelf, generation))
            FwOnUploadEnd(m_state, generation, FwUploadResult::FileError);
    }
}

BOOL CFwUpgradeEngine::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_FW_UPLOAD_PROGRESS:
        FwOnUploadProgress(m_state, wParam, static_cast<int>(lParam));
        return TRUE;
    case WM_FW_UPLOAD_END:
        Apply(FwOnUploadEnd(m_state, wParam, static_cast<FwUploadResult>(lParam)));
        return TRUE;
    case WM_FW_DATA_RX_FAIL:
    case WM_FW_UPDATE_FAIL:
    case WM_FW_UPDATE_DONE:
    case WM_FW_UPDATE_ACK:
    case WM_FW_UPDATE_NACK:
    case WM_FW_DATA_RX_DONE:
        // Recorder replies carry their reason in wParam.
        Apply(FwOnReply(m_state, message, static_cast<LONG>(static_cast<std::intptr_t>(wParam))));
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CFwUpgradeEngine::OnClose(bool escape)
{
    const FwEffects fx = FwOnClose(m_state, escape);
    if (!fx.closeWindow)
        return FALSE;
    m_thread.RequestStop();
    // The window keeps running while the thread ends (a send stalled on a
    // recorder that stopped reading ends within the session's stall limit).
    while (m_thread.Joinable() && !m_thread.Finished()) {
        // Handles pending events for up to 10 ms per round, then sleeps 1 ms, until Run has set
        // its finished flag.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    m_thread.Join();
    // Cleared by hand, so the end post still queued is dropped later by FwOnUploadEnd.
    m_state.uploadRunning = false;
    m_pending.Close();
    // Without a session the box would ask about a recorder that is gone.
    if (fx.postRestartNotice && m_link && m_postToMain)
        m_postToMain(WM_NOTICE, 0, kNoticeFwRestart);
    return TRUE;
}

void CFwUpgradeEngine::EndUpload()
{
    StopAndJoin();
    // The connection ends: no verdict moves on to another module now.
    m_state.heldVerdict = 0;
    // With the held verdict cleared, this only records the thread's end and its text; the returned
    // effects are not applied.
    if (m_state.uploadRunning)
        FwOnUploadEnd(m_state, m_state.generation, m_thread.Result());
    m_pending.Close();
    // Without a link, any later Apply treats every request as a changed file, so nothing more is
    // sent.
    m_link.reset();
}
