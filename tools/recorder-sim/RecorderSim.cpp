/*
 * Runs a simulated recorder that a client under test connects to over TCP. Start checks the
 * configuration; prepares the video clips, the setup image, the calendar and the download ranges;
 * opens a listening socket and an eventfd; then starts one thread running Impl::Run. That thread
 * accepts one client at a time, reads length-framed messages, logs each through Record and answers
 * it through Handle, while timers in the same loop stream live frames, audio, playback and
 * download blocks. Public methods on other threads reach it through atomics, the refusal map and
 * the eventfd that Wake writes, or send directly under sendMutex. A fault mode, set at Start or by
 * SetFault, makes the recorder send malformed or missing traffic at fixed points.
 */
#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimPlayback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace rzsim {

namespace {

using Clock = std::chrono::steady_clock;

// How long a graceful close waits for the client to close its side.
constexpr int kCloseDrainMs = 2000;

// Pairs each fault mode with the name that selects it. Both lookups below scan kFaults linearly,
// so its order only decides the order FaultModeNames returns.
struct FaultEntry {
    FaultMode mode;
    std::string_view name;
};

constexpr FaultEntry kFaults[] = {
    {FaultMode::None, "none"},
    {FaultMode::OversizedLiveFrame, "oversized-live-frame"},
    {FaultMode::OversizedSearchReply, "oversized-search-reply"},
    {FaultMode::ShortLiveVideo, "short-live-video"},
    {FaultMode::AudioMaskOverrun, "audio-mask-overrun"},
    {FaultMode::FrameSizeLie, "frame-size-lie"},
    {FaultMode::PlayDataLengthLie, "play-data-length-lie"},
    {FaultMode::ShortDbInfo, "short-db-info"},
    {FaultMode::UnsolicitedDbInfo, "unsolicited-db-info"},
    {FaultMode::LongDbImage, "long-db-image"},
    {FaultMode::LongHello, "long-hello"},
    {FaultMode::SecondHello, "second-hello"},
    {FaultMode::HeaderOnlyWithPayload, "header-only-with-payload"},
    {FaultMode::OddNacks, "odd-nacks"},
    {FaultMode::CutMidMessage, "cut-mid-message"},
    {FaultMode::StopReading, "stop-reading"},
    {FaultMode::Bye48ThenClose, "bye48-then-close"},
    {FaultMode::BadLogRecords, "bad-log-records"},
    {FaultMode::UnterminatedNames, "unterminated-names"},
    {FaultMode::InterleavedFragments, "interleaved-fragments"},
    {FaultMode::FragmentsWithoutEnd, "fragments-without-end"},
    {FaultMode::Silence, "silence"},
    {FaultMode::AbruptClose, "abrupt-close"},
    {FaultMode::FwDoubleAck, "fw-double-ack"},
    {FaultMode::FwStrayDone, "fw-stray-done"},
    {FaultMode::FwStopReading, "fw-stop-reading"},
    {FaultMode::DimensionLie, "dimension-lie"},
    {FaultMode::GarbageVideo, "garbage-video"},
    {FaultMode::PlayShortRecord, "play-short-record"},
    {FaultMode::PlayAudioMaskLie, "play-audio-mask-lie"},
    {FaultMode::PlayChannelLie, "play-channel-lie"},
    {FaultMode::PlayNoEnd, "play-no-end"},
    {FaultMode::PlayFailBeforeAck, "play-fail-before-ack"},
    {FaultMode::PlayFailAfter, "play-fail-after"},
    {FaultMode::PlayShortInfo, "play-short-info"},
    {FaultMode::PlayLengthOverrun, "play-length-overrun"},
    {FaultMode::SearchOversized, "search-oversized"},
    {FaultMode::SearchRagged, "search-ragged"},
    {FaultMode::SearchEmptyAck, "search-empty-ack"},
    {FaultMode::SearchNoEnd, "search-no-end"},
    {FaultMode::SearchBadValues, "search-bad-values"},
    {FaultMode::DownloadCut, "download-cut"},
    {FaultMode::DownloadLengthLie, "download-length-lie"},
    {FaultMode::DownloadOversized, "download-oversized"},
    {FaultMode::DownloadFail, "download-fail"},
    {FaultMode::OddSetupValues, "odd-setup-values"},
};

// Lowercases byte by byte; the cast to unsigned char keeps tolower defined for bytes above 127.
// Used so user id and password compare without regard to case.
std::string Lower(std::string s)
{
    for (char& ch : s)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// A four-byte payload holding v as ByteWriter::Be32 lays it out, the shape of the single-word
// replies and channel info.
std::vector<uint8_t> Be32Bytes(uint32_t v)
{
    std::vector<uint8_t> r;
    ByteWriter(r).Be32(v);
    return r;
}

// Stand-in pictures when no encoder is wanted: a start code, then bytes that
// are not H.264. Enough for paths whose decoder is a fake.
std::vector<EncodedFrame> OpaqueClip(int channel, int frames)
{
    std::vector<EncodedFrame> out;
    for (int i = 0; i < frames; ++i) {
        EncodedFrame f;
        // Frame 0 is the only key frame, 2000 bytes; the rest are 400. resize keeps the 00 00 00
        // 01 start and pads with 0x40 plus the channel, so channel 2's frames are filled with 0x42
        // and channels can be told apart in captured bytes.
        f.key = (i == 0);
        f.data = {0, 0, 0, 1};
        f.data.resize(f.key ? 2000 : 400, static_cast<uint8_t>(0x40 + channel));
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

// Returns "?" for a mode not in kFaults.
std::string_view FaultModeName(FaultMode m)
{
    for (const auto& e : kFaults)
        if (e.mode == m)
            return e.name;
    return "?";
}

// Exact, case-sensitive match. out is written only on success, so it keeps its old value when
// false is returned.
bool FaultModeFromName(std::string_view name, FaultMode& out)
{
    for (const auto& e : kFaults)
        if (e.name == name) {
            out = e.mode;
            return true;
        }
    return false;
}

// Names in table order.
std::vector<std::string_view> FaultModeNames()
{
    std::vector<std::string_view> r;
    for (const auto& e : kFaults)
        r.push_back(e.name);
    return r;
}

// All simulator state behind RecorderSim. Fields with a mutex or an atomic are the ones public
// methods on other threads share with the recorder thread; conn and the plain fields are worked on
// by that thread once Start has launched it.
struct RecorderSim::Impl {
    SimConfig cfg;
    std::function<void(const std::string&)> log;
    std::function<void(const SimMessage&)> observer;

    // Listening socket, and the eventfd whose writes break poll out early; both are -1 when not
    // started.
    int listenFd = -1;
    int wakeFd = -1;
    // The port actually bound, read back with getsockname, so a configured port of 0 reports the
    // one the system chose.
    uint16_t port = 0;
    std::thread thread;
    // Set by Stop: Run leaves its loop at the next turn, and DrainClient stops waiting.
    std::atomic<bool> stopping{false};
    bool started = false;
    // Reset by Start; recorded messages and request handlers get milliseconds since this moment.
    Clock::time_point t0 = Clock::now();

    // Sixteen lists, one per channel; channels at or beyond cfg.channels stay empty.
    std::vector<std::vector<EncodedFrame>> clips;

    // msgMutex guards messages, connections, connected and downloadSent; msgCv is notified after
    // each new message and each connection change, so the Wait methods recheck.
    mutable std::mutex msgMutex;
    mutable std::condition_variable msgCv;
    std::vector<SimMessage> messages;
    // Counts every accepted connection since Start and is never lowered; each recorded message
    // carries the value current when it arrived.
    int connections = 0;
    bool connected = false;

    // sendMutex keeps each message (or each fragmented content) whole on the
    // wire; the client fd is only closed while both locks are held, so a
    // holder of either may use it.
    std::mutex sendMutex;
    std::mutex fdMutex;
    // -1 whenever no client is connected; every send path checks it under sendMutex.
    int clientFd = -1;
    // Mirrors the client's last sound on/off request; FlagWord0 copies it into outgoing headers.
    std::atomic<bool> audioOn{false};
    // Set by CloseClient and carried out by Run at the top of its next turn, with closeReset
    // choosing reset or graceful close.
    std::atomic<bool> closeRequested{false};
    std::atomic<bool> closeReset{false};

    mutable std::mutex imageMutex;
    // The image sent in DB_INFO_ACK and replaced by accepted updates; imageMutex lets SetupImage
    // read it from another thread.
    std::vector<uint8_t> image;

    SimFirmware fw;
    SimRequests requests;
    SimCalendar calendar;

    // Counters the recorder adds to and any thread may read.
    std::atomic<uint64_t> framesSent{0};
    std::atomic<uint64_t> audioSent{0};

    // The fault mode in force (recorder thread), and one asked for from
    // outside while running (-1: none), taken at the next turn.
    FaultMode fault = FaultMode::None;
    std::atomic<int> faultAsked{-1};
    // Until then the recorder neither reads nor sends on its own (ticks of
    // Clock since its epoch; 0: not stalled).
    std::atomic<Clock::rep> stallUntil{0};
    // Requests to refuse once: request code -> (NACK code, reason).
    std::mutex refuseMutex;
    // A later RefuseNext for the same request replaces the earlier entry; each entry is removed
    // when used.
    std::map<uint16_t, std::pair<uint16_t, int32_t>> refuse;
    // The next login's answer, asked from outside (-1: the configured one).
    std::atomic<int> nextLogin{-1};
    // The reason used when the one-shot login answer is BYE48; otherwise cfg.bye48Reason is used.
    std::atomic<int32_t> nextLoginReason{2};

    // Per connection; recorder thread only.
    struct Conn {
        uint64_t wireUs = 0;  // the kernel's stamp of the last read
        bool helloAnswered = false;
        bool loggedIn = false;
        // Set by the silence mode after login: requests are still recorded but none is answered,
        // and no live data goes out.
        bool silent = false;
        // Once set, Run polls only for the peer hanging up and treats any event as the client
        // leaving, so queued client bytes stay unread.
        bool readPaused = false;
        Clock::time_point readDue{};  // a slow recorder reads again then
        // Limits LiveFault to the first LIVE_REQ of a connection, unless TakeAskedFault clears it.
        bool liveFaultsDone = false;
        // Channels whose frames go out each period; 0 stops live video and audio.
        uint32_t liveMask = 0;
        // Next frame index per channel, wrapping at the clip's length.
        std::array<size_t, 16> clipPos{};
        Clock::time_point nextFrame{};
        Clock::time_point nextAudio{};
        uint64_t audioSample = 0;
        // Position in the odd-NACK length cycle; starts at 0 on every connection.
        size_t nackCycle = 0;
        // Bytes read but not yet making up a whole message.
        std::vector<uint8_t> inbuf;
        // Callbacks with the time they are due, run by Run on the recorder thread; they are
        // dropped with the connection.
        std::vector<std::pair<Clock::time_point, std::function<void()>>> scheduled;
        SimPlayStream play;
        // Armed by the play-fail-after mode; PumpPlay sends the failure after the first items of
        // the play.
        bool playFailPending = false;
        bool searchFaultDone = false;
        SimDownloadStream download;
        // When the next download block may go out under rate limiting.
        Clock::time_point downloadDue{};
        bool downloadFaultDone = false;
    } conn;

    // Download blocks sent (under msgMutex) and the ranges recorded.
    std::vector<SimSentBlock> downloadSent;
    // Fixed at Start; both the size probe and the real download stream read from it.
    std::vector<SimRecordedRange> downloadRanges;

    // ---- narration --------------------------------------------------------
    void Log(const std::string& s)
    {
        if (log)
            log(s);
    }

    // Bits for the configured channels: 4 channels give 0xF; 16 or more give all 16 bits.
    uint32_t PresentMask() const { return cfg.channels >= 16 ? 0xFFFFu : ((1u << cfg.channels) - 1); }

    // ---- sending ----------------------------------------------------------
    bool SendBytesLocked(const uint8_t* p, size_t n)
    {
        // Writes everything or fails: a partial send continues from where it stopped, EINTR
        // retries, and any other error gives up. MSG_NOSIGNAL turns a vanished peer into an error
        // instead of SIGPIPE. The socket blocks, so a client that stops reading can hold the
        // caller here until Stop shuts the socket down.
        if (clientFd < 0)
            return false;
        while (n > 0) {
            const ssize_t r = ::send(clientFd, p, n, MSG_NOSIGNAL);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            p += r;
            n -= static_cast<size_t>(r);
        }
        return true;
    }

    // Sets only the audio flag bit in word 0, and only while sound is on.
    uint32_t FlagWord0() const { return audioOn ? kAudioFlagBit : 0; }

    // Every other message carries the header bits a client must not
    // interpret (word 0 bits 0-2 and 16-31, all of word 2), so that a client
    // that reads them anyway is caught. Caller holds sendMutex.
    uint32_t sentSerial = 0;
    void MarkIgnoredBitsLocked(uint8_t* header)
    {
        // The serial counts every message sent through here: odd ones go out untouched and even
        // ones are marked, so the second message carries 0x0002 in bytes 10-11 and the fourth
        // 0x0004.
        if (++sentSerial % 2 != 0)
            return;
        header[0] = 0xFF;  // word 0 bits 24-31
        header[1] = 0xFF;  // bits 16-23
        header[3] |= 0x07; // bits 0-2
        header[8] = 0xA5;  // word 2
        header[9] = 0x5A;
        header[10] = static_cast<uint8_t>(sentSerial >> 8);
        header[11] = static_cast<uint8_t>(sentSerial);
    }

    // Holds sendMutex over the whole list, so another thread's message never falls between
    // fragments of one content. Stops at the first failed send and leaves the rest unsent; pieces
    // shorter than a header are sent unmarked.
    bool SendMessages(std::vector<std::vector<uint8_t>> msgs)
    {
        std::lock_guard<std::mutex> lk(sendMutex);
        for (auto& m : msgs) {
            if (m.size() >= kHeaderSize)
                MarkIgnoredBitsLocked(m.data());
            if (!SendBytesLocked(m.data(), m.size()))
                return false;
        }
        return true;
    }

    // A payload above kMaxPayload is refused and nothing is sent. The header is packed before
    // locking but marked under the lock, so serial order matches wire order.
    bool SendMsg(uint16_t c, std::span<const uint8_t> payload, bool last = false, uint32_t word3 = 0)
    {
        if (payload.size() > kMaxPayload)
            return false;
        WireHeader h = WireHeader::Make(c, payload.size(), last, word3);
        h.word[0] |= FlagWord0();
        std::vector<uint8_t> msg(kHeaderSize + payload.size());
        PackHeader(h, msg.data());
        std::copy(payload.begin(), payload.end(), msg.begin() + kHeaderSize);
        std::lock_guard<std::mutex> lk(sendMutex);
        MarkIgnoredBitsLocked(msg.data());
        return SendBytesLocked(msg.data(), msg.size());
    }

    // Fragment splits the content into messages of at most fragment bytes; markLast decides
    // whether the final one carries the last flag.
    bool SendContent(uint16_t c, std::span<const uint8_t> content, size_t fragment, bool markLast,
                     uint32_t word3 = 0)
    {
        return SendMessages(Fragment(c, content, fragment, markLast, word3, FlagWord0()));
    }

    // Replies that carry nothing; the header-only fault adds bytes that the
    // client must skip.
    void SendHeaderOnly(uint16_t c)
    {
        // The eight junk bytes go out under the reply's own code, so the client must skip a
        // payload where it expects none.
        if (fault == FaultMode::HeaderOnlyWithPayload) {
            const std::vector<uint8_t> junk(8, 0xEE);
            SendMsg(c, junk);
        } else {
            SendMsg(c, {});
        }
    }

    // One-shot: the entry is erased when found, so only the first matching request is refused.
    std::optional<std::pair<uint16_t, int32_t>> TakeRefusal(uint16_t request)
    {
        std::lock_guard<std::mutex> lock(refuseMutex);
        const auto it = refuse.find(request);
        if (it == refuse.end())
            return std::nullopt;
        const auto nack = it->second;
        refuse.erase(it);
        return nack;
    }

    void SendNack(uint16_t c, int32_t reason)
    {
        // The reason normally fills four bytes. In the odd-NACK mode, successive NACKs on one
        // connection use 0, 2, 8 and 12 bytes, then repeat.
        size_t len = 4;
        if (fault == FaultMode::OddNacks) {
            static constexpr size_t kLens[] = {0, 2, 8, 12};
            len = kLens[conn.nackCycle++ % 4];
        }
        SendMsg(c, BuildReason(reason, len));
    }

    // ---- connection -------------------------------------------------------
    // A graceful close ends the sending side first and reads what the client
    // still sends until it closes too (or a short while passes): closing with
    // unread bytes would make the system reset the connection and throw away
    // the last messages on their way to the client.
    void DrainClient(int fd)
    {
        // Waits at most kCloseDrainMs. When stopping, the deadline is already past, so only bytes
        // already queued are read.
        const auto end = Clock::now() + std::chrono::milliseconds(stopping ? 0 : kCloseDrainMs);
        uint8_t buf[16384];
        for (;;) {
            // Whatever arrives is discarded; only the client's close or a hard error ends the wait
            // early.
            const ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (r > 0)
                continue;
            if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                return;
            // Sleeps until data arrives or at most 50 ms, then tries again.
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 50)));
        }
    }

    // Returns at once when no client is open, so a second call does nothing. sendMutex is locked
    // before fdMutex, the same order as in OnAccept.
    void CloseConn(bool reset)
    {
        {
            std::lock_guard<std::mutex> s(sendMutex);
            std::lock_guard<std::mutex> f(fdMutex);
            if (clientFd < 0)
                return;
            if (reset) {
                // Linger on with a zero timeout makes the close below send a reset and drop unsent
                // data; the graceful branch instead sends the end of stream and drains.
                linger lg{1, 0};
                setsockopt(clientFd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
            } else {
                ::shutdown(clientFd, SHUT_WR);
            }
        }
        // Only this thread reads or closes the client fd, so it stays valid
        // while the locks are free; other senders now fail on the shut side.
        if (!reset)
            DrainClient(clientFd);
        {
            std::lock_guard<std::mutex> s(sendMutex);
            std::lock_guard<std::mutex> f(fdMutex);
            ::close(clientFd);
            clientFd = -1;
        }
        // Per-connection state, including pending scheduled callbacks and the input buffer, is
        // dropped, so the next client starts fresh.
        fw.OnConnectionClosed();
        conn = Conn{};
        audioOn = false;
        requests.OnConnection();
        Log(reset ? "connection reset" : "connection closed");
        std::lock_guard<std::mutex> lk(msgMutex);
        connected = false;
        // Wakes WaitForDisconnect.
        msgCv.notify_all();
    }

    void OnAccept(int fd)
    {
        // No-delay makes each small reply leave at once; the timestamp option makes the kernel
        // attach the receive stamps that ReadClient reads.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        {
            std::lock_guard<std::mutex> s(sendMutex);
            std::lock_guard<std::mutex> f(fdMutex);
            // Set under both locks, matching the rule that either lock is enough to use clientFd.
            clientFd = fd;
        }
        conn = Conn{};
        audioOn = false;
        std::lock_guard<std::mutex> lk(msgMutex);
        // The new count becomes the connection number stamped on this connection's messages.
        ++connections;
        connected = true;
        msgCv.notify_all();
        Log("client connected (connection " + std::to_string(connections) + ")");
    }

    // The callback lives in the connection's list, so it is lost if the connection closes first.
    void Schedule(int delayMs, std::function<void()> fn)
    {
        conn.scheduled.emplace_back(Clock::now() + std::chrono::milliseconds(delayMs), std::move(fn));
    }

    // ---- receiving --------------------------------------------------------
    void Record(const WireHeader& h, std::vector<uint8_t> payload, uint64_t wireUs)
    {
        // Stamps both the kernel's arrival time and milliseconds since Start, stores the message
        // under msgMutex and wakes waiters. observer runs after the lock is released, on the
        // recorder thread, so it may call Messages or Count without blocking.
        SimMessage m;
        m.wireUs = wireUs;
        m.ms = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
        m.code = h.Code();
        std::copy(std::begin(h.word), std::end(h.word), std::begin(m.word));
        m.payload = std::move(payload);
        {
            std::lock_guard<std::mutex> lk(msgMutex);
            m.connection = connections;
            messages.push_back(m);
            msgCv.notify_all();
        }
        if (observer)
            observer(m);
    }

    // Bytes still missing from the message the buffer has begun (a whole
    // header when it holds none).
    size_t MissingOfNextMessage() const
    {
        // With 10 bytes buffered, 6 more complete a 16-byte header. With a header announcing 100
        // bytes and 40 of them present, 16 + 100 - 56 = 60 remain.
        if (conn.inbuf.size() < kHeaderSize)
            return kHeaderSize - conn.inbuf.size();
        return kHeaderSize + UnpackHeader(conn.inbuf.data()).Length() - conn.inbuf.size();
    }

    void ReadClient()
    {
        // One read never takes more than the rest of one message, so the
        // kernel's receive stamp that comes with it is the moment that
        // message's last byte arrived: tests measure the client's pacing from
        // it, not from when this thread got round to reading.
        uint8_t buf[65536];
        // Reads no more than the current message still needs, capped by the 64 KiB buffer.
        iovec iov{buf, std::min(sizeof buf, MissingOfNextMessage())};
        // Room for one timestamp control message, aligned as cmsghdr requires.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof control;
        const ssize_t r = ::recvmsg(clientFd, &mh, MSG_DONTWAIT);
        // Only a successful read fills the control data. The last stamp stays in conn.wireUs and
        // is used for every message this read completes.
        for (cmsghdr* cm = CMSG_FIRSTHDR(&mh); r > 0 && cm; cm = CMSG_NXTHDR(&mh, cm)) {
            if (cm->cmsg_level == SOL_SOCKET && cm->cmsg_type == SCM_TIMESTAMPNS) {
                timespec ts;
                std::memcpy(&ts, CMSG_DATA(cm), sizeof ts);
                conn.wireUs = uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
            }
        }
        // Zero means the client closed its side. Errors other than EAGAIN, EWOULDBLOCK and EINTR
        // also end the connection, gracefully.
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Log("client went away");
            CloseConn(false);
            return;
        }
        if (r < 0)
            return;
        // Throttled reading: each read delays the next by its size over the rate, counted from now
        // or from the previous due time, whichever is later. 1000 bytes at 10,000 bytes a second
        // push readDue 100 ms on.
        if (cfg.readBytesPerSecond > 0)
            conn.readDue = std::max(conn.readDue, Clock::now())
                + std::chrono::nanoseconds(uint64_t(r) * 1000000000u / cfg.readBytesPerSecond);
        conn.inbuf.insert(conn.inbuf.end(), buf, buf + r);
        // off counts consumed bytes. The loop rechecks clientFd on each pass because Handle may
        // close the connection, which replaces conn and empties inbuf.
        size_t off = 0;
        // The length comes from the client: a message is taken only when all
        // of its announced bytes are here (at most 16 + 65,535).
        while (clientFd >= 0 && conn.inbuf.size() - off >= kHeaderSize) {
            const WireHeader h = UnpackHeader(conn.inbuf.data() + off);
            const size_t len = h.Length();
            // A partial payload stays in the buffer until a later read completes it.
            if (conn.inbuf.size() - off - kHeaderSize < len)
                break;
            const auto first = conn.inbuf.begin() + static_cast<std::ptrdiff_t>(off + kHeaderSize);
            std::vector<uint8_t> payload(first, first + static_cast<std::ptrdiff_t>(len));
            off += kHeaderSize + len;
            // Recorded before it is handled, so waiters on this request are notified before any
            // reply goes out.
            Record(h, payload, conn.wireUs);
            Handle(h, payload, conn.wireUs);
        }
        // After a close the old buffer is already gone, so there is nothing to erase.
        if (clientFd >= 0)
            conn.inbuf.erase(conn.inbuf.begin(), conn.inbuf.begin() + static_cast<std::ptrdiff_t>(off));
    }

