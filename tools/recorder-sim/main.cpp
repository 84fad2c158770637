// rz7300m-recorder-sim: the test recorder as a program, so that a person can
// watch the client work without a recorder.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimSetupImage.h"
#include "tools/recorder-sim/SimSystemImage.h"
#include "tools/recorder-sim/SimTimeServer.h"

namespace {

// Printed for --help, and after the error message for an unknown option or a missing value.
const char kUsage[] =
    "usage: rz7300m-recorder-sim [options]\n"
    "Plays a recorder on TCP for the RZ7300M client. Runs until Ctrl+C.\n"
    "\n"
    "  --port N           TCP port (default 2000; 0 = any free port)\n"
    "  --any              listen on every interface (default: 127.0.0.1 only)\n"
    "  --channels N       cameras, 1-16 (default 16)\n"
    "  --size WxH         picture size, multiples of 16 (default 352x240)\n"
    "  --fps N            frames per second per channel, 1-60 (default 15)\n"
    "  --fault NAME       misbehave on purpose (see --list-faults; default none)\n"
    "  --user ID          add an account (the first one replaces the default \"admin\")\n"
    "  --password PW      password of the last --user (default: empty)\n"
    "  --check-login      refuse a HELLO whose user or password matches no account\n"
    "  --login MODE       accept | refuse | bye48:REASON | silent (default accept)\n"
    "  --wrong-crc        send the setup database with a wrong CRC\n"
    "  --db-fragments N   split the setup database reply into N messages\n"
    "  --setup-image K    plain | realistic | stale | random:SEED: the record settings'\n"
    "                     images (default: the display and event settings' image)\n"
    "  --system-accounts  the image's basic and account fields and the 27 accounts\n"
    "                     that agree with them (ADMIN 1234, MANAGER 1345, USER1 1456,\n"
    "                     ... up by 111 to USER25 4120)\n"
    "  --password-rule-off  the recorder accepts easy passwords (caps_a bit 6)\n"
    "  --db-init-resets   DB_INIT_REQ puts the default setup image back\n"
    "  --option-tables S  default | scripted | hostile, with :noex to leave out the\n"
    "                     extended table: the language and PTZ option tables sent\n"
    "  --all-960h         every channel is 960H\n"
    "  --mixed MASK       mixed analog and network channels; MASK the analog ones (hex)\n"
    "  --hide-record-row  the general record page hides its alarm mode row\n"
    "  --video-loss MASK  channels reported with video loss (hex)\n"
    "  --covert MASK      covert channels (hex)\n"
    "  --live-info K      what LIVE_CHANNEL_INFO lists and live sends: requested (the\n"
    "                     channels asked for, default) | all (every channel)\n"
    "  --fw-module T=NAME,VERSION  firmware module T (0-19): its name and build time\n"
    "                     (recorder seconds); an empty NAME removes the module\n"
    "  --fw-reply T=SCRIPT  replies for module T: ack | nack:R | delay-ack:MS, then\n"
    "                     done | rxfail:R | fail:R | silent, and close:N (e.g. nack:17)\n"
    "  --calendar-days N  days of generated recordings up to today, 1-3650 (default 60)\n"
    "  --calendar-seed N  seed of the generated recordings and events (default 1)\n"
    "  --search-nack R    refuse every calendar and event query with reason R\n"
    "  --system-nack R    refuse the log and status requests with SYSTEM_INFO_NACK, reason R\n"
    "  --download-fps N   download frames per second per channel (default 5)\n"
    "  --download-rate B  download bytes per second (default 0: as fast as TCP takes them)\n"
    "  --download-size K  answer every size request with K KByte\n"
    "  --download-nack R  refuse every size request with reason R (87 adds two sizes)\n"
    "  --dst-table K      push DST_INFO after login: real | hostile | zero\n"
    "  --time-ack MS      send DVR_TIME_ACK every MS milliseconds after login\n"
    "  --time-server P[:S]  an RFC 868 time server on 127.0.0.1:P (0 = any free port)\n"
    "                     with script S: now | given:N | split | three | close | silent\n"
    "  --quiet            do not print each client message\n"
    "  --list-faults      print the fault names and exit\n"
    "  --help             this text\n"
    "\n"
    "The default account is \"admin\" with an empty password; give --user and\n"
    "--password to use others. Passwords are never printed.\n";

// Gives the log name of a client message code. Codes not listed return an empty string, and the
// observer line then shows only the number.
const char* ClientCodeName(uint16_t c)
{
    using namespace rzsim::code;
    switch (c) {
    case HELLO: return "HELLO";
    case BYE: return "BYE";
    case LIVE_REQ: return "LIVE_REQ";
    case LIVE_STOP: return "LIVE_STOP";
    case AUDIO_ONOFF_REQ: return "AUDIO_ONOFF_REQ";
    case REC_ON_REQ: return "REC_ON_REQ";
    case REC_OFF_REQ: return "REC_OFF_REQ";
    case PLAY_ON_REQ: return "PLAY_ON_REQ";
    case RPLAY_STOP: return "RPLAY_STOP";
    case PLAY_FRAME_CREDIT: return "PLAY_FRAME_CREDIT";
    case TRANS_ON_REQ: return "TRANS_ON_REQ";
    case TRANS_OFF_REQ: return "TRANS_OFF_REQ";
    case TRANS_DATA_REQ: return "TRANS_DATA_REQ";
    case DB_INFO_REQ: return "DB_INFO_REQ";
    case DB_UPDATE_REQ: return "DB_UPDATE_REQ";
    case DB_INIT_REQ: return "DB_INIT_REQ";
    case SET_DB_UPDATABLE_EX: return "SET_DB_UPDATABLE_EX";
    case LOG_INFO_REQ: return "LOG_INFO_REQ";
    case PLAY_INFO_MONTH_REQ: return "PLAY_INFO_MONTH_REQ";
    case PLAY_INFO_DAY_REQ: return "PLAY_INFO_DAY_REQ";
    case TRANS_INFO_MONTH_REQ: return "TRANS_INFO_MONTH_REQ";
    case TRANS_INFO_DAY_REQ: return "TRANS_INFO_DAY_REQ";
    case INTERVAL_INFO_REQ: return "INTERVAL_INFO_REQ";
    case PTZ_CHANNEL_REQ: return "PTZ_CHANNEL_REQ";
    case PTZ_MOVE_REQ: return "PTZ_MOVE_REQ";
    case PTZ_MOVE_STOP: return "PTZ_MOVE_STOP";
    case A_LISTEN_REQ: return "A_LISTEN_REQ";
    case A_LISTEN_ACK_DATA: return "A_LISTEN_ACK_DATA";
    case A_LISTEN_STOP_REQ: return "A_LISTEN_STOP_REQ";
    case REBOOT_REQ: return "REBOOT_REQ";
    case KEEP_ALIVE: return "KEEP_ALIVE";
    default: return "";
    }
}

// Accepts only a whole base-10 string inside lo..hi. Trailing characters set *end and are
// rejected. A value that overflows long is clamped by strtol and then fails the range check. out
// is left untouched on failure.
bool ParseInt(const char* s, long lo, long hi, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!end || *end || v < lo || v > hi)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Base 16 with no prefix needed. Values above 0xFFFF are refused, so the channel masks that use it
// hold at most 16 bits.
bool ParseHex(const char* s, uint32_t& out)
{
    char* end = nullptr;
    const unsigned long v = std::strtoul(s, &end, 16);
    if (!end || *end || v > 0xFFFF)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// Serialises Print: the observer callback and the simulator's log can call it from threads other
// than main.
std::mutex g_print;

// Flushes after each line, so output piped to a file or a test appears at once.
void Print(const std::string& s)
{
    std::lock_guard<std::mutex> lk(g_print);
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}

}  // namespace

// Options are applied in order, and a later occurrence of the same option overwrites an earlier
// one. Any bad value exits with status 2 before anything is started.
int main(int argc, char** argv)
{
    rzsim::SimConfig cfg;
    cfg.port = 2000;
    bool quiet = false;
    bool userGiven = false;
    rzsim::SimImageOptions image;
    bool imageGiven = false;
    bool systemAccounts = false;
    int timePort = -1;
    rzsim::TimeScript timeScript = rzsim::TimeScript::Now;
    uint32_t timeGiven = 0;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as this option's value and advances i past it. A missing value
        // exits with status 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        // Never returns, because it exits with status 2, so code after a call runs only with a
        // valid value.
        auto bad = [&](const char* v) {
            std::fprintf(stderr, "bad value for %s: %s\n", a.c_str(), v);
            std::exit(2);
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--list-faults") {
            for (auto n : rzsim::FaultModeNames())
                std::printf("%.*s\n", static_cast<int>(n.size()), n.data());
            return 0;
        } else if (a == "--port") {
            int p = 0;
            const char* v = value();
            if (!ParseInt(v, 0, 65535, p))
                bad(v);
            cfg.port = static_cast<uint16_t>(p);
        } else if (a == "--any") {
            cfg.anyAddress = true;
        } else if (a == "--channels") {
            const char* v = value();
            if (!ParseInt(v, 1, 16, cfg.channels))
                bad(v);
        } else if (a == "--size") {
            const char* v = value();
            int w = 0, h = 0;
            if (std::sscanf(v, "%dx%d", &w, &h) != 2)
                bad(v);
            cfg.width = w;
            cfg.height = h;
        } else if (a == "--fps") {
            const char* v = value();
            if (!ParseInt(v, 1, 60, cfg.fps))
                bad(v);
        } else if (a == "--fault") {
            const char* v = value();
            if (!rzsim::FaultModeFromName(v, cfg.fault))
                bad(v);
        } else if (a == "--user") {
            // The first --user clears the default account list; each later one appends. New
            // accounts start with an empty password and the listed nine flags set.
            const char* v = value();
            if (!userGiven)
                cfg.accounts.clear();
            userGiven = true;
            cfg.accounts.push_back(rzsim::SimAccount{v, "", {1, 1, 1, 1, 1, 1, 1, 1, 1}});
        } else if (a == "--password") {
            const char* v = value();
            // Sets the password of whichever account is last at this point, so it has to follow
            // the --user it belongs to.
            cfg.accounts.back().password = v;
        } else if (a == "--check-login") {
            cfg.checkCredentials = true;
        } else if (a == "--login") {
            const std::string v = value();
            if (v == "accept")
                cfg.login = rzsim::LoginMode::Accept;
            else if (v == "refuse")
                cfg.login = rzsim::LoginMode::RefuseModel;
            else if (v == "silent")
                cfg.login = rzsim::LoginMode::Silent;
            else if (v.rfind("bye48:", 0) == 0) {
                int r = 0;
                if (!ParseInt(v.c_str() + 6, -1000, 1000, r))
                    bad(v.c_str());
                cfg.login = rzsim::LoginMode::Bye48;
                cfg.bye48Reason = r;
            } else {
                bad(v.c_str());
            }
        } else if (a == "--download-fps") {
            const char* v = value();
            if (!ParseInt(v, 1, 60, cfg.download.fps))
                bad(v);
        } else if (a == "--download-rate") {
            const char* v = value();
            int rate = 0;
            if (!ParseInt(v, 0, 1 << 30, rate))
                bad(v);
            cfg.download.bytesPerSecond = static_cast<uint64_t>(rate);
        } else if (a == "--download-size") {
            const char* v = value();
            int kbyte = 0;
            if (!ParseInt(v, 0, 0x7FFFFFFF, kbyte))
                bad(v);
            cfg.download.fixedSizeKByte = kbyte;
        } else if (a == "--download-nack") {
            const char* v = value();
            int reason = 0;
            if (!ParseInt(v, 1, 0x7FFFFFFF, reason))
                bad(v);
            cfg.download.nackReason = reason;
            // Only reason 87 sends the reply together with sizes, as the usage text describes.
            cfg.download.nackWithSizes = reason == 87;
        } else if (a == "--wrong-crc") {
            cfg.wrongDbCrc = true;
        } else if (a == "--unicode-titles") {
            cfg.unicodeTitles = true;
        } else if (a == "--db-fragments") {
            const char* v = value();
            if (!ParseInt(v, 1, 1000, cfg.dbFragments))
                bad(v);
        } else if (a == "--setup-image") {
            const char* v = value();
            if (!rzsim::ParseImageKind(v, image))
                bad(v);
            imageGiven = true;
        } else if (a == "--system-accounts") {
            systemAccounts = true;
        } else if (a == "--password-rule-off") {
            cfg.passwordRuleOff = true;
        } else if (a == "--db-init-resets") {
            cfg.dbInitResets = true;
        } else if (a == "--db-version") {
            const char* v = value();
            // The parsed version goes both into the image options, which are used if an image is
            // built later, and into the config.
            if (!rzsim::ParseDbVersion(v, image))
                bad(v);
            cfg.dbMajor = image.major;
            cfg.dbMinor = image.minor;
        } else if (a == "--option-tables") {
            std::string v = value();
            // Strips a trailing ":noex" before parsing the script name. For example,
            // "hostile:noex" parses as "hostile" and leaves the extended table push off.
            const bool noEx = v.size() > 5 && v.compare(v.size() - 5, 5, ":noex") == 0;
            if (noEx)
                v.resize(v.size() - 5);
            if (!rzsim::ParseOptionScript(v, cfg.optionTables))
                bad(v.c_str());
            // Choosing option tables also enables the SysEtcInfo push, so the tables are actually
            // sent.
            cfg.pushes |= rzsim::push::SysEtcInfo;
            if (noEx)
                cfg.pushes &= ~rzsim::push::SysEtcInfoEx;
            else
                cfg.pushes |= rzsim::push::SysEtcInfoEx;
        } else if (a == "--rec-type") {
            const char* v = value();
            if (!ParseInt(v, 0, 3, cfg.recType))
                bad(v);
        } else if (a == "--all-960h") {
            cfg.all960H = true;
        } else if (a == "--mixed") {
            const char* v = value();
            uint32_t mask = 0;
            if (!ParseHex(v, mask))
                bad(v);
            // Any --mixed turns mixed channels on, even with a mask of 0. The mask is truncated to
            // 16 bits, matching ParseHex's limit.
            cfg.mixedChannels = true;
            cfg.analogMask = static_cast<uint16_t>(mask);
        } else if (a == "--hide-record-row") {
            cfg.hideRecordRow = true;
        } else if (a == "--video-loss") {
            const char* v = value();
            if (!ParseHex(v, cfg.videoLossMask))
                bad(v);
        } else if (a == "--live-info") {
            const std::string v = value();
            if (v == "requested")
                cfg.liveInfo = rzsim::SimConfig::LiveInfo::Requested;
            else if (v == "all")
                cfg.liveInfo = rzsim::SimConfig::LiveInfo::All;
            else
                bad(v.c_str());
        } else if (a == "--covert") {
            const char* v = value();
            if (!ParseHex(v, cfg.covertMask))
                bad(v);
        } else if (a == "--fw-module" || a == "--fw-reply") {
            const std::string v = value();
            // Both options take T=..., where T is the module index 0..19 and indexes fwReplies and
            // fwModules.
            const size_t eq = v.find('=');
            int t = 0;
            if (eq == std::string::npos || !ParseInt(v.substr(0, eq).c_str(), 0, 19, t))
                bad(v.c_str());
            const std::string rest = v.substr(eq + 1);
            if (a == "--fw-reply") {
                rzsim::SimFwScript script;
                // The script is parsed only to validate it; the raw text is what is stored for the
                // simulator.
                if (!rzsim::SimFwScript::Parse(rest, &script))
                    bad(v.c_str());
                cfg.fwReplies[static_cast<size_t>(t)] = rest;
            } else {
                // Splits at the last comma, so a name may itself contain commas. For example,
                // "boot,v2,1700" gives the name "boot,v2" and the version 1700.
                const size_t comma = rest.rfind(',');
                unsigned long long version = 0;
                char* end = nullptr;
                if (comma == std::string::npos)
                    bad(v.c_str());
                version = std::strtoull(rest.c_str() + comma + 1, &end, 10);
                // Refuses a version that is not all digits, exceeds 32 bits, or is empty, and a
                // name longer than 31 characters.
                if (!end || *end != 0 || version > 0xFFFFFFFFull || rest.size() - 0 == comma + 1 || comma > 31)
                    bad(v.c_str());
                cfg.fwModules[static_cast<size_t>(t)] = rzsim::SimFwModule{rest.substr(0, comma),
                                                                           static_cast<uint32_t>(version)};
            }
        } else if (a == "--calendar-days") {
            const char* v = value();
            if (!ParseInt(v, 1, 3650, cfg.calendar.days))
                bad(v);
        } else if (a == "--calendar-seed") {
            const char* v = value();
            int seed = 0;
            if (!ParseInt(v, 0, 0x7FFFFFFF, seed))
                bad(v);
            cfg.calendar.seed = static_cast<uint32_t>(seed);
        } else if (a == "--search-nack") {
            const char* v = value();
            int reason = 0;
            if (!ParseInt(v, 0, 0x7FFFFFFF, reason))
                bad(v);
            cfg.searchNackReason = reason;
        } else if (a == "--system-nack") {
            const char* v = value();
            int reason = 0;
            if (!ParseInt(v, 0, 0x7FFFFFFF, reason))
                bad(v);
            cfg.requests.systemNackReason = reason;
        } else if (a == "--dst-table") {
            const std::string v = value();
            if (v == "real")
                cfg.dstTable = rzsim::SimDstTable::Real;
            else if (v == "hostile")
                cfg.dstTable = rzsim::SimDstTable::Hostile;
            else if (v == "zero")
                cfg.dstTable = rzsim::SimDstTable::Zero;
            else
                bad(v.c_str());
            // Any --dst-table value also enables the DST_INFO push after login.
            cfg.pushes |= rzsim::push::DstInfo;
        } else if (a == "--time-ack") {
            const char* v = value();
            if (!ParseInt(v, 1, 3600000, cfg.timeAckEveryMs))
                bad(v);
        } else if (a == "--time-server") {
            const std::string v = value();
            // With no colon the whole value is the port and the script stays Now. A port of 0 asks
            // for any free port, and timePort >= 0 later marks the server as requested.
            const size_t colon = v.find(':');
            int port = 0;
            if (!ParseInt(v.substr(0, colon).c_str(), 0, 65535, port))
                bad(v.c_str());
            timePort = port;
            if (colon != std::string::npos &&
                !rzsim::ParseTimeScript(std::string_view(v).substr(colon + 1), &timeScript, &timeGiven))
                bad(v.c_str());
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }

    // Ctrl+C is taken by sigwait below; the recorder's thread must not see it.
    sigset_t sigs;
    // Blocking happens before RecorderSim or the time server create threads, so those threads
    // inherit the mask. A signal then reaches only sigwait and is not delivered asynchronously.
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);

