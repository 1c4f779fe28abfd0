// Saving the development corpus (KZR_CORPUS_DIR, listed in its MANIFEST.tsv)
// in the ways a caller saves a document, one test each: a full save with a classic
// cross-reference table, a full save with object streams and an incremental
// save, both after an edit of the catalog (unchanged, the first would copy
// the file by rule), and a linearized save with object streams (to a path)
// and without (to memory). For every file that opens
// (encrypted files with their password) and has a catalog:
// - the save succeeds, or is refused by rule (a linearized save of a file
//   without pages; an incremental save of a repaired file, which is then
//   saved in full, reopened, edited and appended to, as a user would);
// - `qpdf --check` finds no error in the output (its warnings are printed),
//   and a linearized output also passes `qpdf --check-linearization`: no
//   errors, and no warnings (about its hint tables) when qpdf finds the
//   source clean;
// - the cross-reference data gives the members of an object stream distinct
//   indexes (`qpdf --show-xref`);
// - our reader opens the output without rebuilding its cross-reference
//   table (unless it rebuilds the source's), with the page count of the
//   source;
// - the objects reachable from the output's trailer equal those of the
//   source, walked together through their references (a linearized save
//   renumbers, so the numbers are matched as a one-to-one mapping; the other
//   saves keep every number). Keys a save changes by rule are left out: the
//   trailer's ID, Prev, Size and XRefStm and the keys of a cross-reference
//   stream, the Length of streams (their data is compared: the raw bytes,
//   else the decoded ones), the catalog's ViewerPreferences/Rights and
//   Perms/UR3, object and cross-reference streams of the source (written as
//   null), and in a linearized file the inheritable page attributes, which
//   move from the page-tree nodes into the pages, and the numbers of what a
//   page's thumbnail shares with the pages (it gets copies);
// - an incremental output starts with the bytes it updates, unchanged.
// Files that qpdf cannot check in the source (tests/data/SDF/
// corpus-qpdf-check.tsv) may fail qpdf's check of the output too; any other
// failure is a fault. Every failure is also printed as one line
// "FAIL<tab>mode<tab>file<tab>stage<tab>message". With KZR_SAVE_KEEP_DIR set,
// the outputs that fail are copied there. Skips without the corpus, and the
// qpdf checks without qpdf.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/LinearizedWrite.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using SDF::Obj;
using SDF::SDFDoc;
using SDF::SDFLinarDoc;

// Pages stepped through after which a walk counts as endless.
constexpr int kPageStepCap = 1000000;
// Stream bytes compared per stream and per file: enough to run every
// decoder through real data, small enough for a sanitizer build.
constexpr UInt64 kStreamCap = UInt64{4} << 20;
constexpr UInt64 kFileDataBudget = UInt64{48} << 20;
// Differences reported per file and mode.
constexpr std::size_t kMaxDiffs = 8;
// Nesting of direct objects.
constexpr int kMaxDepth = 200;
// Seconds a qpdf run may take.
constexpr const char* kToolTimeout = "120";

// The key the edit before an incremental or object-stream save adds to the
// catalog.
constexpr const char* kEditKey = "KzrRoundTrip";
constexpr const char* kEditValue = "saved incrementally";

enum ModeBits : unsigned { kFullBit = 1, kObjStmBit = 2, kIncrementalBit = 4, kLinearBit = 8, kLinearPlainBit = 16 };
constexpr unsigned kLinearBits = kLinearBit | kLinearPlainBit;

struct Mode {
    const char* name;
    unsigned bit;
    UInt32 flags;
    bool to_buffer;  // the save to memory, else to a path
};
const Mode kFull = {"full", kFullBit, SDFDoc::e_no_object_streams, false};
const Mode kObjStm = {"objstm", kObjStmBit, 0, false};
const Mode kIncremental = {"incremental", kIncrementalBit, SDFDoc::e_incremental, false};
const Mode kLinear = {"linearized", kLinearBit, SDFDoc::e_linear_layout, false};
const Mode kLinearPlain = {"linearized-plain", kLinearPlainBit, SDFDoc::e_linear_layout | SDFDoc::e_no_object_streams,
                           true};

// Files whose outputs fail qpdf's check on purpose, and why. Only files that
// qpdf cannot check in the source belong here (checked below): files it
// fails, and files where it does not reach the damage that the output
// carries over unchanged (qpdf_blind; the object comparison shows the
// damaged bytes equal to the source's).
struct KnownFailure {
    unsigned modes;
    bool qpdf_blind;
    const char* why;
};
const std::map<std::string, KnownFailure> kKnownFailures = {
    // qpdf does not find the page tree (object 2) and counts no page, so it
    // never decodes page 1's content stream (object 7, damaged Flate data);
    // our reader finds the page, and qpdf's check of the output then reports
    // that stream's damage as an error.
    {"pdfjs/poppler-395-0-fuzzed.pdf",
     {kFullBit | kObjStmBit | kLinearBits, true, "page 1's content stream is damaged in the source"}},
    // The source's cross-reference stream gives the nine members of object
    // stream 16 index 0 each; the update section lists them as they are.
    // qpdf goes by the stream's own list and sees nothing wrong.
    {"qpdf/fuzz-16214.pdf", {kIncrementalBit, true, "the source gives object stream 16's members one index"}},
};

// ---------------------------------------------------------------------------
// Running a tool without a shell.

struct ToolResult {
    int status = -1;  // exit status; -1 when it did not run or was killed
    std::string output;
};

// Starts argv[0] (looked up in PATH) under `timeout`, stdout and stderr
// together into the file; answers the process or -1. posix_spawn, not fork:
// a sanitizer build's address space is too large to copy for every run.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& log) {
    std::vector<std::string> full = {"timeout", kToolTimeout};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (std::string& arg : full) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs tools a few at a time beside the test's own work; each run has a
// caller's tag, and its result is handed back by tag.
class ToolPool {
public:
    explicit ToolPool(fs::path folder) : m_folder(std::move(folder)) {}
    ~ToolPool() { WaitAll(); }
    ToolPool(const ToolPool&) = delete;
    ToolPool& operator=(const ToolPool&) = delete;

