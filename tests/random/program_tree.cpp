#include "program_tree.h"

#include <random>
#include <string>
#include <vector>

namespace vexlor::random_programs {

namespace {

// What a variable holds, as far as the generator keeps track: enough to write only operations that
// check, and to keep deliberate errors deliberate.
enum class Kind { Number, Text, Bool, Numbers, Texts, Table };

struct Var {
    std::string name;
    Kind kind;
    bool counter = false;  // a loop's counter or variable: read, never changed
};

struct Command {
    std::string name;
    std::vector<Kind> params;
};

// Texts the programs work on: plain words, texts that read as numbers, and characters beyond ASCII
// whose case, width or white space the ways must treat alike. None holds a brace, a quote or a
// backslash (a brace would open an embedded value).
const char* const kWords[] = {
    "apple", "Banana", "cherry pie", "", " padded ", "42", " 7 ", "3.5", "-12", "1,000", "0.1", "007",
    "stra\u00DFe", "\u039F\u0394\u039F\u03A3 \u03A3\u0391\u03A3", "\u65E5\u672C\u8A9E", "\u30AB\u30BF\u30AB\u30CA",
    "\uFF14\uFF12", "a,b,,c", "x y\u00A0z\u3000w", "caf\u00E9", "\u01C6\uFB01", "\u0130stanbul", "Zebra",
    "a;b", "line\\nbreak", "tab\\there", "\u00C9COLE", "mIxEd CaSe", "\U0001F600 smile",
};
// Keys of tables: names, and texts that are no names.
const char* const kKeys[] = {"name", "n", "price", "tags", "note", "x", "y", "\u540D\u524D", "amount", "zip"};

class Generator {
public:
    Generator(uint64_t seed, const Options& options) : rng_(seed), opt_(options) {}

    Program run() {
        Program p;
        scopes_.emplace_back();
        int commands = pick(0, 3);
        for (int i = 0; i < commands; ++i) p.nodes.push_back(command());
        if (chance(0.4)) p.nodes.push_back(recursive_command());
        int count = opt_.statements / 2 + pick(0, opt_.statements);
        while (count-- > 0) statement(p.nodes);
        if (opt_.allow_error && chance(0.45)) {
            deliberate_error(p.nodes);
            p.ends_in_error = true;
        }
        return p;
    }

private:
    // ---- randomness
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    template <typename T, size_t N>
    const T& one_of(const T (&items)[N]) {
        return items[static_cast<size_t>(pick(0, static_cast<int>(N) - 1))];
    }

    std::string fresh(const char* what) { return opt_.prefix + what + std::to_string(++names_); }

    // ---- variables in scope
    std::vector<Var> visible(Kind kind) const {
        std::vector<Var> out;
        for (const auto& scope : scopes_)
            for (const Var& v : scope)
                if (v.kind == kind) out.push_back(v);
        return out;
    }
    std::string variable(Kind kind) {
        std::vector<Var> vs = visible(kind);
        if (vs.empty()) return "";
        return vs[static_cast<size_t>(pick(0, static_cast<int>(vs.size()) - 1))].name;
    }
    // A variable to change: never the counter of a loop or the variable a loop walks with (a counter
    // set back would never let its loop end).
    std::string variable_to_change(Kind kind) {
        std::vector<Var> vs;
        for (const Var& v : visible(kind))
            if (!v.counter) vs.push_back(v);
        if (vs.empty()) return "";
        return vs[static_cast<size_t>(pick(0, static_cast<int>(vs.size()) - 1))].name;
    }
    void declare(const std::string& name, Kind kind, bool counter = false) {
        scopes_.back().push_back({name, kind, counter});
    }

    static Node line(std::string text) { return Node{{std::move(text)}, {}}; }

