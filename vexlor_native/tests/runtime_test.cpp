// The runtime routines compiled for this machine against stand-ins of the Windows functions they call:
// reference counting and release by kind, the allocator's failure, the error report and its messages,
// the pause at exit, and start-up.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include "vx.h"
}

namespace {

// What the stand-ins saw and what they answer.
struct Machine {
    std::string out, err;
    std::string input;                       // what standard input gives
    std::map<std::u16string, std::u16string> env;
    uint32_t console_processes = 1;
    bool console_input = false;
    bool heap_fails = false;
    int alloc_calls = 0;
    std::set<void*> blocks;                  // live heap blocks
    std::u16string module_path = u"C:\\games\\prog.exe";
    uint64_t stack_low = 0x100000, stack_high = 0x10100000;
    bool main_called = false;
    bool console_read = false;
    std::jmp_buf exit_point;
};
Machine* machine = nullptr;

constexpr uintptr_t kOut = 1, kIn = 2, kErr = 3;

}  // namespace

extern "C" {
u64 vx_cells[12];
struct vx_config vx_config;

void vx_user_main(Slot*, u64) { machine->main_called = true; }

i32 SetConsoleOutputCP(u32) { return 1; }
i32 SetConsoleCP(u32) { return 1; }
HANDLE GetStdHandle(u32 which) {
    return reinterpret_cast<HANDLE>(which == static_cast<u32>(-11) ? kOut : which == static_cast<u32>(-10) ? kIn : kErr);
}
i32 GetConsoleMode(HANDLE, u32* mode) {
    *mode = 0;
    return machine->console_input ? 1 : 0;
}
HANDLE GetProcessHeap(void) { return reinterpret_cast<HANDLE>(7); }
u32 GetModuleFileNameW(HANDLE, u16* buffer, u32 size) {
    u32 n = 0;
    for (; n < machine->module_path.size() && n + 1 < size; ++n) buffer[n] = machine->module_path[n];
    buffer[n] = 0;
    return n;
}
void GetCurrentThreadStackLimits(u64* low, u64* high) {
    *low = machine->stack_low;
    *high = machine->stack_high;
}
i32 SetThreadStackGuarantee(u32*) { return 1; }
void* SetUnhandledExceptionFilter(void*) { return nullptr; }
u32 GetEnvironmentVariableW(const u16* name, u16* buffer, u32 size) {
    std::u16string key;
    for (const u16* p = name; *p; ++p) key += static_cast<char16_t>(*p);
    auto it = machine->env.find(key);
    if (it == machine->env.end()) return 0;
    const std::u16string& v = it->second;
    if (v.size() + 1 > size) return static_cast<u32>(v.size() + 1);  // too small: the size it needs
    for (size_t i = 0; i < v.size(); ++i) buffer[i] = v[i];
    buffer[v.size()] = 0;
    return static_cast<u32>(v.size());
}
u32 GetConsoleProcessList(u32*, u32) { return machine->console_processes; }
void ExitProcess(u32 status) { std::longjmp(machine->exit_point, static_cast<int>(status) + 1); }
i32 WriteFile(HANDLE file, const void* bytes, u32 count, u32* written, void*) {
    std::string& sink = reinterpret_cast<uintptr_t>(file) == kErr ? machine->err : machine->out;
    sink.append(static_cast<const char*>(bytes), count);
    *written = count;
    return 1;
}
i32 ReadFile(HANDLE, void* bytes, u32 count, u32* read, void*) {
    u32 n = 0;
    for (; n < count && !machine->input.empty(); ++n) {
        static_cast<char*>(bytes)[n] = machine->input[0];
        machine->input.erase(0, 1);
    }
    *read = n;
    return 1;
}
i32 ReadConsoleW(HANDLE, u16* buffer, u32 count, u32* read, void*) {
    machine->console_read = true;
    u32 n = 0;
    for (; n < count && !machine->input.empty(); ++n) {
        buffer[n] = static_cast<u8>(machine->input[0]);
        machine->input.erase(0, 1);
    }
    *read = n;
    return 1;
}
void* HeapAlloc(HANDLE, u32, u64 size) {
    ++machine->alloc_calls;
    if (machine->heap_fails) return nullptr;
    void* p = std::malloc(size);
    machine->blocks.insert(p);
    return p;
}
void* HeapReAlloc(HANDLE, u32, void* block, u64 size) {
    if (machine->heap_fails) return nullptr;
    machine->blocks.erase(block);
    void* p = std::realloc(block, size);
    machine->blocks.insert(p);
    return p;
}
i32 HeapFree(HANDLE, u32, void* block) {
    machine->blocks.erase(block);
    std::free(block);
    return 1;
}
}