    // Checks run in this order. HELLO and BYE are always acted on; anything else is dropped before
    // login or while silent. Then come codes the test answers itself, one-shot refusals, calendar
    // queries, the generic request table, and finally the switch below.
    void Handle(const WireHeader& h, const std::vector<uint8_t>& p, uint64_t wireUs)
    {
        const uint16_t c = h.Code();
        if (c == code::HELLO) {
            OnHello(p);
            return;
        }
        if (c == code::BYE) {
            Log("BYE: closing");
            CloseConn(false);
            return;
        }
        if (conn.silent || !conn.loggedIn)
            return;  // nothing is answered before login or by a silent recorder
        if (std::find(cfg.unanswered.begin(), cfg.unanswered.end(), c) != cfg.unanswered.end())
            return;  // the test answers it
        if (std::optional<std::pair<uint16_t, int32_t>> nack = TakeRefusal(c)) {
            Log("refuses request " + std::to_string(c) + " with " + std::to_string(nack->first) + ", reason " +
                std::to_string(nack->second));
            SendMsg(nack->first, BuildReason(nack->second));
            return;
        }
        // Calendar queries go to OnCalendarQuery unless the request fixture serves searches
        // itself.
        if (!cfg.requests.searchFixture && OnCalendarQuery(c, p))
            return;
        // In the bad-log-records mode, LOG_INFO_REQ bypasses the request table, so OnLogInfoReq
        // below sends the broken records.
        if (!(c == code::LOG_INFO_REQ && fault == FaultMode::BadLogRecords)) {
            std::vector<SimReply> replies;
            const uint32_t ms = static_cast<uint32_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
            // True when the table takes this code. Its replies go now or after their delay; each
            // is captured by value, so a scheduled send owns its payload.
            if (requests.Handle(c, h.word[1], p, ms, wireUs, &replies)) {
                for (SimReply& r : replies) {
                    if (r.delayMs > 0)
                        Schedule(r.delayMs, [this, r] { SendMsg(r.code, r.payload, r.last); });
                    else
                        SendMsg(r.code, r.payload, r.last);
                }
                return;
            }
        }
        switch (c) {
        case code::KEEP_ALIVE:
            break;
        case code::LIVE_REQ:
            OnLiveReq(p);
            break;
        case code::LIVE_STOP:
            // Clearing the mask stops frames and audio from Run's next turn.
            conn.liveMask = 0;
            Log("live stopped");
            if (cfg.ackLiveStop)
                SendHeaderOnly(code::LIVE_STOP_ACK);
            break;
        case code::AUDIO_ONOFF_REQ:
            // The on/off state comes from the request header's audio flag; resetting nextAudio
            // lets the first block go out on the next turn.
            audioOn = h.AudioFlag();
            conn.nextAudio = Clock::now();
            Log(audioOn ? "sound on" : "sound off");
            break;
        case code::REC_ON_REQ:
            SendMsg(code::REC_ON_ACK, Be32Bytes(49));
            break;
        case code::REC_OFF_REQ:
            SendMsg(code::REC_OFF_ACK, Be32Bytes(50));
            break;
        case code::DB_INFO_REQ:
            if (!cfg.dbInfoSilent)
                OnDbInfoReq();
            break;
        case code::DB_UPDATE_REQ:
            OnDbUpdateReq(p);
            break;
        case code::SET_DB_UPDATABLE_EX:
            // A configured reason wins. Otherwise only a payload of exactly kDbUpdatableSize is
            // acknowledged and echoed back as the new relay state; any other size is refused with
            // reason 1.
            if (cfg.relayNackReason != 0) {
                SendNack(code::SET_DB_UPDATABLE_NACK, cfg.relayNackReason);
            } else if (p.size() == kDbUpdatableSize) {
                SendHeaderOnly(code::SET_DB_UPDATABLE_ACK);
                SendMsg(code::DB_UPDATABLE, p);  // the relays as the client set them
            } else {
                SendNack(code::SET_DB_UPDATABLE_NACK, 1);
            }
            break;
        case code::DB_INIT_REQ:
            // Restores the default image only when configured to; the ACK is sent either way.
            if (cfg.dbInitResets) {
                std::lock_guard<std::mutex> lk(imageMutex);
                image = DefaultSetupImage(cfg.dbMajor, cfg.dbMinor);
                Log("setup database initialised");
            }
            SendHeaderOnly(code::DB_INIT_ACK);
            break;
        case code::PLAY_ON_REQ:
        case code::PLAY_EVENT_REQ:
            OnPlayReq(c, p);
            break;
        case code::PLAY_FRAME_CREDIT: {
            // A credit without its four-byte count adds nothing, but the play is still pumped.
            uint32_t n = 0;
            if (GetBe32(p, 0, n))
                conn.play.AddCredit(n);
            PumpPlay();
            break;
        }
        case code::PLAY_PAUSE_REQ:
            conn.play.Pause();
            break;
        case code::PLAY_FORWARD_REQ:
        case code::PLAY_BACKWARD_REQ: {
            const bool forward = c == code::PLAY_FORWARD_REQ;
            uint32_t mask = 0, start = 0;
            // A 24-byte body restarts the play in that direction, with the mask at offset 0 and
            // the start second at 16; any other body only steps the speed.
            if (p.size() == 24 && GetBe32(p, 0, mask) && GetBe32(p, 16, start))
                conn.play.Restart(forward, start, mask);
            else
                conn.play.StepSpeed(forward);
            PumpPlay();
            break;
        }
        case playcode::PLAY_CHANNEL_MASK: {
            uint32_t mask = 0;
            if (GetBe32(p, 0, mask))
                conn.play.SetMask(mask);
            break;
        }
        case code::RPLAY_STOP:
            conn.play.Stop();
            SendHeaderOnly(code::PLAY_OFF_ACK);
            break;
        case code::TRANS_ON_REQ:
            OnTransOnReq(p);
            break;
        case code::TRANS_DATA_REQ:
            OnTransDataReq(p);
            break;
        case code::TRANS_OFF_REQ:
            // Logged only if a download was running; TRANS_OFF_ACK is sent either way.
            if (conn.download.Running())
                Log("download: stopped by the client");
            conn.download.Stop();
            SendHeaderOnly(code::TRANS_OFF_ACK);
            break;
        // These searches and STATUS_INFO_REQ are always refused with 83, the reason this file uses
        // for nothing recorded.
        case code::PLAY_INFO_MONTH_REQ:
            SendNack(code::PLAY_INFO_MONTH_NACK, 83);
            break;
        case code::PLAY_INFO_DAY_REQ:
            SendNack(code::PLAY_INFO_DAY_NACK, 83);
            break;
        case code::TRANS_INFO_MONTH_REQ:
            SendNack(code::TRANS_INFO_MONTH_NACK, 83);
            break;
        case code::TRANS_INFO_DAY_REQ:
            SendNack(code::TRANS_INFO_DAY_NACK, 83);
            break;
        case code::INTERVAL_INFO_REQ:
            SendNack(code::EVENT_INFO_NACK, 83);
            break;
        case code::LOG_INFO_REQ:
            OnLogInfoReq();
            break;
        case code::STATUS_INFO_REQ:
            SendNack(code::STATUS_INFO_NACK, 83);
            break;
        case code::PTZ_CHANNEL_REQ: {
            // A fixed four-byte answer with only its first byte set.
            const std::vector<uint8_t> ack{1, 0, 0, 0};
            SendMsg(code::PTZ_CHANNEL_ACK, ack);
            break;
        }
        case code::A_LISTEN_REQ:
            SendHeaderOnly(code::A_LISTEN_ACK);
            break;
        case code::A_LISTEN_STOP_REQ:
            SendHeaderOnly(code::A_LISTEN_STOP_ACK);
            break;
        case code::SEND_TEST_MAIL_REQ:
            SendHeaderOnly(code::SEND_TEST_MAIL_ACK);
            break;
        case code::REBOOT_REQ:
            SendHeaderOnly(code::REBOOT_ACK);
            break;
        case code::FW_UPDATE_REQ:
            // The firmware model decides the replies; CarryOut sends them and applies any pause or
            // close it asks for.
            CarryOut(fw.OnUpdateRequest(p));
            break;
        case code::FW_DATA:
            CarryOut(fw.OnData(p, h.Last()));
            break;
        default:
            break;  // recorded only
        }
    }

