/*
 * Turns a PageSpec's row table and a setup image into the rows a page shows, and writes one row's
 * value back. LoadRows reads each row through ReadRow and formats it through ValueText, skipping
 * rows that the version gate or the visible hook rejects. WriteRow stores a value and runs the
 * row's hook, while RowsToWrite decides which checked rows share a change. WriteSet lists the
 * offsets such a write may touch.
 */
#include "setup/SetupModel.h"

#include <algorithm>
#include <cstdio>

using setupdb::SetupImage;

std::string ItemText(const std::vector<std::string>& items, DWORD v)
{
    return v < items.size() ? items[v] : std::string();
}

DWORD DurationChoices(int item)
{
    static const DWORD seconds[10] = {5, 10, 30, 60, 90, 120, 150, 180, 210, 240};
    // Item 3 gives 60 seconds; an index such as -1 or 10 gives 5.
    return item >= 0 && item < 10 ? seconds[item] : 5;
}

DWORD ReadRow(const RowSpec& row, const SetupImage& image, UINT index)
{
    // A 32-bit field, when set, takes precedence over the row's byte field.
    if (row.word)
        return image.Get(*row.word, index);
    return image.Get(row.byte, index);
}

DWORD StoredForItem(const RowSpec& row, int item) { return row.store ? row.store(item) : static_cast<DWORD>(item); }

std::string ValueText(const PageContext& ctx, const RowSpec& row, const std::vector<std::string>& items, DWORD stored)
{
    if (row.show)
        return row.show(ctx, row, items, stored);
    return ItemText(items, stored);
}

std::vector<RowState> LoadRows(const PageSpec& page, const SetupImage& image, const PageContext& ctx)
{
    std::vector<RowState> out;
    // On a per-channel page only rows[0] is used, repeated once for each of the sixteen possible
    // channels.
    const int specs = page.perChannel ? (page.rows.empty() ? 0 : 1) : static_cast<int>(page.rows.size());
    const int count = page.perChannel ? kSetupMaxRows : specs;
    out.reserve(static_cast<size_t>(count));
    // A list's items depend on its row spec alone: the rows of a
    // per-channel page share one list, made once.
    const RowSpec* itemsOf = nullptr;
    std::vector<std::string> items;
    // slot counts only rows that pass the gates, so a skipped row leaves no gap on screen.
    int slot = 0;
    for (int r = 0; r < count; ++r) {
        const int s = page.perChannel ? 0 : r;
        const RowSpec& spec = page.rows[static_cast<size_t>(s)];
        if (!ctx.AtLeast(spec.gateMajor, spec.gateMinor) || (spec.visible && !spec.visible(ctx)))
            continue; // neither read nor written
        RowState st;
        st.spec = s;
        st.index = page.perChannel ? static_cast<UINT>(r) : 0;
        st.slot = slot++;
        // Per-channel rows at or past ctx.channels are still loaded; only their shown flag is
        // cleared.
        st.shown = !page.perChannel || r < ctx.channels;
        if (spec.captionFn)
            st.caption = spec.captionFn(ctx, spec, r);
        else if (page.perChannel) {
            char text[300];
            // The two-digit channel number is appended to the caption text, so row 4 with caption
            // text T becomes T05; caption 0 takes text 5152.
            std::snprintf(text, sizeof text, "%s%02d", ctx.Text(spec.caption ? spec.caption : 5152).c_str(), r + 1);
            st.caption = text;
        } else
            st.caption = ctx.Text(spec.caption);
        // Per-channel rows number their controls by channel, other rows by slot, giving caption
        // ids 790 + i and value ids 806 + i unless the spec names its own.
        const int i = page.perChannel ? r : st.slot;
        st.captionId = spec.captionId ? spec.captionId : IDC_SETUP_CAPTION + i;
        st.valueId = spec.valueId ? spec.valueId : IDC_SETUP_VALUE + i;
        // A pair value lets rows share On/Off button ids; -1 uses the row's own number.
        st.onId = IDC_SETUP_ON + (spec.pair >= 0 ? spec.pair : i);
        st.offId = IDC_SETUP_OFF + (spec.pair >= 0 ? spec.pair : i);
        switch (spec.kind) {
        case RowKind::OnOff:
            // Anything but 1 shows Off and stays as stored until a press.
            st.on = ReadRow(spec, image, st.index) == 1 ? 1 : 0;
            break;
        case RowKind::List:
            // The list is rebuilt only when the spec changes, so a per-channel page builds it once
            // for all sixteen rows.
            if (itemsOf != &spec) {
                items = spec.items ? spec.items(ctx, spec) : std::vector<std::string>();
                itemsOf = &spec;
            }
            st.value = ValueText(ctx, spec, items, ReadRow(spec, image, st.index));
            break;
        case RowKind::Link:
            st.value = ctx.Text(spec.linkText);
            break;
        }
        out.push_back(std::move(st));
    }
    return out;
}

std::vector<int> RowsToWrite(const std::vector<bool>& checked, int row, int bound,
                             bool (*eligible)(const void* cookie, int row), const void* cookie)
{
    std::vector<int> rows;
    if (row < 0)
        return rows;
    // A row counts as checked only when it is below bound, within the vector, and accepted by
    // eligible.
    const auto isChecked = [&](int i) {
        return i < bound && i < static_cast<int>(checked.size()) && checked[i] && (!eligible || eligible(cookie, i));
    };
    // Example: checked {1,0,1,1}, row 2, bound 4 gives rows 0, 2 and 3; with row 2 unchecked only
    // 2. The loop runs to row + 1 so a row at or past bound is still returned, alone.
    for (int i = 0; i < std::max(bound, row + 1); ++i)
        if (i == row || (isChecked(row) && isChecked(i)))
            rows.push_back(i);
    return rows;
}

DWORD WriteRow(const PageSpec& page, SetupImage& image, const RowState& row, DWORD value)
{
    const RowSpec& spec = page.rows[static_cast<size_t>(row.spec)];
    if (spec.word)
        image.Set(*spec.word, value, row.index);
    else
        image.Set(spec.byte, static_cast<BYTE>(value), row.index);
    if (spec.onWrite)
        spec.onWrite(image, row.index, value);
    return value;
}

std::vector<UINT> WriteSet(const RowSpec& spec, const RowState& row)
{
    std::vector<UINT> offsets;
    const setupdb::Layout& at = spec.word ? spec.word->at : spec.byte.at;
    // A 32-bit field at offset 100 yields offsets 100 to 103; a byte field yields its single
    // offset.
    const UINT width = spec.word ? 4 : 1;
    if (at.Has(row.index, 0))
        for (UINT k = 0; k < width; ++k)
            offsets.push_back(at.At(row.index) + k);
    if (spec.sideEffects)
        spec.sideEffects(row.index, offsets);
    return offsets;
}
