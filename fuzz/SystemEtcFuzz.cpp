// libFuzzer entry: the ETC, smart, PTZ, PTZ limit, PTZ controller and alarm
// timer pages' logic over any image and any option tables. The input gives a
// 4-byte head (session present, extended table received, channel count,
// recorder type), then the 64,872-byte image, SYS_ETC_INFO (320 bytes) and
// SYS_ETC_INFO_EX (3200 bytes), short inputs padded with zeros, then a script
// of answers (page, tab, code or row, item, number, check marks). Besides the
// sanitizers: every changed byte lies in a field of the page that acted, no
// write is refused by the image's bounds, no picker list holds more than a
// request can carry, and the marker the harness writes into every password
// field appears in no label text or request item.
//
// Built with RZ_SYSETC_SEEDS it writes the seed corpus instead.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#ifdef RZ_SYSETC_SEEDS
#include <cstdio>
#include <fstream>

#include "fuzz/ProviderScript.h"
#include "tools/recorder-sim/SimOptionTables.h"
#include "tools/recorder-sim/SimSetupImage.h"
#else
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/ImageDiff.h"
#include "fuzz/MarkerScrub.h"
#include "setup/SetupPickers.h"
#include "setup/SystemEtcModel.h"
#endif

namespace {

constexpr size_t kHead = 4;
constexpr size_t kImage = 64872;
[[maybe_unused]] constexpr size_t kEtc = 320;
[[maybe_unused]] constexpr size_t kEtcEx = 3200;

} // namespace

#ifdef RZ_SYSETC_SEEDS

namespace {

void Write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& head,
           const std::vector<uint8_t>& image, rzsim::SimOptionScript script)
{
    std::vector<uint8_t> bytes = head;
    bytes.insert(bytes.end(), image.begin(), image.end());
    bytes.resize(kHead + kImage, 0);
    const std::vector<uint8_t> a = rzsim::BuildOptionTable(script);
    const std::vector<uint8_t> b = rzsim::BuildOptionTableEx(script);
    bytes.insert(bytes.end(), a.begin(), a.end());
    bytes.insert(bytes.end(), b.begin(), b.end());
    // A script touching every page and tab: (page, tab, row, item, number,
    // marks), in the ranges the steps are read with.
    fuzzscript::ProviderScript steps;
    for (int page = 0; page < 6; ++page)
        for (int tab = 0; tab < 4; ++tab) {
            steps.Int(page, 0, 5);
            steps.Int(tab, -1, 4);
            steps.Int(3 + tab, -2, 17);
            steps.Int(1 + tab, -2, 120);
            steps.Int(75);
            steps.Int<uint16_t>(0x0802);
        }
    const std::vector<uint8_t> stepBytes = steps.Bytes();
    bytes.insert(bytes.end(), stepBytes.begin(), stepBytes.end());
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    rzsim::SimImageOptions o;
    o.kind = rzsim::SimImageKind::Realistic;
    std::vector<uint8_t> realistic = rzsim::BuildSetupImage(o);
    rzsim::PutSystemEtcFields(realistic);
    o.kind = rzsim::SimImageKind::Random;
    const std::vector<uint8_t> random = rzsim::BuildSetupImage(o);
    using S = rzsim::SimOptionScript;
    Write(dir, "scripted_ex", {1, 1, 16, 0}, realistic, S::Scripted);
    Write(dir, "scripted_noex", {1, 0, 16, 2}, realistic, S::Scripted);
    Write(dir, "hostile_ex", {1, 1, 16, 0}, random, S::Hostile);
    Write(dir, "hostile_noex", {1, 0, 8, 2}, random, S::Hostile);
    Write(dir, "no_session", {0, 0, 16, 0}, realistic, S::Default);
    return 0;
}

#else

using namespace syspages;
using namespace setupdb;

