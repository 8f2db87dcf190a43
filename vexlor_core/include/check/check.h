// The checker: the program's names (globals, commands, command locals) gathered from the parse tree,
// and the checks that run over every statement and expression before a program may be compiled.
// Every check reports and goes on; nothing here stops at the first problem.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lang.h"
#include "messages/diagnostic.h"
#include "parser/parser.h"
#include "parser/tree.h"
#include "span.h"
#include "text.h"

namespace vexlor {

// Catalogue rows the checks report.
inline constexpr MessageId kMsgNameNotMade = 5;         // E0101
inline constexpr MessageId kMsgNoSuchCommand = 6;       // E0102
inline constexpr MessageId kMsgWrongArgCount = 7;       // E0103
inline constexpr MessageId kMsgCommandTwice = 9;        // E0105
inline constexpr MessageId kMsgNestedCommand = 10;      // E0106
inline constexpr MessageId kMsgOutsideLoop = 18;        // E0204
inline constexpr MessageId kMsgOutsideCommand = 19;     // E0205
inline constexpr MessageId kMsgNothingToDo = 22;        // E0208
inline constexpr MessageId kMsgAskTextPlus = 60;        // W0003
inline constexpr MessageId kMsgGivesNothing = 62;       // W0005
inline constexpr MessageId kMsgDeletesItemFile = 64;    // W0007
inline constexpr MessageId kMsgAskTextIsNoYes = 65;     // W0008
inline constexpr MessageId kMsgBuiltinNoValue = 66;     // W0009
inline constexpr MessageId kMsgValueNotKept = 67;       // W0010

// One user command.
struct CommandInfo {
    std::vector<std::string> params;
    // Names the body assigns that are neither parameters nor globals, in order of first assignment.
    std::vector<std::string> locals;
    // 1, 2, 3, … in the order of first definitions; 0 is the top-level code.
    uint64_t number = 0;
    Span span;
    // Whether a return in its body gives a value: without one, a call of it gives nothing. A command
    // without any lines in its body counts as giving one (it is not written yet).
    bool gives_value = false;
    // Its last line when that shows one value ("say n * 2") or makes one and leaves it ("upper s"), and
    // that value: what it may have meant to give back.
    std::optional<Span> last_shown;
    std::optional<Span> last_shown_value;
};

// The program's commands by name. Lookups are by exact bytes; iteration follows the order in which
// the commands were first defined (which is also their number order), so that every list built from
// it, such as the candidates of a suggestion, comes out the same on every run.
class CommandMap {
public:
    const CommandInfo* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Adds the command unless the name is already there; gives whether it was added.
    bool insert(std::string name, CommandInfo info);
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    using Entry = std::pair<std::string, CommandInfo>;
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    // Only the name collection rebuilds a command's locals.
    CommandInfo* find_mut(std::string_view name);

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

// The "Did you mean" candidate lists of one program, each indexed when a word first needs it, so that
// many unknown words cost time in proportion to their number, not to that number times the names.
struct SuggestionIndexes {
    std::unique_ptr<WordIndex> globals;        // the program's globals
    std::unique_ptr<WordIndex> bare;           // builtins that stand alone, then the commands
    std::unique_ptr<WordIndex> command_words;  // commands, builtin names and keywords (closest_command_word)
    std::unordered_map<const CommandInfo*, std::unique_ptr<WordIndex>> locals;  // per command
    // Lookups by name for advice on any line: where each global and each parameter was first made,
    // and the command names as the parser takes them.
    std::unique_ptr<std::unordered_map<std::string_view, uint64_t>> global_lines;
    std::unique_ptr<std::unordered_map<std::string_view, uint64_t>> parameter_lines;
    std::unique_ptr<NameSet> command_names;
};

// Holds the indexes of the table it is part of; a copy starts empty and makes its own when asked.
class SuggestionCache {
public:
    SuggestionCache() = default;
    SuggestionCache(const SuggestionCache&) {}
    SuggestionCache(SuggestionCache&&) noexcept {}
    SuggestionCache& operator=(const SuggestionCache&) {
        indexes_.reset();
        return *this;
    }
    SuggestionCache& operator=(SuggestionCache&&) noexcept {
        indexes_.reset();
        return *this;
    }
    SuggestionIndexes& get() const {
        if (!indexes_) indexes_ = std::make_unique<SuggestionIndexes>();
        return *indexes_;
    }

private:
    mutable std::unique_ptr<SuggestionIndexes> indexes_;
};

// The names of one program as the checker sees them; built once per check, then only read.
struct NameTable {
    // Names assigned outside command bodies, in order of first assignment; the position is the slot.
    std::vector<SpannedName> globals;
    CommandMap commands;
    // Where each command-local name was first assigned (first command body wins); for suggestions only.
    std::unordered_map<std::string, Span> local_spans;
    SuggestionCache suggestions;
};

// Made while gathering definitions.
struct CommandDef {
    std::string name;
    std::vector<SpannedName> params;
    Span span;
};

// What the program puts in the lists a name is given: names of files ("files in ..." or texts such as
// "notes.txt"), or anything else, or what is not known (an empty list to fill later, "split").
enum class KnownItems : uint8_t { Files, Other };

struct Checker {
    std::vector<CheckDiagnostic> diagnostics;
    const NameTable& names;
    std::unordered_set<std::string> ask_text_names;
    // The names given a list anywhere in the program, with what is known of its items.
    std::unordered_map<std::string, KnownItems> list_names;
    const CommandInfo* current_command = nullptr;
    uint64_t loop_depth = 0;
    Lang lang = Lang::Ja;