    // ---- expressions (each wrapped so that it holds together inside any other)
    std::string number(int depth = 0) {
        int roll = pick(0, depth > 2 ? 3 : 17);
        switch (roll) {
            case 0: return std::to_string(pick(-20, 100));
            case 1: case 17: {
                // whole floats, digits beyond the tenth place, and magnitudes the display writes in
                // exponent form or rounds away: the forms files must keep
                static const char* const floats[] = {"2.5", "0.1", "3.14159", "-7.25", "1000.0", "0.000001", "12.0",
                                                     "1.1", "-0.5", "99.99", "2.0", "0.3", "-0.0", "0.00000000001",
                                                     "3.14159265358979", "123456789.123456789",
                                                     "100000000000000000000.0", "1.7976931348623157", "0.1234567890123"};
                return one_of(floats);
            }
            case 2: {
                static const char* const big[] = {"9223372036854775807", "4611686018427387904", "3037000500",
                                                  "-9223372036854775807", "9007199254740993", "1000000000000"};
                return one_of(big);
            }
            case 3: {
                std::string v = variable(Kind::Number);
                return v.empty() ? std::to_string(pick(1, 9)) : v;
            }
            case 4: case 5: {
                static const char* const ops[] = {"+", "-", "*"};
                return "(" + number(depth + 1) + " " + one_of(ops) + " " + number(depth + 1) + ")";
            }
            case 6: return "(" + number(depth + 1) + " / (abs(" + number(depth + 1) + ") + 1))";
            case 7: return "(" + number(depth + 1) + " % (abs(" + number(depth + 1) + ") + 1))";
            case 8: {
                // A negative base only to whole powers (a fraction of one is no number), and a computed
                // base only to small ones (a large one would pass the largest number).
                static const char* const exps[] = {"0", "1", "2", "3", "5", "-1", "-2", "0.5", "1.5", "2.5", "10",
                                                   "23", "61", "-0.25", "(1 / 3)"};
                static const char* const whole[] = {"0", "1", "2", "3", "6", "-1", "-3", "7", "23"};
                static const char* const small[] = {"0", "1", "2", "-1", "0.5", "(1 / 3)", "-0.25"};
                static const char* const bases[] = {"10", "3", "2", "1.1", "0.1", "7", "2.5", "9"};
                if (chance(0.15)) return "((-430.7446) ^ " + std::string(one_of(whole)) + ")";
                if (chance(0.5)) return "(" + std::string(one_of(bases)) + " ^ " + one_of(exps) + ")";
                return "((abs(" + number(depth + 1) + ") + 1) ^ " + one_of(small) + ")";
            }
            case 9: return "length(" + (chance(0.5) ? text(depth + 1) : numbers(depth + 1)) + ")";
            case 10: {
                static const char* const folds[] = {"sum", "max", "min", "average"};
                return std::string(one_of(folds)) + "(" + numbers(depth + 1) + ")";
            }
            case 11: {
                static const char* const ones[] = {"round", "floor", "ceil", "abs"};
                return std::string(one_of(ones)) + "(" + number(depth + 1) + ")";
            }
            case 12: return "sqrt(abs(" + number(depth + 1) + "))";
            case 13: {
                static const char* const readable[] = {"\"12.5\"", "\" 7 \"", "\"1,000\"", "\"\uFF14\uFF12\"", "\"-3\"",
                                                       "\"0.1\"", "\"1_000\""};
                return "number(" + std::string(one_of(readable)) + ")";
            }
            case 14: return "-(" + number(depth + 1) + ")";
            case 15: {
                std::string t = variable(Kind::Table);
                return t.empty() ? "7" : "length(" + t + ")";
            }
            default: {
                std::string v = variable(Kind::Number);
                return v.empty() ? std::to_string(pick(0, 50)) : v;
            }
        }
    }

    std::string literal_text() { return "\"" + std::string(one_of(kWords)) + "\""; }

    std::string text(int depth = 0) {
        int roll = pick(0, depth > 2 ? 2 : 12);
        switch (roll) {
            case 0: case 1: return literal_text();
            case 2: {
                std::string v = variable(Kind::Text);
                return v.empty() ? literal_text() : v;
            }
            case 3: return "(" + text(depth + 1) + " + " + text(depth + 1) + ")";
            case 4: return "(\"n=\" + " + number(depth + 1) + ")";
            case 5: return "upper(" + text(depth + 1) + ")";
            case 6: return "lower(" + text(depth + 1) + ")";
            case 7: return "text(" + number(depth + 1) + ")";
            case 8: {
                // of a name or a literal: the Japanese form of the call takes no compound text
                std::string v = variable(Kind::Text);
                return "replace(" + (v.empty() ? literal_text() : v) + ", \"a\", \"\u00E4\")";
            }
            case 9: return "join(" + (chance(0.5) ? texts(depth + 1) : numbers(depth + 1)) + ", \"-\")";
            case 10: {
                // repeated: a text that reads as a number would be multiplied instead
                static const char* const words[] = {"ab", "apple", "\u65E5\u672C\u8A9E", "stra\u00DFe", "", "x y"};
                return "(\"" + std::string(one_of(words)) + "\" * " + std::to_string(pick(0, 3)) + ")";
            }
            case 11: {
                std::vector<Var> vs;
                for (Kind k : {Kind::Number, Kind::Text, Kind::Numbers, Kind::Table})
                    for (const Var& v : visible(k)) vs.push_back(v);
                if (vs.empty()) return literal_text();
                const Var& a = vs[static_cast<size_t>(pick(0, static_cast<int>(vs.size()) - 1))];
                const Var& b = vs[static_cast<size_t>(pick(0, static_cast<int>(vs.size()) - 1))];
                return "\"<{" + a.name + "}|{" + b.name + "}>\"";
            }
            default: return chance(0.5) ? "first(" + text(depth + 1) + ")" : "last(" + text(depth + 1) + ")";
        }
    }

