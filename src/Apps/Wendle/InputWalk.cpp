#include "Apps/Wendle/InputWalk.h"

#include <algorithm>
#include <filesystem>
#include <locale>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "Apps/Wendle/FrontEnd.h"
#include "Apps/Wendle/misc.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/UStringImpl.h"
#include "PDF/Annots/URLLinks.h"
#include "PDF/PDFDoc.h"
#include "PDF/Text/LinkSet.h"

namespace fs = std::filesystem;

namespace kzr::tesselink {

namespace {

// Code points of the bytes: UTF-8 when they are, else one per byte.
std::wstring WideFromBytes(const std::string& bytes) {
    try {
        return WideFromUtf8(bytes);
    } catch (const Common::Exception&) {
        return std::wstring(bytes.begin(), bytes.end());
    }
}

UString UStringFromUtf8(const std::string& utf8) {
    return UString(StringRef(utf8.data(), static_cast<UInt32>(utf8.size())));
}

// How messages name a path: its UTF-8 text, or one '?' per character when
// it is not UTF-8.
std::string Display(const fs::path& path) {
    const std::string& text = path.native();
    try {
        return UStringFromUtf8(text).ConvertToUtf8();
    } catch (const Common::Exception&) {
        const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        return std::string(static_cast<std::size_t>(characters), '?');
    }
}

// The ASCII form (\UXXXX above 127) of UTF-8 text, or of its bytes.
std::string Ascii(const std::string& text) {
    try {
        return UStringFromUtf8(text).ConvertToAscii(false);
    } catch (const Common::Exception&) {
        return UString(text.c_str(), static_cast<int>(text.size()), UString::e_raw).ConvertToAscii(false);
    }
}

// Overwrites the units the string holds on its own (a copy shared with a
// security handler stays with it).
void WipeUString(UString& text) noexcept {
    UStringImpl& impl = text.GetImpl();
    impl.MakeUnique();
    Unicode* units = impl.UnitsForWriting();
    for (std::size_t i = 0; i < impl.Length(); ++i) units[i] = 0;
}

// The password as UTF-8 text first; when that fails and the text is not
// plain ASCII, its bytes as units, which opens documents whose password was
// set in a one-byte encoding.
bool TryPassword(PDF::PDFDoc& doc, const std::string& pass) {
    bool utf8_failed = false;
    try {
        UString password = UStringFromUtf8(pass);
        const bool ok = doc.InitStdSecurityHandler(password);
        WipeUString(password);
        if (ok) return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        utf8_failed = true;
    }
    const bool ascii = std::all_of(pass.begin(), pass.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii && !utf8_failed) return false;
    UString password(pass.c_str(), static_cast<int>(pass.size()), UString::e_raw);
    const bool ok = doc.InitStdSecurityHandler(password);
    WipeUString(password);
    return ok;
}

// A report of the converter as it is printed. The converter labels its
// warnings ("Warning: ...") and the exceptions it absorbs ("Page 1 Error:
// ..."); those keep their one label, and any other report is an error.
std::string LabelledReport(const std::string& text) {
    if (text.rfind("Warning: ", 0) == 0 || text.find("Error: ") != std::string::npos) return text;
    return "Error: " + text;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

class InputWalk {
public:
    InputWalk(ConversionSettings& settings, std::ostream& out) : m_s(settings), m_out(out) {}

    void ProcessInput(const std::string& input);

private:
    bool Level1() const noexcept { return m_s.verb > 0; }
    bool Level2() const noexcept { return m_s.verb > 1; }
    void Line(const std::string& text) { m_out << text << std::endl; }

    void ProcessDirectory(const fs::path& folder, std::wstring& relative);
    void ProcessFile(const fs::path& file, const std::wstring& relative);
    bool ConvertDocument(const fs::path& file, const fs::path& output_folder);
    bool Authorize(PDF::PDFDoc& doc, const fs::path& file);
    std::string ChooseOutputName(const fs::path& folder, const std::wstring& name);
    void ConvertPages(PDF::PDFDoc& doc, const PageSet& pages, Int64 real_pages, iDocumentConverter& converter);
    void AddLinksFromText(PDF::PDFDoc& doc);
    void PageFailed(const std::string& text);
    static void ReportConversionError(const char* text, void* data);
    static void ReportConversionWarning(const char* text, void* data);

    ConversionSettings& m_s;
    std::ostream& m_out;
    // Output paths written in this run, in normal form.
    std::set<std::string> m_outputs;
    // The folders being walked, so a link back up is not walked again.
    std::set<fs::path> m_open_folders;
};

void InputWalk::ProcessInput(const std::string& input) {
    fs::path path = fs::absolute(input);
    if (!Exists(path) && !path.has_extension()) path = fs::absolute(input + Utf8FromWide(m_s.extension));
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        if (Level1()) Line("Error: Wrong input filename or path: " + input);
        NoteFailure(m_s, kExitUnreadable);
        return;
    }
    if (fs::is_directory(status)) {
        std::wstring relative;
        m_open_folders.clear();
        ProcessDirectory(path, relative);
    } else {
        ProcessFile(path, std::wstring());
    }
}

void InputWalk::ProcessDirectory(const fs::path& folder, std::wstring& relative) {
    if (Level2()) m_out << "Processing directory: " << Display(folder) << "...\n" << std::flush;
    std::error_code ec;
    fs::path identity = fs::canonical(folder, ec);
    if (ec) identity = folder.lexically_normal();
    if (!m_open_folders.insert(identity).second) {
        if (Level1()) Line("Error: Skipped the folder " + Display(folder) + ", a link back to a folder being walked.");
        return;
    }
    struct Close {
        std::set<fs::path>& open;
        const fs::path& identity;
        ~Close() { open.erase(identity); }
    } close{m_open_folders, identity};

    // "in/" and "." add no level; "x/.." is named as the folder it stands
    // for, so no output lands above the output folder.
    std::string name = folder.filename().native();
    if (name == "..") name = identity.filename().native();
    if (!name.empty() && name != ".") {
        const std::wstring wide = MakeHarmlessName(WideFromBytes(name));
        if (relative.empty() || (relative.back() != L'/' && relative.back() != L'\\')) relative += L'/';
        relative += wide;
    }

    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        try {
            if (entry.is_directory()) {
                if (m_s.subfolders) {
                    std::wstring copy = relative;
                    ProcessDirectory(entry.path(), copy);
                }
            } else {
                ProcessFile(entry.path(), relative);
            }
        } catch (const std::exception& e) {
            if (Level1()) Line(Ascii(entry.path().filename().native()) + e.what());
        }
    }
}

void InputWalk::ProcessFile(const fs::path& file, const std::wstring& relative) {
    std::wstring extension;
    try {
        extension = WideFromUtf8(file.extension().native());
    } catch (const Common::Exception&) {
        return;  // not UTF-8, so never the extension setting
    }
    const std::locale locale;
    for (wchar_t& c : extension) c = std::tolower(c, locale);
    if (extension != m_s.extension) return;

    if (Level1()) Line(Display(file));
    fs::path output_folder = m_s.output;
    if (!relative.empty()) {
        output_folder = fs::absolute(fs::path(m_s.output + Utf8FromWide(relative)));
        if (!Exists(output_folder)) {
            std::error_code ec;
            fs::create_directories(output_folder, ec);
            if (ec) {
                if (Level1()) Line("Error: Failed to create the output sub-directory: " + Display(output_folder));
                NoteFailure(m_s, kExitOutput);
                return;
            }
        }
    }
    ConvertDocument(file, output_folder);
}

bool InputWalk::Authorize(PDF::PDFDoc& doc, const fs::path& file) {
    const bool opened = m_s.pass.empty() ? doc.InitSecurityHandler(nullptr) : TryPassword(doc, m_s.pass);
    if (opened) return true;
    if (m_s.noprompt) {
        if (Level1()) Line("Error: A valid password is required to modify security settings on: " + Display(file));
        NoteFailure(m_s, kExitPassword);
        return false;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_out << "Error: Wrong password.\n" << "Please enter the password: " << std::flush;
        // At the end of the input the previous password is tried again.
        if (const char* answer = m_s.callback(3, "", m_s.callback_data)) {
            WipeString(m_s.pass);
            m_s.pass = answer;
            m_s.callback(4, "", m_s.callback_data);
        }
        if (TryPassword(doc, m_s.pass)) return true;
    }
    Line("Error: Wrong password. Failed to open: " + Display(file));
    NoteFailure(m_s, kExitPassword);
    return false;
}

std::string InputWalk::ChooseOutputName(const fs::path& folder, const std::wstring& name) {
    const std::string stem = folder.native() + "/" + Utf8FromWide(name);
    const std::string extension = m_s.openxps ? ".oxps" : ".xps";
    std::string candidate = stem + extension;
    for (unsigned k = 2; !m_outputs.insert(fs::path(candidate).lexically_normal().native()).second; ++k) {
        candidate = stem + " (" + std::to_string(k) + ")" + extension;
    }
    if (candidate != stem + extension && Level1()) {
        Line("The output name " + Display(stem + extension) + " is already used in this run; writing " +
             Display(candidate) + " instead.");
    }
    return candidate;
}

void InputWalk::PageFailed(const std::string& text) {
    m_s.callback(1, text.c_str(), m_s.callback_data);
    NoteFailure(m_s, kExitConversion);
}

void InputWalk::ConvertPages(PDF::PDFDoc& doc, const PageSet& pages, Int64 real_pages,
                             iDocumentConverter& converter) {
    PDF::PageIterator it = doc.GetPageIterator();
    const PDF::PageIterator end = doc.GetPageEnd();
    for (Int64 n = 1; n <= real_pages && it != end; ++n, it.Next()) {
        if (!pages.Contains(n)) continue;
        PDF::Page& page = it.Current();
        if (!page.IsValid()) {
            if (Level1()) Line("Error: page number " + std::to_string(n) + " is not a valid page.");
            NoteFailure(m_s, kExitConversion);
            continue;
        }
        if (Level2()) Line("Converting page: " + std::to_string(n) + "...");
        // One page that fails costs that page only.
        try {
            converter.ConvertPage(page);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            PageFailed("A PDF error occurred during conversion of page " + std::to_string(n) + "\n" +
                       e.GetDescription());
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            PageFailed("An unknown error occurred during conversion of page " + std::to_string(n));
        }
    }
    // Numbers past the last page the tree really holds: one report for all.
    const Int64 first_missing = pages.NextFrom(real_pages + 1);
    if (first_missing != 0) {
        const Int64 last_missing = pages.Last();
        if (Level1()) {
            if (first_missing == last_missing) {
                Line("Error: page number " + std::to_string(first_missing) + " not found.");
            } else {
                Line("Error: page numbers " + std::to_string(first_missing) + " to " + std::to_string(last_missing) +
                     " not found.");
            }
        }
        NoteFailure(m_s, kExitConversion);
    }
}

// Web and e-mail addresses in the pages' text become link annotations of
// the document in memory, which the converter then writes like any other.
// A document whose annotations cannot be read keeps the links made so far
// and is converted all the same; the warning says why the rest is missing.
void InputWalk::AddLinksFromText(PDF::PDFDoc& doc) {
    try {
        const PDF::LinkSet links(doc);
        PDF::Annots::CreateURLLinkAnnots(links);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        ReportConversionWarning((std::string("links from text are incomplete: ") + e.GetMessage()).c_str(), this);
    }
}

// The pages the tree really holds; the root's "Count" may claim any number.
Int64 CountPages(const PDF::PDFDoc& doc) {
    Int64 count = 0;
    const PDF::PageIterator end = doc.GetPageEnd();
    for (PDF::PageIterator it = doc.GetPageIterator(); it != end; it.Next()) ++count;
    return count;
}

bool InputWalk::ConvertDocument(const fs::path& file, const fs::path& output_folder) {
    const std::wstring stem = WideFromBytes(file.stem().native());
    std::string output;
    try {
        PDF::PDFDoc doc(UStringFromUtf8(file.native()));
        if (!Authorize(doc, file)) return false;

        // Outside the page list's handler: a page tree that cannot be read
        // makes the document unreadable, not the page list wrong.
        const int page_count = doc.GetPageCount();
        PageSet pages;
        try {
            ParsePages(m_s.pages, pages, page_count);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            if (Level1()) Line("An illegal value was specified for 'pages' option: " + m_s.pages);
            NoteFailure(m_s, kExitConversion);
        }
        const Int64 real_pages = CountPages(doc);
        std::vector<Int32> page_map(static_cast<std::size_t>(real_pages) + 1, 0);
        Int32 position = 0;
        for (Int64 n = pages.NextFrom(1); n != 0 && n <= real_pages; n = pages.NextFrom(n + 1)) {
            page_map[static_cast<std::size_t>(n)] = ++position;
        }

        std::unique_ptr<iDocumentConverter> converter = m_s.make_converter(m_s.converter_data);
        converter->SetErrorCallback(&InputWalk::ReportConversionError, this);
        converter->SetWarningCallback(&InputWalk::ReportConversionWarning, this);
        converter->SetRenderingAllowed(!m_s.norender);
        converter->SetOpenXPS(m_s.openxps);
        converter->SetResolution(static_cast<int>(m_s.dpi));
        converter->SetPrintMode(m_s.printmode);
        converter->SetThinLineEnhancement(m_s.enhance_thin_lines);
        if (m_s.url_links) AddLinksFromText(doc);

        output = ChooseOutputName(output_folder, m_s.prefix.empty() ? MakeHarmlessName(stem) : m_s.prefix);
        try {
            converter->BeginPackage(*doc.GetSDFDoc(), UStringFromUtf8(output), &page_map);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            if (Level1()) Line("Error: Could Not Write to File " + Ascii(output));
            if (Level2()) Line(e.GetDescription());
            NoteFailure(m_s, kExitOutput);
            return false;
        }
        ConvertPages(doc, pages, real_pages, *converter);
        converter->Finish();
        return true;
    } catch (const Common::Exception& e) {
        if (Level1()) m_out << "Failed to read: " << Display(file) << "\nThe file is not a valid PDF document.\n";
        if (Level2()) {
            m_out << "Trying to save to: " << (output.empty() ? std::string("(no output name yet)") : Ascii(output))
                  << "\n" << e.GetDescription() << "\n";
        }
        m_out.flush();
        NoteFailure(m_s, kExitUnreadable);
    } catch (...) {
        if (Level1()) Line("An unknown error occurred while reading the file.");
        NoteFailure(m_s, kExitUnreadable);
    }
    return false;
}

void InputWalk::ReportConversionError(const char* text, void* data) {
    auto* walk = static_cast<InputWalk*>(data);
    if (walk->Level1()) walk->Line(LabelledReport(text ? text : ""));
    NoteFailure(walk->m_s, kExitConversion);
}

// A repair that loses nothing: said, but the conversion stays a success.
void InputWalk::ReportConversionWarning(const char* text, void* data) {
    auto* walk = static_cast<InputWalk*>(data);
    if (walk->Level1()) walk->Line(std::string("Warning: ") + (text ? text : ""));
}

}  // namespace

void NoteFailure(ConversionSettings& settings, int status) noexcept { settings.status = std::max(settings.status, status); }

std::wstring MakeHarmlessName(const std::wstring& name) {
    std::wstring harmless = name;
    std::replace(harmless.begin(), harmless.end(), L'/', L'_');
    std::replace(harmless.begin(), harmless.end(), L'\\', L'_');
    if (std::all_of(harmless.begin(), harmless.end(), [](wchar_t c) { return c == L'.'; })) harmless.insert(0, L"_");
    return harmless;
}

void WalkInputs(ConversionSettings& settings, std::ostream& out) {
    InputWalk walk(settings, out);
    for (const std::string& input : settings.inputs) walk.ProcessInput(input);
}

}  // namespace kzr::tesselink
