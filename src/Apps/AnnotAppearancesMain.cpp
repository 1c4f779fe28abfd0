// annot-appearances: regenerates the normal appearance of every drawn
// annotation of a PDF and saves the file, for comparing our appearance
// generators with the file's own appearances and with other readers'
// (scripts/appearance-compare). A measuring tool, built with the program
// and not installed.
//   annot-appearances [--password P] [--strip] [--list] FILE [OUT]
// The kinds handled: Square, Circle, Polygon, PolyLine, Ink, Highlight,
// Underline, StrikeOut, Squiggly, Caret, Link, Text, Sound, FileAttachment,
// Line, Stamp, Redact, FreeText and Widget (not pop-ups). Each such
// annotation but a widget loses its /AP and gets a new normal appearance
// from its kind's generator, as if the file had never had one. A widget
// keeps its /AP while its field's generator runs: a button's state names
// are the keys of /AP /N, and a text field reuses a background whose box
// fits. --strip only removes /AP (other readers then draw their own). OUT
// receives the document (a full save); without OUT nothing is written.
// --list prints one tab-separated row per handled annotation after a header
// line: page, index in the page's /Annots (from 0), subtype, the normalised
// rectangle after the operation (x1 y1 x2 y2), its flags (/F), whether it
// had a normal appearance in the file (not one the open drew for a form
// with /NeedAppearances) and has one after (1 or 0), "ok" or the
// failure of its generator on one line, and for a widget its field's type
// (Tx, Ch.combo, Ch.list, Btn.push, Btn.check, Btn.radio, Sig; "none"
// without /FT up its parents), "-" for the other kinds.
// --help (-h) writes the usage; a failure is one line "annot-appearances:
// ..." on standard error. Exit status: 0 done (a failing generator is
// listed, not fatal; also after --help), 1 bad arguments, 2 the document
// could not be read or saved.
#include <cstdio>
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <set>
#include <string>

#include "Apps/ToolMain.h"
#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Content/DAParser.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/StreamDocServices.h"

namespace {

using namespace kzr;

constexpr const char* kName = "annot-appearances";
constexpr const char* kUsage = "Usage: annot-appearances [--password P] [--strip] [--list] FILE [OUT]";

bool IsDrawnKind(int type)
{
    switch (type) {
        case PDF::Annot::e_Square: case PDF::Annot::e_Circle: case PDF::Annot::e_Polygon:
        case PDF::Annot::e_Polyline: case PDF::Annot::e_Ink: case PDF::Annot::e_Highlight:
        case PDF::Annot::e_Underline: case PDF::Annot::e_StrikeOut: case PDF::Annot::e_Squiggly:
        case PDF::Annot::e_Caret: case PDF::Annot::e_Link: case PDF::Annot::e_Text:
        case PDF::Annot::e_Sound: case PDF::Annot::e_FileAttachment: case PDF::Annot::e_Line:
        case PDF::Annot::e_Stamp: case PDF::Annot::e_Redact: case PDF::Annot::e_FreeText:
        case PDF::Annot::e_Widget:
            return true;
        default:
            return false;
    }
}

// Refreshes an annotation that has no /AP any more through the refresh
// framework, so that its kind's generator writes a new stream and sets /AP /N.
void RegenerateAppearance(SDF::Obj* dict)
{
    PDF::AppearanceRefreshOptions options;
    PDF::Annot(dict).RefreshAppearance(options, nullptr);
}

std::string SubtypeName(SDF::Obj* dict)
{
    SDF::Obj* subtype = dict->FindObj(SDF::Name("Subtype"));
    return subtype && subtype->IsName() ? subtype->GetName() : "?";
}

// The field type column of --list.
std::string FieldTypeName(SDF::Obj* dict)
{
    if (PDF::Annot(dict).GetType() != PDF::Annot::e_Widget) return "-";
    try {
        const PDF::Field field = PDF::Annots::Widget(dict).GetField();
        if (!field.IsValid()) return "none";
        switch (field.GetType()) {
            case PDF::Field::e_text: return "Tx";
            case PDF::Field::e_choice: return field.GetFlag(PDF::Field::e_combo) ? "Ch.combo" : "Ch.list";
            case PDF::Field::e_button: return "Btn.push";
            case PDF::Field::e_check: return "Btn.check";
            case PDF::Field::e_radio: return "Btn.radio";
            case PDF::Field::e_signature: return "Sig";
            default: return "none";
        }
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return "none";
    }
}

std::string ListRow(int page, int index, SDF::Obj* dict, bool had, const std::string& status)
{
    const PDF::Annot annot(dict);
    std::string rect = "-1\t-1\t-1\t-1";
    int flags = 0;
    bool has = false;
    try {
        const PDF::Rect r = annot.GetRect();
        char buf[200];
        std::snprintf(buf, sizeof buf, "%.3f\t%.3f\t%.3f\t%.3f", r.x1, r.y1, r.x2, r.y2);
        rect = buf;
        flags = annot.GetFlags();
        has = annot.GetAppearance() != nullptr;
    } catch (const Common::Exception&) {
    }
    return std::to_string(page) + "\t" + std::to_string(index) + "\t" + SubtypeName(dict) + "\t" + rect + "\t" +
           std::to_string(flags) + "\t" + (had ? "1" : "0") + "\t" + (has ? "1" : "0") + "\t" + status + "\t" +
           FieldTypeName(dict) + "\n";
}

int Run(int argc, char** argv)
{
    std::string password;
    bool strip = false;
    bool list = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string opt = argv[i];
        if (Apps::IsHelpOption(opt)) return Apps::ShowUsage(kUsage);
        if (opt == "--password") {
            if (++i == argc) return Apps::ArgumentError(kName, opt + " needs a value");
            password = argv[i];
        } else if (opt == "--strip") {
            strip = true;
        } else if (opt == "--list") {
            list = true;
        } else if (opt.size() > 1 && opt[0] == '-') {
            return Apps::ArgumentError(kName, "unknown option " + opt);
        } else {
            break;
        }
    }
    if (argc - i < 1 || argc - i > 2) return Apps::UsageError(kUsage);
    const std::string file = argv[i];
    const std::string out_path = argc - i > 1 ? argv[i + 1] : "";

