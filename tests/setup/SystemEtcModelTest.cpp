// The widget-free logic of the ETC, smart, PTZ and alarm timer pages over
// the test recorder's option tables: bounded lookups, list positions against
// recorder indices, and what each answer writes.
#include <gtest/gtest.h>

#include <vector>

#include "setup/SystemEtcModel.h"
#include "tools/recorder-sim/SimOptionTables.h"

using namespace syspages;
using setupdb::SetupImage;

namespace {

// Text lookup that returns "T" followed by the resource id. Expectations can then name which
// string a label uses, without any resources loaded.
std::string Texts(void*, UINT id) { return "T" + std::to_string(id); }

PageContext Ctx()
{
    PageContext c;
    c.text = &Texts;
    return c;
}

// Builds the option snapshot a session would hold, from the simulator's tables for the given
// script. With ex the extended table is copied as well.
OptionSnapshot Snap(rzsim::SimOptionScript script, bool ex)
{
    OptionSnapshot s;
    s.hasSession = true;
    const std::vector<uint8_t> a = rzsim::BuildOptionTable(script);
    std::copy(a.begin(), a.end(), s.sysEtcInfo.begin());
    if (ex) {
        const std::vector<uint8_t> b = rzsim::BuildOptionTableEx(script);
        std::copy(b.begin(), b.end(), s.sysEtcInfoEx.begin());
        // As the session numbers the names it received.
        BYTE na = 0, nb = 0;
        for (size_t p = 0; p < 64; ++p) {
            // A name slot counts as present when its first byte is nonzero. Present names are
            // numbered from 1 in order and absent ones get 0. Example: names at positions 0 and 2
            // only give flagsA 1, 0, 2.
            s.flagsA[p] = b[1024 + 16 * p] ? ++na : 0;
            s.flagsB[p] = b[2112 + 16 * p] ? ++nb : 0;
        }
        s.etcValid = 1;
    }
    return s;
}

struct Image {
    std::vector<BYTE> bytes = std::vector<BYTE>(setupdb::kImageSize, 0);
    SetupImage View() { return SetupImage(bytes); }
};

} // namespace