    void Start(const std::vector<std::string>& argv, std::size_t tag) {
        while (m_running.size() >= kParallel) WaitOne();
        const fs::path log =
            m_folder / ("kzr-tool-" + std::to_string(getpid()) + "-" + std::to_string(m_next++) + ".txt");
        const pid_t pid = Spawn(argv, log);
        if (pid < 0) {
            m_done.emplace(tag, ToolResult());
            return;
        }
        m_running[pid] = {tag, log};
    }

    void WaitAll() {
        while (!m_running.empty()) WaitOne();
    }

    // The results of the runs with the tag.
    std::vector<ToolResult> Results(std::size_t tag) const {
        std::vector<ToolResult> results;
        const auto range = m_done.equal_range(tag);
        for (auto it = range.first; it != range.second; ++it) results.push_back(it->second);
        return results;
    }

private:
    static constexpr std::size_t kParallel = 4;

    struct Running {
        std::size_t tag;
        fs::path log;
    };

    void WaitOne() {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            // No child left to wait for: the runs count as not run.
            for (const auto& [unused, run] : m_running) m_done.emplace(run.tag, ToolResult());
            m_running.clear();
            return;
        }
        const auto found = m_running.find(pid);
        if (found == m_running.end()) return;
        ToolResult result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.output = ReadFile(found->second.log).substr(0, 65536);
        std::error_code ec;
        fs::remove(found->second.log, ec);
        m_done.emplace(found->second.tag, std::move(result));
        m_running.erase(found);
    }

    fs::path m_folder;
    std::size_t m_next = 0;
    std::map<pid_t, Running> m_running;
    std::multimap<std::size_t, ToolResult> m_done;
};

bool HaveQpdf() {
    ToolPool pool(fs::temp_directory_path());
    pool.Start({"qpdf", "--version"}, 0);
    pool.WaitAll();
    const std::vector<ToolResult> results = pool.Results(0);
    return !results.empty() && results[0].status == 0;
}

// The lines of qpdf's output that report something, joined by " | ".
std::string Findings(const std::string& output) {
    std::string joined;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.rfind("checking ", 0) == 0 || line.rfind("PDF Version", 0) == 0 ||
            line.rfind("File is ", 0) == 0 || line.rfind("R = ", 0) == 0 || line.rfind("P = ", 0) == 0 ||
            line.rfind("User password", 0) == 0 || line.rfind("Supplied password", 0) == 0 ||
            line.rfind("extract ", 0) == 0 || line.rfind("print ", 0) == 0 || line.rfind("modify ", 0) == 0 ||
            line.rfind("No syntax or stream encoding errors", 0) == 0 ||
            line.rfind("no linearization errors", 0) == 0 || line.rfind("  ", 0) == 0 ||
            line.rfind("stream encryption", 0) == 0 || line.rfind("string encryption", 0) == 0 ||
            line.rfind("file encryption", 0) == 0 || line.rfind("encrypt", 0) == 0) {
            continue;
        }
        if (!joined.empty()) joined += " | ";
        joined += line;
        if (joined.size() > 1500) {
            joined += " ...";
            break;
        }
    }
    return joined;
}

// ---------------------------------------------------------------------------
// Opening.

// A document handle from OpenFile, released when it goes.
struct DocHolder {
    Common::CountedRef<SDFLinarDoc> doc;
    std::string error;
    bool authorized = false;
};

std::string HexBytes(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += char(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    }
    return bytes;
}

// Opens the file and authorises with the manifest's password (or its other
// form) when the empty one did not.
void Open(DocHolder& holder, const fs::path& path, const kzr::test::ManifestRow& row) {
    try {
        holder.doc = SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(path.string()));
        SDFLinarDoc& doc = *holder.doc;
        if (!doc.IsAuthorized() && !row.password.empty()) {
            doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
        }
        if (!doc.IsAuthorized() && row.ref_password.rfind("hex:", 0) == 0) {
            const std::string bytes = HexBytes(row.ref_password.substr(4));
            doc.InitStdSecurityHandler(bytes.data(), Int32(bytes.size()));
        } else if (!doc.IsAuthorized() && !row.ref_password.empty()) {
            doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.ref_password));
        }
        holder.authorized = doc.IsAuthorized();
    } catch (const Common::Exception& e) {
        holder.error = e.GetMessage();
    }
}

// Pages stepped through from the first, or -1 (with the error).
int CountPages(SDFDoc& doc, std::string& error) {
    try {
        PDFDoc pdf(&doc);
        int pages = 0;
        PageIterator end = pdf.GetPageEnd();
        for (PageIterator it = pdf.GetPageIterator(); it != end && pages <= kPageStepCap; it.Next()) ++pages;
        return pages;
    } catch (const Common::Exception& e) {
        error = e.GetMessage();
        return -1;
    }
}

// The incremental save's edit: a string in the catalog.
void Edit(SDFDoc& doc) {
    // Put takes the value only when it succeeds.
    auto value = std::make_unique<SDF::Str>(kEditValue);
    doc.GetRoot()->Put(SDF::Name(kEditKey), value.get());
    value.release();
}

// ---------------------------------------------------------------------------
// Comparing two object graphs.

// The value of the key in a dictionary or stream, or null.
const Obj* Key(const Obj& dict, const char* key) { return const_cast<Obj&>(dict).FindObj(SDF::Name(key)); }

// Reads two filters side by side up to the cap.
struct DataComparison {
    bool equal = true;
    UInt64 compared = 0;
    UInt64 first_difference = 0;
    std::string error_a, error_b;
};

UInt64 ReadSome(Filters::FilterReader& reader, unsigned char* buffer, UInt64 n, std::string& error) {
    if (!error.empty()) return 0;
    try {
        UInt64 total = 0;
        while (total < n) {
            const UInt64 got = reader.Read(buffer + total, n - total);
            if (got == 0) break;
            total += got;
        }
        return total;
    } catch (const Common::Exception& e) {
        error = e.GetMessage();
        return 0;
    }
}