    // ---- recording calendar -------------------------------------------------
    bool OnCalendarQuery(uint16_t c, const std::vector<uint8_t>& p)
    {
        // Returns false for codes that are not calendar searches, leaving them to Handle.
        SimSearchQuery q;
        if (!ClassifySearchQuery(c, &q))
            return false;
        static const std::pair<FaultMode, SimSearchFault> kSearchFaults[] = {
            {FaultMode::SearchOversized, SimSearchFault::Oversized},
            {FaultMode::SearchRagged, SimSearchFault::Ragged},
            {FaultMode::SearchEmptyAck, SimSearchFault::EmptyAck},
            {FaultMode::SearchNoEnd, SimSearchFault::NoEnd},
            {FaultMode::SearchBadValues, SimSearchFault::BadValues},
        };
        // cfg.searchNackReason, when set, overrides the per-kind reasons; any non-zero reason
        // refuses the search outright.
        int32_t reason = cfg.searchNackReason;
        if (reason == 0)
            reason = q.kind == SimSearchQuery::Month ? cfg.requests.monthNackReason
                     : q.kind == SimSearchQuery::Day ? cfg.requests.dayNackReason
                                                     : cfg.requests.eventNackReason;
        if (reason != 0) {
            SendNack(q.nack, reason);
            return true;
        }
        SimSearchFault searchFault = SimSearchFault::None;
        // At most one entry matches the current mode; searchFaultDone keeps it from acting on
        // later searches until TakeAskedFault clears it.
        for (const auto& [mode, f] : kSearchFaults)
            if (fault == mode && !conn.searchFaultDone) {
                searchFault = f;
                conn.searchFaultDone = true;
                Log("fault: " + std::string(FaultModeName(mode)));
            }
        SimSearchReply r = BuildSearchReply(calendar, c, p, searchFault);
        if (r.nack) {
            SendNack(q.nack, 83);  // nothing recorded there
            return true;
        }
        // Sent in kSimSearchFragment pieces; markLast comes from the reply, so a malformed reply
        // can leave the last flag off.
        SendContent(q.ack, r.content, kSimSearchFragment, r.markLast);
        return true;
    }

