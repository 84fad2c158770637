// The test recorder's side of the firmware upgrade: the module table it
// reports at login, FW_UPDATE_REQ checks, a reply script per module, the
// collection of FW_DATA pieces and a record of every upload for tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rzsim {

inline constexpr size_t kFwModules = 20;
inline constexpr size_t kFwRequestSize = 56;
inline constexpr size_t kFwMaxPiece = 8000;

struct SimFwModule {
    std::string name;      // empty: no module of this type
    uint32_t version = 0;  // build time, recorder seconds
};

// Entry 0 "Boot" (the text-header files), types 1-6 image names, all with an
// old build time so that any test file is newer.
std::array<SimFwModule, kFwModules> DefaultFwModules();

// A module's reply script, tokens separated by ',' or ';':
//   before any data: "ack" (default), "nack:R", "delay-ack:MS";
//   after the last piece: "done" (default: RX_DONE then UPDATE_DONE),
//   "rxfail:R", "fail:R" (RX_DONE then UPDATE_FAIL), "silent";
//   "close:N": the connection is closed after the Nth FW_DATA piece.
struct SimFwScript {
    enum class Before { Ack, Nack, DelayAck } before = Before::Ack;
    enum class After { Done, RxFail, Fail, Silent } after = After::Done;
    int32_t nackReason = 1;
    int delayMs = 0;
    int32_t failReason = 1;
    int closeAfterPieces = 0;  // 0: never
    static bool Parse(const std::string& text, SimFwScript* out);
};

struct SimFwUpload {
    enum class End {
        Pending,    // accepted or waiting for its answer; no bit 30 yet
        Refused,    // answered with NACK
        Complete,   // bit 30 arrived
        Abandoned,  // a new request came before bit 30
        CutOff,     // the connection closed before bit 30
    };
    int module = -1;
    std::vector<uint8_t> request;  // the 56 bytes as received
    bool accepted = false;
    std::vector<size_t> pieceSizes;
    std::vector<bool> lastFlags;
    std::vector<uint8_t> bytes;
    End end = End::Pending;
};

// What the recorder does in answer; carried out by the recorder thread.
struct SimFwReply {
    uint16_t code = 0;
    bool withReason = false;
    int32_t reason = 0;
    int delayMs = 0;
    std::function<void()> onSent;  // runs on the recorder thread after sending
};
struct SimFwActions {
    std::vector<SimFwReply> replies;
    bool close = false;
    bool stopReading = false;
};

class SimFirmware {
public:
    void Configure(const std::array<SimFwModule, kFwModules>& modules,
                   const std::array<std::string, kFwModules>& scripts, bool doubleAck, bool strayDone,
                   bool stopReading);

    SimFwActions OnUpdateRequest(const std::vector<uint8_t>& payload);
    SimFwActions OnData(const std::vector<uint8_t>& payload, bool last);
    // The fault behaviours alone (the modules and their versions stay).
    void SetFaults(bool doubleAck, bool strayDone, bool stopReading);
    void OnConnectionClosed();

    // FirmName and FirmVer for the login reply (big-endian versions).
    void PatchRecorderInfo(std::vector<uint8_t>& info) const;

    std::vector<SimFwUpload> Uploads() const;
    std::vector<std::string> ProtocolErrors() const;
    uint32_t Version(int module) const;
    size_t UploadCount() const;

private:
    SimFwScript ScriptOf(int module) const;
    void Error(const std::string& what);

    mutable std::mutex m_mutex;
    std::array<SimFwModule, kFwModules> m_modules{};
    std::array<std::string, kFwModules> m_scripts{};
    bool m_doubleAck = false;
    bool m_strayDone = false;
    bool m_stopReading = false;
    std::vector<SimFwUpload> m_uploads;
    int m_current = -1;         // index into m_uploads of the accepted upload
    bool m_afterLast = false;   // bit 30 seen, no new request yet
    int m_piecesThisConn = 0;
    std::vector<std::string> m_errors;
};

}  // namespace rzsim
