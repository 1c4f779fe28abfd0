// flow-render: flow documents from the command line, the measuring tool of
// the flow layout's property streams. Built with the program and not
// installed.
//   flow-render [--flags N] -o OUT FILE
// reads FILE, a flow document in the properties form (JSON, as a tree
// serializer writes it: the root group's properties, its sections and their
// content, named objects under "Resources"), rebuilds the document through
// the objects' settable properties and writes it back as OUT with the
// writing flags N (0 by default; 1 writes every value, also defaults).
//   flow-render --dump-tree FILE
// writes the document's structure dump on standard output instead.
//   flow-render --rich-text [--default-style CSS] (--dump-tree | --glyphs) IN.xhtml
// reads IN.xhtml as the rich text of an annotation (markup, or plain text
// when it does not begin with "<"), with CSS as its default style, and writes
// the document it makes: paragraphs with their alignment, direction and list
// labels, runs with their text and the style layout uses (face, bold, italic,
// size, colour, underline, strike-through) and line-break signals; with
// --glyphs each run also shaped on the installed font chosen for its style
// (glyph, cluster byte offset and length, advance and offsets in 1/40 pt).
//   flow-render --lists --dump-tree FILE
// reads FILE, one ordered list a line given as the levels (0 to 8) of its
// items, and writes the same paragraph dump of a document holding the lists
// one after the other: item N (counted from 0 over all lists) is a paragraph
// "itemN" whose label the list numbers with the level templates "{0}.",
// "{0}.{1}.", ... (each level restarting below the one above).
//   flow-render --elements [--allow-files DIR] -o OUT.pdf FILE
// replays FILE, an element stream in its JSON form (Layout/Stream/
// ElementStreamJson.h), through a recorder into the PDF output in page mode
// and saves the new document as OUT.pdf; font files named in FILE are read
// only under DIR.
//   flow-render --paginate [--rich-text [--default-style CSS]] [--page-size W H]
//               [--margins LEFT TOP RIGHT BOTTOM] -o OUT.pdf IN
// lays the document out on pages and writes them as a new PDF: IN is the
// properties JSON form (as for -o), or with --rich-text rich text as for
// --dump-tree (markup, or plain text with one paragraph a line) under the
// default style CSS. Sizes are in points; --page-size and --margins apply to
// every section (the rich text's default page is 612 x 792 with 72 margins).
// The same IN and options give the same bytes.
//   flow-render --template IN.json --data DATA.json [--allow-files DIR] [--allow-network]
//               (--dump-tree | -o OUT.json | --paginate [--page-size W H] [--margins L T R B] -o OUT.pdf)
// reads IN.json as for -o, fills its template nodes from DATA.json (an
// object: each template node takes the value under its tag, in document
// order; nodes whose tag it lacks stay as they are) and writes the filled
// document: its dump, its properties form or its pages. Images named by the
// data are read only under DIR (files) and, with --allow-network, over
// http and https; data URIs always.
//   flow-render (--html IN.html | --markdown IN.md) --dump-tree
// writes IN as a template's markup into a paragraph of a new document (whose
// paragraph styles "Heading1" to "Heading6" exist) and dumps the paragraphs,
// one JSON object a line: the heading level (0 for none), the list level
// (-1 for none) and list id, whether it holds a rule, and its runs with
// text, bold, italic, underline, strike-through, colour and link target.
// A template error is one line and status 2.
// --help (-h) writes the usage; a failure is one line "flow-render: ..." on
// standard error. Exit status: 0 done (also after --help), 1 bad arguments,
// 2 FILE could not be read (missing, too large, malformed JSON, an unknown
// type), OUT not written, or the layout stopped short (content that cannot
// be paginated, the page cap): then OUT still holds the pages laid out.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Apps/ToolMain.h"
#include "Common/RefCounted.h"
#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Common/WorkerVar.h"
#include "Layout/Markup/SimpleTemplateNode.h"
#include "Common/RichTextDefaults.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Markup/MarkupWriter.h"
#include "Layout/Markup/TemplateCss.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/FlowDocumentProperties.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/RichText/RC2Flow.h"
#include "Layout/Style/FontResolution.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "FontSupport/FontConfigFontProvider.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/ResourcePolicy.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/ElementStreamJson.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

