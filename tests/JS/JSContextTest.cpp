// The engine glue: the heap with its allocator and limits, running one
// script, the page request, the script of an action, the event result, and
// the fatal-error path. Scripts that never end, allocate without end or
// recurse without end must each be stopped with an error and a report,
// under the sanitizers' larger frames too, and the heap must run the next
// script.
#include <gtest/gtest.h>

#include <string>

#include "Common/JsonDom.h"
#include "Common/WarningCapture.h"
#include "JS/JSContext.h"
#include "JS/JSLimits.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Obj.h"
#include "duktape.h"

namespace kzr::JS {
namespace {

// Limits small enough for quick runs; the defaults come back after.
class ScriptHeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_time = GetScriptTimeLimitMs();
        m_heap = GetScriptHeapLimitBytes();
        SetScriptTimeLimitMs(300);
        SetScriptHeapLimitBytes(UInt64{16} << 20);
        ctx = CreateScriptHeap(record);
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override {
        record.m_heap.reset();
        SetScriptTimeLimitMs(m_time);
        SetScriptHeapLimitBytes(m_heap);
    }

    // The value of the text as the engine prints it; the stack is left as
    // it was.
    std::string Eval(const std::string& text) { return RunScriptForText(ctx, text); }

    JSContextRecord record;
    duk_context* ctx = nullptr;

private:
    UInt32 m_time = 0;
    UInt64 m_heap = 0;
};

TEST_F(ScriptHeapTest, RunsScriptsAndKeepsTheRecordInTheStash) {
    EXPECT_EQ(Eval("var x = 20; x + 22"), "42");
    EXPECT_EQ(Eval("x"), "20");  // same global scope
    EXPECT_EQ(GetHeapRecord(ctx), &record);
    EXPECT_EQ(duk_get_top(ctx), 0);
}

TEST_F(ScriptHeapTest, AFailingScriptLeavesItsErrorOnTheStack) {
    for (const char* text : {"var = ;", "throw new TypeError('x')", "undefinedName.member"}) {
        SCOPED_TRACE(text);
        RunScript(ctx, text);
        ASSERT_EQ(duk_get_top(ctx), 1);
        EXPECT_TRUE(duk_is_error(ctx, -1));
        duk_pop(ctx);
    }
    EXPECT_EQ(Eval("'still' + ' running'"), "still running");
}

struct StoppedCase {
    const char* what;
    std::string script;
    const char* report;  // a text of the warning, or null when none is due
};

// Each of these would hang, exhaust memory or overflow the native stack
// without its limit.
const std::vector<StoppedCase>& StoppedCases() {
    static const std::vector<StoppedCase> cases = {
        {"endless loop", "for (;;) {}", "time limit"},
        {"endless loop that catches its stop", "for (;;) { try { for (;;) {} } catch (e) {} }", "time limit"},
        {"endless allocation",
         "(function () { var a = []; for (;;) a.push(new Uint8Array(1 << 20)); })()",
         "memory limit"},
        {"one huge string", "(function () { var s = 'x'; for (;;) s = s + s; })()", "memory limit"},
        {"script recursion", "function f(n) { return f(n + 1) + 1; } f(0);", nullptr},
        {"recursion through a native call", "function g() { return [1].map(g); } g();", nullptr},
        {"recursion through toString", "var o = {}; o.toString = function () { return String(o); }; String(o);",
         nullptr},
        {"recursion through a getter", "var p = { get x() { return this.x; } }; p.x;", nullptr},
        {"recursion through eval", "function e() { return eval('e()'); } e();", nullptr},
        {"deeply nested source", std::string(200000, '(') + "1" + std::string(200000, ')'), nullptr},
        {"deeply nested JSON",
         "JSON.parse('" + std::string(200000, '[') + std::string(200000, ']') + "')", nullptr},
        {"deeply nested array printed",
         "var a = []; for (var i = 0; i < 100000; i++) a = [a]; String(JSON.stringify(a)).length", nullptr},
        {"regular expression that recurses without end", "/(a*)*b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')",
         nullptr},
        // Matching runs no bytecode: the native stack check asks the clock.
        {"regular expression that backtracks without end", "/^(a|aa)+$/.test(new Array(60).join('a') + 'b')",
         "time limit"},
        {"regular expression with nested repeats", "/^(\\w+\\s?)*$/.test(new Array(40).join('aaaa ') + '!')",
         "time limit"},
        {"deep regular expression", "new RegExp(new Array(50001).join('(') + 'a' + new Array(50001).join(')'))",
         nullptr},
    };
    return cases;
}

TEST_F(ScriptHeapTest, LimitsStopRunawayScriptsAndTheHeapRunsTheNextOne) {
    for (const StoppedCase& c : StoppedCases()) {
        SCOPED_TRACE(c.what);
        Common::WarningCapture warnings;
        RunScript(ctx, c.script);
        ASSERT_EQ(duk_get_top(ctx), 1);
        EXPECT_TRUE(duk_is_error(ctx, -1)) << duk_safe_to_string(ctx, -1);
        const std::string error = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
        if (c.report) {
            EXPECT_TRUE(warnings.Contains(c.report))
                << error << " / " << (warnings.Count() ? warnings.Messages()[0] : std::string());
        }
        EXPECT_EQ(Eval("[1, 2, 3].join('-')"), "1-2-3");
    }
    EXPECT_TRUE(record.m_scripts_usable.load());
}

TEST(ScriptHeap, TooSmallAMemoryLimitMakesNoHeap) {
    const UInt64 saved = GetScriptHeapLimitBytes();
    SetScriptHeapLimitBytes(1024);
    JSContextRecord record;
    EXPECT_EQ(CreateScriptHeap(record), nullptr);
    EXPECT_FALSE(record.m_heap);
    SetScriptHeapLimitBytes(saved);
}

duk_ret_t ContextTestFatal(duk_context* ctx) {
    duk_fatal(ctx, "test fatal");
    return 0;
}

TEST_F(ScriptHeapTest, AFatalErrorClearsTheFlagReportsAndLeavesAsAnException) {
    duk_push_c_function(ctx, &ContextTestFatal, 0);
    duk_put_global_string(ctx, "fatal");
    Common::WarningCapture warnings;
    bool fatal = false;
    try {
        RunScript(ctx, "var big = new Array(1000).join('y'); fatal();");
    } catch (const std::exception& e) {
        fatal = IsFatalEngineError(e);
    }
    EXPECT_TRUE(fatal);
    EXPECT_FALSE(record.m_scripts_usable.load());
    ASSERT_EQ(warnings.Messages().size(), 1u);
    EXPECT_EQ(warnings.Messages()[0], "Fatal JavaScript error occurred: test fatal.Shutting down JS engine.");
    // The heap is freed without the engine (LeakSanitizer sees every block).
    record.m_heap.reset();
}

TEST_F(ScriptHeapTest, PageRequest) {
    struct Case {
        const char* what;
        const char* set;
        std::optional<Int32> page;
        const char* after;
    };
    const Case cases[] = {
        {"a page number", "viewState._pageNum = 3", 3, "-1"},
        {"left at -1", "viewState._pageNum = -1", std::nullopt, "-1"},
        {"text with blanks, sign and trailing text", "viewState._pageNum = '  +7 pages'", 7, "-1"},
        {"text that is no number", "viewState._pageNum = 'next'", std::nullopt, "next"},
        {"beyond 32 bits", "viewState._pageNum = 4294967296", std::nullopt, "4294967296"},
        {"a negative page", "viewState._pageNum = -5", -5, "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Eval(std::string("var viewState = { _pageNum: -1 }; ") + c.set);
        FieldUpdateResult result;
        ReadPageRequest(ctx, result);
        EXPECT_EQ(result.requested_page, c.page);
        EXPECT_EQ(Eval("String(viewState._pageNum)"), c.after);
    }
    // No viewState at all: the error reads as no number.
    Eval("delete this.viewState; viewState = undefined;");
    FieldUpdateResult result;
    ReadPageRequest(ctx, result);
    EXPECT_FALSE(result.requested_page);
    EXPECT_EQ(duk_get_top(ctx), 0);
}

TEST(ActionScript, StringStreamAndMissing) {
    PDF::PDFDoc doc = PDF::testing::OpenObjects({
        {5, "<< /S /JavaScript /JS (event.rc = false;) >>"},
        {6, "<< /S /JavaScript /JS 7 0 R >>"},
        {7, "<< /Length 21 >>\nstream\nevent.value = '\xE9t\xE9';\nendstream"},
        {8, "<< /S /URI /URI (http://x) >>"},
        {9, "<< /S /JavaScript /JS <FEFF00E9> >>"},
    });
    EXPECT_EQ(GetActionScript(PDF::testing::ObjOf(doc, 5)), "event.rc = false;");
    // PDFDocEncoding of a stream's bytes, in UTF-8.
    EXPECT_EQ(GetActionScript(PDF::testing::ObjOf(doc, 6)), "event.value = '\xC3\xA9t\xC3\xA9';");
    EXPECT_EQ(GetActionScript(PDF::testing::ObjOf(doc, 8)), "");
    EXPECT_EQ(GetActionScript(PDF::testing::ObjOf(doc, 9)), "\xC3\xA9");
    EXPECT_EQ(GetActionScript(nullptr), "");
}

TEST(EventResult, Members) {
    struct Case {
        const char* json;
        bool rc;
        const char* change;
    };
    const Case cases[] = {
        {R"({"rc": false})", false, ""},
        {R"({"change": "x"})", true, "x"},
        {R"({"rc": true, "change": "\u00e9"})", true, "\xC3\xA9"},
        {R"({})", true, ""},
        {R"({"rc": "no", "change": 5})", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        JsonDom dom = JsonDom::Parse(c.json);
        const EventResult r = ParseEventResult(dom);
        dom.Free();
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.change.ConvertToUtf8(), c.change);
    }
}

}  // namespace
}  // namespace kzr::JS
