// The runtime routines compiled for this machine against stand-ins of the Windows functions they call:
// reference counting and release by kind, the allocator's failure, the error report and its messages,
// the pause at exit, and start-up.
#include "runtime/paths.h"
#include "runtime_machine.h"

extern "C" {
void builtin_read(Slot*, const Slot*, u64);
void builtin_delete(Slot*, const Slot*, u64);
}

namespace {

using Runtime = RuntimeTest;

TEST_F(Runtime, CountsAndRelease) {
    Text* t = host_text("abc");
    Slot s = text_slot(t);
    retain(&s);
    retain(&s);
    EXPECT_EQ(COUNT_OF(t), 2);
    unref(&s);  // takes one away, never frees
    EXPECT_EQ(COUNT_OF(t), 1);
    release(&s);  // the last owner: freed
    EXPECT_EQ(m.blocks.count(reinterpret_cast<u8*>(t) - 8), 0u);

    Text* fresh = host_text("new");  // count 0: a temporary no slot kept
    Slot f = text_slot(fresh);
    release(&f);
    unref(&f);
    EXPECT_EQ(COUNT_OF(fresh), 0);  // release leaves an unowned object alone
    free_if_unowned(&f);
    EXPECT_EQ(m.blocks.count(reinterpret_cast<u8*>(fresh) - 8), 0u);

    Text* constant = host_text("constant", INT64_MIN);  // never counted, never freed
    Slot c = text_slot(constant);
    for (int i = 0; i < 3; ++i) retain(&c), release(&c), free_if_unowned(&c);
    EXPECT_EQ(COUNT_OF(constant), INT64_MIN);
    heap_free(constant);

    Slot number{TAG_INT, 42}, empty_text{TAG_TEXT, 0};
    retain(&number), release(&number), retain(&empty_text), release(&empty_text), free_if_unowned(&empty_text);
}

TEST_F(Runtime, AListReleasesItsItemsWhenFreed) {
    Text* kept = host_text("kept", 1);  // also held elsewhere
    Text* only = host_text("only", 0);
    auto* items = static_cast<Slot*>(heap_alloc(3 * sizeof(Slot)));
    items[0] = text_slot(kept);
    items[1] = text_slot(only);
    items[2] = Slot{TAG_INT, 5};
    retain(&items[0]);
    retain(&items[1]);
    const size_t before = m.blocks.size();
    auto* list = static_cast<u64*>(heap_alloc(sizeof(List)));
    list[0] = 3, list[1] = 3, list[2] = reinterpret_cast<u64>(items), list[3] = 0;  // length, room, items, front
    Slot l{TAG_LIST, reinterpret_cast<u64>(list)};
    retain(&l);
    release(&l);
    EXPECT_EQ(COUNT_OF(kept), 1);  // back to its other owner
    EXPECT_EQ(m.blocks.size(), before - 2);  // the list and its items gone, and "only" with them
    heap_free(kept);
    Slot range[2] = {{TAG_NOTHING, 0}, text_slot(host_text("x", 1))};
    release_range(range, 2);
}

TEST_F(Runtime, OutOfMemoryReportsWithoutAllocatingAgain) {
    vx_cells[CELL_LINE] = 12;
    m.heap_fails = true;
    m.alloc_calls = 0;
    const int status = until_exit([] { heap_alloc(100); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(m.err, "\nI got stuck on line 12\nThe number or value is too big to handle.\nHint: Use a smaller number.\n");
    EXPECT_LE(m.alloc_calls, 2);  // the block, and one try of the report's buffer
    m.heap_fails = false;
}

TEST_F(Runtime, ErrorReportStartsWithTheStoredLocation) {
    // The stored place: its line's first two report lines, then its caret line (of any width).
    Text* line = host_text("I got stuck on line 3\n  3 | say x\n", INT64_MIN);
    Text* message = host_text("{0} and {1} cannot be compared by size.", INT64_MIN);
    Slot a{TAG_INT, 5}, b{TAG_BOOL, 1};
    for (const auto& [indent, carets] : {std::pair<u64, u64>{6, 1}, {200, 130}}) {
        const vx_place place{line, indent, carets};
        vx_cells[CELL_LOCATION] = reinterpret_cast<u64>(&place);
        vx_cells[CELL_LINE] = 9;  // the location wins
        m.err.clear();
        const uint64_t before = m.allocations;
        EXPECT_EQ(until_exit([&] { stop_with_error(message, nullptr, &a, &b); }), 1);
        forget_blocks_since(before);  // the report's buffer: a program that ends frees nothing
        // apart from the output before it, as `vexlor run` and the embedded way write it
        EXPECT_EQ(m.err, "\nI got stuck on line 3\n  3 | say x\n" + std::string(indent, ' ') + std::string(carets, '^') +
                             "\n5 and yes cannot be compared by size.\n");
    }
    heap_free(line);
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
        Text* first_text = c.first.empty() ? nullptr : host_text(c.first);
        Slot first = first_text ? text_slot(first_text) : Slot{TAG_INT, static_cast<u64>(-7)};
        Slot second{TAG_NUMBER, 0};
        const double x = 2.5;
        std::memcpy(&second.payload, &x, 8);
        Text* tmpl = host_text(c.tmpl);
        Builder b;
        builder_init(&b);
        expand_message(&b, tmpl, &first, c.second ? &second : nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(builder_data(&b)), b.length), c.expanded) << c.tmpl;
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

// Names as the file routines hand them to the system, for an executable at C:\games\prog.exe.
class Paths : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        vx_cells[CELL_EXE_PATH] = reinterpret_cast<u64>(exe_.data());
        vx_cells[CELL_EXE_FOLDER_LEN] = 9;
    }
    static std::u16string taken(u16* wide) {
        std::u16string s;
        if (!wide) return u"(none)";
        for (const u16* p = wide; *p; ++p) s += static_cast<char16_t>(*p);
        heap_free(wide);
        return s;
    }
    // The routine's answer for a name, given as a text of the language.
    template <class F>
    static auto of_name(const std::string& name, F routine) {
        Text* t = host_text(name);
        auto answer = routine(t);
        heap_free(t);
        return answer;
    }
    std::u16string exe_ = u"C:\\games\\prog.exe";
};

TEST_F(Paths, RelativeNamesStartAtTheExecutablesFolder) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"out\\a.txt", u"C:\\games\\out\\a.txt"}, {"日本.txt", u"C:\\games\\日本.txt"},
        {"C:a.txt", u"C:a.txt"},                 {"/x/y", u"/x/y"},
        {"\\\\srv\\s\\f", u"\\\\srv\\s\\f"},     {"", u"C:\\games\\"},
        {" a.txt\u3000", u"C:\\games\\a.txt"},      {"\u00A0C:\\x ", u"C:\\x"},
    };
    for (const auto& [name, wide] : cases)
        EXPECT_EQ(of_name(name, [](Text* t) { return taken(wide_path(t)); }), wide) << name;
}