constexpr const char* kName = "flow-render";
constexpr const char* kUsage =
    "Usage: flow-render [--flags N] -o OUT FILE | flow-render --dump-tree FILE\n"
    "  -o OUT       the document read from FILE (properties JSON) written back as OUT with the writing flags N\n"
    "  --dump-tree  the document's structure dump on standard output\n"
    "  --elements [--allow-files DIR] -o OUT.pdf FILE: the element stream FILE (JSON) as a new PDF, fonts and images read under DIR\n"
    "  --rich-text [--default-style CSS] (--dump-tree | --glyphs) IN.xhtml: the document the rich text IN makes,\n"
    "               its runs with their styles (and with --glyphs shaped on the installed fonts)\n"
    "  --lists --dump-tree FILE: ordered lists, one a line as the levels of its items, numbered and dumped\n"
    "  --paginate [--rich-text [--default-style CSS]] [--page-size W H] [--margins L T R B] -o OUT.pdf IN:\n"
    "               the document IN (properties JSON, or rich or plain text) laid out on pages as a new PDF\n"
    "  (--html IN.html | --markdown IN.md) --dump-tree: the paragraphs a template's markup IN makes\n"
    "  --template IN.json --data DATA.json [--allow-files DIR] [--allow-network] (--dump-tree | -o OUT.json |\n"
    "               --paginate [page options] -o OUT.pdf): the document IN with its template nodes filled from DATA";

bool ReadInput(const std::string& path, std::string& text) {
    if (!Apps::CheckInputFile(kName, path)) return false;
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<unsigned long long>(size) > Layout::Limits::kMaxPropertyStreamBytes) {
        Apps::WriteFileProblem(kName, path, size < 0 ? "cannot be read" : "is larger than the limit of 64 MiB");
        return false;
    }
    in.seekg(0, std::ios::beg);
    text.resize(static_cast<std::size_t>(size));
    if (size && !in.read(&text[0], size)) {
        Apps::WriteFileProblem(kName, path, "cannot be read");
        return false;
    }
    return true;
}

bool WriteOutput(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.close();
    if (!out) {
        Apps::WriteFileProblem(kName, path, std::string("cannot be written: ") + std::strerror(errno));
        return false;
    }
    return true;
}

// A new document filled through the flow output in page mode by fill (which
// may throw for a bad input: one line then, status 2), its last page closed
// and saved at output. A new document records when it was made: the same
// input must give the same bytes, so the dates go.
template <class Fill>
int WriteFlowPdf(const std::string& input, const std::string& output, const Layout::ResourcePolicy* policy,
                 Fill fill) {
    auto sdf = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    PDF::PDFDoc doc(sdf.Get());
    std::string stopped;
    {
        PDF::ElementWriter writer;
        PDF::FlowToPDFStream stream(doc, writer);
        stream.SetPageMode(true);
        if (policy) stream.SetImagePolicy(*policy);
        try {
            if (!fill(stream)) return Apps::kToolUnreadable;
            // A stream that leaves its last page open still gets that page.
            if (stream.IsPageOpen()) stream.EndPage();
        } catch (const Layout::PaginationErrorException& e) {
            // The pages laid out before the layout gave up are kept, and
            // the run still fails.
            if (stream.IsPageOpen()) stream.EndPage();
            stopped = Apps::ProblemText(e);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Apps::WriteFileProblem(kName, input, Apps::ProblemText(e));
            return Apps::kToolUnreadable;
        }
    }
    if (SDF::Obj* info = sdf->GetTrailer()->FindObj(SDF::Name("Info")); info && info->IsDict()) {
        info->Erase(SDF::Name("CreationDate"));
        info->Erase(SDF::Name("ModDate"));
    }
    if (!Apps::SaveDocument(kName, doc, output)) return Apps::kToolUnreadable;
    if (stopped.empty()) return 0;
    Apps::WriteFileProblem(kName, input, stopped + "; the pages laid out so far are in " + output);
    return Apps::kToolUnreadable;
}

// The element stream in text, recorded and replayed into a page-mode PDF
// output on a new document, saved at output.
int RenderElements(const std::string& input, const std::string& text, const std::string& output,
                   const std::string& files) {
    Layout::ResourcePolicy policy;
    if (!files.empty() && !policy.AllowFilesUnder(files)) {
        return Apps::ArgumentError(kName, "no folder " + files);
    }
    return WriteFlowPdf(input, output, &policy, [&](PDF::FlowToPDFStream& stream) {
        // The stream is recorded first and replayed as records, as the
        // layout's own content reaches the output.
        Layout::ElementStreamJsonReader reader(&policy);
        reader.RequirePages(true);
        Layout::ContentBufferSink recorder;
        reader.Replay(StringRef(text.data(), static_cast<UInt32>(text.size())), recorder);
        stream.AddElements(static_cast<const Layout::ContentBufferSink&>(recorder).SavedStream(false));
        return true;
    });
}

// ---- pages ---------------------------------------------------------------------------