    std::string condition(int depth = 0) {
        int roll = pick(0, depth > 1 ? 2 : 8);
        static const char* const compare[] = {"<", ">", "<=", ">=", "==", "!="};
        switch (roll) {
            case 0: case 1: return "(" + number(depth + 1) + " " + one_of(compare) + " " + number(depth + 1) + ")";
            case 2: return "(" + text(depth + 1) + " " + one_of(compare) + " " + text(depth + 1) + ")";
            case 3: return "(" + numbers(depth + 1) + " contains " + number(depth + 1) + ")";
            case 4: return "(" + text(depth + 1) + " contains " + literal_text() + ")";
            case 5: return "not " + condition(depth + 1);
            case 6: return "(" + condition(depth + 1) + " and " + condition(depth + 1) + ")";
            case 7: return "(" + condition(depth + 1) + " or " + condition(depth + 1) + ")";
            default: {
                if (files_.empty()) return "exists \"" + opt_.prefix + "none.txt\"";
                return "exists \"" + files_[static_cast<size_t>(pick(0, static_cast<int>(files_.size()) - 1))] + "\"";
            }
        }
    }

    // Lists of numbers, never empty.
    std::string numbers(int depth = 0) {
        int roll = pick(0, depth > 1 ? 1 : 4);
        switch (roll) {
            case 0: {
                std::string out = "[";
                int n = pick(1, 5);
                for (int i = 0; i < n; ++i) out += (i ? ", " : "") + number(depth + 1);
                return out + "]";
            }
            case 1: {
                std::string v = variable(Kind::Numbers);
                return v.empty() ? "[1, 2, 3]" : v;
            }
            case 2: return "(" + numbers(depth + 1) + " + " + numbers(depth + 1) + ")";
            case 3: return "sort(" + numbers(depth + 1) + ")";
            default: return "reverse(" + numbers(depth + 1) + ")";
        }
    }

    // Lists of texts, never empty.
    std::string texts(int depth = 0) {
        int roll = pick(0, depth > 1 ? 1 : 4);
        switch (roll) {
            case 0: {
                std::string out = "[";
                int n = pick(1, 4);
                for (int i = 0; i < n; ++i) out += (i ? ", " : "") + literal_text();
                return out + "]";
            }
            case 1: {
                std::string v = variable(Kind::Texts);
                return v.empty() ? "[\"a\"]" : v;
            }
            case 2: return "split(\"a,b,,c d\", \",\")";
            case 3: return "split(\"one two\u00A0three\u3000four  five\")";
            default: {
                std::string t = variable(Kind::Table);
                return t.empty() ? "[\"k\"]" : "keys(" + t + ")";
            }
        }
    }

    std::string table(int depth = 0) {
        std::string v = variable(Kind::Table);
        if (!v.empty() && chance(0.3)) return v;
        std::string out = "{";
        int n = pick(1, 4);
        std::vector<std::string> used;
        for (int i = 0; i < n; ++i) {
            std::string k = one_of(kKeys);
            bool again = false;
            for (const auto& u : used) again = again || u == k;
            if (again) continue;
            used.push_back(k);
            std::string value = chance(0.5) ? number(depth + 1) : chance(0.5) ? text(depth + 1) : numbers(depth + 1);
            out += (used.size() > 1 ? ", " : "") + k + ": " + value;
        }
        return out + "}";
    }

    std::string any_value(int depth = 0) {
        switch (pick(0, 5)) {
            case 0: return number(depth);
            case 1: return text(depth);
            case 2: return condition(depth);
            case 3: return numbers(depth);
            case 4: return texts(depth);
            default: return table(depth);
        }
    }