DataComparison CompareData(Filters::FilterPtr a, Filters::FilterPtr b, UInt64 cap) {
    DataComparison result;
    Filters::FilterReader reader_a(a.get());
    Filters::FilterReader reader_b(b.get());
    std::vector<unsigned char> chunk_a(16384), chunk_b(16384);
    while (result.compared < cap) {
        const UInt64 na = ReadSome(reader_a, chunk_a.data(), chunk_a.size(), result.error_a);
        const UInt64 nb = ReadSome(reader_b, chunk_b.data(), chunk_b.size(), result.error_b);
        const UInt64 common = std::min(na, nb);
        for (UInt64 i = 0; i < common; ++i) {
            if (chunk_a[i] != chunk_b[i]) {
                result.equal = false;
                result.first_difference = result.compared + i;
                return result;
            }
        }
        if (na != nb) {
            result.equal = false;
            result.first_difference = result.compared + common;
            return result;
        }
        result.compared += na;
        if (na == 0) break;
    }
    result.equal = result.error_a.empty() == result.error_b.empty();
    return result;
}

class GraphComparison {
public:
    // linear: the output is linearized (pages hold their inherited
    // attributes); same_numbers: every object keeps its number.
    GraphComparison(bool linear, bool same_numbers) : m_linear(linear), m_same_numbers(same_numbers) {}

    // The pages of the source as its page iterator steps through them, and
    // the page leaves of its tree past the root's /Count (a linearized save
    // moves the inherited attributes into all of these), and their ancestors.
    void SetPages(SDFDoc& source) {
        auto add_page = [&](const Obj* page) {
            if (!page || !m_pages.insert(page).second) return;
            const Obj* node = page;
            for (int step = 0; step < 256; ++step) {
                node = Look(Key(*node, "Parent")).value;
                if (!node || !node->IsDict() || !m_nodes.insert(node).second) break;
            }
        };
        try {
            PDFDoc pdf(&source);
            int pages = 0;
            PageIterator end = pdf.GetPageEnd();
            for (PageIterator it = pdf.GetPageIterator(); it != end && pages <= kPageStepCap; it.Next(), ++pages) {
                add_page(Look(it.Current().GetSDFObj()).value);
            }
            // Leaves below /Kids, each node entered once.
            std::vector<const Obj*> nodes{Look(pdf.GetPagesDict()).value};
            std::set<const Obj*> entered{nodes.front()};
            while (!nodes.empty() && entered.size() <= kPageStepCap) {
                const Obj* node = nodes.back();
                nodes.pop_back();
                const Obj* kids = node ? Look(Key(*node, "Kids")).value : nullptr;
                if (!kids || !kids->IsArray()) continue;
                for (UInt32 i = 0; i < kids->Size(); ++i) {
                    const Obj* kid = Look(const_cast<Obj*>(kids)->GetAt(i)).value;
                    if (!kid || !kid->IsDict()) continue;
                    const Obj* type = Look(Key(*kid, "Type")).value;
                    const bool is_page = type && type->IsName() && std::strcmp(type->GetName(), "Page") == 0;
                    if (is_page || !Key(*kid, "Kids")) {
                        add_page(kid);
                    } else if (entered.insert(kid).second) {
                        nodes.push_back(kid);
                    }
                }
            }
        } catch (const Common::Exception&) {
            // The comparison reports what differs on the pages found.
        }
    }

    void Run(const Obj& source_trailer, const Obj& output_trailer) {
        m_catalog = Look(Key(source_trailer, "Root")).value;
        // A trailer written beside a cross-reference stream keeps only these.
        Dict(source_trailer, output_trailer, "trailer", output_trailer.IsStream() ? kStreamTrailer : kTrailer, 0);
        while (!m_queue.empty() && !Full()) {
            const Pending next = m_queue.front();
            m_queue.pop_front();
            Direct(*next.a, *next.b, next.path, next.role, 0);
        }
    }

    const std::vector<std::string>& Diffs() const { return m_diffs; }
    std::size_t Objects() const { return m_forward.size(); }
    UInt32 Unloadable() const { return m_unloadable; }
    UInt32 DataSkipped() const { return m_data_skipped; }

private:
    // kThumb: inside a page's thumbnail in a linearized file, which gets
    // copies of what it shares with the pages (values compare, numbers not).
    enum Role { kPlain, kTrailer, kStreamTrailer, kViewerPreferences, kPerms, kThumb };

    struct Side {
        const Obj* value = nullptr;  // null for null, free, missing or unloadable
        const SDF::Indirect* entry = nullptr;
        bool failed = false;
        std::string error;
    };

    struct Pending {
        const Obj* a;
        const Obj* b;
        std::string path;
        Role role;
    };

    static Side Look(const Obj* obj) {
        Side side;
        if (!obj) return side;
        if (obj->IsIndirect()) {
            side.entry = obj->GetIndirect();
            if (side.entry->IsFree()) return side;
            try {
                side.value = obj->Resolve(true);
            } catch (const Common::Exception& e) {
                side.failed = true;
                side.error = e.GetMessage();
                return side;
            }
        } else {
            side.value = obj;
        }
        if (side.value && side.value->GetType() == Obj::e_null) side.value = nullptr;
        return side;
    }

    static const char* KindName(const Obj* obj) {
        static const char* const kNames[] = {"null", "bool", "number", "name", "string", "dict", "array", "stream"};
        const int type = obj ? obj->GetType() : 0;
        return type >= 0 && type < 8 ? kNames[type] : "?";
    }

    static bool HasType(const Obj& dict, const char* type) {
        if (!dict.IsDict() && !dict.IsStream()) return false;
        const Obj* value = Look(Key(dict, "Type")).value;
        return value && value->IsName() && std::strcmp(value->GetName(), type) == 0;
    }

    bool Full() const { return m_diffs.size() >= kMaxDiffs; }