// Page geometry asked for on the command line; a negative value is not given.
struct PageOptions {
    double width = -1, height = -1;
    double margins[4] = {-1, -1, -1, -1};
};

void ApplyPageOptions(const PageOptions& page, Layout::iSectionDescription& d) {
    if (page.width > 0) d.SetPageSize(page.width, page.height);
    if (page.margins[0] >= 0) d.SetMargins(page.margins[0], page.margins[1], page.margins[2], page.margins[3]);
}

// The options reach the default description and every body section that
// has one of its own, so no section keeps a page the user overrode.
void ApplyPageOptions(const PageOptions& page, Layout::SimpleFlowDocument& document) {
    Layout::iPaginationDescription& description = document.CurrentDescription();
    ApplyPageOptions(page, description.DefaultDescription());
    UInt64 seen = 0;
    for (Layout::iContentElement* child = document.RootNode().FirstChild(); child && seen < Layout::Limits::kMaxElements;
         child = child->Next(), ++seen) {
        Layout::iContentNode* node = child->AsContentNode();
        if (node && Layout::DocumentSection::FromNode(node) && description.DescriptionOf(node))
            ApplyPageOptions(page, description.DescriptionForEdit(node));
    }
}

// Lays the document out through the PDF output on a new document saved at
// output.
int RenderPages(const std::string& input, Layout::SimpleFlowDocument& document, const PageOptions& page,
                const std::string& output) {
    ApplyPageOptions(page, document);
    return WriteFlowPdf(input, output, nullptr, [&](PDF::FlowToPDFStream& stream) {
        Layout::PaginationSettings settings;
        settings.SetFontData(Layout::BuiltInFontData());
        if (Layout::PaginateAll(document, document.CurrentDescription(), stream, settings)) return true;
        Apps::WriteFileProblem(kName, input, "could not be laid out");
        return false;
    });
}

// ---- rich text -----------------------------------------------------------------------

void PutJsonString(std::ostream& out, StringRef text) {
    static const char kHex[] = "0123456789abcdef";
    out << '"';
    for (UInt32 i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text.data()[i]);
        if (c == '"' || c == '\\') {
            out << '\\' << c;
        } else if (c < 0x20) {
            out << "\\u00" << kHex[c >> 4] << kHex[c & 15];
        } else {
            out << c;
        }
    }
    out << '"';
}

std::string HexColor(UInt32 argb) {
    char text[12];
    std::snprintf(text, sizeof text, "#%08X", argb);
    return text;
}

// Sizes as the style holds them, without a trailing ".0" for whole points.
std::string Number(double value) {
    std::ostringstream out;
    out.precision(10);
    out << value;
    return out.str();
}

// Shapes run text on the installed font fontconfig picks for a style; faces
// are kept per font file.
class RunShaper {
public:
    RunShaper() : m_library(FT::GetFreeTypeLibrary()) {}

    // False when no font is installed for the style.
    bool Shape(const Layout::iTextStyle& style, StringRef text, bool rtl, std::ostream& out) {
        if (!m_library) return false;
        FontRequest request;
        Layout::BuildFontRequest(style, request, nullptr);
        PDF::SystemFontChoice choice;
        if (!PDF::ChooseSystemFont(request, choice)) return false;
        FT::FreeTypeFace* face = FaceFor(choice);
        if (!face) return false;
        Layout::ShapingScratch scratch;
        Layout::ShapeSettings settings;
        // The measuring size is 64000 units to the em.
        settings.scale = style.GetFontSize() * 40 / 64000.0;
        settings.rtl = rtl;
        const Layout::ShapedText shaped =
            Layout::ShapeTextWithFace(scratch, std::string_view(text.data(), text.size()), *face, style, settings);
        out << ", \"Face\": ";
        PutJsonString(out, StringRef(choice.family));
        out << ", \"FaceStyle\": ";
        PutJsonString(out, StringRef(choice.style));
        out << ", \"Glyphs\": [";
        for (UInt32 i = 0; i < shaped.count; ++i) {
            const Layout::GlyphRecord& g = shaped.glyphs[i];
            if (i) out << ", ";
            out << "[" << g.glyph << ", " << g.codepoint << ", " << g.cluster_length << ", "
                << Layout::RoundHalfEvenSaturated(g.advance * settings.scale) << ", "
                << Layout::RoundHalfEvenSaturated(g.x * settings.scale) << ", "
                << Layout::RoundHalfEvenSaturated(g.y * settings.scale) << "]";
        }
        out << "]";
        return true;
    }

private:
    FT::FreeTypeFace* FaceFor(const PDF::SystemFontChoice& choice) {
        const std::string key = choice.file + "#" + std::to_string(choice.index);
        for (auto& known : m_faces)
            if (known.first == key) return known.second.get();
        std::ifstream in(choice.file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty() || bytes.size() > Layout::Limits::kMaxPropertyStreamBytes) return nullptr;
        auto data = std::make_shared<FT::FontData>();
        data->Allocate(static_cast<UInt32>(bytes.size()));
        std::memcpy(data->GetData(), bytes.data(), bytes.size());
        m_faces.emplace_back(key, std::make_unique<FT::FreeTypeFace>(*m_library, data, FT::kMeasuringSizeKey));
        return m_faces.back().second.get();
    }