    // The program's lines, where advice quotes them; empty where none are given.
    std::span<const std::string_view> lines;

    Checker(const NameTable& table, std::unordered_set<std::string> ask_names, Lang language);

    // Whether the name is known where the check stands (as is_known_name), answered from sets so
    // that a program with many names is not checked in quadratic time.
    bool knows(std::string_view name);

private:
    std::unordered_set<std::string_view> global_set_;
    const CommandInfo* local_set_owner_ = nullptr;
    std::unordered_set<std::string_view> local_set_;
};

// ---- Name collection ----

std::vector<CommandDef> collect_definitions(const std::vector<Stmt>& stmts);
std::vector<SpannedName> collect_assigned_names(const std::vector<Stmt>& stmts);
std::vector<std::pair<std::string, const std::vector<Stmt>*>> collect_command_bodies(const std::vector<Stmt>& stmts);
void collect_ask_assignments(const std::vector<Stmt>& stmts, std::unordered_map<std::string, bool>& flags);
void clear_ask_flag(std::unordered_map<std::string, bool>& flags, const std::string& name);

NameTable build_name_table(const std::vector<Stmt>& stmts);
std::unordered_set<std::string> build_ask_text_names(const std::vector<Stmt>& stmts);
// A name holds a list of files when every list it is given is one.
std::unordered_map<std::string, KnownItems> build_list_names(const std::vector<Stmt>& stmts);

// ---- Statement checks ----

void check_duplicate_commands(Checker& checker, const std::vector<Stmt>& stmts);
void check_statements(Checker& checker, const std::vector<Stmt>& stmts, bool top_level);
void check_target(Checker& checker, const Target& target, bool update);
void check_loop_body(Checker& checker, const std::vector<Stmt>& body);

// ---- Expression and name checks ----

void check_expr(Checker& checker, const Expr& expr);
// How a name is used where it is checked: as a value, as the target of an update (never text), or
// as the name of a file written without its quotes (`written`, all of it, marked by `span`).
enum class NameUse { Value, Target, FileName };
void check_name(Checker& checker, std::string_view name, Span span, NameUse use = NameUse::Value,
                std::string_view written = {});
// Whether the property is the kind of a file written after a name the program did not make (notes.txt).
bool names_a_file(Checker& checker, const PropExpr& prop);
bool is_known_name(const NameTable& names, const CommandInfo* current, std::string_view name);
std::vector<Candidate> collect_candidates(const NameTable& names, const CommandInfo* current);
// closest_word over collect_candidates(names, current), answered from the table's indexes.
std::optional<Candidate> closest_name(const NameTable& names, const CommandInfo* current, std::string_view word);
// The word closest to one used as a command: commands, builtin names and keywords, no variables.
std::optional<Candidate> closest_command_word(std::string_view name, const NameTable& names);
// Answered from the table's lookups, made when first asked for, so that advice on many lines walks the
// names once, not once per line: the line where a global was first made (none for a name that is no
// global), the first line of a command that takes the name as a parameter, and the command names as
// the parser takes them.
std::optional<uint64_t> global_line(const NameTable& names, std::string_view name);
std::optional<uint64_t> parameter_line(const NameTable& names, std::string_view name);
const NameSet& command_name_set(const NameTable& names);
// Every such word that the name may have been meant as, in the order to offer them: the language's
// other forms of the word (other_form_of), then those within its limit, nearest first.
std::vector<Candidate> command_words_near(std::string_view name, const NameTable& names);
// Whether the word, put in place of the columns of `span` of the line, makes the line plainly pointless:
// it compares a name with itself (数 が 数), takes it from itself, divides it by itself, gives it its own
// value, or leaves a statement that is only a value ("text x" for "next x"). Only that line is read.
bool pointless_with(std::string_view line, Span span, std::string_view word);
// An argument of the report of a command not made (E0102) that says where its line stands, for the
// choice of its "Did you mean": kWhereKey followed by 'l' inside a loop and 'c' inside a command.
inline constexpr std::string_view kWhereKey = "@where:";
std::string where_key(bool in_loop, bool in_command);
std::string format_suggestion(std::string_view word, std::optional<uint64_t> line, Lang lang);
CheckDiagnostic attach_suggestion(CheckDiagnostic diag, std::optional<std::string> suggestion);

// ---- Word helpers ----

// Names of the program that the check has compared one by one or copied, on this thread: tests read it
// to see that advice on many lines costs in proportion to the program, not to the program times the
// lines advised.
uint64_t program_names_walked();
void count_program_names_walked(uint64_t names);

std::string lang_text(std::string_view ja, std::string_view en, Lang lang);
bool string_slice_contains(const std::vector<std::string>& list, std::string_view name);
bool spanned_names_contain(const std::vector<SpannedName>& list, std::string_view name);
// The value of 〇一二三四五六七八九, none for any other character.
std::optional<uint8_t> kanji_digit(char32_t c);
// Yes when every character is hiragana (U+3041..U+309F); the empty word gives yes.
bool is_hiragana_word(std::string_view word);
// A non-empty word made only of 〇–九, 十, 百, 千 and 零.
bool is_kanji_numeral(std::string_view word);
// The number a kanji numeral stands for; none when it does not fit in 64 bits.
std::optional<uint64_t> kanji_numeral_value(std::string_view word);
// Leading white space, a tab counting 4, a space 1 and an ideographic space 2.
uint64_t indent_width(std::string_view line);

}  // namespace vexlor