    // ---- statements
    void body(std::vector<Node>& out, int statements) {
        scopes_.emplace_back();
        for (int i = 0; i < statements; ++i) statement(out);
        if (out.empty()) out.push_back(line("say " + number()));
        scopes_.pop_back();
    }

    Node block(std::vector<std::string> heads, const std::vector<int>& sizes) {
        Node n{std::move(heads), {}};
        ++nesting_;
        for (int size : sizes) {
            n.bodies.emplace_back();
            body(n.bodies.back(), size);
        }
        --nesting_;
        return n;
    }

    void statement(std::vector<Node>& out) {
        int roll = pick(0, nesting_ >= 3 ? 9 : 22);
        // Loops nest two deep at most, and files are worked on outside loops, so that a program runs
        // in well under a second.
        if ((roll >= 12 && roll <= 16 && loops_ >= 2) || (roll >= 17 && loops_ > 0)) roll = pick(0, 8);
        switch (roll) {
            case 0: case 1: case 2: assign(out); return;
            case 3: case 4: out.push_back(line("say " + say_values())); return;
            case 5: update(out); return;
            case 6: list_change(out); return;
            case 7: table_change(out); return;
            case 8: command_call(out); return;
            case 9: if (loops_ > 0) jump(out); else assign(out); return;
            case 10: case 11: if_block(out); return;
            case 12: out.push_back(block({"repeat " + std::to_string(pick(0, 4))}, {pick(1, 3)})); return;
            case 13: for_range(out); return;
            case 14: for_each(out); return;
            case 15: while_loop(out, false); return;
            case 16: while_loop(out, true); return;
            case 17: case 18: files_text(out); return;
            case 19: files_json(out); return;
            case 20: files_csv(out); return;
            default: folders(out); return;
        }
    }

    std::string say_values() {
        std::string out = any_value();
        int more = pick(0, 2);
        for (int i = 0; i < more; ++i) out += ", " + any_value();
        return out;
    }

    void assign(std::vector<Node>& out) {
        Kind kind = static_cast<Kind>(pick(0, 5));
        // a variable seen already keeps its kind; a new one is declared where it is made. Inside a
        // loop only new ones are made: a text joined to itself on every turn would double each time.
        std::string existing = loops_ == 0 && chance(0.3) ? variable_to_change(kind) : "";
        std::string value;
        switch (kind) {
            case Kind::Number: value = number(); break;
            case Kind::Text: value = text(); break;
            case Kind::Bool: value = condition(); break;
            case Kind::Numbers: value = numbers(); break;
            case Kind::Texts: value = texts(); break;
            case Kind::Table: value = table(); break;
        }
        std::string name = existing.empty() ? fresh("v") : existing;
        out.push_back(line(name + " = " + value));
        if (existing.empty()) declare(name, kind);
    }

    void update(std::vector<Node>& out) {
        std::string v = variable_to_change(Kind::Number);
        if (v.empty()) return assign(out);
        switch (pick(0, 6)) {
            case 0: out.push_back(line(v + " += " + number())); return;
            case 1: out.push_back(line(v + " -= " + number())); return;
            case 2: {
                // by a small factor: a number multiplied on every turn of a loop soon passes the largest
                static const char* const factors[] = {"2", "-1", "0.5", "1.5", "3", "-0.25"};
                out.push_back(line(v + " *= " + one_of(factors)));
                return;
            }
            case 3: out.push_back(line(v + " /= (abs(" + number() + ") + 2)")); return;
            case 4: out.push_back(line("increase " + v + " by " + number())); return;
            case 5: out.push_back(line("decrease " + v + " by " + number())); return;
            default: out.push_back(line("subtract " + number() + " from " + v)); return;
        }
    }

    void list_change(std::vector<Node>& out) {
        std::string v = variable_to_change(Kind::Numbers);
        std::string t = variable_to_change(Kind::Texts);
        if (v.empty() && t.empty()) return assign(out);
        if (v.empty() || (!t.empty() && chance(0.4))) {
            out.push_back(line("add " + text() + " to " + t));
            if (chance(0.3)) out.push_back(line(t + "[1] = " + text()));
            return;
        }
        switch (pick(0, 3)) {
            case 0: out.push_back(line("add " + number() + " to " + v)); return;
            case 1: out.push_back(line(v + "[length(" + v + ")] = " + number())); return;
            case 2:
                out.push_back(line("add " + number() + " to " + v));
                out.push_back(line("remove item 1 from " + v));
                return;
            default: out.push_back(line(v + " += " + number())); return;
        }
    }