    std::shared_ptr<FT::FreeTypeLibrary> m_library;
    std::vector<std::pair<std::string, std::unique_ptr<FT::FreeTypeFace>>> m_faces;
};

void DumpRun(const Layout::SimpleTextRun& run, bool rtl, RunShaper* shaper, std::ostream& out) {
    out << "{\"Text\": ";
    PutJsonString(out, run.GetText());
    const Layout::StyleHandle handle = run.ResolveRunStyle();
    if (const Layout::iTextStyle* style = handle.TextStyle()) {
        out << ", \"Font\": ";
        PutJsonString(out, style->GetFontFace());
        out << ", \"Bold\": " << (style->GetBold() ? "true" : "false")
            << ", \"Italic\": " << (style->GetItalic() ? "true" : "false")
            << ", \"Size\": " << Number(style->GetFontSize())
            << ", \"Color\": \"" << HexColor(style->GetColor().argb) << "\""
            << ", \"Underline\": " << style->GetUnderlineStyle()
            << ", \"StrikeThrough\": " << (style->GetStrikeThrough() ? "true" : "false");
        if (style->GetSuperScript()) out << ", \"SuperScript\": true";
        if (style->GetSubScript()) out << ", \"SubScript\": true";
        if (shaper && run.GetText().size() && !shaper->Shape(*style, run.GetText(), rtl, out))
            out << ", \"Glyphs\": null";
    }
    out << "}";
}

void DumpParagraph(Layout::SimpleParagraph& paragraph, RunShaper* shaper, std::ostream& out) {
    const Layout::iParagraphStyle* style = paragraph.GetStyleHandle().ParagraphStyle();
    const bool rtl = style && style->GetDisplayRtl();
    out << "    {\"Align\": " << (style ? int(style->GetJustification()) : 0)
        << ", \"RightToLeft\": " << (rtl ? "true" : "false");
    if (Layout::SimpleListItemInfo* info = paragraph.GetListItemInfo()) {
        out << ", \"Level\": " << info->GetLevel() << ", \"Label\": ";
        PutJsonString(out, info->GetLabel());
    }
    out << ", \"Items\": [";
    bool first = true;
    for (const Layout::iContentElement* child = paragraph.FirstChild(); child; child = child->NextElement()) {
        if (child->IsKind(Layout::TypeId::kTextRun)) {
            out << (first ? "\n      " : ",\n      ");
            DumpRun(static_cast<const Layout::SimpleTextRun&>(*child), rtl, shaper, out);
        } else if (child->IsKind(Layout::TypeId::kSignal)) {
            out << (first ? "\n      " : ",\n      ");
            out << "{\"Signal\": " << static_cast<const Layout::SimpleSignal*>(child)->GetKind() << "}";
        } else {
            continue;
        }
        first = false;
    }
    out << (first ? "]}" : "]}");
}

// Paragraphs in document order, wherever they sit (sections, the box of a
// vertical alignment); nested paragraphs after their holder.
std::vector<Layout::SimpleParagraph*> DocumentParagraphs(Layout::SimpleFlowDocument& document) {
    std::vector<Layout::SimpleParagraph*> paragraphs;
    std::vector<Layout::iContentElement*> stack;
    if (Layout::iContentElement* first = document.RootNode().FirstChild()) stack.push_back(first);
    while (!stack.empty()) {
        Layout::iContentElement* element = stack.back();
        stack.pop_back();
        if (element->Next()) stack.push_back(element->Next());
        Layout::iContentNode* node = element->AsContentNode();
        if (!node) continue;
        if (node->IsKind(Layout::TypeId::kParagraph)) paragraphs.push_back(static_cast<Layout::SimpleParagraph*>(node));
        if (node->FirstChild()) stack.push_back(node->FirstChild());
    }
    return paragraphs;
}

