/*
 * Simulates the recorder's side of a firmware update for tests. Each FW_UPDATE_REQ becomes a
 * SimFwUpload record, is checked against the module table and is answered as that module's script
 * says. An upload is accepted only once its ack has been sent; FW_DATA pieces then pile up in it
 * until the last one triggers the scripted outcome. Every public method takes m_mutex, so a test
 * thread can read uploads, errors and versions while the connection thread feeds messages, and
 * OnConnectionClosed settles whatever is still pending.
 */
#include "tools/recorder-sim/SimFirmware.h"

#include <cstring>
#include <sstream>

#include "tools/recorder-sim/SimCodec.h"

namespace rzsim {

namespace {

// Firmware replies, recorder -> client.
constexpr uint16_t kFwUpdateAck = 145;
constexpr uint16_t kFwUpdateNack = 304;
constexpr uint16_t kFwDataRxDone = 305;
constexpr uint16_t kFwDataRxFail = 306;
constexpr uint16_t kFwUpdateDone = 307;
constexpr uint16_t kFwUpdateFail = 308;

constexpr uint32_t kOldBuildTime = 0x50000000;  // mid-2012

bool ParseInt(const std::string& s, long long* v)
{
    // Only a whole decimal number passes: empty text or trailing characters fail, so "5x" is
    // rejected.
    if (s.empty())
        return false;
    char* end = nullptr;
    *v = std::strtoll(s.c_str(), &end, 10);
    return end && *end == 0;
}

// The name bytes up to the first zero of a bounded field.
std::string Bounded(const uint8_t* p, size_t size)
{
    size_t n = 0;
    while (n < size && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Reply carries no reason word; ReasonReply marks one as present and carries it.
SimFwReply Reply(uint16_t code) { return SimFwReply{code, false, 0, 0, nullptr}; }
SimFwReply ReasonReply(uint16_t code, int32_t reason) { return SimFwReply{code, true, reason, 0, nullptr}; }

}  // namespace

std::array<SimFwModule, kFwModules> DefaultFwModules()
{
    std::array<SimFwModule, kFwModules> m{};
    static const char* const kNames[] = {"Boot", "Kernel", "Rootfs", "App", "Front", "Web", "Logo"};
    // Any slots past these names keep an empty name, which OnUpdateRequest refuses.
    for (size_t i = 0; i < std::size(kNames); ++i)
        m[i] = SimFwModule{kNames[i], kOldBuildTime};
    return m;
}

bool SimFwScript::Parse(const std::string& text, SimFwScript* out)
{
    SimFwScript s;
    std::string token;
    std::string normalized = text;
    // Semicolons and commas both separate tokens: "nack:5;close:3" sets a NACK with reason 5 and a
    // close after three pieces.
    for (char& c : normalized)
        if (c == ';')
            c = ',';
    std::stringstream in(normalized);
    while (std::getline(in, token, ',')) {
        if (token.empty())
            continue;
        const size_t colon = token.find(':');
        const std::string word = token.substr(0, colon);
        long long arg = 0;
        const bool hasArg = colon != std::string::npos && ParseInt(token.substr(colon + 1), &arg);
        // A colon followed by anything but an integer fails the whole script. Each word then
        // requires or forbids an argument, and a later token overrides an earlier one of the same
        // group.
        if (colon != std::string::npos && !hasArg)
            return false;
        if (word == "ack" && !hasArg) {
            s.before = Before::Ack;
        } else if (word == "nack" && hasArg) {
            s.before = Before::Nack;
            s.nackReason = static_cast<int32_t>(arg);
        } else if (word == "delay-ack" && hasArg && arg >= 0) {
            s.before = Before::DelayAck;
            s.delayMs = static_cast<int>(arg);
        } else if (word == "done" && !hasArg) {
            s.after = After::Done;
        } else if (word == "rxfail" && hasArg) {
            s.after = After::RxFail;
            s.failReason = static_cast<int32_t>(arg);
        } else if (word == "fail" && hasArg) {
            s.after = After::Fail;
            s.failReason = static_cast<int32_t>(arg);
        } else if (word == "silent" && !hasArg) {
            s.after = After::Silent;
        } else if (word == "close" && hasArg && arg > 0) {
            s.closeAfterPieces = static_cast<int>(arg);
        } else {
            // An unknown word or a wrong argument fails the parse and leaves out untouched.
            return false;
        }
    }
    *out = s;
    return true;
}

void SimFirmware::Configure(const std::array<SimFwModule, kFwModules>& modules,
                            const std::array<std::string, kFwModules>& scripts, bool doubleAck, bool strayDone,
                            bool stopReading)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_modules = modules;
    m_scripts = scripts;
    m_doubleAck = doubleAck;
    m_strayDone = strayDone;
    m_stopReading = stopReading;
}

void SimFirmware::SetFaults(bool doubleAck, bool strayDone, bool stopReading)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_doubleAck = doubleAck;
    m_strayDone = strayDone;
    m_stopReading = stopReading;
}

SimFwScript SimFirmware::ScriptOf(int module) const
{
    // An out-of-range module or an unparsable script yields a default script. Callers already hold
    // m_mutex, so this does not lock.
    SimFwScript s;
    if (module >= 0 && module < static_cast<int>(kFwModules))
        SimFwScript::Parse(m_scripts[static_cast<size_t>(module)], &s);
    return s;
}

// Called only with m_mutex held.
void SimFirmware::Error(const std::string& what) { m_errors.push_back(what); }

SimFwActions SimFirmware::OnUpdateRequest(const std::vector<uint8_t>& p)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    SimFwActions a;
    // A new request abandons an upload still pending from the previous one, and data are refused
    // until this one's ack is sent.
    if (m_current >= 0 && m_uploads[static_cast<size_t>(m_current)].end == SimFwUpload::End::Pending)
        m_uploads[static_cast<size_t>(m_current)].end = SimFwUpload::End::Abandoned;
    m_current = -1;
    m_afterLast = false;