    void table_change(std::vector<Node>& out) {
        std::string t = variable_to_change(Kind::Table);
        if (t.empty()) return assign(out);
        std::string value = chance(0.5) ? number() : text();
        if (chance(0.5)) out.push_back(line(t + "." + one_of(kKeys) + " = " + value));
        else out.push_back(line(t + "[\"" + std::string(one_of(kKeys)) + " " + std::to_string(pick(1, 3)) + "\"] = " + value));
    }

    void jump(std::vector<Node>& out) {
        Node n = block({"if " + condition()}, {0});
        n.bodies[0].clear();
        n.bodies[0].push_back(line(chance(0.5) ? "break" : "continue"));
        out.push_back(std::move(n));
    }

    void if_block(std::vector<Node>& out) {
        std::vector<std::string> heads{"if " + condition()};
        std::vector<int> sizes{pick(1, 3)};
        int more = pick(0, 2);
        for (int i = 0; i < more; ++i) {
            heads.push_back("else if " + condition());
            sizes.push_back(pick(1, 2));
        }
        if (chance(0.5)) {
            heads.push_back("else");
            sizes.push_back(pick(1, 2));
        }
        out.push_back(block(heads, sizes));
    }

    void for_range(std::vector<Node>& out) {
        std::string i = fresh("i");
        int a = pick(-2, 4), b = pick(-2, 5);
        Node n{{"for " + i + " from " + std::to_string(a) + " to " + std::to_string(b)}, {}};
        loop_body(n, i, Kind::Number);
        out.push_back(std::move(n));
    }

    void for_each(std::vector<Node>& out) {
        std::string x = fresh("e");
        Kind kind;
        std::string over;
        switch (pick(0, 3)) {
            case 0: over = numbers(); kind = Kind::Number; break;
            case 1: over = texts(); kind = Kind::Text; break;
            case 2: over = literal_text(); kind = Kind::Text; break;
            default: {
                std::string t = variable(Kind::Table);
                over = t.empty() ? texts() : "keys(" + t + ")";
                kind = Kind::Text;
            }
        }
        Node n{{"for each " + x + " in " + over}, {}};
        loop_body(n, x, kind);
        out.push_back(std::move(n));
    }

    // A while loop or a forever loop with a counter of its own, so that it always ends.
    void while_loop(std::vector<Node>& out, bool forever) {
        std::string k = fresh("w");
        int limit = pick(0, 4);
        out.push_back(line(k + " = 0"));
        declare(k, Kind::Number, true);
        Node n{{forever ? "forever" : "while " + k + " < " + std::to_string(limit)}, {}};
        n.bodies.emplace_back();
        n.bodies[0].push_back(line(k + " += 1"));
        n.bodies[0].back().kept = true;
        if (forever) {
            Node stop{{"if " + k + " > " + std::to_string(limit)}, {{line("break")}}, true};
            stop.bodies[0][0].kept = true;
            n.bodies[0].push_back(std::move(stop));
        }
        ++nesting_;
        ++loops_;
        body(n.bodies[0], pick(1, 3));
        --loops_;
        --nesting_;
        out.push_back(std::move(n));
    }

    void loop_body(Node& n, const std::string& variable_name, Kind kind) {
        n.bodies.emplace_back();
        ++nesting_;
        ++loops_;
        scopes_.emplace_back();
        declare(variable_name, kind, true);
        int statements = pick(1, 3);
        for (int i = 0; i < statements; ++i) statement(n.bodies[0]);
        if (chance(0.5)) n.bodies[0].push_back(line("say " + variable_name));
        scopes_.pop_back();
        --loops_;
        --nesting_;
    }

