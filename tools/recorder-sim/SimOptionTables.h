// The recorder's option tables (SYS_ETC_INFO and SYS_ETC_INFO_EX): the
// languages it speaks, its PTZ protocols and controller protocols with their
// baud counts. Besides the plain default, two scripts: one shaped like a
// real recorder with gaps in every table, and a hostile one whose numbers
// point outside every table a client keeps.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace rzsim {

enum class SimOptionScript : uint8_t {
    Default,
    // Languages 1, 0 (a gap), 3 and numbers above 13; receiver protocols only
    // in slots 0, 3 and 7 (slot 7's extended name fills its 16 bytes without
    // a terminator); controller protocols in slots 1 and 4.
    Scripted,
    // Baud counts 0 and 200, name numbers 0, 7 and 200, every extended name
    // 16 bytes without a terminator.
    Hostile,
};

bool ParseOptionScript(std::string_view name, SimOptionScript& out);

// SYS_ETC_INFO (320 bytes) and SYS_ETC_INFO_EX (3200 bytes) of a script.
std::vector<uint8_t> BuildOptionTable(SimOptionScript script);
std::vector<uint8_t> BuildOptionTableEx(SimOptionScript script);

// Writes plausible PTZ, limit, controller, ETC, smart, alarm timer and key
// switch settings into an image in the recorder's byte order: receiver r has
// ID r, protocol 3 with baud 5 on odd rows and protocol 0 with baud 1 on even
// ones; limit t of row r is (r + t) % 10, but row 15's tilt high is 12; the
// controller has ID 7, protocol 1, baud 3; ETC 30 minutes and On; smart on,
// level 40, option off; alarm timer mode 1 with 300 s; key switch 1 with
// input 2 (the third). Nothing else changes.
void PutSystemEtcFields(std::vector<uint8_t>& image);

} // namespace rzsim