    SimFwUpload up;
    up.request = p;
    // The module number is read only from a request of exactly the expected size; a request of any
    // other size is refused.
    int module = p.size() == kFwRequestSize ? p[16] : -1;
    up.module = module;
    bool ok = module >= 0 && module < static_cast<int>(kFwModules) &&
              !m_modules[static_cast<size_t>(module)].name.empty();
    if (ok) {
        uint32_t version = 0;
        GetBe32(p, 4, version);
        const std::string& want = m_modules[static_cast<size_t>(module)].name;
        std::string got = Bounded(p.data() + 21, 32);
        // A text header carries "VBoot" then the name (after the "V").
        if (module == 0 && std::memcmp(p.data() + 21 + 3, "VBoot", 5) == 0)
            got = Bounded(p.data() + 21 + 4, 11);
        // The version word must be non-zero, and the name must equal the configured one exactly.
        ok = version != 0 && got == want;
    }
    m_uploads.push_back(up);
    const int index = static_cast<int>(m_uploads.size()) - 1;
    if (m_strayDone)
        a.replies.push_back(Reply(kFwUpdateDone));  // nothing was sent yet: counts for nothing
    const SimFwScript script = ScriptOf(module);
    if (!ok || script.before == SimFwScript::Before::Nack) {
        m_uploads.back().end = SimFwUpload::End::Refused;
        // A malformed request gets reason 1; a scripted refusal gets the script's reason.
        a.replies.push_back(ReasonReply(kFwUpdateNack, ok ? script.nackReason : 1));
        return a;
    }
    SimFwReply ack = Reply(kFwUpdateAck);
    ack.delayMs = script.before == SimFwScript::Before::DelayAck ? script.delayMs : 0;
    // Acceptance waits until the ack is actually sent. The callback takes the non-recursive lock
    // itself, so it must run while m_mutex is not held.
    ack.onSent = [this, index] {
        std::lock_guard<std::mutex> lk2(m_mutex);
        // A later request may have come meanwhile.
        if (index == static_cast<int>(m_uploads.size()) - 1 &&
            m_uploads[static_cast<size_t>(index)].end == SimFwUpload::End::Pending) {
            m_uploads[static_cast<size_t>(index)].accepted = true;
            m_current = index;
        }
    };
    a.replies.push_back(ack);
    // The duplicate ack has no callback, so it cannot accept the upload a second time.
    if (m_doubleAck) {
        SimFwReply again = Reply(kFwUpdateAck);
        again.delayMs = ack.delayMs;
        a.replies.push_back(again);
    }
    return a;
}

