// The test recorder's firmware side on its own: reply scripts, the record
// of each upload and the protocol errors it reports, so that the end-to-end
// tests can rely on what it says.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/recorder-sim/SimCodec.h"
#include "tools/recorder-sim/SimFirmware.h"

namespace {

using rzsim::SimFirmware;
using rzsim::SimFwScript;
using rzsim::SimFwUpload;
using Bytes = std::vector<uint8_t>;

Bytes Request(int module, const std::string& name, uint32_t version = 0x60000000)
{
    Bytes r(56, 0);
    rzsim::PutBe32(r, 4, version);
    r[16] = static_cast<uint8_t>(module);
    rzsim::PutText(r, 21, 32, name);
    return r;
}

// Sends every reply's onSent, as the recorder thread does after sending.
std::vector<uint16_t> Codes(const rzsim::SimFwActions& a)
{
    std::vector<uint16_t> codes;
    for (const auto& r : a.replies) {
        codes.push_back(r.code);
        if (r.onSent)
            r.onSent();
    }
    return codes;
}


} // namespace

TEST(SimFirmware, ScriptsParseOrAreRefused)
{
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case& c : {Case{"", true}, Case{"ack", true}, Case{"nack:17", true}, Case{"delay-ack:300;done", true},
                          Case{"rxfail:2", true}, Case{"fail:3,close:4", true}, Case{"silent", true},
                          Case{"nack", false}, Case{"close:0", false}, Case{"bogus", false}, Case{"ack:1", false}}) {
        SimFwScript s;
        EXPECT_EQ(SimFwScript::Parse(c.text, &s), c.ok) << c.text;
    }
}

TEST(SimFirmware, UploadsAreRecordedAndErrorsReported)
{
    std::array<std::string, rzsim::kFwModules> scripts{};
    scripts[4] = "nack:18";
    SimFirmware fw;
    fw.Configure(rzsim::DefaultFwModules(), scripts, false, false, false);

    // Data with nothing accepted is an error.
    fw.OnData(Bytes(10, 1), false);
    // A refused request, and one with a wrong name.
    EXPECT_EQ(Codes(fw.OnUpdateRequest(Request(4, "Front"))), (std::vector<uint16_t>{304}));
    EXPECT_EQ(Codes(fw.OnUpdateRequest(Request(3, "Front"))), (std::vector<uint16_t>{304}));
    // A good one: ACK, pieces, bit 30, RX_DONE and DONE; the version moves.
    EXPECT_EQ(Codes(fw.OnUpdateRequest(Request(3, "App"))), (std::vector<uint16_t>{145}));
    fw.OnData(Bytes(8000, 2), false);
    fw.OnData(Bytes(8001, 3), false);  // too big a piece
    EXPECT_EQ(Codes(fw.OnData(Bytes(5, 4), true)), (std::vector<uint16_t>{305, 307}));
    fw.OnData(Bytes(5, 5), false);  // after the last piece
    EXPECT_EQ(fw.Version(3), 0x60000000u);
    // Accepted, then a new request before bit 30: abandoned; then cut off.
    Codes(fw.OnUpdateRequest(Request(0, "Boot")));
    Codes(fw.OnUpdateRequest(Request(5, "Web")));
    fw.OnData(Bytes(100, 6), false);
    fw.OnConnectionClosed();

    const auto ups = fw.Uploads();
    ASSERT_EQ(ups.size(), 5u);
    EXPECT_EQ(ups[0].end, SimFwUpload::End::Refused);
    EXPECT_EQ(ups[1].end, SimFwUpload::End::Refused);
    EXPECT_EQ(ups[2].end, SimFwUpload::End::Complete);
    EXPECT_EQ(ups[2].pieceSizes, (std::vector<size_t>{8000, 8001, 5}));
    EXPECT_EQ(ups[3].end, SimFwUpload::End::Abandoned);
    EXPECT_EQ(ups[4].end, SimFwUpload::End::CutOff);
    EXPECT_EQ(fw.ProtocolErrors().size(), 3u);

    // The next login reports the new version.
    Bytes info(rzsim::kRecorderInfoSize, 0);
    fw.PatchRecorderInfo(info);
    uint32_t v = 0;
    rzsim::GetBe32(info, 688 + 4 * 3, v);
    EXPECT_EQ(v, 0x60000000u);
    EXPECT_EQ(rzsim::FieldText(info, 48, 32), "Boot");
}
