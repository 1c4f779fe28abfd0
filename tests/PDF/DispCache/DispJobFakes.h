#pragma once
// A scripted stand-in for the display-list builder, behind the parse seam of
// the display cache, and helpers to read a view as a reader does.
//
// A script is a list of tokens for one content object:
//   "1"..."9"     an operand (digits)
//   "!err"        a read error (Common::Exception out of ReadOperator)
//   "!fail"       OprDispatch throws Common::Exception
//   "!cache"      OprDispatch throws CacheException
//   "!std"        OprDispatch throws std::runtime_error
//   "!wait"       OprDispatch waits for the gate (or the job's cancel), then
//                 ends the turn
//   "!turn"       OprDispatch ends the turn
//   "!idle"       the job lets go of its use, as Finish does at its end (the
//                 Disp goes idle while the job still runs)
//   "!cachelock"  waits for the gate, then takes and releases the cache's
//                 mutex, as a job does after its last release (the rest of
//                 the script touches no file)
//   "!nest:<i>"   writes the record 'F', and the nested object i of the
//                 fixture is parsed as a sub-list
//   other         a keyword: OprDispatch writes one record byte (its first
//                 character) and publishes it
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/DispCache/DispCacheFiles.h"
#include "PDF/DispCache/DispListOutput.h"

namespace kzr::PDF::dispjob_test {

struct Scripts {
    std::mutex mutex;
    std::map<const SDF::Obj*, std::vector<std::string>> scripts;
    std::vector<SDF::Obj*> nested;
    // The gate "!wait" and "!cachelock" wait for.
    std::condition_variable gate_cv;
    bool gate_open = false;
    std::atomic<int> waiting{0};
    std::atomic<int> cancelled{0};
    std::atomic<int> parses{0};

    static Scripts& Get() {
        static Scripts scripts;
        return scripts;
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex);
        scripts.clear();
        nested.clear();
        gate_open = false;
        waiting = 0;
        cancelled = 0;
        parses = 0;
    }
    void Set(const SDF::Obj* key, std::vector<std::string> script) {
        std::lock_guard<std::mutex> lock(mutex);
        scripts[key] = std::move(script);
    }
    void OpenGate() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gate_open = true;
        }
        gate_cv.notify_all();
    }
    void CloseGate() {
        std::lock_guard<std::mutex> lock(mutex);
        gate_open = false;
    }
};

class ScriptedParse final : public iDispParse {
public:
    ScriptedParse(SDF::Obj* key, Disp& disp, const ContentResources& resources, const DispRecursionSet& recursion)
        : m_disp(disp), m_out(&disp), m_resources(resources), m_recursion(recursion) {
        Scripts& s = Scripts::Get();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.scripts.find(key);
        if (it != s.scripts.end()) m_tokens = it->second;
        ++s.parses;
    }

    void BeginContent() override {}

    const char* ReadOperator() override {
        while (m_next < m_tokens.size()) {
            const std::string& token = m_tokens[m_next++];
            if (token == "!err") KZR_FAIL("scripted read error");
            if (!token.empty() && token[0] >= '0' && token[0] <= '9') continue;
            m_keyword = token;
            return m_keyword.c_str();
        }
        return "";
    }