    // ---- commands
    Node command() {
        Command c{fresh("f"), {}};
        int params = pick(0, 3);
        std::string head = "to " + c.name + "(";
        std::vector<std::string> names;
        for (int i = 0; i < params; ++i) {
            c.params.push_back(chance(0.6) ? Kind::Number : Kind::Text);
            names.push_back(fresh("a"));
            head += (i ? ", " : "") + names.back();
        }
        head += ")";
        Node n{{head}, {{}}};
        // Inside a command only its own names are seen.
        std::vector<std::vector<Var>> outer;
        outer.swap(scopes_);
        scopes_.emplace_back();
        for (int i = 0; i < params; ++i) declare(names[static_cast<size_t>(i)], c.params[static_cast<size_t>(i)]);
        int saved_loops = loops_;
        loops_ = 0;
        ++nesting_;
        int statements = pick(1, 5);
        for (int i = 0; i < statements; ++i) statement(n.bodies[0]);
        --nesting_;
        loops_ = saved_loops;
        n.bodies[0].push_back(line("return " + any_value()));
        scopes_.swap(outer);
        commands_.push_back(c);
        return n;
    }

    // A command that calls itself down to zero, building a number or a text.
    Node recursive_command() {
        std::string name = fresh("r"), n = fresh("a");
        bool text_result = chance(0.5);
        Node def{{"to " + name + "(" + n + ")"}, {{}}};
        def.bodies[0].push_back(Node{{"if " + n + " <= 0"}, {{line(text_result ? "return \"\"" : "return 0")}}, true});
        def.bodies[0].back().bodies[0][0].kept = true;
        def.bodies[0].push_back(line(text_result ? "return " + name + "(" + n + " - 1) + \"" + std::string(1, "abc"[pick(0, 2)]) + "\""
                                                 : "return " + n + " * 2 + " + name + "(" + n + " - 1)"));
        recursive_ = name;
        return def;
    }

    void command_call(std::vector<Node>& out) {
        if (!recursive_.empty() && chance(0.3)) {
            int depth = chance(0.1) ? pick(1000, 20000) : pick(0, 60);
            out.push_back(line("say " + recursive_ + "(" + std::to_string(depth) + ")"));
            return;
        }
        if (commands_.empty()) return assign(out);
        const Command& c = commands_[static_cast<size_t>(pick(0, static_cast<int>(commands_.size()) - 1))];
        std::string call = c.name + "(";
        for (size_t i = 0; i < c.params.size(); ++i) call += (i ? ", " : "") + (c.params[i] == Kind::Number ? number() : text());
        call += ")";
        out.push_back(line(chance(0.7) ? "say " + call : call));
    }

    // ---- files (names of the program's own, next to it)
    std::string file(const char* stem, const char* extension) {
        return opt_.prefix + stem + std::to_string(++files_made_) + "." + extension;
    }
    // A file counts as made only where it is made whatever the program's choices: at the top level,
    // outside every block and command.
    void made(const std::string& name) {
        if (nesting_ == 0) files_.push_back(name);
    }

    void files_text(std::vector<Node>& out) {
        std::string f = file("t", "txt");
        out.push_back(line("save " + any_value() + " to \"" + f + "\""));
        made(f);
        if (chance(0.5)) out.push_back(line("append " + any_value() + " to \"" + f + "\""));
        out.push_back(line("say read \"" + f + "\""));
        if (chance(0.4)) {
            std::string g = file("c", "txt");
            out.push_back(line("copy \"" + f + "\" to \"" + (chance(0.3) ? f : g) + "\""));
            out.push_back(line("say exists \"" + g + "\", length(read \"" + f + "\")"));
        }
    }

    void files_json(std::vector<Node>& out) {
        std::string f = file("j", "json"), raw = file("j", "txt");
        out.push_back(line("save " + (chance(0.5) ? table() : chance(0.5) ? numbers() : any_value()) + " to \"" + f + "\""));
        made(f);
        out.push_back(line("copy \"" + f + "\" to \"" + raw + "\""));
        made(raw);
        out.push_back(line("say read \"" + raw + "\""));
        std::string back = fresh("v");
        out.push_back(line(back + " = read \"" + f + "\""));
        out.push_back(line("say " + back));
    }

    void files_csv(std::vector<Node>& out) {
        std::string f = file("s", "csv"), raw = file("s", "txt");
        std::string rows = "[" + table();
        int n = pick(0, 3);
        for (int i = 0; i < n; ++i) rows += ", " + table();
        rows += "]";
        out.push_back(line("save " + rows + " to \"" + f + "\""));
        made(f);
        if (chance(0.5)) out.push_back(line("append " + table() + " to \"" + f + "\""));
        out.push_back(line("copy \"" + f + "\" to \"" + raw + "\""));
        made(raw);
        out.push_back(line("say read \"" + raw + "\""));
        out.push_back(line("say read \"" + f + "\""));
    }