    // ---- firmware ---------------------------------------------------------
    void CarryOut(SimFwActions a)
    {
        // Each reply is sent now or after its delay. onSent runs right after its own send, so any
        // follow-up step happens in wire order.
        for (SimFwReply& r : a.replies) {
            auto send = [this, r] {
                if (r.withReason)
                    SendMsg(r.code, BuildReason(r.reason));
                else
                    SendMsg(r.code, {});
                if (r.onSent)
                    r.onSent();
            };
            if (r.delayMs > 0)
                Schedule(r.delayMs, send);
            else
                send();
        }
        // From now on Run polls only for the peer leaving.
        if (a.stopReading) {
            Log("firmware: no longer reading from the client");
            conn.readPaused = true;
        }
        if (a.close) {
            Log("firmware: closing the connection mid-upload");
            CloseConn(false);
        }
    }

    // ---- login ------------------------------------------------------------
    void OnHello(const std::vector<uint8_t>& p)
    {
        // helloAnswered is set before any answer, so even a silent or refused login blocks a
        // second HELLO.
        if (conn.helloAnswered)
            return;  // one login per connection
        conn.helloAnswered = true;
        std::span<const uint8_t> s(p);
        // The first 16 bytes are the user id and the next 16 the password.
        const std::string user = FieldText(s, 0, 16);
        Log("HELLO from user '" + user + "'");

        // This mode answers every login with BYE48 and a graceful close, before any login mode is
        // considered.
        if (fault == FaultMode::Bye48ThenClose) {
            SendMsg(code::BYE48, BuildReason(cfg.bye48Reason));
            CloseConn(false);
            return;
        }
        // exchange consumes the answer set by AnswerNextLogin, so it applies to exactly one login.
        const int asked = nextLogin.exchange(-1);
        const LoginMode mode = asked >= 0 ? static_cast<LoginMode>(asked) : cfg.login;
        switch (mode) {
        // Silent, BYE48 and RefuseModel all leave loggedIn false, so Handle drops every later
        // request on this connection.
        case LoginMode::Silent:
            Log("login: staying silent");
            return;
        case LoginMode::Bye48:
            RefuseWithBye48(asked >= 0 ? nextLoginReason.load() : cfg.bye48Reason);
            return;
        // Looks like an acceptance, but with another product number and without setting loggedIn.
        case LoginMode::RefuseModel:
            Log("login: answering as product " + std::to_string(cfg.refuseProductNumber));
            SendMsg(code::HELLO48_ACK, BuildRecorderInfo(cfg, cfg.refuseProductNumber));
            return;
        case LoginMode::Accept:
            break;
        }
        if (cfg.checkCredentials) {
            const std::string pass = FieldText(s, 16, 16);
            // Any configured account whose id and password match, ignoring case, lets the login
            // through.
            const bool ok = std::any_of(cfg.accounts.begin(), cfg.accounts.end(), [&](const SimAccount& a) {
                return Lower(a.userId) == Lower(user) && Lower(a.password) == Lower(pass);
            });
            if (!ok) {
                Log("login: unknown user or wrong password");
                RefuseWithBye48(cfg.badCredentialsReason);
                return;
            }
        }
        std::vector<uint8_t> info = BuildRecorderInfo(cfg, cfg.productNumber);
        fw.PatchRecorderInfo(info);
        // The long-hello reply is one byte too long and the login is not marked, so nothing after
        // it is answered.
        if (fault == FaultMode::LongHello) {
            info.push_back(0);
            SendMsg(code::HELLO48_ACK, info);
            return;
        }
        SendMsg(code::HELLO48_ACK, info);
        conn.loggedIn = true;
        Log("login accepted");
        if (fault == FaultMode::Silence) {
            conn.silent = true;
            return;
        }
        // After a normal login: the configured pushes, the clock timer and the login-time fault
        // modes; the other post-login modes act 300 ms later.
        SendPushes();
        if (cfg.timeAckEveryMs > 0)
            Schedule(cfg.timeAckEveryMs, [this] { SendTimeAck(); });
        if (fault == FaultMode::SecondHello)
            SendMsg(code::HELLO48_ACK, info);
        if (fault == FaultMode::StopReading) {
            Log("no longer reading from the client");
            conn.readPaused = true;
        }
        Schedule(300, [this] { PostLoginFault(); });
    }

    // The recorder's clock, once per period while the client stays.
    void SendTimeAck()
    {
        // Rescheduling itself keeps the timer running; it ends with the connection, because the
        // schedule is per connection.
        std::vector<uint8_t> t;
        ByteWriter w(t);
        w.Be32(static_cast<uint32_t>(std::time(nullptr)));
        SendMsg(code::DVR_TIME_ACK, t);
        Schedule(cfg.timeAckEveryMs, [this] { SendTimeAck(); });
    }

    void RefuseWithBye48(int32_t reason)
    {
        Log("login: BYE48 reason " + std::to_string(reason));
        SendMsg(code::BYE48, BuildReason(reason));
        // A negative delay means the close happens on Run's next turn.
        Schedule(std::max(0, cfg.bye48CloseDelayMs), [this] { CloseConn(false); });
    }

    // Each bit of cfg.pushes selects one push, sent in this fixed order. Configured sysEtcInfo
    // bytes replace the built option tables. CAM_TYPE_INFO follows mixedChannels, not a push bit.
    void SendPushes()
    {
        const bool unterminated = fault == FaultMode::UnterminatedNames;
        const uint32_t p = cfg.pushes;
        if (p & push::RightChange)
            SendMsg(code::RIGHT_CHANGE, BuildRightChange(cfg, unterminated));
        if (p & push::RightChange2)
            SendMsg(code::RIGHT_CHANGE2, BuildRightChange2(cfg, unterminated));
        if (p & push::DbChange)
            SendMsg(code::DB_CHANGE, BuildDbChange(cfg, unterminated));
        if (p & push::CamInfo)
            SendMsg(code::CAM_INFO_CHANGE, BuildCamInfo(cfg));
        if (p & push::SysEtcInfo)
            SendMsg(code::SYS_ETC_INFO, cfg.sysEtcInfo.empty() ? BuildOptionTable(cfg.optionTables) : cfg.sysEtcInfo);
        if (p & push::SysEtcInfoEx)
            SendMsg(code::SYS_ETC_INFO_EX,
                    cfg.sysEtcInfoEx.empty() ? BuildOptionTableEx(cfg.optionTables) : cfg.sysEtcInfoEx);
        if (p & push::DstInfo)
            SendMsg(code::DST_INFO, BuildDstTable(cfg.dstTable));
        if (p & push::NetliveCh)
            SendMsg(code::NETLIVE_CH_CHANGE, std::vector<uint8_t>(kNetliveSize, 1));
        if (p & push::RightPreset)
            SendMsg(code::RIGHT_PRESET_CHANGE, std::vector<uint8_t>(kRightPresetSize, 1));
        if (p & push::DbUpdatable)
            SendMsg(code::DB_UPDATABLE, BuildDbUpdatable(cfg.relays));
        if (p & push::RecStatus)
            SendMsg(code::REC_STATUS, BuildRecStatus(cfg));
        if (cfg.mixedChannels)
            SendMsg(code::CAM_TYPE_INFO, BuildCamTypeInfo(cfg));
    }

    void PostLoginFault()
    {
        switch (fault) {
        case FaultMode::OversizedSearchReply: {
            Log("fault: search reply above the client's buffer");
            // The reply exceeds kClientSearchCapacity by 200 units of 376 bytes and goes out in
            // fragments of 172 units, 64,672 bytes, under the 65,535-byte payload limit.
            const std::vector<uint8_t> content(kClientSearchCapacity + 376 * 200, 0);
            SendContent(code::PLAY_INFO_MONTH_ACK, content, 376 * 172, true);
            break;
        }
        case FaultMode::HeaderOnlyWithPayload: {
            Log("fault: header-only message with a payload");
            SendHeaderOnly(code::LIVE_STOP_ACK);
            SendMsg(code::REC_STATUS, BuildRecStatus(cfg));
            break;
        }
        case FaultMode::OddNacks:
            Log("fault: NACKs of 0, 2, 8 and 12 bytes");
            for (int i = 0; i < 4; ++i)
                SendNack(code::LIVE_STOP_NACK, 1);
            SendMsg(code::REC_STATUS, BuildRecStatus(cfg));
            break;
        case FaultMode::CutMidMessage: {
            Log("fault: message cut in its payload, then close");
            const std::vector<uint8_t> whole = BuildDbChange(cfg);
            uint8_t hdr[kHeaderSize];
            // The header announces the whole payload, but only its first 100 bytes follow before
            // the close.
            PackHeader(WireHeader::Make(code::DB_CHANGE, whole.size()), hdr);
            std::vector<uint8_t> raw(hdr, hdr + kHeaderSize);
            raw.insert(raw.end(), whole.begin(), whole.begin() + 100);
            SendMessages({raw});
            CloseConn(false);
            break;
        }
        case FaultMode::AbruptClose:
            Log("fault: abrupt close");
            // A reset rather than a graceful close, so the client sees the connection fail.
            CloseConn(true);
            break;
        default:
            break;
        }
    }

    // ---- live -------------------------------------------------------------
    void OnLiveReq(const std::vector<uint8_t>& p)
    {
        // The mask is the request's first word; without it nothing is sent or changed.
        uint32_t mask = 0;
        if (!GetBe32(p, 0, mask)) {
            Log("LIVE_REQ without a mask: ignored");
            return;
        }
        if (cfg.liveNackReason != 0) {
            Log("LIVE_REQ refused");
            SendNack(code::LIVE_NACK, cfg.liveNackReason);
            return;
        }
        // With LiveInfo::All, every present channel is reported whatever was asked. Lost channels
        // stay in the low half, are repeated as loss bits in the high half, and are left out of
        // streaming. For example, 4 channels, mask 0x3 and loss 0x2 give info 0x00020003 and
        // liveMask 0x1.
        const uint32_t delivered = cfg.liveInfo == SimConfig::LiveInfo::All ? PresentMask() : mask & PresentMask();
        const uint32_t loss = cfg.videoLossMask & delivered;
        SendMsg(code::LIVE_CHANNEL_INFO, Be32Bytes(delivered | (loss << 16)));
        conn.liveMask = delivered & ~loss;
        conn.clipPos.fill(0);  // each channel starts again with its key frame
        conn.nextFrame = Clock::now();
        conn.nextAudio = Clock::now();
        char text[64];
        snprintf(text, sizeof text, "live: mask %04X, sending %04X", mask, conn.liveMask);
        Log(text);
        if (!conn.liveFaultsDone) {
            conn.liveFaultsDone = true;
            LiveFault();
        }
    }

    // The lowest channel in the live mask, or 0 when none is live.
    int FirstLiveChannel() const
    {
        for (int ch = 0; ch < 16; ++ch)
            if (conn.liveMask & (1u << ch))
                return ch;
        return 0;
    }

    std::vector<uint8_t> FrameContent(int ch, size_t pos, uint32_t sec, uint32_t usec) const
    {
        const EncodedFrame& f = clips[ch][pos];
        size_t sizeField = f.data.size();
        // The size word claims 4096 bytes more than the frame holds.
        if (fault == FaultMode::FrameSizeLie)
            sizeField += 4096;
        return BuildLiveVideo(ch, f.data, f.key, cfg.width, cfg.height, sec, usec, sizeField);
    }