void DumpParagraphs(Layout::SimpleFlowDocument& document, bool centred, bool unwrapped, RunShaper* shaper) {
    std::ostringstream out;
    out << "{\"VerticallyCentred\": " << (centred ? "true" : "false")
        << ", \"Unwrapped\": " << (unwrapped ? "true" : "false") << ", \"Paragraphs\": [";
    bool first = true;
    for (Layout::SimpleParagraph* paragraph : DocumentParagraphs(document)) {
        out << (first ? "\n" : ",\n");
        DumpParagraph(*paragraph, shaper, out);
        first = false;
    }
    out << "]}\n";
    std::cout << out.str();
}

// Lists given as lines of levels, built through the document's lists.
int RenderLists(const std::string& input, const std::string& text) {
    Layout::SimpleFlowDocument document;
    std::istringstream lines(text);
    std::string line;
    UInt32 line_number = 0;
    UInt64 item = 0;
    while (std::getline(lines, line)) {
        ++line_number;
        std::istringstream words(line);
        std::vector<Int32> levels;
        std::string word;
        while (words >> word) {
            if (word.size() != 1 || word[0] < '0' || word[0] >= char('0' + Layout::Limits::kMaxListLevels)) {
                Apps::WriteFileProblem(kName, input, "line " + std::to_string(line_number) + ": not a level: " + word);
                return Apps::kToolUnreadable;
            }
            levels.push_back(word[0] - '0');
        }
        if (levels.empty()) continue;
        if (item + levels.size() > Layout::Limits::kMaxElements) {
            Apps::WriteFileProblem(kName, input, "more items than the layout's limit");
            return Apps::kToolUnreadable;
        }
        Layout::StyleHandle style = document.StyleManager().NewListStyle();
        std::string format;
        for (UInt32 k = 0; k < Layout::Limits::kMaxListLevels; ++k) {
            format += "{" + std::to_string(k) + "}.";
            Layout::iListStyle::iLevel& level = style.ListStyle()->GetOrCreateLevel(k);
            level.SetOrdered(true);
            level.SetFormat(StringRef(format));
            level.SetRestartLevel(static_cast<Int32>(k) - 1);
        }
        Int32 list_id = 0;
        for (Int32 level : levels) {
            Layout::SimpleParagraph& paragraph = document.AddParagraph();
            paragraph.AddText(StringRef("item" + std::to_string(item++)));
            Layout::SimpleListItemInfo* info = list_id == 0 ? paragraph.MakeListItemInfoInNewList(style)
                                                             : paragraph.MakeListItemInfo(list_id, style);
            list_id = info->GetListId();
            info->SetLevel(level);
        }
    }
    DumpParagraphs(document, false, true, nullptr);
    std::cout.flush();
    return std::cout ? 0 : Apps::kToolUnreadable;
}

int RenderRichText(const std::string& input, const std::string& text, const std::string& default_style,
                   bool glyphs, const PageOptions* pages = nullptr, const std::string& output = std::string()) {
    Common::RichTextDefaults defaults;
    defaults.m_default_style = default_style;
    std::unique_ptr<Layout::RC2Flow> flow;
    try {
        flow = std::make_unique<Layout::RC2Flow>(StringRef(text.data(), static_cast<UInt32>(text.size())), defaults);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Apps::WriteFileProblem(kName, input, Apps::ProblemText(e));
        return Apps::kToolUnreadable;
    }
    if (pages) return RenderPages(input, flow->Document(), *pages, output);
    std::unique_ptr<RunShaper> shaper;
    if (glyphs) shaper = std::make_unique<RunShaper>();
    DumpParagraphs(flow->Document(), flow->IsVerticallyCentred(), flow->IsUnwrapped(), shaper.get());
    std::cout.flush();
    return std::cout ? 0 : Apps::kToolUnreadable;
}

// ---- templates -----------------------------------------------------------------------

struct TemplateOptions {
    std::string input, data;
    bool network = false;
};

// Fills the template nodes of the document in document order, each from the
// value under its tag. The walk's path is the fill's cursor: an "insert_rows"
// fill moves it past the rows it made.
void FillTemplates(Layout::SimpleFlowDocument& document, const WorkerVar& data) {
    Layout::TemplateFillContext context;
    context.m_path.PushBack(&document.RootNode());
    UInt64 steps = 0;
    while (Layout::AdvanceTemplatePath(context.m_path, nullptr, nullptr)) {
        if (++steps > Layout::Limits::kMaxElements) KZR_FAIL("more elements than the layout's limit");
        Layout::iContentElement* element = context.m_path.back();
        if (!element->IsKind(Layout::TypeId::kTemplateNode)) continue;
        auto* node = static_cast<Layout::SimpleTemplateNode*>(element);
        const std::string& tag = node->GetTag().m_name;
        if (!data.HasKey(tag)) continue;
        node->Fill(data.GetByKey(tag), context);
    }
}