    void folders(std::vector<Node>& out) {
        std::string d = opt_.prefix + "d" + std::to_string(++files_made_);
        out.push_back(line("make folder \"" + d + "/inner\""));
        if (!files_.empty()) {
            const std::string& f = files_[static_cast<size_t>(pick(0, static_cast<int>(files_.size()) - 1))];
            out.push_back(line("copy \"" + f + "\" to \"" + d + "\""));
            if (chance(0.5)) out.push_back(line("move \"" + d + "/" + f + "\" to \"" + d + "/inner\""));
        }
        out.push_back(line("say files in \"" + d + "\", exists \"" + d + "/inner\""));
    }

    // ---- the end of a program that stops with a run-time error
    void deliberate_error(std::vector<Node>& out) {
        std::string list = variable(Kind::Numbers), table_var = variable(Kind::Table);
        switch (pick(0, 14)) {
            case 0: out.push_back(line("say " + number() + " / 0")); return;
            case 1: out.push_back(line("say " + (list.empty() ? "[1, 2]" : list) + "[" + std::to_string(pick(50, 99)) + "]")); return;
            case 2: out.push_back(line("say " + (table_var.empty() ? "{a: 1}" : table_var) + ".missing_key")); return;
            case 3: out.push_back(line("say " + literal_text() + " - \"abc\"")); return;
            case 4: out.push_back(line("say [1] < [2]")); return;
            case 5: out.push_back(line("say " + number() + " contains 1")); return;
            case 6: out.push_back(line("say \"ab\" * -1")); return;
            case 7: out.push_back(line("say read \"" + opt_.prefix + "missing.txt\"")); return;
            case 8: {
                std::string bad = opt_.prefix + "bad";
                out.push_back(line("save \"[1, 2,]\" to \"" + bad + ".txt\""));
                out.push_back(line("copy \"" + bad + ".txt\" to \"" + bad + ".json\""));
                out.push_back(line("say read \"" + bad + ".json\""));
                return;
            }
            case 9: out.push_back(line("say number(\"abc\")")); return;
            case 10: out.push_back(line("remove item 99 from " + (list.empty() ? "[1]" : list))); return;
            case 11: out.push_back(line("say average([])")); return;
            case 12: out.push_back(line("say nothing + " + number())); return;
            case 13: {
                std::string name = fresh("down"), n = fresh("a");
                out.push_back(Node{{"to " + name + "(" + n + ")"}, {{line("return " + name + "(" + n + " + 1)")}}});
                out.push_back(line("say " + name + "(1)"));
                return;
            }
            default: out.push_back(line("say length(" + number() + ")")); return;
        }
    }

    std::mt19937_64 rng_;
    Options opt_;
    std::vector<std::vector<Var>> scopes_;
    std::vector<Command> commands_;
    std::vector<std::string> files_;
    std::string recursive_;
    int names_ = 0;
    int files_made_ = 0;
    int nesting_ = 0;
    int loops_ = 0;
};

void render_into(const std::vector<Node>& nodes, int indent, std::string& out) {
    const std::string pad(static_cast<size_t>(indent) * 2, ' ');
    for (const Node& n : nodes) {
        if (!n.block()) {
            out += pad + n.heads[0] + "\n";
            continue;
        }
        for (size_t i = 0; i < n.heads.size(); ++i) {
            out += pad + n.heads[i] + "\n";
            render_into(n.bodies[i], indent + 1, out);
        }
        out += pad + "end\n";
    }
}

// Drops the node numbered `index` (counting down as nodes pass); true once it is gone.
bool drop(std::vector<Node>& nodes, size_t& index) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (index == 0) {
            if (!nodes[i].kept) nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        --index;
        for (auto& body : nodes[i].bodies)
            if (drop(body, index)) return true;
    }
    return false;
}

}  // namespace

Program generate_program(uint64_t seed, const Options& options) { return Generator(seed, options).run(); }

std::string render(const std::vector<Node>& nodes) {
    std::string out;
    render_into(nodes, 0, out);
    return out;
}

size_t count_nodes(const std::vector<Node>& nodes) {
    size_t n = 0;
    for (const Node& node : nodes) {
        ++n;
        for (const auto& body : node.bodies) n += count_nodes(body);
    }
    return n;
}

std::vector<Node> without_node(const std::vector<Node>& nodes, size_t index) {
    std::vector<Node> copy = nodes;
    drop(copy, index);
    return copy;
}

}  // namespace vexlor::random_programs