    bool OprDispatch(const char* keyword) override {
        const std::string token = keyword;
        if (token == "!fail") KZR_FAIL("scripted dispatch error");
        if (token == "!cache")
            throw CacheException("m_curr_disk_sz > m_disk_limit", "DispCache", "Resize",
                                 "Exceeded limit, could not resize cache", 1);
        if (token == "!std") throw std::runtime_error("scripted std error");
        if (token == "!turn") return false;
        if (token == "!idle") {
            m_disp.ReleaseUser();
            return true;
        }
        if (token == "!cachelock") {
            WaitAtGate();
            std::lock_guard<std::recursive_mutex> hold(m_disp.GetCache()->GetMutex());
            return true;
        }
        if (token == "!wait") {
            WaitAtGate();
            return false;
        }
        if (token.rfind("!nest:", 0) == 0) {
            SDF::Obj* child = nullptr;
            {
                Scripts& s = Scripts::Get();
                std::lock_guard<std::mutex> lock(s.mutex);
                child = s.nested.at(std::stoul(token.substr(6)));
            }
            // As the builder does: the form's record, its view, then the
            // record is published, so a reader that sees it finds the view.
            m_out.Put(static_cast<UInt8>('F'));
            m_out.Commit();
            DispView* view = m_disp.GetCache()->GetOrStartView(child, m_disp);
            if (m_out.IsCommitted()) m_out.PublishCommitted();
            DispRecursionSet recursion = m_recursion;
            m_disp.DoParse(view, m_resources, recursion);
            m_out.Restart();
            return true;
        }
        m_out.Put(static_cast<UInt8>(token[0]));
        m_out.Commit();
        m_out.PublishCommitted();
        return true;
    }

    bool IsContentEnd() const override { return false; }
    bool EndOfData() override { return false; }
    void Flush() override { m_out.Flush(); }
    bool IsCommitted() const override { return m_out.IsCommitted(); }
    void PublishCommitted() override { m_out.PublishCommitted(); }

private:
    void WaitAtGate() {
        Scripts& s = Scripts::Get();
        std::unique_lock<std::mutex> lock(s.mutex);
        ++s.waiting;
        while (!s.gate_open && !m_disp.IsCancelled()) s.gate_cv.wait_for(lock, std::chrono::milliseconds(1));
        --s.waiting;
        if (m_disp.IsCancelled()) ++s.cancelled;
    }

    Disp& m_disp;
    DispListOutput m_out;
    ContentResources m_resources;
    DispRecursionSet m_recursion;
    std::vector<std::string> m_tokens;
    std::size_t m_next = 0;
    std::string m_keyword;
};

inline std::unique_ptr<iDispParse> MakeScriptedParse(SDF::Obj* key, Disp& disp, const ContentResources& resources,
                                                     const DispRecursionSet& recursion) {
    return std::make_unique<ScriptedParse>(key, disp, resources, recursion);
}

// A parse whose construction fails: the view fails at once and its file
// keeps an empty storage.
inline std::unique_ptr<iDispParse> MakeFailingParse(SDF::Obj*, Disp&, const ContentResources&,
                                                    const DispRecursionSet&) {
    KZR_FAIL("no parse");
}

// Everything a reader reads from a view until its end (the error's text is
// put in *error when the view ends with one).
inline std::string ReadAll(DispView& view, std::string* error = nullptr, const UInt8* interrupt = nullptr) {
    std::string bytes;
    DispReadPosition pos;
    ContentCacheFile& file = view.GetDisp()->GetContentFile();
    for (;;) {
        UInt64 begin = 0;
        UInt64 end = 0;
        DispReadStatus status;
        try {
            status = view.Next(pos, begin, end, interrupt);
        } catch (const CacheException& e) {
            if (error) *error = std::string("cache: ") + e.what();
            return bytes;
        } catch (const Common::Exception& e) {
            if (error) *error = std::string("error: ") + e.GetMessage();
            return bytes;
        }
        if (status != DispReadStatus::kRange) {
            if (error) *error = status == DispReadStatus::kEnd ? "end" : "interrupted";
            return bytes;
        }
        for (UInt64 at = begin; at < end;) {
            const UInt8* p = nullptr;
            const UInt8* stop = nullptr;
            auto keep = file.MapForReader(at, p, stop);
            if (!keep || !p) {
                if (error) *error = "unmapped";
                return bytes;
            }
            const UInt64 n = std::min<UInt64>(static_cast<UInt64>(stop - p), end - at);
            bytes.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            at += n;
        }
    }
}

}  // namespace kzr::PDF::dispjob_test