// Each list position must map back to the recorder index it names, so a pick stores that index and
// not the position.
TEST(SystemEtcModel, ProtocolListsKeepTheRecorderIndexBehindEachPosition)
{
    using rzsim::SimOptionScript;
    struct Case {
        const char* name;
        OptionSnapshot snap;
        Columns columns;
        std::vector<std::string> items;
        std::vector<int> index;
    };
    const Case cases[] = {
        {"extended receivers", Snap(SimOptionScript::Scripted, true), Columns::Receiver,
         {"PELCO-D", "PELCO-P", "PROTOCOL-SEVEN1"}, {0, 3, 7}},
        {"extended controllers", Snap(SimOptionScript::Scripted, true), Columns::Controller,
         {"KBD-ONE", "KBD-FOUR"}, {1, 4}},
        {"name numbers with gaps", Snap(SimOptionScript::Scripted, false), Columns::Receiver,
         {"Pelco-D", "Pelco-P", "RSK-4100"}, {0, 3, 7}},
        {"controller name numbers", Snap(SimOptionScript::Scripted, false), Columns::Controller,
         {"RSK-4100", "Vista KBD"}, {1, 4}},
        // 0 names nothing, 7 and 64 are empty slots of the client's table,
        // 200 and 65 lie outside it.
        {"hostile name numbers", Snap(SimOptionScript::Hostile, false), Columns::Receiver,
         {"", "Pelco-P", "Pelco-D", "Vitek", ""}, {1, 3, 4, 5, 6}},
        {"no session", OptionSnapshot{}, Columns::Receiver, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexedList list = ProtocolList(c.snap, c.columns);
        EXPECT_EQ(list.items, c.items);
        EXPECT_EQ(list.index, c.index);
    }
    const OptionSnapshot hostile = Snap(SimOptionScript::Hostile, false);
    // A name number outside the client's table yields no baud rates.
    EXPECT_EQ(BaudCount(hostile, Columns::Receiver, 2), 0) << "name number 200: out of the table, no baud rates";
    EXPECT_EQ(BaudCount(hostile, Columns::Receiver, 3), 200);
    // Even a count of 200 is cut down to the client's 64-entry table.
    EXPECT_EQ(BaudItems(200).size(), 64u) << "baud lists are cut at the client's table";
    EXPECT_EQ(ProtocolName(hostile, Columns::Receiver, 64), "");
    EXPECT_EQ(ProtocolName(hostile, Columns::Receiver, 255), "");
    EXPECT_EQ(BaudCount(hostile, Columns::Receiver, 200), 0);
    const OptionSnapshot hostileEx = Snap(SimOptionScript::Hostile, true);
    // Even in hostile extended tables, no controller name comes back longer than 15 characters.
    for (unsigned p = 0; p < 64; ++p)
        EXPECT_LE(ProtocolName(hostileEx, Columns::Controller, p).size(), 15u);
}

TEST(SystemEtcModel, PtzAnswersWriteTheChosenRowsOnly)
{
    const OptionSnapshot ex = Snap(rzsim::SimOptionScript::Scripted, true);
    const OptionSnapshot noEx = Snap(rzsim::SimOptionScript::Scripted, false);
    const PtzFields f = ReceiverFields();
    Image img;
    SetupImage image = img.View();
    // Set takes the field, the value, then the row. This puts ID 3 on row 3, ID 9 on row 9, ID 1
    // on row 1 and ID 255 on row 2.
    image.Set(setupdb::ptz_id, 3, 3);
    image.Set(setupdb::ptz_id, 9, 9);
    image.Set(setupdb::ptz_id, 1, 1);
    image.Set(setupdb::ptz_id, 255, 2);

    // Each row steps from its own value; -1 stops at 0 and +1 at 255.
    EXPECT_EQ(ChoosePtz(image, f, ex, Ctx(), kTabId, 3, 7, {3, 9}), (std::vector<int>{3, 9}));
    EXPECT_EQ(image.Get(setupdb::ptz_id, 3), 4);
    EXPECT_EQ(image.Get(setupdb::ptz_id, 9), 10);
    ChoosePtz(image, f, ex, Ctx(), kTabId, 1, 6, {1});
    ChoosePtz(image, f, ex, Ctx(), kTabId, 2, 7, {2});
    EXPECT_EQ(image.Get(setupdb::ptz_id, 1), 0);
    // ID 0 on row 1 shows the T5340 text, the same text that EtcOnOffText shows for Off.
    EXPECT_EQ(PtzLabel(image, f, ex, Ctx(), kTabId, 1), "T5340");
    EXPECT_EQ(image.Get(setupdb::ptz_id, 2), 255);

    // The second item is protocol 3 with the extended table, and without it.
    for (const OptionSnapshot* s : {&ex, &noEx}) {
        // Row 4 starts at baud 5 and row 6 at baud 1. Both snapshot kinds run the same sequence,
        // because the loop resets these values each time.
        image.Set(setupdb::ptz_baud, 5, 4);
        image.Set(setupdb::ptz_baud, 1, 6);
        ChoosePtz(image, f, *s, Ctx(), kTabProtocol, 4, 1, {4, 6});
        EXPECT_EQ(image.Get(setupdb::ptz_protocol, 4), 3);
        EXPECT_EQ(image.Get(setupdb::ptz_baud, 4), 5) << "protocol 3 has six rates";
        // Protocol 0 has three: 5 clamps to 2, 1 stays.
        ChoosePtz(image, f, *s, Ctx(), kTabProtocol, 4, 0, {4, 6});
        EXPECT_EQ(image.Get(setupdb::ptz_protocol, 4), 0);
        EXPECT_EQ(image.Get(setupdb::ptz_baud, 4), 2);
        EXPECT_EQ(image.Get(setupdb::ptz_baud, 6), 1);
        EXPECT_EQ(PtzLabel(image, f, *s, Ctx(), kTabBaud, 4), "9600 bps");
    }

    // Baud Rate on a checked row: the other rows take it only when their own
    // protocol allows it.
    image.Set(setupdb::ptz_protocol, 3, 10);
    image.Set(setupdb::ptz_protocol, 0, 11);
    image.Set(setupdb::ptz_protocol, 7, 12);
    ChoosePtz(image, f, ex, Ctx(), kTabBaud, 10, 5, {10, 11, 12});
    EXPECT_EQ(image.Get(setupdb::ptz_baud, 10), 5);
    EXPECT_EQ(image.Get(setupdb::ptz_baud, 11), 2);
    EXPECT_EQ(image.Get(setupdb::ptz_baud, 12), 1);
    // Row 11's protocol offers indices 0 to 2. Index 3 is rejected, nothing is written, and no
    // rows are returned.
    EXPECT_TRUE(ChoosePtz(image, f, ex, Ctx(), kTabBaud, 11, 3, {11}).empty()) << "beyond the row's own list";

    // A protocol without baud rates stores index 0 and shows no rate.
    const OptionSnapshot hostile = Snap(rzsim::SimOptionScript::Hostile, true);
    image.Set(setupdb::ptz_baud, 9, 13);
    const IndexedList list = ProtocolList(hostile, Columns::Receiver);
    ASSERT_EQ(list.index[1], 1);
    // Hostile protocol 1 has no baud rates, so the 9 stored on row 13 drops to 0.
    ChoosePtz(image, f, hostile, Ctx(), kTabProtocol, 13, 1, {13});
    EXPECT_EQ(image.Get(setupdb::ptz_baud, 13), 0);
    EXPECT_EQ(PtzLabel(image, f, hostile, Ctx(), kTabBaud, 13), "");
    EXPECT_TRUE(PtzItems(image, f, hostile, Ctx(), kTabBaud, 13).items.empty());

    // Without a session: empty labels, no lists.
    const OptionSnapshot none;
    // Without a session the labels are empty, no list opens and a choice writes nothing.
    EXPECT_EQ(PtzLabel(image, f, none, Ctx(), kTabProtocol, 4), "");
    EXPECT_TRUE(PtzItems(image, f, none, Ctx(), kTabProtocol, 4).items.empty());
    EXPECT_TRUE(ChoosePtz(image, f, none, Ctx(), kTabProtocol, 4, 0, {4}).empty());
}

TEST(SystemEtcModel, ControllerAndLimitsAndSmallPages)
{
    const OptionSnapshot ex = Snap(rzsim::SimOptionScript::Scripted, true);
    Image img;
    SetupImage image = img.View();
    image.Set(setupdb::kbd_baud, 3, 0);
    // Protocol item 1 on the controller is recorder protocol 4.
    ChoosePtz(image, ControllerFields(), ex, Ctx(), kTabProtocol, 0, 1, {0});
    EXPECT_EQ(image.Get(setupdb::kbd_protocol, 0), 4);
    EXPECT_EQ(image.Get(setupdb::kbd_baud, 0), 1) << "two rates: 3 clamps to 1";

    // Limits: shown 1..10, stored 0..9; above 9 shows 10 and stays.
    EXPECT_EQ(LimitPosition(0), 1);
    EXPECT_EQ(LimitPosition(9), 10);
    EXPECT_EQ(LimitPosition(500), 10);
    // Row 2 starts at 12. Moving the limit to 0 writes 0 to both checked rows, 1 and 2.
    image.Set(setupdb::tilt_high, 12, 2);
    EXPECT_EQ(MoveLimit(image, 3, {1, 2}, 0), 1);
    EXPECT_EQ(image.Get(setupdb::tilt_high, 1), 0);
    EXPECT_EQ(image.Get(setupdb::tilt_high, 2), 0);

    // ETC: 0 shows as 1 and stays; entries clamp; the same value writes nothing.
    EXPECT_EQ(EtcValueText(Ctx(), 0), "1 T5351");
    struct {
        int entered;
        DWORD stored;
        bool wrote;
    } const etc[] = {{0, 1, true}, {75, 60, true}, {60, 60, false}, {30, 30, true}, {30, 30, false}};
    for (const auto& e : etc) {
        EXPECT_EQ(EnterEtcValue(image, e.entered), e.wrote) << e.entered;
        EXPECT_EQ(image.Get(setupdb::etc_value), e.stored);
    }
    // A stored 2 is outside on and off but is shown as Off. Choosing Off therefore writes, and
    // choosing it again does not.
    image.Set(setupdb::etc_onoff, 2);
    EXPECT_EQ(EtcOnOffText(Ctx(), 2), "T5340");
    EXPECT_TRUE(ChooseEtcOnOff(image, 0)) << "2 shown as Off, but Off is a change";
    EXPECT_FALSE(ChooseEtcOnOff(image, 0));
    // Levels are shown with two digits. Level 0 shows its own text instead of a number.
    EXPECT_EQ(SmartLevelText(Ctx(), 7), "07 T5871");
    EXPECT_EQ(SmartLevelText(Ctx(), 0), "T5243");
}

TEST(SystemEtcModel, AlarmTimerRestoresTheOpeningValues)
{
    Image img;
    SetupImage image = img.View();
    image.Set(setupdb::alarm_timer_mode, 1);
    image.Set(setupdb::alarm_timer_duration, 30);
    image.Set(setupdb::key_switch, 1);
    image.Set(setupdb::key_switch_input, 2);
    OptionSnapshot s;
    s.hasSession = true;
    // Taken before any change. ChooseAlarm restores these values when a mode or the key switch
    // turns off.
    const AlarmSaved saved = SaveAlarmValues(image);

    AlarmView v = ViewAlarm(image, Ctx(), 0);
    EXPECT_TRUE(v.second);
    EXPECT_EQ(v.value2, "30 T5341");
    // The arguments before 120 select tab 0. The return value tells that the duration changed.
    EXPECT_TRUE(EnterAlarmDuration(image, 0, 0, 120));
    EXPECT_EQ(image.Get(setupdb::alarm_timer_duration), 120u);
    // Mode 2 on tab 0 hides the duration and puts back the saved 30.
    EXPECT_TRUE(ChooseAlarm(image, saved, s, 0, 0, 2));
    EXPECT_EQ(image.Get(setupdb::alarm_timer_duration), 30u);
    EXPECT_FALSE(ViewAlarm(image, Ctx(), 0).second);
    EXPECT_FALSE(ChooseAlarm(image, saved, s, 0, 1, 0)) << "code 1 means nothing on the Alarm Timer tab";

    // The stored key switch input 2 is shown as "3".
    EXPECT_EQ(ViewAlarm(image, Ctx(), 1).value2, "3");
    EXPECT_TRUE(ChooseAlarm(image, saved, s, 1, 1, 4));
    EXPECT_EQ(image.Get(setupdb::key_switch_input), 4);
    // Code 0 with item 0 turns the key switch off and restores the saved input 2, which undoes the
    // 4.
    ChooseAlarm(image, saved, s, 1, 0, 0);
    EXPECT_EQ(image.Get(setupdb::key_switch_input), 2);

    // Mode 3 shows its own text and hides the second row. A key switch of 2 shows an empty value.
    image.Set(setupdb::alarm_timer_mode, 3);
    EXPECT_EQ(ViewAlarm(image, Ctx(), 0).value1, "T6131");
    EXPECT_FALSE(ViewAlarm(image, Ctx(), 0).second);
    image.Set(setupdb::key_switch, 2);
    EXPECT_EQ(ViewAlarm(image, Ctx(), 1).value1, "");
    EXPECT_FALSE(ViewAlarm(image, Ctx(), 1).second);

    s.channels = 16;
    s.recType = 2;
    // With 16 channels, recording type 2 offers four inputs and type 0 offers all sixteen. Without
    // a session the list is empty.
    EXPECT_EQ(AlarmListItems(Ctx(), s, 1, 1), (std::vector<std::string>{"1", "2", "3", "4"}));
    s.recType = 0;
    EXPECT_EQ(AlarmListItems(Ctx(), s, 1, 1).size(), 16u);
    EXPECT_TRUE(AlarmListItems(Ctx(), OptionSnapshot{}, 1, 1).empty());
    EXPECT_FALSE(ChooseAlarm(image, saved, OptionSnapshot{}, 1, 1, 0)) << "no session: no input to choose";
}