int RenderTemplate(const TemplateOptions& options, const std::string& files, bool dump, bool paginate,
                   const PageOptions& page, const std::string& output, UInt32 flags) {
    std::string text, data_text;
    if (!ReadInput(options.input, text) || !ReadInput(options.data, data_text)) return Apps::kToolUnreadable;
    Layout::SimpleFlowDocument document;
    if (!files.empty() && !document.MutablePolicy().AllowFilesUnder(files))
        return Apps::ArgumentError(kName, "no folder " + files);
    document.MutablePolicy().AllowNetwork(options.network);
    const char* stage = options.input.c_str();
    try {
        Layout::ReadFlowDocument(text, document);
        stage = options.data.c_str();
        Int32 error_offset = -1;
        const char* error_message = nullptr;
        const WorkerVar data =
            WorkerVar::FromJson(StringRef(data_text.data(), static_cast<UInt32>(data_text.size())), &error_offset,
                                &error_message);
        if (!data.IsDict()) {
            if (error_message)
                KZR_FAIL("malformed JSON at byte %d: %s", static_cast<int>(error_offset), error_message);
            KZR_FAIL("the data is no JSON object");
        }
        FillTemplates(document, data);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Apps::WriteFileProblem(kName, stage, Apps::ProblemText(e));
        return Apps::kToolUnreadable;
    }
    if (paginate) return RenderPages(options.input, document, page, output);
    if (dump) {
        std::cout << Layout::DumpFlowDocument(document);
        std::cout.flush();
        return std::cout ? 0 : Apps::kToolUnreadable;
    }
    return WriteOutput(output, Layout::WriteFlowDocument(document, flags)) ? 0 : Apps::kToolUnreadable;
}

// ---- template markup ------------------------------------------------------------------

// One line per paragraph of the markup's container.
void DumpMarkupParagraphs(Layout::iContentNode& container, std::ostream& out) {
    for (Layout::iContentElement* child = container.FirstChild(); child; child = child->Next()) {
        if (!child->IsKind(Layout::TypeId::kParagraph)) continue;
        auto& paragraph = static_cast<Layout::SimpleParagraph&>(*child->AsContentNode());
        Int32 heading = 0;
        if (const Layout::iParagraphStyle* style = paragraph.GetStyleHandle().ParagraphStyle()) {
            const StringRef name = style->GetName();
            if (name.size() == 8 && name.StartsWith(StringRef("Heading"))) heading = name[7] - '0';
        }
        const Layout::SimpleListItemInfo* info = paragraph.GetListItemInfo();
        bool rule = false;
        for (Layout::iContentElement* item = paragraph.FirstChild(); item; item = item->Next())
            if (item->IsKind(Layout::TypeId::kBox)) rule = true;
        out << "{\"Heading\": " << heading << ", \"List\": " << (info ? info->GetLevel() : -1)
            << ", \"ListId\": " << (info ? info->GetListId() : 0) << ", \"Flags\": " << paragraph.GetFlags()
            << ", \"Rule\": " << (rule ? "true" : "false") << ", \"Runs\": [";
        bool first = true;
        for (Layout::iContentElement* item = paragraph.FirstChild(); item; item = item->Next()) {
            if (!item->IsKind(Layout::TypeId::kTextRun)) continue;
            const auto& run = static_cast<const Layout::SimpleTextRun&>(*item);
            out << (first ? "{\"Text\": " : ", {\"Text\": ");
            first = false;
            PutJsonString(out, run.GetText());
            if (const Layout::iTextStyle* style = run.GetTextStyle()) {
                out << ", \"Bold\": " << (style->GetBold() ? "true" : "false")
                    << ", \"Italic\": " << (style->GetItalic() ? "true" : "false")
                    << ", \"Underline\": " << style->GetUnderlineStyle()
                    << ", \"Strike\": " << (style->GetStrikeThrough() ? "true" : "false")
                    << ", \"Color\": \"" << HexColor(style->GetColor().argb) << "\", \"Size\": "
                    << Number(style->GetFontSize()) << ", \"Font\": ";
                PutJsonString(out, style->GetFontFace());
            }
            out << ", \"HRef\": ";
            PutJsonString(out, run.GetHRef());
            out << ", \"Flags\": " << run.GetFlags() << "}";
        }
        out << "]}\n";
    }
}