    // Every appearance is a new small stream that the generators write and
    // then read back (a text field's background before its text): through
    // the temporary file each of them costs seeks, a flush and a reopened
    // reader. The document is held whole until it is saved anyway.
    SDF::SetDiskCachingEnabledByDefault(false);
#if defined(__GLIBC__)
    // The document's many small objects are freed in one sweep at the end,
    // where each large block freed first merges every small free chunk of
    // the allocator's fast lists; without those lists the sweep costs less
    // than it saves.
    mallopt(M_MXFAST, 0);
#endif
    // Which annotations have an /AP in the file: the open draws the fields
    // of a form that asks for it (/NeedAppearances) before anything here.
    std::set<const SDF::Obj*> had_ap;
    const auto note_appearances = [&had_ap](PDF::PDFDoc& doc) {
        const PDF::PageIterator end = doc.GetPageEnd();
        for (PDF::PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
            SDF::Obj* page = it.Current().GetSDFObj();
            for (int index = 0, count = PDF::Page::GetNumAnnots(page); index < count; ++index) {
                SDF::Obj* dict = PDF::Page::GetAnnot(page, unsigned(index));
                try {
                    const PDF::Annot annot(dict);
                    if (annot.IsValid() && annot.GetAppearance() != nullptr) had_ap.insert(dict);
                } catch (const Common::Exception& e) {
                    if (Common::IsResourceFailure(e)) throw;
                }
            }
        }
    };
    std::unique_ptr<PDF::PDFDoc> opened = Apps::OpenDocument(kName, file, password, note_appearances);
    if (!opened) return Apps::kToolUnreadable;
    PDF::PDFDoc& doc = *opened;
    // Most fields share a few DA strings and measure the same few glyphs.
    const PDF::FieldDAReuse da_reuse;
    const PDF::GlyphOutlineReuse outline_reuse;
    if (list) std::fputs("page\tindex\tsubtype\tx1\ty1\tx2\ty2\tflags\thad_ap\thas_ap\tstatus\tfield\n", stdout);
    int number = 1;
    const PDF::PageIterator end = doc.GetPageEnd();
    for (PDF::PageIterator it = doc.GetPageIterator(); it != end; it.Next(), ++number) {
        SDF::Obj* page = it.Current().GetSDFObj();
        const int count = PDF::Page::GetNumAnnots(page);
        for (int index = 0; index < count; ++index) {
            SDF::Obj* dict = PDF::Page::GetAnnot(page, unsigned(index));
            int type = PDF::Annot::e_Unknown;
            bool had = false;
            try {
                const PDF::Annot annot(dict);
                if (!annot.IsValid()) continue;
                type = annot.GetType();
                if (!IsDrawnKind(type)) continue;
                had = had_ap.count(dict) != 0;
            } catch (const Common::Exception&) {
                continue;
            }
            std::string status = "ok";
            try {
                if (strip || type != PDF::Annot::e_Widget) dict->Erase(SDF::Name("AP"));
                if (!strip) RegenerateAppearance(dict);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                status = Apps::OneLine(e.what());
            }
            if (list) std::fputs(ListRow(number, index, dict, had, status).c_str(), stdout);
        }
    }
    if (!out_path.empty() && !Apps::SaveDocument(kName, doc, out_path)) return Apps::kToolUnreadable;
    Apps::LeaveDocumentToExit(opened);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}