TEST_F(Paths, FormatByTheLastExtensionInAnyCase) {
    const std::pair<std::string, int> cases[] = {
        {"DATA.CSV", FILE_CSV},        {"a.Json", FILE_JSON},      {"archive.csv.bak", FILE_TEXT},
        {"dir.csv\\notes", FILE_TEXT}, {"dir.json/x", FILE_TEXT},  {"plain", FILE_TEXT},
        {".csv", FILE_CSV},            {"a.csvx", FILE_TEXT},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(of_name(name, file_kind), kind) << name;
}

// Names Windows keeps for devices are refused as the core refuses them.
TEST_F(Paths, DeviceNamesAsTheCoreKnowsThem) {
    for (const char* name : {"aux", "AUX.txt", "Com1.csv", "lpt9", "con .txt", " nul ", "dir/prn/x.txt",
                             "a\\COM3\\b", "com\u00B9.txt", "auxiliary", "com0", "lpt10", "x.aux", "c on", "",
                             "my con.txt", "conx/aux1"})
        EXPECT_EQ(of_name(name, names_device) != 0, vexlor::names_device(name)) << name;
}

// Delete, Move and Copy refuse what would take the program's own folder with them.
TEST_F(Paths, WhereANamePointsFromTheExecutablesFolder) {
    const std::pair<std::string, int> cases[] = {
        {"", REACH_EMPTY},          {" \t", REACH_EMPTY},          {"\xE3\x80\x80", REACH_EMPTY},
        {".", REACH_BASE},          {"./", REACH_BASE},            {"x/..", REACH_BASE},
        {"C:\\GAMES", REACH_BASE},  {"c:/games/. ", REACH_BASE},   {"C:\\games. ", REACH_BASE},
        {"..", REACH_ABOVE},        {"C:\\", REACH_ABOVE},         {"\\", REACH_ABOVE},
        {"x/../..", REACH_ABOVE},   {"a.txt", REACH_ELSEWHERE},    {"..\\other", REACH_ELSEWHERE},
        {"D:\\games", REACH_ELSEWHERE}, {"C:\\gamesx", REACH_ELSEWHERE}, {"sub\\..\\a", REACH_ELSEWHERE},
    };
    for (const auto& [name, reach] : cases) EXPECT_EQ(of_name(name, reach_of_base), reach) << name;
}

// The recycle bin keeps only what it is given by its complete name; anything else the shell would
// delete for good, so no other name may reach it.
TEST_F(Paths, TheTrashGetsOnlyCompleteNames) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\games\\a.txt", u"C:\\games\\a.txt"},
        {u"C:/games/./b/../a.txt", u"C:\\games\\a.txt"},
        {u"C:\\games\\a.txt. ", u"C:\\games\\a.txt"},
        {u"C:\\..\\..\\a", u"C:\\a"},
        {u"\\\\server\\share\\x\\y\\", u"\\\\server\\share\\x\\y"},
        {u"a.txt", u"(none)"},
        {u"C:a.txt", u"(none)"},
        {u"\\a.txt", u"(none)"},
        {u"C:\\", u"(none)"},
        {u"C:\\x\\..", u"(none)"},
        {u"\\\\server", u"(none)"},
        {u"\\\\server\\share", u"(none)"},
    };
    for (const auto& [given, complete] : cases) {
        std::vector<u16> wide(given.begin(), given.end());
        wide.push_back(0);
        u16* out = trash_path(wide.data());
        if (out) {
            size_t n = 0;
            while (out[n]) ++n;
            EXPECT_EQ(out[n + 1], 0) << "the list of names ends with a second zero";
        }
        EXPECT_EQ(taken(out), complete);
    }
}