    // A 192-byte playback record followed by the frame.
    std::vector<uint8_t> PlayContent(int ch, uint32_t sec, uint32_t usec, size_t lengthExtra) const
    {
        // Always the clip's first frame, a key frame. Little-endian words hold the second at 24
        // and the frame length plus lengthExtra at 28. A camera name sits at 96 with its CRC at
        // 92, and the live frame header is copied to 128.
        const EncodedFrame& f = clips[ch][0];
        const std::vector<uint8_t> live = BuildLiveVideo(ch, f.data, true, cfg.width, cfg.height, sec,
                                                         usec, f.data.size());
        std::vector<uint8_t> r(192, 0);
        std::span<uint8_t> s(r);
        PutLe32(s, 24, sec);
        PutLe32(s, 28, static_cast<uint32_t>(f.data.size() + lengthExtra));
        PutText(s, 96, 32, "CAMERA " + std::to_string(ch + 1));
        PutLe32(s, 92, Crc32(std::span<const uint8_t>(r.data() + 96, 32)));
        std::copy_n(live.begin() + kLiveVideoPrefix, kFrameHeaderSize, r.begin() + 128);
        r.insert(r.end(), f.data.begin(), f.data.end());
        return r;
    }

    void LiveFault()
    {
        uint32_t usec = 0;
        // One timestamp for everything this call sends.
        const uint32_t sec = RecorderTimeNow(&usec);
        const int ch = FirstLiveChannel();
        switch (fault) {
        case FaultMode::OversizedLiveFrame: {
            Log("fault: live frame above the client's buffer");
            // Larger than the client's frame buffer by 64 KiB, split into maximum-size messages
            // that all carry the second in word 3.
            const std::vector<uint8_t> data(kClientFrameCapacity + 65536, 0);
            const auto content = BuildLiveVideo(ch, data, true, cfg.width, cfg.height, sec, usec, data.size());
            SendContent(code::LIVE_DATA, content, kMaxPayload, true, sec);
            break;
        }
        case FaultMode::ShortLiveVideo:
            Log("fault: live video shorter than its frame header");
            SendMsg(code::LIVE_DATA, std::vector<uint8_t>(200, 0), true, sec);
            // One record of 200 bytes and one a byte short of where live video data begins.
            SendMsg(code::LIVE_DATA, std::vector<uint8_t>(kLiveVideoDataOffset - 1, 0), true, sec);
            break;
        case FaultMode::AudioMaskOverrun:
            Log("fault: audio block announcing 16 channels, holding one");
            SendMsg(code::LIVE_DATA, BuildLiveAudio(0xFFFF, sec, usec, 0, 1), true, sec);
            break;
        case FaultMode::DimensionLie: {
            Log("fault: key frames that lie about their picture size");
            // Needs a first frame on the live channel; without one the mode sends nothing.
            if (ch >= static_cast<int>(clips.size()) || clips[ch].empty())
                break;
            const EncodedFrame& f = clips[ch][0];
            for (int scale : {-2, 2}) {
                // Half size, and double size capped at 4080, both rounded down to a multiple of
                // 16: 352 by 240 gives 176 by 112 and 704 by 480.
                const int w = scale < 0 ? cfg.width / 2 : std::min(cfg.width * 2, 4080);
                const int h = scale < 0 ? cfg.height / 2 : std::min(cfg.height * 2, 4080);
                SendContent(code::LIVE_DATA, BuildLiveVideo(ch, f.data, true, w & ~15, h & ~15, sec, usec, f.data.size()),
                            cfg.fragmentSize, true, sec);
            }
            break;
        }
        case FaultMode::GarbageVideo: {
            Log("fault: live frames of random bytes");
            // A fixed seed and xorshift steps make every run send the same bytes. Sizes are 3000,
            // 3997, 4994 and 5991, and only the first two are flagged as key frames.
            uint32_t x = 0x12345678u;
            for (int i = 0; i < 4; ++i) {
                std::vector<uint8_t> junk(3000 + 997 * static_cast<size_t>(i));
                for (auto& b : junk) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    b = static_cast<uint8_t>(x);
                }
                if (i == 1)  // a start code in front of junk: the decoder parses it
                    junk[0] = 0, junk[1] = 0, junk[2] = 0, junk[3] = 1, junk[4] = 0x65;
                SendContent(code::LIVE_DATA, BuildLiveVideo(ch, junk, i < 2, cfg.width, cfg.height, sec, usec, junk.size()),
                            cfg.fragmentSize, true, sec);
            }
            break;
        }
        case FaultMode::InterleavedFragments: {
            Log("fault: interleaved fragments");
            const auto live = FrameContent(ch, 0, sec, usec);
            const auto play = PlayContent(ch, sec, usec, 0);
            // A fragment size of half plus one splits each content into exactly two messages,
            // which go out alternating with those of the other contents.
            const auto lf = Fragment(code::LIVE_DATA, live, live.size() / 2 + 1, true, sec, FlagWord0());
            const auto pf = Fragment(code::PLAY_DATA, play, play.size() / 2 + 1, true, 0, FlagWord0());
            const auto mf = Fragment(code::PLAY_INFO_MONTH_ACK, std::vector<uint8_t>(752, 0), 376, true, 0, FlagWord0());
            const auto gf = Fragment(code::LOG_INFO_ACK, std::vector<uint8_t>(368, 0), 184, true, 0, FlagWord0());
            SendMessages({lf[0], pf[0], lf[1], pf[1], mf[0], gf[0], mf[1], gf[1]});
            // Frame 0 went out here, so the regular stream goes on with frame 1.
            conn.clipPos[ch] = 1;
            break;
        }
        default:
            break;
        }
    }

    void SendDueFrames()
    {
        uint32_t usec = 0;
        const uint32_t sec = RecorderTimeNow(&usec);
        // The fragments-without-end mode never sets the last flag on live frames.
        const bool markLast = fault != FaultMode::FragmentsWithoutEnd;
        for (int ch = 0; ch < 16 && clientFd >= 0; ++ch) {
            if (!(conn.liveMask & (1u << ch)) || ch >= static_cast<int>(clips.size()) || clips[ch].empty())
                continue;
            const size_t pos = conn.clipPos[ch];
            // The position advances before sending and wraps at the clip length, so a failed send
            // does not repeat the same frame.
            conn.clipPos[ch] = (pos + 1) % clips[ch].size();
            // A failed send ends this turn for the remaining channels.
            if (!SendContent(code::LIVE_DATA, FrameContent(ch, pos, sec, usec), cfg.fragmentSize, markLast, sec))
                return;
            ++framesSent;
        }
    }

    void SendDueAudio()
    {
        // Only present channels get audio; with none, nothing is sent and the sample position
        // stays.
        const uint32_t mask = cfg.audioMask & PresentMask();
        if (mask == 0)
            return;
        uint32_t usec = 0;
        const uint32_t sec = RecorderTimeNow(&usec);
        const auto block = BuildLiveAudio(mask, sec, usec, conn.audioSample);
        // Each block moves the sample position one slot on.
        conn.audioSample += kAudioSlotSize;
        if (SendContent(code::LIVE_DATA, block, cfg.fragmentSize, true, sec))
            ++audioSent;
    }

    // ---- setup database ---------------------------------------------------
    void OnDbInfoReq()
    {
        // A configured reason refuses before any fault mode applies.
        if (cfg.dbInfoNackReason != 0) {
            SendNack(code::DB48_INFO_NACK, cfg.dbInfoNackReason);
            return;
        }
        if (fault == FaultMode::ShortDbInfo) {
            Log("fault: setup database reply shorter than its CRC");
            // At most three bytes, too short to hold the CRC.
            SendMsg(code::DB_INFO_ACK, std::vector<uint8_t>(std::min<size_t>(cfg.faultSize, 3), 0), true);
            return;
        }
        std::vector<uint8_t> img;
        {
            // For a generated image, the current time is written into bytes 4 to 7 of the stored
            // image, so a later SetupImage shows the stamp too.
            std::lock_guard<std::mutex> lk(imageMutex);
            // The recorder's clock at the moment of the reply.
            if (cfg.setupImage.empty() && image.size() >= 8)
                PutBe32(image, 4, static_cast<uint32_t>(std::time(nullptr)));
            img = image;
        }
        // Pads or cuts the copy to 70,000 bytes, beyond one payload's limit.
        if (fault == FaultMode::LongDbImage)
            img.resize(70000, 0);
        SendDb(img, cfg.wrongDbCrc);
        if (fault == FaultMode::UnsolicitedDbInfo) {
            // 300 ms later, a copy with every 97th byte from index 2 flipped goes out with a
            // correct CRC, as if the image had changed on the recorder.
            Schedule(300, [this, img]() mutable {
                Log("fault: unsolicited setup database");
                for (size_t i = 2; i < img.size(); i += 97)
                    img[i] ^= 0x5A;
                SendDb(img, false);
            });
        }
    }

    void SendDb(const std::vector<uint8_t>& img, bool wrongCrc)
    {
        const auto content = BuildDbContent(img, wrongCrc);
        const size_t chunks = static_cast<size_t>(std::max(1, cfg.dbFragments));
        // Ceiling division into cfg.dbFragments nearly equal pieces, clamped to 1..kMaxPayload.
        // For example, 10,000 bytes in 3 pieces gives messages of 3334, 3334 and 3332.
        const size_t frag = std::clamp<size_t>((content.size() + chunks - 1) / chunks, 1, kMaxPayload);
        Log("setup database: " + std::to_string(content.size()) + " bytes" + (wrongCrc ? " (wrong CRC)" : ""));
        SendContent(code::DB_INFO_ACK, content, frag, true);
    }

    void OnDbUpdateReq(const std::vector<uint8_t>& p)
    {
        uint32_t crc = 0;
        const std::span<const uint8_t> s(p);
        // The first word must be the CRC of everything after it. A payload under four bytes fails
        // the read and counts as a wrong CRC, so the copy below never starts past its end.
        if (!GetBe32(s, 0, crc) || crc != Crc32(s.subspan(4))) {
            Log("setup update with a wrong CRC");
            SendNack(code::DB_UPDATE_NACK, cfg.dbUpdateBadCrcReason);
            return;
        }
        // A configured refusal applies only to updates whose CRC is right.
        if (cfg.dbUpdateNackReason != 0) {
            SendNack(code::DB_UPDATE_NACK, cfg.dbUpdateNackReason);
            return;
        }
        {
            std::lock_guard<std::mutex> lk(imageMutex);
            // The image becomes the payload without its CRC word.
            image.assign(p.begin() + 4, p.end());
        }
        Log("setup update accepted: " + std::to_string(p.size() - 4) + " bytes");
        SendHeaderOnly(code::DB_UPDATE_ACK);
    }

    // ---- playback and logs (only what the fault modes need) ----------------
    void OnPlayReq(uint16_t c, const std::vector<uint8_t>& p)
    {
        // This mode skips the normal setup: it acknowledges, sends one record whose length word is
        // 5000 too big, then DONE.
        if (fault == FaultMode::PlayDataLengthLie && !clips.empty() && !clips[0].empty()) {
            Log("fault: playback frame whose length word overruns");
            uint32_t usec = 0;
            const uint32_t sec = RecorderTimeNow(&usec);
            SendHeaderOnly(code::PLAY_ON_ACK);
            SendMsg(code::PLAY_CHANNEL_INFO, Be32Bytes(1));
            SendContent(code::PLAY_DATA, PlayContent(0, sec, usec, 5000), cfg.fragmentSize, true);
            SendHeaderOnly(code::PLAY_ON_DONE);
            return;
        }
        uint32_t mask = 0, start = 0;
        // Words the payload lacks stay 0: mask at offset 0, start second at 16.
        GetBe32(p, 0, mask);
        GetBe32(p, 16, start);
        if (fault == FaultMode::PlayFailBeforeAck) {
            Log("fault: play failed before it began");
            SendNack(playcode::PLAY_ON_FAIL, cfg.playFailReason);
            return;
        }
        SimPlayStream::Setup su;
        su.recordStart = cfg.playRecordStart;
        su.recordSeconds = cfg.playRecordSeconds;
        if (su.recordStart == 0) {
            // Without a recording of its own the play follows the calendar:
            // the segment holding the first recorded moment from the start,
            // up to its end (an event play up to the event's end).
            uint32_t from = 0, until = 0, segment = 0;
            if (!calendar.FirstRecorded(start, mask & PresentMask(), &from, &until, &segment)) {
                Log("play: nothing recorded there");
                SendNack(code::PLAY_ON_NACK, 83);
                return;
            }
            uint32_t eventEnd = 0;
            // An event play stops at the event's end, read from offset 20, when that falls inside
            // the recorded stretch. For example, segment 1000, from 1200, until 1800 and event end
            // 1500 give recordStart 1000 and 500 seconds.
            if (c == code::PLAY_EVENT_REQ && GetBe32(p, 20, eventEnd) && eventEnd > from && eventEnd < until)
                until = eventEnd;
            su.recordStart = segment;
            // Kept at one second or more, never zero.
            su.recordSeconds = std::max<uint32_t>(1, until - segment);
        }
        su.fps = cfg.fps;
        su.presentMask = PresentMask();
        su.audioMask = cfg.audioMask;
        su.badNameMask = cfg.playBadNameMask;
        su.lengthExtra = fault == FaultMode::PlayLengthOverrun ? 4096 : 0;
        su.width = cfg.width;
        su.height = cfg.height;
        conn.play.Configure(su);
        // Start fails when the stream has nothing for this mask and second.
        if (!conn.play.Start(mask, start)) {
            Log("play: nothing recorded there");
            SendNack(code::PLAY_ON_NACK, 83);
            return;
        }
        Log("play: from " + std::to_string(start));
        SendHeaderOnly(code::PLAY_ON_ACK);
        if (fault == FaultMode::PlayShortInfo) {
            SendMsg(code::PLAY_CHANNEL_INFO, std::vector<uint8_t>{0x00, 0x00});
            SendMsg(playcode::PLAY_ABSTIME_CHANGE, std::vector<uint8_t>{1, 2, 3});
        } else {
            SendMsg(code::PLAY_CHANNEL_INFO, Be32Bytes(mask & PresentMask()));
            std::vector<uint8_t> words(8, 0);
            // PLAY_ABSTIME_CHANGE echoes request bytes 8-15, or eight zero bytes for a shorter
            // request.
            if (p.size() >= 16)
                std::copy(p.begin() + 8, p.begin() + 16, words.begin());
            SendMsg(playcode::PLAY_ABSTIME_CHANGE, words);
        }
        PlayFault(start);
        // Only the play-fail-after mode arms a failure; PumpPlay sends it once the first items are
        // out.
        conn.playFailPending = fault == FaultMode::PlayFailAfter;
        PumpPlay();
    }

    void PlayFault(uint32_t sec)
    {
        switch (fault) {
        case FaultMode::PlayShortRecord:
            Log("fault: playback contents of 5 and 150 bytes");
            SendMsg(code::PLAY_DATA, std::vector<uint8_t>(5, 0x11), true);
            SendMsg(code::PLAY_DATA, std::vector<uint8_t>(150, 0x22), true);
            break;
        case FaultMode::PlayAudioMaskLie:
            Log("fault: playback audio announcing 16 channels");
            SendMsg(code::PLAY_DATA, BuildLiveAudio(0xFFFF, sec, 0, 0, 1), true);
            break;
        case FaultMode::PlayChannelLie:
            if (clips.empty() || clips[0].empty())
                break;
            Log("fault: playback frame for channel 15");
            SendContent(code::PLAY_DATA, BuildPlayVideo(15, clips[0][0].data, true, cfg.width, cfg.height, sec, 0, false),
                        cfg.fragmentSize, true);
            break;
        case FaultMode::PlayLengthOverrun:
            Log("fault: every played frame's length word passes its record");
            break;
        case FaultMode::PlayNoEnd: {
            Log("fault: playback fragments without an end");
            const std::vector<uint8_t> junk(3000, 0x33);
            // 3000 bytes in 1000-byte fragments, none carrying the last flag.
            SendContent(code::PLAY_DATA, junk, 1000, false);
            break;
        }
        default:
            break;
        }
    }

    void PumpPlay()
    {
        // Pump hands back what the stream has ready to send now; non-data items go out
        // header-only.
        const std::vector<SimPlayItem> items = conn.play.Pump(clips);
        for (const SimPlayItem& it : items) {
            if (clientFd < 0)
                return;
            if (it.code == code::PLAY_DATA) {
                SendContent(code::PLAY_DATA, it.content, cfg.fragmentSize, true);
                uint32_t magic = 0;
                // Audio is told apart by the magic word at offset 16; everything else counts as a
                // video frame.
                if (GetLe32(it.content, 16, magic) && magic == kAudioMagic)
                    ++audioSent;
                else
                    ++framesSent;
            } else {
                SendMsg(it.code, {});
            }
        }
        // The failure follows the first batch that held anything, and stops the play.
        if (conn.playFailPending && !items.empty()) {
            conn.playFailPending = false;
            Log("fault: play failed after it began");
            conn.play.Stop();
            SendNack(playcode::PLAY_ON_FAIL, cfg.playFailReason);
        }
    }

    void OnLogInfoReq()
    {
        if (fault != FaultMode::BadLogRecords) {
            SendNack(code::LOG_INFO_NACK, 83);  // no log records
            return;
        }
        constexpr size_t kRecord = 184;
        // With faultSize 0 there is one record whose size word is 0. Otherwise 2501 records of 184
        // bytes, 460,184 in all, go out in 55,200-byte fragments: eight full ones and one of
        // 18,584.
        const size_t count = cfg.faultSize == 0 ? 1 : 2501;
        const uint32_t sizeWord = cfg.faultSize == 0 ? 0 : kRecord;
        Log("fault: log reply of " + std::to_string(count) + " records of size word " + std::to_string(sizeWord));
        std::vector<uint8_t> content(count * kRecord, 0);
        std::span<uint8_t> s(content);
        const uint32_t now = RecorderTimeNow();
        for (size_t i = 0; i < count; ++i) {
            // Each record holds its index from 1 at 0, the size word at 4, an operation bit at 8,
            // the time at 16 and text at 24.
            PutBe32(s, i * kRecord, static_cast<uint32_t>(i + 1));
            PutBe32(s, i * kRecord + 4, sizeWord);
            PutBe32(s, i * kRecord + 8, 1u << 2);  // operation
            PutBe32(s, i * kRecord + 16, now);
            PutText(s, i * kRecord + 24, 128, "Test record");
        }
        SendContent(code::LOG_INFO_ACK, content, kRecord * 300, true);
    }

    // ---- downloads ----------------------------------------------------------
    SimDownloadStream::Setup DownloadSetup() const
    {
        // Built from the same inputs each time, so the size probe and the real stream agree.
        SimDownloadStream::Setup su;
        su.ranges = downloadRanges;
        su.fps = cfg.download.fps;
        su.presentMask = PresentMask();
        su.audioMask = cfg.download.audioMask;
        su.watermarkChannel = cfg.download.watermarkChannel;
        su.width = cfg.width;
        su.height = cfg.height;
        return su;
    }

    void OnTransOnReq(const std::vector<uint8_t>& p)
    {
        const SimDownloadConfig& d = cfg.download;
        if (d.nackReason != 0) {
            std::vector<uint8_t> r = BuildReason(d.nackReason);
            // Optionally adds two size words after the reason.
            if (d.nackWithSizes) {
                ByteWriter w(r);
                w.Be32(d.nackSizes[0]);
                w.Be32(d.nackSizes[1]);
            }
            SendMsg(code::TRANS_ON_NACK, r);
            return;
        }
        SimRangeRequest q;
        uint64_t kbyte = 0;
        // A fixed size wins. Otherwise the stream is built in a dry run and its bytes are rounded
        // up to KByte, so 1025 bytes report 2. An unparsable request reports 0.
        if (d.fixedSizeKByte >= 0) {
            kbyte = static_cast<uint64_t>(d.fixedSizeKByte);
        } else if (SimRangeRequest::Parse(p, &q)) {
            SimDownloadStream probe;
            probe.Configure(DownloadSetup());
            kbyte = (probe.StreamBytes(q, clips) + 1023) / 1024;
        }
        // Capped at 32 bits, then cut to ackBytes (0-4) bytes, so a short ACK carries only the
        // leading bytes of the word.
        std::vector<uint8_t> r = Be32Bytes(static_cast<uint32_t>(std::min<uint64_t>(kbyte, 0xFFFFFFFFu)));
        r.resize(static_cast<size_t>(std::clamp(d.ackBytes, 0, 4)));
        Log("download: size " + std::to_string(kbyte) + " KByte");
        SendMsg(dlcode::TRANS_ON_ACK, r);
    }

    void OnTransDataReq(const std::vector<uint8_t>& p)
    {
        // When so configured the request is only recorded, and the test answers it.
        if (!cfg.download.answerDataRequest)
            return;
        SimRangeRequest q;
        if (!SimRangeRequest::Parse(p, &q)) {
            SendNack(dlcode::TRANS_ON_FAIL, 1);
            return;
        }
        conn.download.Configure(DownloadSetup());
        // A new download may show its fault mode again.
        conn.downloadFaultDone = false;
        conn.downloadDue = Clock::now();
        // An empty range ends at once with DONE; otherwise PumpDownload sends the blocks from Run.
        if (!conn.download.Start(q)) {
            Log("download: nothing recorded there");
            SendHeaderOnly(dlcode::TRANS_ON_DONE);
            return;
        }
        Log("download: from " + std::to_string(q.start) + " to " + std::to_string(q.end));
    }

    void NoteDownloadBlock(std::span<const uint8_t> b, bool good)
    {
        SimSentBlock sb;
        sb.length = static_cast<uint32_t>(b.size());
        sb.crc = Crc32(b);
        uint32_t marker = 0;
        // A block counts as video when its little-endian word at offset 16 equals the marker
        // checked here.
        sb.video = GetLe32(b, 16, marker) && marker == 0x20061123;
        sb.good = good;
        // Kept under msgMutex so DownloadBlocks can copy the list from another thread.
        std::lock_guard<std::mutex> lk(msgMutex);
        downloadSent.push_back(sb);
    }

    bool SendDownloadBlock(std::span<const uint8_t> b, bool good)
    {
        NoteDownloadBlock(b, good);
        return SendContent(dlcode::TRANS_ON_DATA, b, cfg.fragmentSize, true);
    }

    // The lying blocks of download-length-lie and download-oversized.
    void DownloadFault(uint32_t second)
    {
        const std::vector<EncodedFrame>& clip = clips[0];
        // Without a clip for channel 0, the frame data is 500 bytes of 1.
        const std::vector<uint8_t> data = clip.empty() ? std::vector<uint8_t>(500, 1) : clip[0].data;
        if (fault == FaultMode::DownloadLengthLie) {
            Log("fault: download blocks that lie about their length");
            // Length words 100 bytes too long and 1 byte too short, an audio block, then a block
            // cut to 100 bytes; all are noted as not good.
            SendDownloadBlock(BuildDownloadVideo(0, data, true, cfg.width, cfg.height, second, 0, 0x77, 0, 0, false,
                                                 data.size() + 100), false);
            SendDownloadBlock(BuildDownloadVideo(0, data, true, cfg.width, cfg.height, second, 0, 0x77, 0, 0, false,
                                                 data.size() - 1), false);
            SendDownloadBlock(BuildDownloadAudio(0x7, second, 0, 0, 1), false);
            std::vector<uint8_t> shortBlock = BuildDownloadVideo(0, data, true, cfg.width, cfg.height, second, 0,
                                                                 0x77, 0, 0, false, data.size());
            shortBlock.resize(100);
            SendDownloadBlock(shortBlock, false);
        } else if (fault == FaultMode::DownloadOversized) {
            Log("fault: a download block above the client's buffer");
            std::vector<uint8_t> big(kClientFrameCapacity - 192 + 1, 0x5C);
            SendDownloadBlock(BuildDownloadVideo(0, big, true, cfg.width, cfg.height, second, 0, 0x77, 0, 0, false,
                                                 big.size()), false);
        }
    }

    // Sends what is due of a running download: a few blocks each pass, so
    // that TRANS_OFF_REQ is read between them.
    void PumpDownload()
    {
        const SimDownloadConfig& d = cfg.download;
        size_t bytes = 0;
        // At most 16 blocks and 256 KiB per call, so Run returns to poll and reads TRANS_OFF_REQ
        // between bursts.
        for (int i = 0; i < 16 && conn.download.Running() && clientFd >= 0; ++i) {
            const auto now = Clock::now();
            // Rate-limited downloads wait until downloadDue.
            if (d.bytesPerSecond > 0 && now < conn.downloadDue)
                return;
            const size_t made = conn.download.BlocksMade();
            // The length-lie and oversized modes act once, after three real blocks.
            const bool faultDue = !conn.downloadFaultDone && made >= 3 &&
                                  (fault == FaultMode::DownloadLengthLie ||
                                   fault == FaultMode::DownloadOversized);
            if (faultDue) {
                conn.downloadFaultDone = true;
                DownloadFault(RecorderTimeNow());
            }
            // The fail mode stops the stream with TRANS_ON_FAIL once cutAfterBlocks blocks have
            // gone out.
            if (!conn.downloadFaultDone && made >= d.cutAfterBlocks && fault == FaultMode::DownloadFail) {
                conn.downloadFaultDone = true;
                Log("fault: download failed mid-stream");
                conn.download.Stop();
                SendNack(dlcode::TRANS_ON_FAIL, d.failReason);
                return;
            }
            std::vector<uint8_t> block;
            // An exhausted stream ends with DONE.
            if (!conn.download.Next(clips, &block)) {
                Log("download: done");
                SendHeaderOnly(dlcode::TRANS_ON_DONE);
                return;
            }
            if (fault == FaultMode::DownloadCut && made >= d.cutAfterBlocks) {
                Log("fault: connection cut inside a download fragment");
                auto msgs = Fragment(dlcode::TRANS_ON_DATA, block, cfg.fragmentSize, true, 0, FlagWord0());
                std::vector<uint8_t>& first = msgs.front();
                // Keeps the header and half the first fragment's payload, sends that alone and
                // closes, so the client is left with a message cut short.
                first.resize(kHeaderSize + (first.size() - kHeaderSize) / 2);
                {
                    std::lock_guard<std::mutex> lk(sendMutex);
                    SendBytesLocked(first.data(), first.size());
                }
                conn.download.Stop();
                CloseConn(false);
                return;
            }
            SendDownloadBlock(block, true);
            bytes += block.size();
            // Pacing: a 64,000-byte block at 1,000,000 bytes a second moves downloadDue 64 ms on.
            if (d.bytesPerSecond > 0)
                conn.downloadDue += std::chrono::microseconds(block.size() * 1000000 / d.bytesPerSecond);
            if (bytes >= (256u << 10))
                return;
        }
    }

    // ---- faults asked for while running --------------------------------------
    // From now on: the firmware faults and the odd setup image follow at
    // once, the login faults act at the next login, and the one-shot live,
    // search and download faults may act once more on this connection.
    void TakeAskedFault()
    {
        // exchange takes each request once; a second SetFault before the next turn replaces the
        // first.
        const int asked = faultAsked.exchange(-1);
        if (asked < 0)
            return;
        fault = static_cast<FaultMode>(asked);
        fw.SetFaults(fault == FaultMode::FwDoubleAck, fault == FaultMode::FwStrayDone,
                     fault == FaultMode::FwStopReading);
        // Only a generated image is swapped; a configured setupImage stays as it is.
        if (fault == FaultMode::OddSetupValues && cfg.setupImage.empty()) {
            std::lock_guard<std::mutex> lk(imageMutex);
            image = OddSetupImage(cfg.dbMajor, cfg.dbMinor);
        }
        conn.liveFaultsDone = false;
        conn.searchFaultDone = false;
        conn.downloadFaultDone = false;
        Log("fault mode now: " + std::string(FaultModeName(fault)));
    }

    bool Stalled(Clock::time_point now) const
    {
        // stallUntil holds steady-clock ticks; 0 means no stall.
        const Clock::rep until = stallUntil.load();
        return until != 0 && now.time_since_epoch().count() < until;
    }

    // ---- the thread -------------------------------------------------------
    void Run()
    {
        // One frame period per configured rate, so 25 fps gives 40,000 microseconds; audio goes
        // every 40 ms.
        const auto framePeriod = std::chrono::microseconds(1000000 / std::max(1, cfg.fps));
        const auto audioPeriod = std::chrono::milliseconds(40);
        while (!stopping) {
            // Close requests from other threads are carried out here, on the thread that reads and
            // closes the client socket.
            if (closeRequested.exchange(false))
                CloseConn(closeReset);
            TakeAskedFault();

            auto now = Clock::now();
            // Wakes at least every 50 ms, and earlier for the nearest frame, audio block,
            // scheduled callback, download block or throttled read.
            auto due = now + std::chrono::milliseconds(50);
            // A stalled recorder only watches for the client leaving, and
            // wakes when the stall ends.
            const bool stalled = Stalled(now);
            if (stalled)
                due = std::min(due, Clock::time_point(Clock::duration(stallUntil.load())));
            if (clientFd >= 0 && conn.liveMask && !stalled) {
                due = std::min(due, conn.nextFrame);
                if (audioOn)
                    due = std::min(due, conn.nextAudio);
            }
            for (const auto& s : conn.scheduled)
                if (!stalled)
                    due = std::min(due, s.first);
            if (clientFd >= 0 && conn.download.Running() && !stalled)
                due = std::min(due, cfg.download.bytesPerSecond > 0 ? conn.downloadDue : now);
            // A slow recorder leaves the client's bytes where they are until
            // its next read is due (a client that leaves meanwhile is noticed
            // then, after what it sent before).
            const bool slowReading = clientFd >= 0 && now < conn.readDue;
            if (slowReading)
                due = std::min(due, conn.readDue);
            // Rounded up, so poll does not return a fraction of a millisecond early and spin.
            const int timeout = static_cast<int>(std::max<int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));

            pollfd fds[3];
            int n = 0;
            // Slot 0 is the eventfd and slot 1 the listener; the client is slot 2, and only when
            // watched.
            fds[n++] = {wakeFd, POLLIN, 0};
            fds[n++] = {listenFd, POLLIN, 0};
            // A recorder that stops reading still notices the client leaving.
            const bool watchClient = clientFd >= 0 && !slowReading;
            const bool readPaused = conn.readPaused || stalled;
            if (watchClient)
                fds[n++] = {clientFd, static_cast<short>(readPaused ? POLLRDHUP : POLLIN), 0};
            // Any poll error other than EINTR ends the loop.
            if (::poll(fds, static_cast<nfds_t>(n), timeout) < 0 && errno != EINTR)
                break;
            // Reads the eventfd counter back to zero; several Wake calls before this count as one
            // wake.
            if (fds[0].revents) {
                uint64_t v;
                [[maybe_unused]] ssize_t r = ::read(wakeFd, &v, sizeof v);
            }
            // What was asked before the client's bytes arrived applies to them.
            TakeAskedFault();
            if (stopping)
                break;
            if (fds[1].revents & POLLIN) {
                const int fd = ::accept(listenFd, nullptr, nullptr);
                if (fd >= 0) {
                    // One client at a time: another is accepted and closed at once.
                    if (clientFd >= 0) {
                        Log("second connection refused");
                        ::close(fd);
                    } else {
                        OnAccept(fd);
                    }
                }
            }
            if (watchClient && clientFd >= 0 && fds[2].revents) {
                // With reads paused only POLLRDHUP was asked for, so any event means the client
                // left.
                if (readPaused) {
                    Log("client went away");
                    CloseConn(false);
                } else if (!Stalled(Clock::now())) {
                    ReadClient();
                }
            }

            now = Clock::now();
            if (Stalled(now))
                continue;
            if (clientFd >= 0 && !conn.scheduled.empty()) {
                // Moved out first so callbacks can schedule new ones; entries not yet due go back.
                // If a callback closes the connection, the rest are dropped with it.
                auto list = std::move(conn.scheduled);
                conn.scheduled.clear();
                for (auto& s : list) {
                    if (clientFd < 0)
                        break;
                    if (s.first <= now)
                        s.second();
                    else
                        conn.scheduled.push_back(std::move(s));
                }
            }
            if (clientFd >= 0 && conn.download.Running())
                PumpDownload();
            if (clientFd >= 0 && conn.liveMask && !conn.silent) {
                if (now >= conn.nextFrame) {
                    SendDueFrames();
                    conn.nextFrame += framePeriod;
                    // More than a second behind, the next frame time jumps to now; a smaller lag
                    // still sends one frame set per turn until it catches up.
                    if (conn.nextFrame < now - std::chrono::seconds(1))
                        conn.nextFrame = now;  // fell far behind: do not burst to catch up
                }
                if (audioOn && now >= conn.nextAudio && clientFd >= 0) {
                    SendDueAudio();
                    conn.nextAudio += audioPeriod;
                    if (conn.nextAudio < now - std::chrono::seconds(1))
                        conn.nextAudio = now;
                }
            }
        }
        // With stopping set, this final close reads only bytes already queued.
        CloseConn(false);
    }
};

