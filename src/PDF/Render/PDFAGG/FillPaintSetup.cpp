/*
 * Turns one fill colour into marks on a channel list that outlives the fill and a channel table
 * that is rebuilt for each set-up. SetUpFillPaint resolves an indexed colour to its base space,
 * rebuilds the table, then sends each colorant to ProcessSeparation or NamedSeparation. Both
 * search the list in order and append on a miss, adding a table row at the same time. Rows are
 * matched to channels by position alone, so the table has to be rebuilt from the list before
 * colorants are looked up.
 */
#include "PDF/Render/PDFAGG/FillPaintSetup.h"

#include <cstring>
#include <memory>

#include "SDF/Obj.h"
#include "SDF/SharedResource.h"

namespace kzr { namespace PDF {

namespace fill_paint_detail {

const char* const kProcessNames[4] = {"Cyan", "Magenta", "Yellow", "Black"};

UInt8 SpecialKind(const SeparationPlane& p) { return p.is_none ? 1 : p.is_all ? 2 : 0; }

// Pushes to the four parallel vectors together so that a row index equals a list index. The
// position list in order is left to the caller, because a rebuilt row is not yet marked. The plane
// pointer is borrowed from the channel, so it holds only while that pixel buffer stays where it
// is.
void AppendRow(PaintChannelTable& t, SeparationPlane& p, bool used)
{
    t.planes.push_back(p.HasPixels() ? p.data.data() : nullptr);
    t.process.push_back(p.kind);
    t.used.push_back(used ? 1 : 0);
    t.special.push_back(SpecialKind(p));
}

// The table holds one row per channel of the list, none used.
void RebuildTable(SeparationOutput& out)
{
    ClearPaintChannels(out.table);
    for (UInt32 i = 0; i < out.list->Count(); ++i) {
        SeparationPlane& p = *out.list->At(i);
        AppendRow(out.table, p, false);
        out.table.all_none = out.table.all_none && p.is_none;
    }
}

// Colorant i of a Separation (its one name) or DeviceN (its name array)
// space, or null when the space has no such name.
const char* ColorantName(const ColorSpace& cs, bool device_n, UInt32 i)
{
    // Element 1 of the space's array holds the single name of a Separation or the name array of a
    // DeviceN, hence the minimum size of 2. A null result makes NamedSeparation append a fresh
    // unnamed channel.
    const SDF::SharedResource* res = cs.GetHandle().Get();
    SDF::Obj* arr = res ? res->GetSDFObj() : nullptr;
    if (!arr || !arr->IsArray() || arr->Size() < 2) return nullptr;
    SDF::Obj* item = arr->GetAt(1);
    if (device_n) {
        if (!item || !item->IsArray() || i >= item->Size()) return nullptr;
        item = item->GetAt(i);
    }
    return item && item->IsName() ? item->GetName() : nullptr;
}

}  // namespace fill_paint_detail

void ClearPaintChannels(PaintChannelTable& table)
{
    table.planes.clear();
    table.process.clear();
    table.used.clear();
    table.special.clear();
    table.order.clear();
    table.all_none = true;
}

// The emptiness tests come before the alternates are asked for. The change goes one way: a channel
// whose alternate has 1 component yields to a space whose alternate has 4, after which its own
// count is no longer 1 and it keeps that space.
bool PrefersColorSpace(const SeparationPlane& plane, const ColorSpace& cs)
{
    if (plane.colour_space.GetImpl() == cs.GetImpl()) return false;
    if (plane.colour_space.IsEmpty() || cs.IsEmpty()) return false;
    const ColorSpace mine = plane.colour_space.GetAlternateColorSpace();
    const ColorSpace theirs = cs.GetAlternateColorSpace();
    return !mine.IsEmpty() && !theirs.IsEmpty() && mine.GetComponentNum() == 1 && theirs.GetComponentNum() > 1;
}

SeparationPlane& ProcessSeparation(SeparationOutput& out, Int32 channel, const ColorSpace& cs, Int32 component)
{
    PaintChannelTable& t = out.table;
    for (UInt32 i = 0; i < out.list->Count(); ++i) {
        SeparationPlane& p = *out.list->At(i);
        if (p.kind != channel) continue;
        // A table with fewer rows than the list is tolerated: the position still enters order, but
        // no used flag is set. A found channel keeps its earlier colour space and component.
        if (i < t.used.size()) t.used[i] = 1;
        t.order.push_back(Int32(i));
        return p;
    }
    auto plane = std::make_unique<SeparationPlane>();
    plane->kind = channel;
    plane->name = fill_paint_detail::kProcessNames[channel & 3];
    plane->colour_space = cs;
    plane->component = component;
    plane->width = out.width;
    plane->height = out.height;
    SeparationPlane& p = *out.list->Append(std::move(plane));
    fill_paint_detail::AppendRow(t, p, true);
    t.order.push_back(Int32(out.list->Count() - 1));
    return p;
}

SeparationPlane& NamedSeparation(SeparationOutput& out, const char* name, const ColorSpace& cs, Int32 component)
{
    PaintChannelTable& t = out.table;
    const bool named = name && *name;
    if (named) {
        for (UInt32 i = 0; i < out.list->Count(); ++i) {
            SeparationPlane& p = *out.list->At(i);
            // Process channels are passed over even when their name matches, so a named Cyan
            // colorant never lands on the process cyan channel through this search.
            if (p.kind != -1 || p.name != name) continue;
            if (i < t.used.size()) t.used[i] = 1;
            t.order.push_back(Int32(i));
            if (PrefersColorSpace(p, cs)) {
                p.colour_space = cs;
                p.component = component;
            }
            return p;
        }
    }
    auto plane = std::make_unique<SeparationPlane>();
    plane->kind = -1;
    plane->name = named ? name : "";
    plane->is_none = plane->name == "None";
    plane->is_all = plane->name == "All";
    plane->colour_space = cs;
    plane->component = component;
    // Allocation comes before the append, so a throw here leaves both the list and the table
    // unchanged.
    plane->Resize(out.width, out.height);
    SeparationPlane& p = *out.list->Append(std::move(plane));
    fill_paint_detail::AppendRow(t, p, true);
    t.order.push_back(Int32(out.list->Count() - 1));
    // Needed only for an appended channel, since RebuildTable has already counted the ones found
    // in the list.
    t.all_none = t.all_none && p.is_none;
    return p;
}

void AdoptSeparations(SeparationOutput& out, const PlaneList& other)
{
    fill_paint_detail::RebuildTable(out);
    for (UInt32 i = 0; i < other.Count(); ++i) {
        const SeparationPlane& p = *other.At(i);
        // The component recorded for a channel is its position in the other list.
        NamedSeparation(out, p.name.c_str(), p.colour_space, Int32(i));
    }
}

void SetUpFillPaint(SeparationOutput& out, const ColorSpace& space, const Common::ColorComponents* colour_in,
                    Common::ColorComponents* process, Int32* count)
{
    using namespace fill_paint_detail;
    ColorSpace cs = space;
    int kind = cs.GetType();
    Common::ColorComponents colour;
    if (colour_in) colour = *colour_in;
    if (kind == ColorSpace::e_indexed) {
        const ColorSpace base = cs.GetBaseColorSpace();
        if (!base.IsEmpty()) {
            if (colour_in) {
                // Rounds to the nearest entry, so 2.6 looks up entry 3. Without a colour only the
                // space is replaced, and the base's type then selects the branch below.
                const Int64 index = Int64(colour[0] + 0.5);
                Common::ColorComponents entry;
                cs.GetBaseColor(UInt8(index & 0xFF), entry);
                colour = entry;
            }
            cs = base;
            kind = cs.GetType();
        }
    }
    const Int32* process_map = cs.GetCmykChannelMap();
    RebuildTable(out);
    bool all_none = out.table.all_none;
    const bool five = out.pixel_size == 5;
    Int32 handled = 0;

    if (kind == ColorSpace::e_separation) {
        if (process) process->Set4(0, 0, 0, 0);
        Int32 channel = -1;
        if (process_map) {
            // The first non-zero flag wins. The tint then goes to slot 0 of process, whichever
            // channel was chosen.
            for (Int32 p = 0; p < 4 && channel < 0; ++p)
                if (process_map[p]) channel = p;
        }
        if (channel >= 0) {
            if (process && colour_in) process->Set(0, colour[0]);
            handled = 1;
            ProcessSeparation(out, channel, cs, five ? -1 : 0);
            all_none = false;
        } else {
            handled = 0;
            const char* name = ColorantName(cs, false, 0);
            NamedSeparation(out, name, cs, 0);
            if (all_none) all_none = name && std::strcmp(name, "None") == 0;
        }
    } else if (kind == ColorSpace::e_device_n) {
        const int n = cs.GetComponentNum();
        Common::ColorComponents work;
        if (colour_in) {
            if (n > 4) {
                if (process) process->SetCount(n);
                work.SetCount(n);
            }
            const int have = colour.GetCount();
            for (int i = 0; i < n; ++i) work.Set(i, i < have ? colour[i] : 0.0);
            if (process)
                for (int i = 0; i < n; ++i) process->Set(i, 0);
        }
        const Int32* to_process = cs.GetChannelCmykMap();
        std::vector<bool> is_process(size_t(n > 0 ? n : 0), false);
        double process_values[4] = {0, 0, 0, 0};
        Int32 process_count = 0;
        // Process values are gathered by channel first and written out in component order later.
        // With to_process {3, -1, 0} and work {0.2, 0.5, 0.7}, slots 3 and 0 take 0.2 and 0.7, and
        // process ends as 0.2, 0.5, 0.7. If two components map to one channel, the later value is
        // written for both.
        if (process_map && to_process) {
            for (int i = 0; i < n; ++i) {
                const Int32 ch = to_process[i];
                if (ch < 0 || ch > 3) continue;
                is_process[size_t(i)] = true;
                ++process_count;
                if (process && colour_in) process_values[ch] = work[i];
            }
        }
        handled = process_count;
        int j = 0, k = 0;
        for (int i = 0; i < n; ++i) {
            if (is_process[size_t(i)]) {
                const Int32 ch = to_process[i];
                if (process && colour_in) process->Set(j++, process_values[ch]);
                // k counts process components only, while a named channel records its full index
                // i. For the map {3, -1, 0} the process components are 0 and 1, or -1 for both
                // with five-byte pixels.
                ProcessSeparation(out, ch, cs, five ? -1 : k);
                ++k;
                all_none = false;
            } else {
                ++handled;
                if (process && colour_in) process->Set(j++, work[i]);
                const char* name = ColorantName(cs, true, UInt32(i));
                SeparationPlane& p = NamedSeparation(out, name, cs, i);
                p.is_all = false;
                if (all_none) all_none = name && std::strcmp(name, "None") == 0;
            }
        }
    }
    if (count) *count = handled;
    // The table's own flag may have dropped during an append, so both must hold: one channel or
    // colorant other than None clears the result.
    out.table.all_none = all_none && out.table.all_none;
}

}}  // namespace kzr::PDF