namespace {

const char kMarker[] = "PWMARK";

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void Fault(const char*) { std::abort(); }

// A step's fields, as [begin, end) byte ranges: a list on the stack, not a
// vector allocated for every step.
using Ranges = std::initializer_list<std::pair<u32, u32>>;

// Only bytes inside `allowed` differ; then `before` takes them, equal to
// `after` again for the next step: a fresh 64 KiB copy a step cost as much
// as the compare.
void CheckWrites(std::vector<BYTE>& before, const std::vector<BYTE>& after, Ranges allowed)
{
    Check(before.size() == after.size());
    fuzzdiff::ForEachChange(before.data(), after.data(), before.size(), [&](size_t i) {
        Check(std::any_of(allowed.begin(), allowed.end(), [&](auto r) { return i >= r.first && i < r.second; }));
        before[i] = after[i];
    });
}

void CheckText(const std::string& text) { Check(text.find(kMarker) == std::string::npos); }

void CheckItems(const std::vector<std::string>& items)
{
    Check(items.size() <= static_cast<size_t>(kListPopupMaxItems));
    for (const std::string& s : items)
        CheckText(s);
}

std::string Texts(void*, UINT) { return "text"; }

// The password fields, found by name once: looking for them through every
// field's name was made again for every input.
const std::vector<TextField>& PasswordFields()
{
    static const std::vector<TextField> fields = [] {
        std::vector<TextField> out;
        for (const FieldInfo& f : kAllFields)
            if (f.kind == Kind::Text && std::string(f.name).find("pass") != std::string::npos)
                out.push_back(TextField{f.name, f.at, f.width});
        return out;
    }();
    return fields;
}

void MarkPasswords(SetupImage& image)
{
    for (const TextField& field : PasswordFields())
        for (u32 i = field.at.first; i < field.at.count; ++i)
            image.SetText(field, kMarker, i);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetWriteFaultHook(&Fault);
    // The input's copies keep their storage from input to input: fresh
    // ones cost page faults that outweighed the steps.
    static std::vector<BYTE> all, image;
    all.resize(kHead + kImage + kEtc + kEtcEx);
    const size_t copied = std::min(size, all.size());
    std::memcpy(all.data(), data, copied);
    std::memset(all.data() + copied, 0, all.size() - copied);
    fuzzmarker::Scrub(&all, kMarker);
    const size_t used = std::min(size, all.size());
    FuzzedDataProvider script(data + used, size - used);

    OptionSnapshot snap;
    snap.hasSession = all[0] & 1;
    snap.etcValid = all[1] & 1;
    snap.channels = all[2];
    snap.recType = all[3];
    std::memcpy(snap.sysEtcInfo.data(), all.data() + kHead + kImage, kEtc);
    std::memcpy(snap.sysEtcInfoEx.data(), all.data() + kHead + kImage + kEtc, kEtcEx);
    image.assign(all.begin() + kHead, all.begin() + kHead + kImage);
    SetupImage img(image);
    MarkPasswords(img);

    PageContext ctx;
    ctx.text = &Texts;
    ctx.channels = std::clamp<int>(snap.channels, 0, 16);
    ctx.recType = snap.recType;
    const AlarmSaved saved = SaveAlarmValues(img);

    // The image as it was before each step, its storage kept, copied once
    // an input and brought up to date by each step's check.
    static std::vector<BYTE> before;
    before = image;
    // The protocol list (a hundred texts) comes from the option tables
    // alone, which no step changes: it is made and checked once an input,
    // for the kind of page of the first step that shows it. Both kinds an
    // input were a quarter of its cost; they read the same code at two
    // places of the tables, and the input chooses which.
    bool protocolsListed = false;
    while (script.remaining_bytes() > 0) {
        const int page = script.ConsumeIntegralInRange(0, 5);
        const int tab = script.ConsumeIntegralInRange(-1, 4);
        const int row = script.ConsumeIntegralInRange(-2, 17);
        const int item = script.ConsumeIntegralInRange(-2, 120);
        const int number = script.ConsumeIntegral<int>();
        const uint16_t markBits = script.ConsumeIntegral<uint16_t>();
        // The pages check only rows they show: at most 16. The list keeps
        // its storage from step to step, as a fresh one grown a row at a
        // time was several allocations a step.
        static std::vector<int> rows;
        rows.clear();
        if (row >= 0 && row < 16)
            rows.push_back(row);
        for (int i = 0; i < 16; ++i)
            if ((markBits >> i) & 1 && i != row)
                rows.push_back(i);

        if (page <= 1) {
            const bool controller = page == 1;
            const PtzFields f = controller ? ControllerFields() : ReceiverFields();
            const int r = controller ? 0 : row;
            static const std::vector<int> kControllerRow{0};
            const std::vector<int>& targets = controller ? kControllerRow : rows;
            if (r >= 0 && r < 16) {
                // The picker of the step's tab, or of all three when the tab
                // is none of them.
                for (int t = 0; t < 3; ++t) {
                    CheckText(PtzLabel(img, f, snap, ctx, t, static_cast<unsigned>(r)));
                    if (t == kTabProtocol && protocolsListed)
                        continue;
                    if (t == tab || tab < 0 || tab >= 3) {
                        CheckItems(PtzItems(img, f, snap, ctx, t, static_cast<unsigned>(r)).items);
                        protocolsListed = protocolsListed || t == kTabProtocol;
                    }
                }
                if (item % 2)
                    ChoosePtz(img, f, snap, ctx, tab, r, item / 2, targets);
                else
                    MovePtzId(img, f, targets, number);
            }
            CheckWrites(before, image, {{f.id->at.offset, f.id->at.offset + (controller ? 1u : 16u)},
                                        {f.protocol->at.offset, f.protocol->at.offset + (controller ? 1u : 16u)},
                                        {f.baud->at.offset, f.baud->at.offset + (controller ? 1u : 16u)}});
        } else if (page == 2) {
            for (int t = 0; t < 4; ++t)
                for (int r = 0; r < 16; ++r) {
                    const int pos = LimitPosition(img.Get(LimitField(t), static_cast<u32>(r)));
                    Check(pos >= 1 && pos <= 10);
                }
            const int v = MoveLimit(img, tab, rows, number);
            Check(v >= 1 && v <= 10);
            CheckWrites(before, image, {{4320, 4448}});
        } else if (page == 3) {
            CheckText(EtcValueText(ctx, img.Get(etc_value)));
            CheckText(EtcOnOffText(ctx, img.Get(etc_onoff)));
            const DWORD old = img.Get(etc_value);
            EnterEtcValue(img, number);
            ChooseEtcOnOff(img, item);
            const DWORD v = img.Get(etc_value);
            Check(v == old || (v >= 1 && v <= 60));
            CheckWrites(before, image, {{10188, 10192}, {10287, 10288}});
        } else if (page == 4) {
            CheckText(SmartLevelText(ctx, number % 100));
            CheckWrites(before, image, {});
        } else {
            const AlarmView v = ViewAlarm(img, ctx, tab);
            for (const std::string* s : {&v.name1, &v.value1, &v.name2, &v.value2})
                CheckText(*s);
            CheckItems(AlarmListItems(ctx, snap, tab, row));
            ChooseAlarm(img, saved, snap, tab, row, item);
            EnterAlarmDuration(img, tab, row, number);
            CheckWrites(before, image, {{10236, 10237}, {10240, 10244}, {10248, 10250}});
        }
    }
    return 0;
}

#endif