// Only takes the configuration and sets up the request table; validation and all resources wait
// for Start.
RecorderSim::RecorderSim(SimConfig config) : m(std::make_unique<Impl>())
{
    m->cfg = std::move(config);
    m->requests.Configure(m->cfg.requests);
}

// Stops the thread and closes the sockets if Start succeeded.
RecorderSim::~RecorderSim()
{
    Stop();
}

// log and observer are read by the recorder thread without a lock, so set them before Start.
void RecorderSim::SetLog(std::function<void(const std::string&)> log)
{
    m->log = std::move(log);
}

void RecorderSim::SetObserver(std::function<void(const SimMessage&)> observer)
{
    m->observer = std::move(observer);
}

// Checks ranges before opening anything: 1-16 channels, a picture of 16-4080 in multiples of 16,
// 1-60 fps, fragments of 1-65,535 bytes and at least one database fragment.
bool RecorderSim::Start(std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (m->started)
        return fail("already started");
    SimConfig& c = m->cfg;
    if (c.channels < 1 || c.channels > 16)
        return fail("channels must be 1-16");
    if (c.width < 16 || c.height < 16 || c.width % 16 || c.height % 16 || c.width > 4080 || c.height > 4080)
        return fail("picture size must be multiples of 16, from 16 to 4080");
    if (c.fps < 1 || c.fps > 60)
        return fail("frame rate must be 1-60");
    if (c.fragmentSize < 1 || c.fragmentSize > kMaxPayload)
        return fail("fragment size must be 1-65535");
    if (c.dbFragments < 1)
        return fail("setup database fragments must be at least 1");
    // A configured image wins, then the odd-setup-values image, then the default.
    m->image = !c.setupImage.empty()                    ? c.setupImage
               : c.fault == FaultMode::OddSetupValues ? OddSetupImage(c.dbMajor, c.dbMinor)
                                                      : DefaultSetupImage(c.dbMajor, c.dbMinor);
    // Scripts are parsed here only to reject bad ones early; the firmware model receives them as
    // text.
    for (const std::string& script : c.fwReplies) {
        SimFwScript parsed;
        if (!SimFwScript::Parse(script, &parsed))
            return fail("firmware reply script '" + script + "' is not understood");
    }
    m->fw.Configure(c.fwModules, c.fwReplies, c.fault == FaultMode::FwDoubleAck, c.fault == FaultMode::FwStrayDone,
                    c.fault == FaultMode::FwStopReading);
    SimCalendarConfig calendar = c.calendar;
    // The generated calendar shows only channels that exist; a custom one is kept as given.
    if (!calendar.custom)
        calendar.presentMask &= c.channels >= 16 ? 0xFFFFu : ((1u << c.channels) - 1);
    m->calendar = SimCalendar(calendar);

    // One second of video per channel, unless clipFrames is set.
    const int frames = c.clipFrames > 0 ? c.clipFrames : c.fps;
    m->clips.assign(16, {});
    for (int ch = 0; ch < c.channels; ++ch) {
        if (!c.encodeVideo) {
            m->clips[ch] = OpaqueClip(ch, frames);
            continue;
        }
        std::string why;
        if (!EncodeChannelClip(ch, c.width, c.height, c.fps, frames, m->clips[ch], why))
            return fail("video: " + why);
    }

    m->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m->listenFd < 0)
        return fail(std::string("socket: ") + std::strerror(errno));
    int one = 1;
    // Lets a restarted simulator bind a port still in TIME_WAIT.
    setsockopt(m->listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(c.port);
    // Binds every interface, or only the configured loopback address.
    addr.sin_addr.s_addr = htonl(c.anyAddress ? INADDR_ANY : c.loopbackAddress);
    if (::bind(m->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(m->listenFd, 4) < 0) {
        const std::string why = std::strerror(errno);
        ::close(m->listenFd);
        m->listenFd = -1;
        return fail("cannot listen on port " + std::to_string(c.port) + ": " + why);
    }
    socklen_t len = sizeof addr;
    getsockname(m->listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    // With port 0 the system picks a free port; getsockname reads it back for Port().
    m->port = ntohs(addr.sin_port);
    m->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m->wakeFd < 0) {
        ::close(m->listenFd);
        m->listenFd = -1;
        return fail("eventfd failed");
    }
    {
        const SimDownloadConfig& d = c.download;
        // A test's own catalogue is what a backup downloads: a day the
        // calendar shows holds those recordings. Otherwise (the generated
        // catalogue spans weeks) the short default recording.
        if (d.ranges)
            m->downloadRanges = d.ranges();
        else if (c.calendar.custom)
            m->downloadRanges = RangesFromSegments(m->calendar.SegmentsIn(0, 0xFFFFFFFFu, 0xFFFFFFFFu));
        else
            m->downloadRanges = DefaultDownloadRanges(d.rangeBase ? d.rangeBase : RecorderTimeNow() - 600);
    }
    // Everything the thread reads is set before it starts, and the thread is created last.
    m->fault = c.fault;
    m->t0 = Clock::now();
    m->stopping = false;
    m->started = true;
    m->thread = std::thread([this] { m->Run(); });
    return true;
}

void RecorderSim::Stop()
{
    if (!m->started)
        return;
    // The eventfd write breaks poll out. Shutting the client socket both ways makes a send blocked
    // on a client that does not read fail, so join can return.
    m->stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(m->wakeFd, &one, sizeof one);
    {
        // Unblocks a send stuck on a client that does not read.
        std::lock_guard<std::mutex> f(m->fdMutex);
        if (m->clientFd >= 0)
            ::shutdown(m->clientFd, SHUT_RDWR);
    }
    if (m->thread.joinable())
        m->thread.join();
    ::close(m->listenFd);
    ::close(m->wakeFd);
    m->listenFd = m->wakeFd = -1;
    m->started = false;
}

uint16_t RecorderSim::Port() const
{
    return m->port;
}

const SimConfig& RecorderSim::Config() const
{
    return m->cfg;
}

// A copy, so callers can read it while the recorder keeps adding.
std::vector<SimMessage> RecorderSim::Messages() const
{
    std::lock_guard<std::mutex> lk(m->msgMutex);
    return m->messages;
}

size_t RecorderSim::Count(uint16_t c) const
{
    std::lock_guard<std::mutex> lk(m->msgMutex);
    return static_cast<size_t>(
        std::count_if(m->messages.begin(), m->messages.end(), [c](const SimMessage& x) { return x.code == c; }));
}

// nth counts from 0 among messages with code c since the last ClearMessages. The predicate is
// checked at once and after each notification, and nullopt comes back on timeout.
std::optional<SimMessage> RecorderSim::WaitFor(uint16_t c, int timeoutMs, size_t nth) const
{
    std::unique_lock<std::mutex> lk(m->msgMutex);
    std::optional<SimMessage> found;
    m->msgCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] {
        size_t k = 0;
        for (const auto& x : m->messages)
            if (x.code == c && k++ == nth) {
                found = x;
                return true;
            }
        return false;
    });
    return found;
}