    void Diff(const std::string& path, const std::string& what) {
        if (!Full()) m_diffs.push_back(path + ": " + what + Route(path));
    }

    // Where the object that the path starts from was found, a few steps back.
    std::string Route(const std::string& path) const {
        std::string route;
        std::string at = path;
        for (int step = 0; step < 4; ++step) {
            const auto found = m_found_at.find(UInt32(std::strtoul(at.c_str(), nullptr, 10)));
            if (at.empty() || !std::isdigit(static_cast<unsigned char>(at[0])) || found == m_found_at.end()) break;
            at = found->second;
            route += (route.empty() ? " (in " : " in ") + at;
        }
        return route.empty() ? route : route + ")";
    }

    void Value(const Obj* a, const Obj* b, const std::string& path, Role role, int depth) {
        if (Full()) return;
        if (depth > kMaxDepth) {
            Diff(path, "nested too deep to compare");
            return;
        }
        const Side sa = Look(a);
        const Side sb = Look(b);
        if (sa.failed) {
            // A save writes an object that does not load as null.
            ++m_unloadable;
            if (sb.value) Diff(path, std::string("does not load in the source, a ") + KindName(sb.value) + " in the output");
            return;
        }
        if (sb.failed) {
            Diff(path, "does not load in the output: " + sb.error);
            return;
        }
        // Object and cross-reference streams of the source become null.
        if (sa.value && sa.entry && (HasType(*sa.value, "ObjStm") || HasType(*sa.value, "XRef"))) return;
        if (!sa.value || !sb.value) {
            if (sa.value || sb.value) {
                Diff(path, std::string(a ? KindName(sa.value) : "missing") + " in the source, " +
                               (b ? KindName(sb.value) : "missing") + " in the output");
            }
            return;
        }
        if (role == kThumb) {
            if (m_thumb_pairs.insert({sa.value, sb.value}).second) Direct(*sa.value, *sb.value, path, role, depth + 1);
            return;
        }
        if (sa.entry && sb.entry) {
            Map(sa, sb, path, role);
            return;
        }
        if (sa.entry || sb.entry) {
            Diff(path, sa.entry ? "an indirect object became direct" : "a direct object became indirect");
        }
        Direct(*sa.value, *sb.value, path, role, depth);
    }

    void Map(const Side& sa, const Side& sb, const std::string& path, Role role) {
        const UInt32 na = sa.entry->GetObjNum();
        const UInt32 nb = sb.entry->GetObjNum();
        const auto forward = m_forward.find(na);
        if (forward != m_forward.end()) {
            if (forward->second != nb) {
                Diff(path, "object " + std::to_string(na) + " of the source is here " + std::to_string(nb) +
                               ", elsewhere " + std::to_string(forward->second));
            }
            return;
        }
        const auto backward = m_backward.find(nb);
        if (backward != m_backward.end()) {
            Diff(path, "objects " + std::to_string(backward->second) + " and " + std::to_string(na) +
                           " of the source both became " + std::to_string(nb));
            return;
        }
        m_forward[na] = nb;
        m_backward[nb] = na;
        if (m_same_numbers && na != nb) {
            Diff(path, "object " + std::to_string(na) + " became " + std::to_string(nb));
        }
        m_found_at[na] = path;
        m_queue.push_back({sa.value, sb.value, std::to_string(na) + " 0 R", role});
    }

    void Direct(const Obj& a, const Obj& b, const std::string& path, Role role, int depth) {
        if (a.GetType() != b.GetType()) {
            Diff(path, std::string(KindName(&a)) + " became " + KindName(&b));
            return;
        }
        switch (a.GetType()) {
            case Obj::e_bool:
                if (a.GetBool() != b.GetBool()) Diff(path, "boolean changed");
                break;
            case Obj::e_number: {
                const double x = a.GetNumber(), y = b.GetNumber();
                if (!SameWrittenNumber(x, y)) {
                    char text[96];
                    std::snprintf(text, sizeof text, "number %.10g became %.10g", x, y);
                    Diff(path, text);
                }
                break;
            }
            case Obj::e_name:
                if (std::strcmp(a.GetName(), b.GetName()) != 0) {
                    Diff(path, std::string("name /") + a.GetName() + " became /" + b.GetName());
                }
                break;
            case Obj::e_string:
                if (a.Size() != b.Size() || (a.Size() > 0 && std::memcmp(a.GetBuffer(), b.GetBuffer(), a.Size()) != 0)) {
                    Diff(path, "string of " + std::to_string(a.Size()) + " bytes became one of " +
                                   std::to_string(b.Size()) + " bytes" + (a.Size() == b.Size() ? " (other bytes)" : ""));
                }
                break;
            case Obj::e_array:
                if (a.Size() != b.Size()) {
                    Diff(path, "array of " + std::to_string(a.Size()) + " became one of " + std::to_string(b.Size()));
                    break;
                }
                for (UInt32 i = 0; i < a.Size() && !Full(); ++i) {
                    Value(a.GetAt(i), b.GetAt(i), path + "[" + std::to_string(i) + "]", role == kThumb ? kThumb : kPlain,
                          depth + 1);
                }
                break;
            case Obj::e_dict:
                Dict(a, b, path, role, depth);
                break;
            case Obj::e_stream:
                Dict(a, b, path, role, depth);
                if (role != kTrailer && role != kStreamTrailer) Data(a, b, path);
                break;
            default:
                break;
        }
    }