// The markup written after an empty prototype run in a paragraph of a new
// document, as a template fill does it.
int RenderMarkup(const std::string& input, const std::string& text, Int32 kind) {
    Layout::SimpleFlowDocument document;
    Layout::FrugalStyleManager& styles = document.StyleManager();
    static const double kHeadingSizes[6] = {24, 20, 16, 14, 12, 11};
    for (int level = 1; level <= 6; ++level) {
        const std::string name = "Heading" + std::to_string(level);
        Layout::StyleHandle heading = styles.GetOrCreateNamedParagraphStyle(StringRef(name));
        heading.ParagraphStyle()->SetName(StringRef(name));
        heading.ParagraphStyle()->SetFontSize(kHeadingSizes[level - 1]);
    }
    Layout::SimpleParagraph& paragraph = document.AddParagraph();
    Layout::SimpleTextRun* prototype = paragraph.AddText(StringRef());
    prototype->SetFlags(Layout::Template::TemplateFlags::kTemplateInserted);
    const Layout::Template::TemplateElementPath path = Layout::Template::TemplateElementPathOf(*prototype);
    Layout::iContentNode* container = path.size() >= 3 ? AsNode(path[path.size() - 3]) : nullptr;
    if (!container) {
        Apps::WriteFileProblem(kName, input, "the document has no paragraph container");
        return Apps::kToolUnreadable;
    }
    // "rem" is relative to the document's default text size, as in a template fill.
    Layout::Template::CSSUnitsContext units;
    units.m_root_font_size = styles.GetDefaultTextStyle().GetFontSize();
    Layout::Template::MarkupDocumentContext context;
    context.mp_units = &units;
    try {
        Layout::Template::InsertMarkup(StringRef(text.data(), static_cast<UInt32>(text.size())), kind, context, path,
                                       nullptr);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Apps::WriteFileProblem(kName, input, Apps::ProblemText(e));
        return Apps::kToolUnreadable;
    }
    std::ostringstream out;
    DumpMarkupParagraphs(*container, out);
    std::cout << out.str();
    std::cout.flush();
    return std::cout ? 0 : Apps::kToolUnreadable;
}

// A length in points for an option: finite, not negative, at most a page's
// limit (and above 0 for page sizes).
bool ReadLength(const char* value, bool positive, double& length) {
    char* end = nullptr;
    errno = 0;
    const double n = std::strtod(value, &end);
    if (!*value || *end || errno || !std::isfinite(n) || n < 0 || (positive && n <= 0) ||
        n > Layout::Limits::kMaxPageLength)
        return false;
    length = n;
    return true;
}