void RecorderSim::ClearMessages()
{
    std::lock_guard<std::mutex> lk(m->msgMutex);
    m->messages.clear();
}

int RecorderSim::Connections() const
{
    std::lock_guard<std::mutex> lk(m->msgMutex);
    return m->connections;
}

bool RecorderSim::Connected() const
{
    std::lock_guard<std::mutex> lk(m->msgMutex);
    return m->connected;
}

// Counts connections accepted since Start, not the ones open now.
bool RecorderSim::WaitForConnections(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(m->msgMutex);
    return m->msgCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return m->connections >= count; });
}

bool RecorderSim::WaitForDisconnect(int timeoutMs) const
{
    std::unique_lock<std::mutex> lk(m->msgMutex);
    return m->msgCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !m->connected; });
}

// Usable from any thread: sendMutex keeps the message whole among the recorder's own, and the call
// fails when no client is connected.
bool RecorderSim::Send(uint16_t c, std::span<const uint8_t> payload, bool lastFragment, uint32_t word3)
{
    return m->SendMsg(c, payload, lastFragment, word3);
}

// The bytes go out exactly as given, with no header marking.
bool RecorderSim::SendRaw(std::span<const uint8_t> bytes)
{
    std::lock_guard<std::mutex> lk(m->sendMutex);
    return m->SendBytesLocked(bytes.data(), bytes.size());
}

