/*
 * Builds the option tables a scripted or hostile recorder reports, and fills the system-etc fields
 * of a setup image. The short table holds two-byte slots (name number, baud count) for receivers
 * at 64 and controllers at 192. The extended table holds 16-byte names: languages from 0,
 * receivers from 1024, controllers from 2112, with one baud count byte per slot at 2048 and 3136.
 * The default script hands both tables to the plain builders.
 */
#include "tools/recorder-sim/SimOptionTables.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tools/recorder-sim/RecorderSim.h"
#include "tools/recorder-sim/SimCodec.h"

namespace rzsim {

namespace {

// Each extended name table has 64 slots of 16 bytes, so receivers run 1024 to 2048, then 64 count
// bytes, then controllers from 2112 to 3136.
constexpr size_t kReceiverPairs = 64, kControllerPairs = 192;
constexpr size_t kReceiverNames = 1024, kReceiverCounts = 2048;
constexpr size_t kControllerNames = 2112, kControllerCounts = 3136;

// A name of at most 16 bytes, with no terminator when it fills them.
void PutName(std::vector<uint8_t>& r, size_t at, std::string_view name)
{
    // Zeroing first pads short names with terminators, and the 16-byte cap means a 16-letter name
    // such as "Sixteen-LetterXY" is left with none.
    std::memset(r.data() + at, 0, 16);
    std::memcpy(r.data() + at, name.data(), std::min<size_t>(name.size(), 16));
}

// Slot p sits at table + 2p, with the name number first and the baud count next, so receiver slot
// 7 uses bytes 78 and 79.
void Pair(std::vector<uint8_t>& r, size_t table, int p, uint8_t nameNumber, uint8_t bauds)
{
    r[table + 2 * static_cast<size_t>(p)] = nameNumber;
    r[table + 2 * static_cast<size_t>(p) + 1] = bauds;
}

} // namespace

// An unknown name returns false and leaves out as it was.
bool ParseOptionScript(std::string_view name, SimOptionScript& out)
{
    if (name == "default")
        out = SimOptionScript::Default;
    else if (name == "scripted")
        out = SimOptionScript::Scripted;
    else if (name == "hostile")
        out = SimOptionScript::Hostile;
    else
        return false;
    return true;
}

std::vector<uint8_t> BuildOptionTable(SimOptionScript script)
{
    if (script == SimOptionScript::Default)
        return BuildSysEtcInfo();
    // Slots that are never written stay zero, which makes the gaps between used slots.
    std::vector<uint8_t> r(kSysEtcInfoSize, 0);
    if (script == SimOptionScript::Scripted) {
        // Language numbers by slot: 1, a gap, 3, then two the client does not know.
        const uint8_t languages[] = {1, 0, 3, 14, 200};
        std::copy(std::begin(languages), std::end(languages), r.begin());
        Pair(r, kReceiverPairs, 0, 2, 3);
        Pair(r, kReceiverPairs, 3, 1, 6);
        Pair(r, kReceiverPairs, 7, 5, 2);
        Pair(r, kControllerPairs, 1, 1, 4);
        Pair(r, kControllerPairs, 4, 2, 2);
        return r;
    }
    // Hostile language bytes mix 0 with numbers such as 200 and 255.
    const uint8_t languages[] = {0, 7, 200, 13, 255, 1};
    std::copy(std::begin(languages), std::end(languages), r.begin());
    const uint8_t names[] = {0, 7, 200, 1, 2, 6, 64, 65};
    const uint8_t bauds[] = {200, 0, 200, 200, 0, 64, 65, 255};
    for (int p = 0; p < 8; ++p) {
        Pair(r, kReceiverPairs, p, names[p], bauds[p]);
        // Controllers take the names in reverse, so controller slot 0 gets 65 while receiver slot
        // 0 gets 0, and both share the same baud counts.
        Pair(r, kControllerPairs, p, names[7 - p], bauds[p]);
    }
    return r;
}

std::vector<uint8_t> BuildOptionTableEx(SimOptionScript script)
{
    if (script == SimOptionScript::Default)
        return BuildSysEtcInfoEx();
    std::vector<uint8_t> r(kSysEtcInfoExSize, 0);
    if (script == SimOptionScript::Scripted) {
        PutName(r, 0, "English");
        PutName(r, 32, "Korean");
        PutName(r, 48, "Japanese");
        PutName(r, 64, "Sixteen-LetterXY");
        PutName(r, kReceiverNames + 16 * 0, "PELCO-D");
        PutName(r, kReceiverNames + 16 * 3, "PELCO-P");
        PutName(r, kReceiverNames + 16 * 7, "PROTOCOL-SEVEN16");
        r[kReceiverCounts + 0] = 3;
        r[kReceiverCounts + 3] = 6;
        r[kReceiverCounts + 7] = 2;
        PutName(r, kControllerNames + 16 * 1, "KBD-ONE");
        PutName(r, kControllerNames + 16 * 4, "KBD-FOUR");
        r[kControllerCounts + 1] = 4;
        r[kControllerCounts + 4] = 2;
        return r;
    }
    // "HOSTILE-NAME-" plus three digits (100 to 163) is always 16 letters, so every language,
    // receiver and controller name fills its field with no terminator.
    for (size_t i = 0; i < 64; ++i) {
        const std::string name = "HOSTILE-NAME-" + std::to_string(100 + i);
        PutName(r, 16 * i, name);
        PutName(r, kReceiverNames + 16 * i, name);
        PutName(r, kControllerNames + 16 * i, name);
        // Even receiver slots claim 200 bauds and odd ones 0; controllers are the other way round.
        r[kReceiverCounts + i] = i % 2 ? 0 : 200;
        r[kControllerCounts + i] = i % 2 ? 200 : 0;
    }
    return r;
}

void PutSystemEtcFields(std::vector<uint8_t>& image)
{
    // 10287 is the highest byte written, so a shorter image is returned untouched.
    if (image.size() < 10288)
        return;
    auto be16 = [&](size_t at, uint16_t v) {
        image[at] = static_cast<uint8_t>(v >> 8);
        image[at + 1] = static_cast<uint8_t>(v);
    };
    auto be32 = [&](size_t at, uint32_t v) { PutBe32(image, at, v); };
    // Row r puts its ID at 3108 + r, protocol at 3124 + r and baud at 3140 + r; the four limit
    // tables are 32 bytes apart from 4320, big-endian, so t = 2, r = 9 writes 1 at 4402.
    for (size_t r = 0; r < 16; ++r) {
        image[3108 + r] = static_cast<uint8_t>(r);
        image[3124 + r] = r % 2 ? 3 : 0;
        image[3140 + r] = r % 2 ? 5 : 1;
        for (size_t t = 0; t < 4; ++t)
            be16(4320 + 32 * t + 2 * r, static_cast<uint16_t>((r + t) % 10));
    }
    // 4416 is the start of limit table 3, so this overwrites row 15's value there, (15 + 3) % 10 =
    // 8, with 12.
    be16(4416 + 2 * 15, 12);
    image[3156] = 7;
    image[3172] = 1;
    image[3188] = 3;
    be32(10188, 30);
    image[10287] = 1;
    image[4516] = 1;
    image[4517] = 40;
    image[4518] = 0;
    image[10236] = 1;
    be32(10240, 300);
    image[10248] = 1;
    image[10249] = 2;
}

} // namespace rzsim