namespace {

// A text object made the way the language makes them (count word, length, bytes) on the test's heap.
Text* make_text(const std::string& s, i64 count = 0) {
    auto* t = static_cast<Text*>(heap_alloc(8 + s.size()));
    COUNT_OF(t) = count;
    t->length = s.size();
    std::memcpy(t->bytes, s.data(), s.size());
    return t;
}

Slot text_slot(Text* t) { return Slot{TAG_TEXT, reinterpret_cast<u64>(t)}; }

class Runtime : public testing::Test {
protected:
    void SetUp() override {
        machine = &m;
        std::memset(vx_cells, 0, sizeof vx_cells);
        std::memset(&vx_config, 0, sizeof vx_config);
        vx_cells[CELL_STDOUT] = kOut;
        vx_cells[CELL_STDIN] = kIn;
        vx_cells[CELL_STDERR] = kErr;
        vx_cells[CELL_HEAP] = 7;
        vx_config.lang = 1;
        too_big_message = make_text("The number or value is too big to handle.", INT64_MIN);
        too_big_hint = make_text("Use a smaller number.", INT64_MIN);
        vx_config.errors[ERR_TOO_BIG] = {too_big_message, too_big_hint};
    }
    void TearDown() override {
        heap_free(too_big_message);
        heap_free(too_big_hint);
        EXPECT_TRUE(m.blocks.empty()) << m.blocks.size() << " blocks left";
        for (void* p : m.blocks) std::free(p);
        machine = nullptr;
    }

    // Runs a routine that may end the program; the exit status, or -1 when it came back.
    template <class F>
    int until_exit(F f) {
        if (int status = setjmp(m.exit_point)) return status - 1;
        f();
        return -1;
    }