// Returns before the close happens; Run performs it on its next turn, and WaitForDisconnect can
// wait for it.
void RecorderSim::CloseClient(bool reset)
{
    m->closeReset = reset;
    m->closeRequested = true;
    Wake();
}

// Taken by TakeAskedFault at the recorder's next turn.
void RecorderSim::SetFault(FaultMode mode)
{
    m->faultAsked = static_cast<int>(mode);
    Wake();
}

// A negative time counts as 0, which ends the stall at once; a new call replaces any running
// stall.
void RecorderSim::Stall(int ms)
{
    m->stallUntil = (Clock::now() + std::chrono::milliseconds(std::max(0, ms))).time_since_epoch().count();
    Wake();
}

// Applies only after login, and not to HELLO, BYE or codes in cfg.unanswered, which Handle deals
// with first.
void RecorderSim::RefuseNext(uint16_t request, uint16_t nack, int32_t reason)
{
    std::lock_guard<std::mutex> lock(m->refuseMutex);
    m->refuse[request] = {nack, reason};
}

void RecorderSim::AnswerNextLogin(LoginMode mode, int32_t reason)
{
    // The reason is stored before the mode, so once OnHello sees the mode the matching reason is
    // already in place.
    m->nextLoginReason = reason;
    m->nextLogin = static_cast<int>(mode);
}

void RecorderSim::Wake()
{
    const uint64_t one = 1;
    // Does nothing before Start or after Stop, when no eventfd exists.
    if (m->wakeFd >= 0) {
        [[maybe_unused]] ssize_t r = ::write(m->wakeFd, &one, sizeof one);
    }
}

const SimCalendar& RecorderSim::Calendar() const
{
    return m->calendar;
}

uint64_t RecorderSim::VideoFramesSent() const
{
    return m->framesSent;
}

uint64_t RecorderSim::AudioBlocksSent() const
{
    return m->audioSent;
}

const std::vector<EncodedFrame>& RecorderSim::Clip(int channel) const
{
    // Out-of-range channels get an empty list that lives for the whole program.
    static const std::vector<EncodedFrame> kEmpty;
    if (channel < 0 || channel >= static_cast<int>(m->clips.size()))
        return kEmpty;
    return m->clips[channel];
}

std::vector<uint8_t> RecorderSim::SetupImage() const
{
    std::lock_guard<std::mutex> lk(m->imageMutex);
    return m->image;
}

std::vector<SimPtzEvent> RecorderSim::PtzEvents() const { return m->requests.PtzEvents(); }
std::vector<int> RecorderSim::PtzChannelRequests() const { return m->requests.PtzChannelRequests(); }
std::vector<SimTalkChunk> RecorderSim::TalkChunks() const { return m->requests.TalkChunks(); }
std::vector<std::string> RecorderSim::RequestProtocolErrors() const { return m->requests.ProtocolErrors(); }

std::vector<SimSentBlock> RecorderSim::DownloadBlocks() const
{
    std::lock_guard<std::mutex> lk(m->msgMutex);
    return m->downloadSent;
}

// The byte count a TRANS_ON_ACK would report before rounding to KByte, from the same dry run.
uint64_t RecorderSim::DownloadStreamBytes(const SimRangeRequest& request) const
{
    SimDownloadStream probe;
    probe.Configure(m->DownloadSetup());
    return probe.StreamBytes(request, m->clips);
}

std::vector<SimRecordedRange> RecorderSim::DownloadRanges() const { return m->downloadRanges; }

std::vector<SimFwUpload> RecorderSim::FwUploads() const
{
    return m->fw.Uploads();
}

std::vector<std::string> RecorderSim::FwProtocolErrors() const
{
    return m->fw.ProtocolErrors();
}

uint32_t RecorderSim::FwVersion(int module) const
{
    return m->fw.Version(module);
}

bool RecorderSim::WaitForFwUploadEnd(size_t count, int timeoutMs) const
{
    // Polls every 5 ms. count is 1-based, and the wait ends once that upload has ended one way or
    // another.
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto ups = m->fw.Uploads();
        if (ups.size() >= count && ups[count - 1].end != SimFwUpload::End::Pending)
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace rzsim