    // A setup image is built only when an image option or --system-accounts asked for one.
    // Otherwise cfg keeps its own setupImage.
    if (imageGiven || systemAccounts) {
        cfg.setupImage = rzsim::BuildSetupImage(image);
        // The PTZ, ETC, smart and alarm timer settings get plausible values too.
        if (image.kind == rzsim::SimImageKind::Realistic || image.kind == rzsim::SimImageKind::Stale)
            rzsim::PutSystemEtcFields(cfg.setupImage);
    }
    // This runs after argument parsing, so the generated accounts replace any given with --user,
    // and the RightChange2 push is added.
    if (systemAccounts) {
        rzsim::ApplySystemImage(cfg.setupImage);
        cfg.accounts = rzsim::SimSystemAccounts();
        cfg.pushes |= rzsim::push::RightChange2;
    }
    rzsim::RecorderSim sim(cfg);
    sim.SetLog(Print);
    if (!quiet) {
        // Prints one line per client message: elapsed milliseconds, name, code and payload size.
        sim.SetObserver([](const rzsim::SimMessage& msg) {
            char line[160];
            std::snprintf(line, sizeof line, "%8u ms  client: %-20s code %3u, %zu bytes", msg.ms,
                          ClientCodeName(msg.code), msg.code, msg.payload.size());
            Print(line);
        });
    }
    Print("encoding the test video...");
    std::string error;
    // Start encodes the test video before listening, which is why the line above announces
    // encoding. A failure exits with status 1.
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "cannot start: %s\n", error.c_str());
        return 1;
    }
    char line[200];
    // Uses sim.Port() rather than cfg.port, so with --port 0 the line shows the port that was
    // actually bound.
    std::snprintf(line, sizeof line, "recorder listening on %s:%u: %d channels, %dx%d at %d fps, fault %s",
                  cfg.anyAddress ? "0.0.0.0" : "127.0.0.1", sim.Port(), cfg.channels, cfg.width, cfg.height,
                  cfg.fps, std::string(rzsim::FaultModeName(cfg.fault)).c_str());
    Print(line);
    std::unique_ptr<rzsim::SimTimeServer> timeServer;
    if (timePort >= 0) {
        timeServer = std::make_unique<rzsim::SimTimeServer>(timeScript, timeGiven);
        if (!timeServer->Start(static_cast<uint16_t>(timePort), &error)) {
            std::fprintf(stderr, "cannot start the time server: %s\n", error.c_str());
            return 1;
        }
        std::snprintf(line, sizeof line, "time server listening on 127.0.0.1:%u", timeServer->Port());
        Print(line);
    }
    Print("press Ctrl+C to stop");
    int sig = 0;
    // Blocks the main thread until SIGINT or SIGTERM arrives. The signal number is not used, and
    // both stop the program the same way.
    sigwait(&sigs, &sig);
    Print("stopping");
    // The time server is stopped first, then the simulator.
    if (timeServer)
        timeServer->Stop();
    sim.Stop();
    return 0;
}