    Machine m;
    Text* too_big_message = nullptr;
    Text* too_big_hint = nullptr;
};

TEST_F(Runtime, CountsAndRelease) {
    Text* t = make_text("abc");
    Slot s = text_slot(t);
    retain(&s);
    retain(&s);
    EXPECT_EQ(COUNT_OF(t), 2);
    unref(&s);  // takes one away, never frees
    EXPECT_EQ(COUNT_OF(t), 1);
    release(&s);  // the last owner: freed
    EXPECT_EQ(m.blocks.count(reinterpret_cast<u8*>(t) - 8), 0u);

    Text* fresh = make_text("new");  // count 0: a temporary no slot kept
    Slot f = text_slot(fresh);
    release(&f);
    unref(&f);
    EXPECT_EQ(COUNT_OF(fresh), 0);  // release leaves an unowned object alone
    free_if_unowned(&f);
    EXPECT_EQ(m.blocks.count(reinterpret_cast<u8*>(fresh) - 8), 0u);

    Text* constant = make_text("constant", INT64_MIN);  // never counted, never freed
    Slot c = text_slot(constant);
    for (int i = 0; i < 3; ++i) retain(&c), release(&c), free_if_unowned(&c);
    EXPECT_EQ(COUNT_OF(constant), INT64_MIN);
    heap_free(constant);

    Slot number{TAG_INT, 42}, empty_text{TAG_TEXT, 0};
    retain(&number), release(&number), retain(&empty_text), release(&empty_text), free_if_unowned(&empty_text);
}

TEST_F(Runtime, AListReleasesItsItemsWhenFreed) {
    Text* kept = make_text("kept", 1);  // also held elsewhere
    Text* only = make_text("only", 0);
    auto* items = static_cast<Slot*>(heap_alloc(3 * sizeof(Slot)));
    items[0] = text_slot(kept);
    items[1] = text_slot(only);
    items[2] = Slot{TAG_INT, 5};
    retain(&items[0]);
    retain(&items[1]);
    auto* list = static_cast<u64*>(heap_alloc(24));
    list[0] = 3, list[1] = 3, list[2] = reinterpret_cast<u64>(items);
    Slot l{TAG_LIST, reinterpret_cast<u64>(list)};
    retain(&l);
    release(&l);
    EXPECT_EQ(COUNT_OF(kept), 1);  // back to its other owner
    EXPECT_EQ(m.blocks.size(), 3u);  // the two error texts and "kept"
    heap_free(kept);
    Slot range[2] = {{TAG_NOTHING, 0}, text_slot(make_text("x", 1))};
    release_range(range, 2);
}

TEST_F(Runtime, OutOfMemoryReportsWithoutAllocatingAgain) {
    vx_cells[CELL_LINE] = 12;
    m.heap_fails = true;
    m.alloc_calls = 0;
    const int status = until_exit([] { heap_alloc(100); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(m.err, "I got stuck on line 12\nThe number or value is too big to handle.\nHint: Use a smaller number.\n");
    EXPECT_LE(m.alloc_calls, 2);  // the block, and one try of the report's buffer
    m.heap_fails = false;
}

TEST_F(Runtime, ErrorReportStartsWithTheStoredLocation) {
    Text* location = make_text("I got stuck on line 3\n  3 | say x\n      ^\n", INT64_MIN);
    vx_cells[CELL_LOCATION] = reinterpret_cast<u64>(location);
    vx_cells[CELL_LINE] = 9;  // the location text wins
    Text* message = make_text("{0} and {1} cannot be compared by size.", INT64_MIN);
    Slot a{TAG_INT, 5}, b{TAG_BOOL, 1};
    const std::set<void*> before = m.blocks;
    EXPECT_EQ(until_exit([&] { stop_with_error(message, nullptr, &a, &b); }), 1);
    for (void* p : std::set<void*>(m.blocks))  // the report's buffer: a program that ends frees nothing
        if (!before.count(p)) HeapFree(nullptr, 0, p);
    EXPECT_EQ(m.err, "I got stuck on line 3\n  3 | say x\n      ^\n5 and yes cannot be compared by size.\n");
    heap_free(location);
    heap_free(message);
}

TEST_F(Runtime, MessagePlaceholders) {
    struct Case {
        u64 lang;
        const char* tmpl;
        std::string first;  // a text value, or "" for the integer -7
        bool second;        // the second value is the number 2.5
        const char* expanded;
    };
    const Case cases[] = {
        {1, "{0} is not a number", "ABCDEFGHIJKLMNOPQRSTU", false, "\"ABCDEFGHIJKLMNOPQRST…\" is not a number"},
        {0, "{0} は数ではない", "ABCDEFGHIJKLMNOPQRSTU", false, "「ABCDEFGHIJKLMNOPQRST…」 は数ではない"},
        {0, "{0}", "あいうえおかきくけこさしすせそたちつてと", false, "「あいうえおかきくけこさしすせそたちつてと」"},
        {1, "{K} / {3}", "abc", false, "text / abc"},
        {0, "{K}", "", false, "数"},
        {1, "{0}, {1}, {2}", "", true, "-7, 2.5, 2.5"},
        {1, "{1}{2}", "", false, ""},  // no second value: nothing
        {1, "{9} {x} {} {0", "", false, "{9} {x} {} {0"},
        {1, "{{0}}", "", false, "{-7}"},
    };
    for (const Case& c : cases) {
        vx_config.lang = c.lang;
        Text* first_text = c.first.empty() ? nullptr : make_text(c.first);
        Slot first = first_text ? text_slot(first_text) : Slot{TAG_INT, static_cast<u64>(-7)};
        Slot second{TAG_NUMBER, 0};
        const double x = 2.5;
        std::memcpy(&second.payload, &x, 8);
        Text* tmpl = make_text(c.tmpl);
        Builder b;
        builder_init(&b);
        expand_message(&b, tmpl, &first, c.second ? &second : nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(b.bytes), b.length), c.expanded) << c.tmpl;
        builder_free(&b);
        heap_free(tmpl);
        if (first_text) heap_free(first_text);
    }
}

TEST_F(Runtime, PauseAtExit) {
    struct Case {
        const char16_t* value;  // nullptr: not set
        uint32_t processes;
        bool pauses;
    };
    const Case cases[] = {
        {nullptr, 1, true},  {u"", 1, true},    {u"0", 1, true},   {u"1", 1, false},
        {u"00", 1, false},   {u"no", 1, false}, {u"0123456789abcdef", 1, false},
        {nullptr, 2, false}, {u"0", 3, false},
    };
    for (const Case& c : cases) {
        vx_config.pause = 1;
        m.env.clear();
        if (c.value) m.env[u"VEXLOR_NO_PAUSE"] = c.value;
        m.console_processes = c.processes;
        m.out.clear();
        m.input = "typed\nrest";
        EXPECT_EQ(until_exit([] { exit_program(3); }), 3);
        const std::string prompt = "\nPress Enter to close...";
        EXPECT_EQ(m.out, c.pauses ? prompt : "") << (c.value ? "set" : "unset") << " " << c.processes;
        EXPECT_EQ(m.input, c.pauses ? "rest" : "typed\nrest");  // one line read and dropped
    }
    // Built without the pause: never reads the variable, never waits.
    vx_config.pause = 0;
    m.env.clear();
    m.out.clear();
    EXPECT_EQ(until_exit([] { exit_program(0); }), 0);
    EXPECT_EQ(m.out, "");
    // A console reads through the console function.
    vx_config.pause = 1;
    vx_config.lang = 0;
    vx_cells[CELL_STDIN_CONSOLE] = 1;
    m.console_processes = 1;
    m.input = "\n";
    EXPECT_EQ(until_exit([] { exit_program(1); }), 1);
    EXPECT_TRUE(m.console_read);
    EXPECT_EQ(m.out, "\nEnter を押すと閉じます…");
}

TEST_F(Runtime, StartUpFillsTheCellsAndRunsTheProgram) {
    struct Case {
        std::u16string path;
        u64 folder;
    };
    for (const Case& c : {Case{u"C:\\games\\prog.exe", 9}, Case{u"prog.exe", 0}, Case{u"\\p.exe", 1}}) {
        m.module_path = c.path;
        m.main_called = false;
        std::memset(vx_cells, 0, sizeof vx_cells);
        EXPECT_EQ(until_exit([] { start_up(); }), 0);
        EXPECT_TRUE(m.main_called);
        EXPECT_EQ(vx_cells[CELL_EXE_FOLDER_LEN], c.folder);
        EXPECT_EQ(vx_cells[CELL_STACK_LIMIT], m.stack_low + 1048576);
        EXPECT_EQ(vx_cells[CELL_RANDOM] & 1, 1u);
        EXPECT_EQ(vx_cells[CELL_STDERR], kErr);
        heap_free(reinterpret_cast<void*>(vx_cells[CELL_EXE_PATH]));
    }
}

}  // namespace