int Run(int argc, char** argv) {
    std::string input, output, files;
    UInt32 flags = 0;
    std::string default_style;
    bool dump = false;
    bool elements = false;
    bool rich_text = false;
    bool glyphs = false;
    bool lists = false;
    bool paginate = false;
    bool page_options = false;
    Int32 markup = Layout::Template::kMarkupNone;
    PageOptions page;
    TemplateOptions templates;
    bool template_mode = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (Apps::IsHelpOption(arg)) return Apps::ShowUsage(kUsage);
        // Templates and their data.
        if (arg == "--template" || arg == "--data") {
            if (i + 1 >= argc) return Apps::UsageError(kUsage);
            (arg == "--template" ? templates.input : templates.data) = argv[++i];
            template_mode = true;
            continue;
        }
        if (arg == "--allow-network") {
            templates.network = true;
            template_mode = true;
            continue;
        }
        if (arg == "--page-size" || arg == "--margins") {
            const bool size = arg == "--page-size";
            const int count = size ? 2 : 4;
            if (i + count >= argc) return Apps::UsageError(kUsage);
            double* target[4] = {&page.width, &page.height, nullptr, nullptr};
            if (!size)
                for (int k = 0; k < 4; ++k) target[k] = &page.margins[k];
            for (int k = 0; k < count; ++k) {
                const char* value = argv[++i];
                if (!ReadLength(value, size, *target[k]))
                    return Apps::ValueError(kName, size ? "a page length in points" : "a margin in points", value);
            }
            page_options = true;
            continue;
        }
        if (arg == "--html" || arg == "--markdown") {
            if (markup != Layout::Template::kMarkupNone || i + 1 >= argc || !input.empty())
                return Apps::UsageError(kUsage);
            markup = arg == "--html" ? Layout::Template::kMarkupHtml : Layout::Template::kMarkupMarkdown;
            input = argv[++i];
            continue;
        }
        if (arg == "--paginate") {
            paginate = true;
        } else if (arg == "--dump-tree") {
            dump = true;
        } else if (arg == "--elements") {
            elements = true;
        } else if (arg == "--rich-text") {
            rich_text = true;
        } else if (arg == "--glyphs") {
            glyphs = true;
        } else if (arg == "--lists") {
            lists = true;
        } else if (arg == "-o" || arg == "--flags" || arg == "--allow-files" || arg == "--default-style") {
            if (i + 1 >= argc) return Apps::UsageError(kUsage);
            const char* value = argv[++i];
            if (arg == "--default-style") {
                default_style = value;
                continue;
            }
            if (arg == "-o") {
                output = value;
                continue;
            }
            if (arg == "--allow-files") {
                files = value;
                continue;
            }
            char* end = nullptr;
            errno = 0;
            const unsigned long n = std::strtoul(value, &end, 10);
            if (!*value || *end || errno || n > 0xFFFFFFFFul || value[0] == '-') {
                return Apps::ValueError(kName, "a number of writing flags", value);
            }
            flags = static_cast<UInt32>(n);
        } else if (!arg.empty() && arg[0] == '-') {
            return Apps::ArgumentError(kName, "unknown option " + arg);
        } else if (input.empty()) {
            input = arg;
        } else {
            return Apps::UsageError(kUsage);
        }
    }
    if (template_mode) {
        if (templates.input.empty() || templates.data.empty() || !input.empty() || elements || lists || rich_text ||
            glyphs || markup != Layout::Template::kMarkupNone || !default_style.empty() || (paginate ? output.empty() || dump || flags != 0
                                                           : page_options || dump == !output.empty()))
            return Apps::UsageError(kUsage);
        if (page.width > 0 && page.margins[0] >= 0 &&
            (page.margins[0] + page.margins[2] >= page.width || page.margins[1] + page.margins[3] >= page.height))
            return Apps::ArgumentError(kName, "the margins leave no room on the page");
        return RenderTemplate(templates, files, dump, paginate, page, output, flags);
    }
    if (page.width > 0 && page.margins[0] >= 0 &&
        (page.margins[0] + page.margins[2] >= page.width || page.margins[1] + page.margins[3] >= page.height))
        return Apps::ArgumentError(kName, "the margins leave no room on the page");
    if (markup != Layout::Template::kMarkupNone) {
        if (!dump || paginate || page_options || rich_text || glyphs || elements || lists || !output.empty() ||
            !files.empty() || flags != 0 || !default_style.empty())
            return Apps::UsageError(kUsage);
        std::string markup_text;
        if (!ReadInput(input, markup_text)) return Apps::kToolUnreadable;
        return RenderMarkup(input, markup_text, markup);
    }
    if (paginate) {
        if (input.empty() || output.empty() || dump || glyphs || elements || lists || !files.empty() || flags != 0 ||
            (!rich_text && !default_style.empty()))
            return Apps::UsageError(kUsage);
    } else if (page_options) {
        return Apps::UsageError(kUsage);
    } else if (lists) {
        if (input.empty() || !dump || rich_text || glyphs || elements || !output.empty() || !files.empty() ||
            flags != 0 || !default_style.empty())
            return Apps::UsageError(kUsage);
    } else if (rich_text) {
        // One of the two outputs, and nothing of the other roads.
        if (input.empty() || dump == glyphs || elements || !output.empty() || !files.empty() || flags != 0)
            return Apps::UsageError(kUsage);
    } else if (input.empty() || dump == !output.empty() || (elements && dump) || (!elements && !files.empty()) ||
               glyphs || !default_style.empty()) {
        return Apps::UsageError(kUsage);
    }

    std::string text;
    if (!ReadInput(input, text)) return Apps::kToolUnreadable;
    if (lists) return RenderLists(input, text);
    if (rich_text) return RenderRichText(input, text, default_style, glyphs, paginate ? &page : nullptr, output);
    if (elements) return RenderElements(input, text, output, files);
    Layout::SimpleFlowDocument document;
    try {
        Layout::ReadFlowDocument(text, document);
    } catch (const Common::Exception& e) {
        // Running out of memory is no fault of the file.
        if (Common::IsResourceFailure(e)) throw;
        Apps::WriteFileProblem(kName, input, Apps::ProblemText(e));
        return Apps::kToolUnreadable;
    }
    if (paginate) return RenderPages(input, document, page, output);
    if (dump) {
        std::cout << Layout::DumpFlowDocument(document);
        std::cout.flush();
        return std::cout ? 0 : Apps::kToolUnreadable;
    }
    return WriteOutput(output, Layout::WriteFlowDocument(document, flags)) ? 0 : Apps::kToolUnreadable;
}

}  // namespace

int main(int argc, char** argv) {
    return kzr::Apps::RunTool(kName, &Run, argc, argv);
}