    // The number writer keeps six significant digits and writes 0 for
    // magnitudes below 1e-38; a saved number may differ by that rounding.
    static bool SameWrittenNumber(double x, double y) {
        if (x == y) return true;
        if (std::fabs(x) < 1e-38) return y == 0;
        const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 5);
        return std::fabs(x - y) <= 0.5 * unit * (1 + 1e-9);
    }

    // Filter of a stream as a list of names (none, one name, or an array).
    static std::vector<std::string> Filters(const Obj& stream) {
        std::vector<std::string> names;
        const Obj* filter = Look(Key(stream, "Filter")).value;
        if (filter && filter->IsName()) names.push_back(filter->GetName());
        for (UInt32 i = 0; filter && filter->IsArray() && i < filter->Size(); ++i) {
            const Obj* name = Look(filter->GetAt(i)).value;
            names.push_back(name && name->IsName() ? name->GetName() : "?");
        }
        return names;
    }

    // A document that leaves its metadata unencrypted gets /Crypt put in
    // front of the metadata stream's filters; otherwise the filters stay.
    void CompareFilters(const Obj& a, const Obj& b, const std::string& path) {
        std::vector<std::string> source = Filters(a), output = Filters(b);
        if (!output.empty() && output[0] == "Crypt" && (source.empty() || source[0] != "Crypt")) {
            output.erase(output.begin());
        }
        if (source != output) Diff(path + "/Filter", "the filters changed");
    }

    static bool Skipped(Role role, bool stream, const std::string& key) {
        static const std::set<std::string> kTrailerKeys = {"ID",     "Prev",   "Size",   "XRefStm",
                                                           "Type",   "W",      "Index",  "Length",
                                                           "Filter", "DecodeParms"};
        switch (role) {
            case kTrailer:
                return kTrailerKeys.count(key) > 0;
            case kStreamTrailer:
                return key != "Root" && key != "Info" && key != "Encrypt";
            case kViewerPreferences:
                return key == "Rights";
            case kPerms:
                return key == "UR3";
            default:
                return stream && key == "Length";
        }
    }

    static bool Inheritable(const std::string& key) {
        return key == "Resources" || key == "MediaBox" || key == "CropBox" || key == "Rotate";
    }

    // The page's own value of the key, else the nearest ancestor's.
    static const Obj* Inherited(const Obj& page, const char* key) {
        const Obj* node = &page;
        for (int step = 0; node && step < 256; ++step) {
            if (const Obj* value = Key(*node, key)) return value;
            const Side parent = Look(Key(*node, "Parent"));
            node = parent.value && parent.value->IsDict() ? parent.value : nullptr;
        }
        return nullptr;
    }

    void Dict(const Obj& a, const Obj& b, const std::string& path, Role role, int depth) {
        const bool stream = a.IsStream();
        const bool page = m_linear && m_pages.count(&a);
        const bool node = m_linear && m_nodes.count(&a);
        std::map<std::string, std::pair<const Obj*, const Obj*>> keys;
        for (auto it = a.DictBegin(); it != a.DictEnd(); ++it) keys[it->first->GetName()].first = it->second;
        for (auto it = b.DictBegin(); it != b.DictEnd(); ++it) keys[it->first->GetName()].second = it->second;
        for (const auto& [key, values] : keys) {
            if (Full()) return;
            if (Skipped(role, stream, key)) continue;
            if ((page || node) && Inheritable(key)) continue;
            if (stream && key == "Filter" && role != kTrailer && role != kStreamTrailer) {
                CompareFilters(a, b, path);
                continue;
            }
            Role child = role == kThumb ? kThumb : kPlain;
            if (&a == m_catalog && key == "ViewerPreferences") child = kViewerPreferences;
            if (&a == m_catalog && key == "Perms") child = kPerms;
            if (page && key == "Thumb") child = kThumb;
            Value(values.first, values.second, path + "/" + key, child, depth + 1);
        }
        if (page) InheritedAttributes(a, b, path, depth);
    }

    // A linearized file puts the inherited attributes into every page.
    void InheritedAttributes(const Obj& a, const Obj& b, const std::string& path, int depth) {
        for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
            const Obj* source = Inherited(a, key);
            const Obj* output = Key(b, key);
            const std::string where = path + "/" + key;
            if (source) {
                Value(source, output, where, kPlain, depth + 1);
                continue;
            }
            const Obj* value = Look(output).value;
            if (std::strcmp(key, "Resources") == 0) {
                if (!value || !value->IsDict() || value->Size() != 0) Diff(where, "not the empty dictionary");
            } else if (std::strcmp(key, "MediaBox") == 0) {
                const double letter[4] = {0, 0, 612, 792};
                bool ok = value && value->IsArray() && value->Size() == 4;
                for (UInt32 i = 0; ok && i < 4; ++i) {
                    const Obj* n = Look(value->GetAt(i)).value;
                    ok = n && n->IsNumber() && n->GetNumber() == letter[i];
                }
                if (!ok) Diff(where, "not [0 0 612 792]");
            } else if (value) {
                Diff(where, "added to a page that inherits none");
            }
        }
    }

    void Data(const Obj& a, const Obj& b, const std::string& path) {
        if (m_data_used >= kFileDataBudget) {
            ++m_data_skipped;
            return;
        }
        try {
            const DataComparison raw = CompareData(a.GetRawStream(true), b.GetRawStream(true), kStreamCap);
            m_data_used += raw.compared;
            if (raw.equal && raw.error_a.empty()) return;
            const DataComparison decoded = CompareData(a.GetDecodedStream(), b.GetDecodedStream(), kStreamCap);
            m_data_used += decoded.compared;
            if (!decoded.equal) {
                std::string what = "decoded data differ from byte " + std::to_string(decoded.first_difference);
                if (!decoded.error_a.empty()) what += "; source: " + decoded.error_a;
                if (!decoded.error_b.empty()) what += "; output: " + decoded.error_b;
                Diff(path, what);
            }
        } catch (const Common::Exception& e) {
            Diff(path, std::string("stream data cannot be read: ") + e.GetMessage());
        }
    }

    const bool m_linear;
    const bool m_same_numbers;
    const Obj* m_catalog = nullptr;
    std::map<UInt32, UInt32> m_forward, m_backward;
    std::set<const Obj*> m_pages, m_nodes;
    std::set<std::pair<const Obj*, const Obj*>> m_thumb_pairs;
    // Source object number -> the path where it was first reached.
    std::map<UInt32, std::string> m_found_at;
    std::deque<Pending> m_queue;
    std::vector<std::string> m_diffs;
    UInt32 m_unloadable = 0;
    UInt32 m_data_skipped = 0;
    UInt64 m_data_used = 0;
};