SimFwActions SimFirmware::OnData(const std::vector<uint8_t>& p, bool last)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    SimFwActions a;
    ++m_piecesThisConn;
    // An oversized piece is recorded as an error but is still stored.
    if (p.size() > kFwMaxPiece)
        Error("FW_DATA piece of " + std::to_string(p.size()) + " bytes");
    if (m_afterLast) {
        Error("FW_DATA after the last piece");
        return a;
    }
    if (m_current < 0) {
        Error("FW_DATA without an accepted request");
        return a;
    }
    SimFwUpload& up = m_uploads[static_cast<size_t>(m_current)];
    up.pieceSizes.push_back(p.size());
    up.lastFlags.push_back(last);
    up.bytes.insert(up.bytes.end(), p.begin(), p.end());
    const SimFwScript script = ScriptOf(up.module);
    // Asks the connection to stop reading only after the upload's first piece.
    if (m_stopReading && up.pieceSizes.size() == 1)
        a.stopReading = true;
    // Before the last piece, reaching the limit closes the connection with no reply: with close:3
    // it drops after the third piece, and OnConnectionClosed then marks the upload CutOff.
    if (script.closeAfterPieces > 0 && static_cast<int>(up.pieceSizes.size()) >= script.closeAfterPieces && !last) {
        a.close = true;
        return a;
    }
    if (!last)
        return a;
    // From here on, any further FW_DATA is an error until a new request or a new connection.
    up.end = SimFwUpload::End::Complete;
    m_afterLast = true;
    const int module = up.module;
    uint32_t version = 0;
    GetBe32(up.request, 4, version);
    switch (script.after) {
    // Done confirms receipt and then success, and the module's new version becomes what
    // PatchRecorderInfo writes.
    case SimFwScript::After::Done:
        a.replies.push_back(Reply(kFwDataRxDone));
        m_modules[static_cast<size_t>(module)].version = version;  // a new login reports it
        a.replies.push_back(Reply(kFwUpdateDone));
        break;
    case SimFwScript::After::RxFail:
        a.replies.push_back(ReasonReply(kFwDataRxFail, script.failReason));
        break;
    // Fail confirms receipt and then reports the update failing with the script's reason; RxFail,
    // above, reports receipt itself failing.
    case SimFwScript::After::Fail:
        a.replies.push_back(Reply(kFwDataRxDone));
        a.replies.push_back(ReasonReply(kFwUpdateFail, script.failReason));
        break;
    case SimFwScript::After::Silent:
        break;
    }
    // On the last piece, the limit closes the connection after the replies have been queued.
    if (script.closeAfterPieces > 0 && static_cast<int>(up.pieceSizes.size()) >= script.closeAfterPieces)
        a.close = true;
    return a;
}

void SimFirmware::OnConnectionClosed()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Uploads whose ack was sent become CutOff and the others Abandoned; the per-connection state
    // then resets.
    for (SimFwUpload& up : m_uploads)
        if (up.end == SimFwUpload::End::Pending)
            up.end = up.accepted ? SimFwUpload::End::CutOff : SimFwUpload::End::Abandoned;
    m_current = -1;
    m_afterLast = false;
    m_piecesThisConn = 0;
}

void SimFirmware::PatchRecorderInfo(std::vector<uint8_t>& info) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (info.size() < kRecorderInfoSize)
        return;
    std::span<uint8_t> s(info);
    // Module i's name goes at 48 + 32·i and its big-endian version at 688 + 4·i, so module 2 uses
    // 112 and 696.
    for (size_t i = 0; i < kFwModules; ++i) {
        PutText(s, 48 + 32 * i, 32, m_modules[i].name);
        PutBe32(s, 688 + 4 * i, m_modules[i].version);
    }
}

std::vector<SimFwUpload> SimFirmware::Uploads() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // Returns a copy, so callers can inspect it while the connection thread keeps running.
    return m_uploads;
}

std::vector<std::string> SimFirmware::ProtocolErrors() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_errors;
}

uint32_t SimFirmware::Version(int module) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    // An out-of-range module reads as version 0.
    return module >= 0 && module < static_cast<int>(kFwModules) ? m_modules[static_cast<size_t>(module)].version : 0;
}

size_t SimFirmware::UploadCount() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_uploads.size();
}

}  // namespace rzsim