// A file of 4 GiB or more is read whole, in pieces the system takes, each from where the last ended:
// never cut at 32 bits. (The machine keeps only the file's first and last bytes; nothing between is touched.)
TEST_F(Paths, AFileOf4GiBOrMoreIsReadWhole) {
    constexpr uint64_t size = (uint64_t{1} << 32) + 5;
    m.disk[u"C:\\games\\big.txt"] = {"", size};
    Text* name = host_text("big.txt");
    Slot arg = text_slot(name);
    Slot result{TAG_NOTHING, 0};
    builtin_read(&result, &arg, 1);
    ASSERT_EQ(result.tag, TAG_TEXT);
    const auto* t = reinterpret_cast<const Text*>(result.payload);
    EXPECT_EQ(t->length, size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->bytes), 3), "abc");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->bytes) + size - 3, 3), "xyz");
    uint64_t next = 0;
    for (auto [offset, count] : m.file_reads) {
        EXPECT_EQ(offset, next);
        next += count;
    }
    EXPECT_EQ(next, size);
    EXPECT_TRUE(m.open_files.empty());
    free_if_unowned(&result);
    heap_free(name);
}

// Delete hands the shell the complete name, twice ended, with undo allowed; where the executable's
// own folder is unknown, a relative name would reach the shell unqualified and be deleted for good,
// so it is refused and the file stays.
TEST_F(Paths, DeleteTrashesOnlyByTheCompleteName) {
    m.disk[u"C:\\games\\old.txt"] = {"x", 0};
    Text* name = host_text("old.txt");
    Slot arg = text_slot(name);
    Slot result{TAG_NOTHING, 0};
    builtin_delete(&result, &arg, 1);
    EXPECT_EQ(m.trashed, std::vector<std::u16string>{u"C:\\games\\old.txt"});
    EXPECT_EQ(m.trash_flags & 0x0040u, 0x0040u) << "the recycle bin keeps it";
    EXPECT_EQ(m.disk.count(u"C:\\games\\old.txt"), 0u);

    m.trashed.clear();
    m.disk[u"old.txt"] = {"x", 0};
    vx_cells[CELL_EXE_FOLDER_LEN] = 0;  // started by a relative name
    const uint64_t before = m.allocations;
    EXPECT_EQ(until_exit([&] { builtin_delete(&result, &arg, 1); }), 1);
    forget_blocks_since(before);
    EXPECT_TRUE(m.trashed.empty());
    EXPECT_EQ(m.disk.count(u"old.txt"), 1u);
    EXPECT_NE(m.err.find("\"old.txt\""), std::string::npos) << m.err;
    EXPECT_NE(m.err.find("drive such as C:\\"), std::string::npos) << m.err;
    heap_free(name);
}