// ---------------------------------------------------------------------------
// One file in one mode.

enum class Outcome { kPassed, kFailed, kSkipped };

struct FileResult {
    Outcome outcome = Outcome::kPassed;
    std::string stage;    // where it failed, or why it was skipped
    std::string message;
    int source_pages = -1;
    int output_pages = -1;
    std::size_t objects = 0;
    std::string qpdf_warnings;
    // qpdf --check-linearization warnings on an output whose source it finds
    // clean: hint tables that do not describe the file (a failure).
    std::string hint_warnings;
    bool qpdf_failed = false;  // qpdf found errors (a failure unless qpdf fails the source)
    bool full_first = false;   // incremental: refused for a repaired file, so saved in full first
    double seconds = 0;
};

// The text on one line: line breaks and tabs become single spaces.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (space && (line.empty() || line.back() == ' ')) continue;
        line += space ? ' ' : c;
    }
    return line;
}

// Where a repaired file is saved in full before it is saved incrementally.
fs::path FullFirst(const fs::path& output) { return fs::path(output.string() + ".full.pdf"); }

void Fail(FileResult& r, const char* stage, const std::string& message) {
    if (r.outcome == Outcome::kFailed) return;
    r.outcome = Outcome::kFailed;
    r.stage = stage;
    r.message = OneLine(message);
}

void Skip(FileResult& r, const char* why, const std::string& message = std::string()) {
    r.outcome = Outcome::kSkipped;
    r.stage = why;
    r.message = message;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

class CorpusSaveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = kzr::test::CorpusDir();
        if (s_dir.empty()) return;
        s_rows = kzr::test::ReadManifest(s_dir);
        s_qpdf = HaveQpdf();
        const char* data = std::getenv("KZR_TEST_DATA_DIR");
        std::ifstream in(fs::path(data ? data : "") / "SDF" / "corpus-qpdf-check.tsv");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const std::vector<std::string> f = kzr::test::SplitTabs(line);
            if (f.size() >= 2) s_verdicts[f[1]] = std::atoi(f[0].c_str());
        }
    }

    void SetUp() override {
        if (s_dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
        ASSERT_FALSE(s_verdicts.empty()) << "tests/data/SDF/corpus-qpdf-check.tsv not found";
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_out = fs::temp_directory_path() / ("kzr-corpus-save-" + std::to_string(getpid()) + "-" + test);
        fs::create_directories(m_out);
        for (const auto& [file, known] : kKnownFailures) {
            EXPECT_TRUE(known.qpdf_blind || QpdfVerdict(file) == 2)
                << file << ": only files that qpdf cannot check may be listed";
        }
    }

    void TearDown() override {
        std::error_code ec;
        if (!m_out.empty()) fs::remove_all(m_out, ec);
    }

    static int QpdfVerdict(const std::string& file) {
        const auto found = s_verdicts.find(file);
        return found == s_verdicts.end() ? -1 : found->second;
    }

    // after_save runs once the output is written, before our own checks.
    FileResult SaveOne(const kzr::test::ManifestRow& row, const Mode& mode, const fs::path& output,
                       const std::function<void()>& after_save) {
        FileResult r;
        const fs::path source = s_dir / row.file;
        bool repaired = false;
        {
            DocHolder doc;
            Open(doc, source, row);
            if (!doc.doc) {
                Skip(r, "not opened", doc.error);
                return r;
            }
            if (!doc.authorized) {
                Skip(r, "no password");
                return r;
            }
            repaired = doc.doc->HasRepairedXRef();
            try {
                doc.doc->GetRoot();
            } catch (const Common::Exception& e) {
                // Nothing to save a document of: every reader sees pages
                // through the catalog.
                Skip(r, "no catalog", e.GetMessage());
                return r;
            }
            std::string error;
            r.source_pages = CountPages(*doc.doc, error);
            // Unchanged, a full save with flags 0 copies the file by rule:
            // the edit makes the object-stream save write it anew.
            if (mode.bit == kIncrementalBit || mode.bit == kObjStmBit) Edit(*doc.doc);
            if (mode.bit & kLinearBits) InstallLinearizer();
            const auto save = [&](UInt32 flags, const fs::path& path) {
                if (mode.to_buffer) {
                    const UInt8* bytes = nullptr;
                    UInt64 size = 0;
                    doc.doc->Save(bytes, size, flags, nullptr, "%PDF-1.7");
                    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes),
                                                                 std::streamsize(size));
                } else {
                    doc.doc->Save(UString::FromStdStringUtf8(path.string()), flags, nullptr, "%PDF-1.7");
                }
            };
            try {
                save(mode.flags, output);
            } catch (const Common::Exception& e) {
                const std::string message = e.GetMessage();
                if (mode.bit == kIncrementalBit && repaired && Contains(message, "repaired XRef table")) {
                    // Refused by rule: as a user would, save in full once,
                    // reopen that, edit it and append to it.
                    r.full_first = true;
                    try {
                        save(0, FullFirst(output));
                        DocHolder saved;
                        Open(saved, FullFirst(output), row);
                        if (!saved.doc || !saved.authorized) {
                            Fail(r, "reopen", "the full save does not open: " + saved.error);
                            return r;
                        }
                        if (saved.doc->HasRepairedXRef()) {
                            // A page tree our reader cannot walk (too deep)
                            // fails its check on every opening, however the
                            // file is written: the refusal stands.
                            if (r.source_pages == 0) {
                                Skip(r, "no pages found: every opening rebuilds the table, incremental refused by rule");
                                return r;
                            }
                            Fail(r, "reopen", "the full save is rebuilt on opening");
                            return r;
                        }
                        Edit(*saved.doc);
                        saved.doc->Save(UString::FromStdStringUtf8(output.string()), mode.flags, nullptr, "%PDF-1.7");
                    } catch (const Common::Exception& again) {
                        Fail(r, "save", again.GetMessage());
                        return r;
                    }
                } else if ((mode.bit & kLinearBits) && r.source_pages == 0 && Contains(message, "contains no pages")) {
                    Skip(r, "no pages: linearization refused by rule");
                } else {
                    Fail(r, "save", message);
                }
                if (!r.full_first) return r;
            }
            if (mode.bit == kIncrementalBit && repaired && !r.full_first) {
                Fail(r, "save", "an incremental save of a repaired file must be refused");
            }
        }
        if (!fs::is_regular_file(output)) {
            Fail(r, "save", "no output file");
            return r;
        }
        after_save();
        DocHolder reopened;
        Open(reopened, output, row);
        if (!reopened.doc || !reopened.authorized) {
            Fail(r, "reopen", reopened.doc ? "not authorised with the source's password" : reopened.error);
            return r;
        }
        // What we write must read back as written: a table rebuilt from a
        // scan would hide broken cross-reference data. A source rebuilt for
        // its page tree (a loop) is rebuilt again for the same reason.
        if (reopened.doc->HasRepairedXRef() && !repaired) {
            Fail(r, "reopen", "our reader rebuilds the output's cross-reference table");
        }
        std::string error;
        r.output_pages = CountPages(*reopened.doc, error);
        if (r.output_pages != r.source_pages) {
            Fail(r, "pages", std::to_string(r.source_pages) + " pages became " + std::to_string(r.output_pages) +
                                 (error.empty() ? "" : ": " + error));
        }
        DocHolder reference;
        Open(reference, source, row);
        if (mode.bit == kIncrementalBit || mode.bit == kObjStmBit) Edit(*reference.doc);
        if (mode.bit == kIncrementalBit) {
            const std::string before = ReadFile(r.full_first ? FullFirst(output) : source);
            const std::string after = ReadFile(output);
            if (after.size() <= before.size() || after.compare(0, before.size(), before) != 0) {
                Fail(r, "append", "the output does not start with the bytes it updates followed by an update");
            }
        }
        const Obj* source_trailer = reference.doc->GetTrailer();
        const Obj* output_trailer = reopened.doc->GetTrailer();
        if (!source_trailer || !output_trailer) {
            Fail(r, "compare", "no trailer");
            return r;
        }
        GraphComparison comparison((mode.bit & kLinearBits) != 0, !(mode.bit & kLinearBits));
        try {
            if (mode.bit & kLinearBits) comparison.SetPages(*reference.doc);
            comparison.Run(*source_trailer, *output_trailer);
        } catch (const Common::Exception& e) {
            Fail(r, "compare", std::string("the walk failed: ") + e.GetMessage());
        }
        r.objects = comparison.Objects();
        if (!comparison.Diffs().empty()) {
            std::string joined;
            for (const std::string& diff : comparison.Diffs()) joined += (joined.empty() ? "" : " | ") + diff;
            Fail(r, "compare", joined);
        }
        return r;
    }

    // Starts qpdf's checks of the output; tags 3i, 3i+1 and 3i+2 for file i.
    static void StartQpdf(ToolPool& pool, std::size_t i, const Mode& mode, const fs::path& output) {
        const std::string password = "--password=" + s_rows[i].password;
        pool.Start({"qpdf", "--check", password, output.string()}, 3 * i);
        if (mode.bit & kLinearBits) pool.Start({"qpdf", "--check-linearization", password, output.string()}, 3 * i + 1);
        pool.Start({"qpdf", "--show-xref", password, output.string()}, 3 * i + 2);
    }

    // qpdf finds an object in an object stream by the stream's own list, so
    // it does not notice when the cross-reference data gives the members of
    // one stream the same index; other readers go by the index.
    static std::string DuplicateIndexes(const std::string& xref) {
        std::map<unsigned long, std::set<unsigned long>> seen;
        std::size_t pos = 0;
        while ((pos = xref.find("compressed; stream = ", pos)) != std::string::npos) {
            pos += 21;
            char* end = nullptr;
            const unsigned long stream = std::strtoul(xref.c_str() + pos, &end, 10);
            const char* index_at = std::strstr(end, "index = ");
            if (!index_at) break;
            const unsigned long index = std::strtoul(index_at + 8, nullptr, 10);
            if (!seen[stream].insert(index).second) {
                return "two members of object stream " + std::to_string(stream) + " have index " +
                       std::to_string(index) + " in the cross-reference data";
            }
        }
        return std::string();
    }

    static void Qpdf(FileResult& r, const ToolPool& pool, std::size_t i, const Mode& mode) {
        const kzr::test::ManifestRow& row = s_rows[i];
        const std::vector<ToolResult> xrefs = pool.Results(3 * i + 2);
        if (!xrefs.empty() && xrefs[0].status != 2) {
            const std::string duplicates = DuplicateIndexes(xrefs[0].output);
            if (!duplicates.empty()) Fail(r, "qpdf --show-xref", duplicates);
        }
        const std::vector<ToolResult> checks = pool.Results(3 * i);
        if (checks.empty()) return;
        const ToolResult& check = checks[0];
        if (check.status == 3) r.qpdf_warnings = Findings(check.output);
        if (check.status != 0 && check.status != 3) {
            r.qpdf_failed = true;
            if (QpdfVerdict(row.file) != 2) {
                Fail(r, "qpdf --check", "exit " + std::to_string(check.status) + ": " + Findings(check.output));
            }
        }
        if (!(mode.bit & kLinearBits)) return;
        // Its findings are warnings (exit 3), about the hint tables. On a
        // file whose source qpdf finds clean they are the writer's faults.
        const std::vector<ToolResult> lins = pool.Results(3 * i + 1);
        if (lins.empty()) return;
        const ToolResult& lin = lins[0];
        if (lin.status == 3 && QpdfVerdict(row.file) == 0) {
            r.hint_warnings = Findings(lin.output);
            Fail(r, "qpdf --check-linearization", "hint tables: " + r.hint_warnings);
        } else if (lin.status == 3) {
            r.qpdf_warnings += (r.qpdf_warnings.empty() ? "" : " | ") + Findings(lin.output);
        } else if (lin.status != 0) {
            r.qpdf_failed = true;
            if (QpdfVerdict(row.file) != 2) {
                Fail(r, "qpdf --check-linearization", "exit " + std::to_string(lin.status) + ": " + Findings(lin.output));
            }
        }
    }

    void RunMode(const Mode& mode) {
        if ((mode.bit & kLinearBits) && !s_qpdf) std::printf("qpdf not installed: its checks are left out\n");
        const char* keep = std::getenv("KZR_SAVE_KEEP_DIR");
        const auto start = std::chrono::steady_clock::now();
        int passed = 0, failed = 0, skipped = 0, known = 0, warned = 0, new_warnings = 0, hint_warned = 0;
        // Our own work file by file, qpdf's checks of each output beside it.
        std::vector<FileResult> results(s_rows.size());
        ToolPool pool(m_out);
        const auto output_of = [&](std::size_t i) { return m_out / ("out-" + std::to_string(i) + ".pdf"); };
        for (std::size_t i = 0; i < s_rows.size(); ++i) {
            const auto file_start = std::chrono::steady_clock::now();
            FileResult& r = results[i];
            try {
                r = SaveOne(s_rows[i], mode, output_of(i), [&] {
                    if (s_qpdf) StartQpdf(pool, i, mode, output_of(i));
                });
            } catch (const Common::Exception& e) {
                Fail(r, "unexpected", e.GetMessage());
            } catch (const std::exception& e) {
                Fail(r, "unexpected", std::string("an exception that is not ours: ") + e.what());
            }
            r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - file_start).count();
        }
        pool.WaitAll();

        std::printf("%-58s %6s %6s %7s %6s %s\n", "file", "pages", "after", "objects", "sec", "result");
        for (std::size_t i = 0; i < s_rows.size(); ++i) {
            const kzr::test::ManifestRow& row = s_rows[i];
            const fs::path output = output_of(i);
            FileResult& r = results[i];
            if (r.outcome != Outcome::kSkipped) Qpdf(r, pool, i, mode);
            const auto known_it = kKnownFailures.find(row.file);
            // A known failure excuses qpdf's verdict only.
            const bool listed = known_it != kKnownFailures.end() && (known_it->second.modes & mode.bit);
            const bool is_known = listed && r.stage.rfind("qpdf", 0) == 0;
            std::string result;
            const auto keep_output = [&] {
                if (!keep || !*keep) return;
                std::error_code ec;
                fs::create_directories(fs::path(keep) / mode.name, ec);
                std::string flat = row.file;
                std::replace(flat.begin(), flat.end(), '/', '_');
                fs::copy_file(output, fs::path(keep) / mode.name / flat, fs::copy_options::overwrite_existing, ec);
                fs::copy_file(FullFirst(output), fs::path(keep) / mode.name / (flat + ".full.pdf"),
                              fs::copy_options::overwrite_existing, ec);
            };
            switch (r.outcome) {
                case Outcome::kPassed:
                    ++passed;
                    result = r.full_first ? "ok (repaired: saved in full first)" : "ok";
                    if (listed) ADD_FAILURE() << row.file << ": passes now; drop it from the known failures";
                    break;
                case Outcome::kSkipped:
                    ++skipped;
                    result = "skipped (" + r.stage + ")";
                    break;
                case Outcome::kFailed:
                    result = "FAILED at " + r.stage + ": " + r.message;
                    std::printf("FAIL\t%s\t%s\t%s\t%s\n", mode.name, row.file.c_str(), r.stage.c_str(),
                                r.message.c_str());
                    if (is_known) {
                        ++known;
                        result += " (known: " + std::string(known_it->second.why) + ")";
                    } else {
                        ++failed;
                        ADD_FAILURE() << mode.name << " save of " << row.file << " failed at " << r.stage << ": "
                                      << r.message;
                    }
                    keep_output();
                    break;
            }
            if (r.qpdf_failed && r.outcome != Outcome::kFailed) result += " (qpdf fails the output as it does the source)";
            hint_warned += !r.hint_warnings.empty();
            if (!r.qpdf_warnings.empty()) {
                ++warned;
                const bool fresh = QpdfVerdict(row.file) == 0;
                new_warnings += fresh;
                result += std::string(fresh ? "; qpdf warns (source clean): " : "; qpdf warns: ") + r.qpdf_warnings;
            }
            std::printf("%-58s %6d %6d %7zu %6.2f %s\n", row.file.c_str(), r.source_pages, r.output_pages, r.objects,
                        r.seconds, result.c_str());
            std::error_code ec;
            fs::remove(output, ec);
            fs::remove(FullFirst(output), ec);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %zu files: %d passed, %d failed, %d known failures, %d skipped; qpdf warned on %d outputs "
                    "(%d of sources it finds clean); hint-table warnings on %d (source clean); %.1f s\n",
                    mode.name, s_rows.size(), passed, failed, known, skipped, warned, new_warnings, hint_warned,
                    seconds);
    }

    static fs::path s_dir;
    static std::vector<kzr::test::ManifestRow> s_rows;
    static std::map<std::string, int> s_verdicts;
    static bool s_qpdf;
    fs::path m_out;
};

fs::path CorpusSaveTest::s_dir;
std::vector<kzr::test::ManifestRow> CorpusSaveTest::s_rows;
std::map<std::string, int> CorpusSaveTest::s_verdicts;
bool CorpusSaveTest::s_qpdf = false;

TEST_F(CorpusSaveTest, FullSaveWithClassicTable) { RunMode(kFull); }

TEST_F(CorpusSaveTest, FullSaveWithObjectStreams) { RunMode(kObjStm); }

TEST_F(CorpusSaveTest, IncrementalSaveAfterAnEdit) { RunMode(kIncremental); }

TEST_F(CorpusSaveTest, LinearizedSave) { RunMode(kLinear); }

TEST_F(CorpusSaveTest, LinearizedSaveWithoutObjectStreams) { RunMode(kLinearPlain); }

}  // namespace
}  // namespace kzr::PDF
