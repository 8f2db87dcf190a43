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

// How far a value holds together where it is written, in both forms alike.
enum class Hold {
    Loose,    // a comparison, a phrase, "not": only where a whole value stands
    Command,  // an English command form ("abs x"): also the argument of a command form or of "of"
              // (where a value phrase begins, the command takes only its own argument: "(abs x + 1)"
              // is "abs x" with "+ 1" left over)
    Unary,    // a minus, "length of x": also an operand of + - * / % and of a comparison
    Atom,     // a literal, a name, brackets, a call: also the base of ^, before "." and の, after a minus
};

// A value in both forms.
struct Val {
    std::string en;
    std::string ja;
    Hold hold = Hold::Atom;
};

Val same(std::string text, Hold hold = Hold::Atom) { return {text, text, hold}; }

Val bracketed(const Val& v) { return {"(" + v.en + ")", "(" + v.ja + ")", Hold::Atom}; }

// The value where at least `least` is needed, in brackets when it holds less.
Val at(const Val& v, Hold least) { return v.hold < least ? bracketed(v) : v; }

// Texts the programs work on: plain words, texts that read as numbers, and characters beyond ASCII
// whose case, width or white space the ways must treat alike. None holds a brace, a quote or a
// backslash (a brace would open an embedded value).
const char* const kWords[] = {
    "apple", "Banana", "cherry pie", "", " padded ", "42", " 7 ", "3.5", "-12", "1,000", "0.1", "007",
    "stra\u00DFe", "\u039F\u0394\u039F\u03A3 \u03A3\u0391\u03A3", "\u65E5\u672C\u8A9E", "\u30AB\u30BF\u30AB\u30CA",
    "\uFF14\uFF12", "a,b,,c", "x y\u00A0z\u3000w", "caf\u00E9", "\u01C6\uFB01", "\u0130stanbul", "Zebra",
    "a;b", "line\\nbreak", "tab\\there", "\u00C9COLE", "mIxEd CaSe", "\U0001F600 smile",
};

// Keys of tables: names, and texts that are no names (spaces, quotes, brackets, a brace, a digit
// first), each written in both forms.
struct Key {
    const char* text;  // the key itself
    const char* en;    // in an English text literal, quotes included
    const char* ja;    // in a Japanese one
    bool bare;         // a name, also written bare (before a colon, after a dot or の)
};
const Key kKeys[] = {
    {"name", "\"name\"", "\u300Cname\u300D", true},
    {"n", "\"n\"", "\u300Cn\u300D", true},
    {"price", "\"price\"", "\u300Cprice\u300D", true},
    {"tags", "\"tags\"", "\u300Ctags\u300D", true},
    {"x", "\"x\"", "\u300Cx\u300D", true},
    {"\u540D\u524D", "\"\u540D\u524D\"", "\u300C\u540D\u524D\u300D", true},
    {"amount", "\"amount\"", "\u300Camount\u300D", true},
    {"a x", "\"a x\"", "\u300Ca x\u300D", false},
    {"it's", "\"it's\"", "\u300Cit's\u300D", false},
    {"say \"hi\"", "\"say \\\"hi\\\"\"", "\u300Csay \"hi\"\u300D", false},
    {"(a)", "\"(a)\"", "\u300C(a)\u300D", false},
    {"[b]", "\"[b]\"", "\u300C[b]\u300D", false},
    {"{c}", "\"\\{c\\}\"", "\u300C\\{c\\}\u300D", false},
    {"1st", "\"1st\"", "\u300C1st\u300D", false},
    {"\u300Cq\u300D", "\"\u300Cq\u300D\"", "\"\u300Cq\u300D\"", false},
};

// The functions of one value the programs use, with the words of each form: a command word
// ("abs x"), a name for the call form ("abs(x)"), a property word ("x.abs"), a word before "of"
// ("length of x": only words that are no command); in Japanese a noun ("x の 絶対値") or a verb
// ("x を四捨五入"), both also in the call form.
struct Function {
    const char* en_command;  // or nullptr
    const char* en_call;
    const char* en_dot;  // or nullptr
    const char* en_of;   // or nullptr
    const char* ja_noun;  // or nullptr
    const char* ja_verb;  // or nullptr
};

const Function kAbs{"abs", "abs", "abs", nullptr, "\u7D76\u5BFE\u5024", nullptr};
const Function kSqrt{"sqrt", "sqrt", "sqrt", nullptr, "\u5E73\u65B9\u6839", nullptr};
const Function kRound{"round", "round", nullptr, nullptr, nullptr, "\u56DB\u6368\u4E94\u5165"};
const Function kFloor{"floor", "floor", nullptr, nullptr, nullptr, "\u5207\u308A\u6368\u3066"};
const Function kCeil{"ceil", "ceil", nullptr, nullptr, nullptr, "\u5207\u308A\u4E0A\u3052"};
const Function kLength{nullptr, "length", "length", "length", "\u9577\u3055", nullptr};
const Function kSum{"sum", "sum", "sum", nullptr, "\u5408\u8A08", nullptr};
const Function kAverage{"average", "average", "average", nullptr, "\u5E73\u5747", nullptr};
const Function kMax{"max", "max", "max", nullptr, "\u6700\u5927", nullptr};
const Function kMin{"min", "min", "min", nullptr, "\u6700\u5C0F", nullptr};
const Function kUpper{"upper", "upper", "upper", nullptr, "\u5927\u6587\u5B57", nullptr};
const Function kLower{"lower", "lower", "lower", nullptr, "\u5C0F\u6587\u5B57", nullptr};
const Function kFirst{nullptr, "first", "first", "first", "\u6700\u521D", nullptr};
const Function kLast{nullptr, "last", "last", "last", "\u6700\u5F8C", nullptr};
const Function kToNumber{"number", "number", nullptr, nullptr, nullptr, "\u6570\u306B"};
const Function kToText{"text", "text", nullptr, nullptr, nullptr, "\u6587\u5B57\u306B"};
const Function kSort{"sort", "sort", nullptr, nullptr, nullptr, "\u4E26\u3079\u66FF\u3048"};
const Function kReverse{"reverse", "reverse", nullptr, nullptr, nullptr, "\u9006\u9806"};
const Function kKeysOf{nullptr, "keys", "keys", "keys", "\u30AD\u30FC\u4E00\u89A7", nullptr};

// A list or table literal written over two lines: a line break after its first comma between its
// own items (inside nothing but the literal's brackets, where the lexer carries the line on). The
// text unchanged when there is no such comma.
std::string spread_over_two_lines(const std::string& literal) {
    int depth = 0;
    bool only_list_brackets = true;
    for (size_t i = 0; i < literal.size(); ++i) {
        char c = literal[i];
        if (c == '"') {
            for (++i; i < literal.size() && literal[i] != '"'; ++i)
                if (literal[i] == '\\') ++i;
            continue;
        }
        if (literal.compare(i, 3, "\u300C") == 0) {
            size_t close = literal.find("\u300D", i);
            if (close == std::string::npos) return literal;
            i = close + 2;
            continue;
        }
        if (c == '[' || c == '{' || c == '(') {
            ++depth;
            if (c == '(') only_list_brackets = false;
        } else if (c == ']' || c == '}' || c == ')') {
            --depth;
        } else if (c == ',' && depth == 1 && only_list_brackets && i + 1 < literal.size() && literal[i + 1] == ' ') {
            return literal.substr(0, i + 1) + "\n  " + literal.substr(i + 2);
        }
    }
    return literal;
}

std::string digit_safe_minus(const std::string& operand) {
    // A minus against a digit makes a negative number, which takes what follows with it.
    if (!operand.empty() && operand[0] >= '0' && operand[0] <= '9') return "-(" + operand + ")";
    return "-" + operand;
}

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

    static Node line(Line l) { return Node{{std::move(l)}, {}}; }
    static Node line(const std::string& en, const std::string& ja) { return Node{{Line{en, ja}}, {}}; }

    // ---- the forms of a function of one value

    Val apply(const Function& f, const Val& arg) {
        for (;;) {
            switch (pick(0, 3)) {
                case 0: return call_form(f, arg);
                case 1:
                    // "abs x": the command reads its value at the level of a minus and a power.
                    if (!f.en_command) break;
                    return {std::string(f.en_command) + " " + at(arg, Hold::Command).en, japanese_form(f, arg),
                            Hold::Command};
                case 2:
                    // "x.abs"
                    if (!f.en_dot) break;
                    return {at(arg, Hold::Atom).en + "." + f.en_dot, japanese_form(f, arg), Hold::Atom};
                default:
                    // "length of x": the object is read at the level of a minus.
                    if (!f.en_of) break;
                    return {std::string(f.en_of) + " of " + at(arg, Hold::Command).en, japanese_form(f, arg), Hold::Unary};
            }
        }
    }

    // Arguments in brackets are read as values, not as phrases: a phrase goes in brackets of its own.
    Val call_form(const Function& f, const Val& arg) {
        const char* ja_word = f.ja_noun ? f.ja_noun : f.ja_verb;
        Val a = at(arg, Hold::Command);
        return {std::string(f.en_call) + "(" + a.en + ")",
                chance(0.5) ? std::string(ja_word) + "(" + a.ja + ")" : japanese_form(f, arg), Hold::Atom};
    }

    // A Japanese form that holds together as much as a call: "x の 絶対値", "(x を四捨五入)".
    std::string japanese_form(const Function& f, const Val& arg) {
        if (f.ja_noun) return at(arg, Hold::Atom).ja + " \u306E " + f.ja_noun;
        return "(" + at(arg, Hold::Unary).ja + " \u3092" + f.ja_verb + ")";
    }

    Val negate(const Val& v) {
        Val a = at(v, Hold::Atom);
        return {digit_safe_minus(a.en), digit_safe_minus(a.ja), Hold::Unary};
    }

    Val infix(const Val& a, const char* op, const Val& b) {
        return bracketed({at(a, Hold::Unary).en + " " + op + " " + at(b, Hold::Unary).en,
                          at(a, Hold::Unary).ja + " " + op + " " + at(b, Hold::Unary).ja, Hold::Loose});
    }

    // ---- number literals as people spell them: trailing and leading zeros, "_" between digits, long
    // fractions, full-width digits and brackets, whose spelling a translation must keep (the language
    // has no exponent form)

    // A number literal spelled in one of these ways.
    Val spelled_number() {
        static const char* const spellings[] = {
            "2.50", "0.50", "10.000", "007", "1_000", "0.000001000", "946306605.45795161772159", "123.4560",
            "1.10", "-2.50", "-0.50", "(2.50)", "(-0.50)", "((7.0))", "\uFF12\uFF0E\uFF15\uFF10", "00.10",
            "3.14159265358979323846", "100000000000000000000.00", "99999999999999999999", "1_000.000_1",
        };
        std::string text = one_of(spellings);
        return same(text, text[0] == '-' ? Hold::Unary : Hold::Atom);
    }

    // The first position, spelled in one of the ways a whole number can be.
    Val first_position() {
        static const char* const ones[] = {"1", "1", "1.0", "1.00", "01", "(1)", "(1.0)", "1.0000000000000000001",
                                           "\uFF11", "0_1", "((1.000))"};
        return same(one_of(ones));
    }

    // A whole number as written, or spelled another way that means the same number.
    std::string respelled(int n) {
        std::string digits = std::to_string(n);
        switch (pick(0, 7)) {
            case 0: return digits + ".0";
            case 1: return digits + ".000";
            case 2: return "(" + digits + ")";
            case 3: return n >= 0 ? "0" + digits : "-(" + digits.substr(1) + ".0)";
            default: return digits;
        }
    }

    // ---- expressions
    Val number(int depth = 0) {
        int roll = pick(0, depth > 2 ? 3 : 20);
        switch (roll) {
            case 0: return chance(0.3) ? spelled_number() : same(std::to_string(pick(-20, 100)));
            case 18: return spelled_number();
            case 1: case 17: {
                // whole floats, digits beyond the tenth place, and magnitudes the display writes in
                // exponent form or rounds away: the forms files must keep
                static const char* const floats[] = {"2.5", "0.1", "3.14159", "-7.25", "1000.0", "0.000001", "12.0",
                                                     "1.1", "-0.5", "99.99", "2.0", "0.3", "-0.0", "0.00000000001",
                                                     "3.14159265358979", "123456789.123456789",
                                                     "100000000000000000000.0", "1.7976931348623157", "0.1234567890123"};
                return same(one_of(floats));
            }
            case 2: {
                static const char* const big[] = {"9223372036854775807", "4611686018427387904", "3037000500",
                                                  "-9223372036854775807", "9007199254740993", "1000000000000"};
                return same(one_of(big));
            }
            case 3: {
                std::string v = variable(Kind::Number);
                return same(v.empty() ? std::to_string(pick(1, 9)) : v);
            }
            case 4: case 5: {
                static const char* const ops[] = {"+", "-", "*"};
                return infix(number(depth + 1), one_of(ops), number(depth + 1));
            }
            case 6: return infix(number(depth + 1), "/", infix(apply(kAbs, number(depth + 1)), "+", same("1")));
            case 7: return infix(number(depth + 1), "%", infix(apply(kAbs, number(depth + 1)), "+", same("1")));
            case 8: {
                // A negative base only to whole powers (a fraction of one is no number), and a computed
                // base only to small ones (a large one would pass the largest number).
                static const char* const exps[] = {"0", "1", "2", "3", "5", "-1", "-2", "0.5", "1.5", "2.5", "10",
                                                   "23", "61", "-0.25", "(1 / 3)"};
                static const char* const whole[] = {"0", "1", "2", "3", "6", "-1", "-3", "7", "23"};
                static const char* const small[] = {"0", "1", "2", "-1", "0.5", "(1 / 3)", "-0.25"};
                static const char* const bases[] = {"10", "3", "2", "1.1", "0.1", "7", "2.5", "9"};
                if (chance(0.15)) return bracketed(same("(-430.7446) ^ " + std::string(one_of(whole)), Hold::Loose));
                if (chance(0.5)) return bracketed(same(std::string(one_of(bases)) + " ^ " + one_of(exps), Hold::Loose));
                Val base = infix(apply(kAbs, number(depth + 1)), "+", same("1"));
                std::string exponent = one_of(small);
                return bracketed({base.en + " ^ " + exponent, base.ja + " ^ " + exponent, Hold::Loose});
            }
            case 9: return apply(kLength, chance(0.5) ? text(depth + 1) : numbers(depth + 1));
            case 10: {
                static const Function* const folds[] = {&kSum, &kMax, &kMin, &kAverage};
                return apply(*one_of(folds), numbers(depth + 1));
            }
            case 11: {
                static const Function* const ones[] = {&kRound, &kFloor, &kCeil, &kAbs};
                return apply(*one_of(ones), number(depth + 1));
            }
            case 12: return apply(kSqrt, apply(kAbs, number(depth + 1)));
            case 13: {
                static const char* const readable[] = {"12.5", " 7 ", "1,000", "\uFF14\uFF12", "-3", "0.1", "1_000"};
                return apply(kToNumber, quoted(one_of(readable)));
            }
            case 14: return negate(number(depth + 1));
            case 15: {
                std::string t = variable(Kind::Table);
                return t.empty() ? same("7") : apply(kLength, same(t));
            }
            case 16: {
                // An item of a list of numbers, by a position that is always there.
                std::string v = variable(Kind::Numbers);
                if (v.empty()) return same(std::to_string(pick(0, 50)));
                return item(same(v), first_position());
            }
            default: {
                std::string v = variable(Kind::Number);
                return same(v.empty() ? std::to_string(pick(0, 50)) : v);
            }
        }
    }

    // The item of a list at a position, in one of the forms of each language.
    Val item(const Val& list, const Val& position) {
        Val l = at(list, Hold::Atom);
        std::string en = l.en + "[" + position.en + "]";
        std::string ja;
        // A whole number in digits or a name stands bare before 番目; anything else goes in brackets.
        const bool digits = whole_in_digits(position.ja);
        const bool name = !position.ja.empty() && !starts_with_digit(position.ja) && position.ja[0] != '-' &&
                          position.ja.find_first_of(" ([{\".") == std::string::npos &&
                          position.ja.find("\u300C") == std::string::npos;
        switch (pick(0, 2)) {
            case 0: ja = l.ja + "[" + position.ja + "]"; break;
            case 1:
                if (digits || name) {
                    ja = l.ja + " \u306E " + position.ja + (digits ? "" : " ") + "\u756A\u76EE";
                    break;
                }
                [[fallthrough]];
            default: ja = l.ja + " \u306E (" + position.ja + ") \u756A\u76EE"; break;
        }
        return {en, ja, Hold::Atom};
    }

    // The byte length of the digit that starts the text at `at` (an ASCII digit, or a full-width one,
    // U+FF10 to U+FF19), or 0.
    static size_t digit_at(const std::string& text, size_t at) {
        if (at < text.size() && text[at] >= '0' && text[at] <= '9') return 1;
        if (text.compare(at, 2, "\xEF\xBC") == 0 && at + 2 < text.size() &&
            static_cast<unsigned char>(text[at + 2]) >= 0x90 && static_cast<unsigned char>(text[at + 2]) <= 0x99)
            return 3;
        return 0;
    }

    static bool starts_with_digit(const std::string& text) { return digit_at(text, 0) != 0; }

    // Digits (and "_" between them) of a whole number that fits the integers.
    static bool whole_in_digits(const std::string& text) {
        size_t at = 0, digits = 0;
        while (at < text.size()) {
            if (size_t n = digit_at(text, at)) {
                at += n;
                ++digits;
            } else if (text[at] == '_' && digits > 0) {
                ++at;
            } else {
                return false;
            }
        }
        return digits > 0 && digits <= 18;
    }

    static Val quoted(const std::string& text) { return {"\"" + text + "\"", "\u300C" + text + "\u300D", Hold::Atom}; }

    Val literal_text() { return quoted(one_of(kWords)); }

    Val text(int depth = 0) {
        int roll = pick(0, depth > 2 ? 2 : 12);
        switch (roll) {
            case 0: case 1: return literal_text();
            case 2: {
                std::string v = variable(Kind::Text);
                return v.empty() ? literal_text() : same(v);
            }
            case 3: return infix(text(depth + 1), "+", text(depth + 1));
            case 4: return infix(quoted("n="), "+", number(depth + 1));
            case 5: return apply(kUpper, text(depth + 1));
            case 6: return apply(kLower, text(depth + 1));
            case 7: return apply(kToText, number(depth + 1));
            case 8: {
                // of a name or a literal: the Japanese form of the call takes no compound text
                std::string v = variable(Kind::Text);
                Val of = v.empty() ? literal_text() : same(v);
                Val find = quoted("a");
                Val with = quoted("\u00E4");
                switch (pick(0, 2)) {
                    case 0:
                        return {"replace(" + of.en + ", " + find.en + ", " + with.en + ")",
                                "\u7F6E\u304D\u63DB\u3048(" + of.ja + ", " + find.ja + ", " + with.ja + ")", Hold::Atom};
                    case 1:
                        return {"(replace " + find.en + " with " + with.en + " in " + of.en + ")",
                                "(" + of.ja + " \u306E " + find.ja + " \u3092 " + with.ja + " \u306B\u7F6E\u304D\u63DB\u3048)",
                                Hold::Atom};
                    default:
                        return {"replace(" + of.en + ", " + find.en + ", " + with.en + ")",
                                "(" + of.ja + " \u306E " + find.ja + " \u3092 " + with.ja + " \u306B\u7F6E\u304D\u63DB\u3048)",
                                Hold::Atom};
                }
            }
            case 9: {
                Val list = chance(0.5) ? texts(depth + 1) : numbers(depth + 1);
                Val sep = quoted("-");
                if (chance(0.5))
                    return {"join(" + list.en + ", " + sep.en + ")", "\u3064\u306A\u3052\u308B(" + list.ja + ", " + sep.ja + ")",
                            Hold::Atom};
                return {"(join " + at(list, Hold::Unary).en + " with " + sep.en + ")",
                        "(" + list.ja + " \u3092 " + sep.ja + " \u3067\u3064\u306A\u3052\u308B)", Hold::Atom};
            }
            case 10: {
                // repeated: a text that reads as a number would be multiplied instead
                static const char* const words[] = {"ab", "apple", "\u65E5\u672C\u8A9E", "stra\u00DFe", "", "x y"};
                return infix(quoted(one_of(words)), "*", same(std::to_string(pick(0, 3))));
            }
            case 11: {
                std::vector<Var> vs;
                for (Kind k : {Kind::Number, Kind::Text, Kind::Numbers, Kind::Table})
                    for (const Var& v : visible(k)) vs.push_back(v);
                if (vs.empty()) return literal_text();
                const Var& a = vs[static_cast<size_t>(pick(0, static_cast<int>(vs.size()) - 1))];
                const Var& b = vs[static_cast<size_t>(pick(0, static_cast<int>(vs.size()) - 1))];
                return quoted("<{" + a.name + "}|{" + b.name + "}>");
            }
            default: return apply(chance(0.5) ? kFirst : kLast, text(depth + 1));
        }
    }

    // A comparison of two values, in one of the forms of each language.
    Val compare(const Val& a_in, const Val& b_in) {
        Val a = at(a_in, Hold::Unary), b = at(b_in, Hold::Unary);
        struct Form {
            const char* en;       // between the operands
            const char* ja;       // between the operands, or after the second when ja_after
            const char* ja_tail;  // after the second, or nullptr
        };
        static const Form forms[] = {
            {"<", "<", nullptr},
            {">", ">", nullptr},
            {"<=", "<=", nullptr},
            {">=", ">=", nullptr},
            {"==", "==", nullptr},
            {"!=", "!=", nullptr},
            {"is", "\u304C", nullptr},
            {"is not", "\u304C", "\u3067\u306F\u306A\u3044"},
            {"is at least", "\u304C", "\u4EE5\u4E0A"},
            {"is at most", "\u304C", "\u4EE5\u4E0B"},
            {"is more than", "\u304C", "\u3088\u308A\u5927\u304D\u3044"},
            {"is less than", "\u304C", "\u3088\u308A\u5C0F\u3055\u3044"},
            {"==", "\u304C", "\u3068\u540C\u3058"},
            {"!=", "\u304C", "\u3068\u9055\u3046"},
            {"<", "\u304C", "\u672A\u6E80"},
        };
        const Form& f = one_of(forms);
        std::string ja = a.ja + " " + f.ja + " " + b.ja;
        if (f.ja_tail) ja += std::string(" ") + f.ja_tail;
        return {a.en + " " + f.en + " " + b.en, ja, Hold::Loose};
    }

    // Comparisons read their operands at the level of + and -; "not" and ではない take a comparison.
    Val condition(int depth = 0) {
        int roll = pick(0, depth > 1 ? 2 : 10);
        switch (roll) {
            case 0: case 1: return compare(number(depth + 1), number(depth + 1));
            case 2: return compare(text(depth + 1), text(depth + 1));
            case 3: {
                Val list = at(numbers(depth + 1), Hold::Unary), x = at(number(depth + 1), Hold::Unary);
                return {list.en + " contains " + x.en, list.ja + " \u304C " + x.ja + " \u3092\u542B\u3080", Hold::Loose};
            }
            case 4: {
                Val t = at(text(depth + 1), Hold::Unary), x = literal_text();
                return {t.en + " contains " + x.en, t.ja + " \u304C " + x.ja + " \u3092\u542B\u3080", Hold::Loose};
            }
            case 5: case 9: {
                // not: of a comparison as it stands ("not a < b", "a < b ではない") or in brackets
                Val c = condition(depth + 1);
                Val en_side = c.hold == Hold::Loose && chance(0.5) ? c : bracketed(c);
                Val ja_side = c.hold == Hold::Loose && c.ja.find(" \u304C ") == std::string::npos && chance(0.5)
                                  ? c
                                  : bracketed(c);
                return {"not " + en_side.en, ja_side.ja + " \u3067\u306F\u306A\u3044", Hold::Loose};
            }
            case 6: {
                Val a = at(condition(depth + 1), Hold::Atom), b = at(condition(depth + 1), Hold::Atom);
                return {"(" + a.en + " and " + b.en + ")", "(" + a.ja + " \u304B\u3064 " + b.ja + ")", Hold::Atom};
            }
            case 7: {
                Val a = at(condition(depth + 1), Hold::Atom), b = at(condition(depth + 1), Hold::Atom);
                return {"(" + a.en + " or " + b.en + ")", "(" + a.ja + " \u307E\u305F\u306F " + b.ja + ")", Hold::Atom};
            }
            case 10: return bracketed(compare(number(depth + 1), number(depth + 1)));
            default: {
                Val f = quoted(files_.empty() ? opt_.prefix + "none.txt"
                                              : files_[static_cast<size_t>(pick(0, static_cast<int>(files_.size()) - 1))]);
                if (chance(0.5)) return {"exists " + f.en, f.ja + " \u304C \u3042\u308B", Hold::Loose};
                return {"not exists " + f.en, f.ja + " \u304C \u306A\u3044", Hold::Loose};
            }
        }
    }

    // Lists of numbers, never empty.
    Val numbers(int depth = 0) {
        int roll = pick(0, depth > 1 ? 1 : 4);
        switch (roll) {
            case 0: {
                Val out{"[", "[", Hold::Atom};
                int n = pick(1, 5);
                for (int i = 0; i < n; ++i) {
                    Val x = number(depth + 1);
                    out.en += (i ? ", " : "") + x.en;
                    out.ja += (i ? ", " : "") + x.ja;
                }
                out.en += "]";
                out.ja += "]";
                return out;
            }
            case 1: {
                std::string v = variable(Kind::Numbers);
                return same(v.empty() ? "[1, 2, 3]" : v);
            }
            case 2: return infix(numbers(depth + 1), "+", numbers(depth + 1));
            case 3: return apply(kSort, numbers(depth + 1));
            default: return apply(kReverse, numbers(depth + 1));
        }
    }

    // Lists of texts, never empty.
    Val texts(int depth = 0) {
        int roll = pick(0, depth > 1 ? 1 : 4);
        switch (roll) {
            case 0: {
                Val out{"[", "[", Hold::Atom};
                int n = pick(1, 4);
                for (int i = 0; i < n; ++i) {
                    Val x = literal_text();
                    out.en += (i ? ", " : "") + x.en;
                    out.ja += (i ? ", " : "") + x.ja;
                }
                out.en += "]";
                out.ja += "]";
                return out;
            }
            case 1: {
                std::string v = variable(Kind::Texts);
                return v.empty() ? Val{"[\"a\"]", "[\u300Ca\u300D]"} : same(v);
            }
            case 2: {
                Val s = quoted("a,b,,c d"), sep = quoted(",");
                if (chance(0.5))
                    return {"split(" + s.en + ", " + sep.en + ")", "\u5206\u3051\u308B(" + s.ja + ", " + sep.ja + ")"};
                return {"(split " + s.en + " by " + sep.en + ")", "(" + s.ja + " \u3092 " + sep.ja + " \u3067\u5206\u3051\u308B)"};
            }
            case 3: {
                Val s = quoted("one two\u00A0three\u3000four  five");
                if (chance(0.5)) return {"split(" + s.en + ")", "\u5206\u3051\u308B(" + s.ja + ")"};
                return {"(split " + s.en + ")", "(" + s.ja + " \u3092\u5206\u3051\u308B)"};
            }
            default: {
                std::string t = variable(Kind::Table);
                return t.empty() ? Val{"[\"k\"]", "[\u300Ck\u300D]"} : apply(kKeysOf, same(t));
            }
        }
    }

    Val table(int depth = 0) {
        std::string v = variable(Kind::Table);
        if (!v.empty() && chance(0.3)) return same(v);
        Val out{"{", "{", Hold::Atom};
        int n = pick(1, 4);
        std::vector<const Key*> used;
        for (int i = 0; i < n; ++i) {
            const Key& k = one_of(kKeys);
            bool again = false;
            for (const Key* u : used) again = again || u == &k;
            if (again) continue;
            used.push_back(&k);
            Val value = chance(0.5) ? number(depth + 1) : chance(0.5) ? text(depth + 1) : numbers(depth + 1);
            bool bare = k.bare && chance(0.7);
            std::string sep = used.size() > 1 ? ", " : "";
            out.en += sep + (bare ? k.text : k.en) + ": " + value.en;
            out.ja += sep + (bare ? k.text : k.ja) + ": " + value.ja;
        }
        out.en += "}";
        out.ja += "}";
        return out;
    }

    Val any_value(int depth = 0) {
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

    // "say a, b" in one of the Japanese forms: "a を表示", "「a」と表示", "表示 a, b", "a, b を表示".
    Line say(const std::vector<Val>& values) {
        std::string en = "say";
        for (size_t i = 0; i < values.size(); ++i) en += (i ? ", " : " ") + values[i].en;
        std::string ja;
        if (values.size() == 1) {
            const std::string& v = values[0].ja;
            bool text_literal = v.rfind("\u300C", 0) == 0 && v.size() >= 3 && v.substr(v.size() - 3) == "\u300D" &&
                                values[0].hold == Hold::Atom && v.find("\u300D") == v.size() - 3;
            ja = text_literal && chance(0.5) ? v + "\u3068\u8868\u793A" : v + " \u3092\u8868\u793A";
            if (chance(0.2)) ja = "\u8868\u793A " + v;
        } else if (chance(0.5)) {
            ja = "\u8868\u793A";
            for (size_t i = 0; i < values.size(); ++i) ja += (i ? ", " : " ") + values[i].ja;
        } else {
            // One piece of several values: each value must stand on its own between the commas.
            for (size_t i = 0; i < values.size(); ++i) ja += (i ? ", " : "") + at(values[i], Hold::Unary).ja;
            ja += " \u3092\u8868\u793A";
        }
        return {en, ja};
    }

    Line say(const Val& v) { return say(std::vector<Val>{v}); }

    void body(std::vector<Node>& out, int statements) {
        scopes_.emplace_back();
        for (int i = 0; i < statements; ++i) statement(out);
        if (out.empty()) out.push_back(line(say(number())));
        scopes_.pop_back();
    }

    Node block(std::vector<Line> heads, const std::vector<int>& sizes) {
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
            case 3: case 4: out.push_back(line(say(say_values()))); return;
            case 5: update(out); return;
            case 6: list_change(out); return;
            case 7: table_change(out); return;
            case 8:
                // A command that calls another in a loop multiplies the turns of both loops; a few such
                // calls deep, a program would print without end.
                if (in_command_ && loops_ > 0) assign(out);
                else command_call(out);
                return;
            case 9:
                if (loops_ > 0) jump(out);
                else if (chance(0.3)) dead_error(out);
                else assign(out);
                return;
            case 10: case 11: if_block(out); return;
            case 12: {
                std::string n = respelled(pick(0, 4));
                out.push_back(block({{"repeat " + n, n + "\u56DE\u304F\u308A\u304B\u3048\u3059"}}, {pick(1, 3)}));
                return;
            }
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

    std::vector<Val> say_values() {
        std::vector<Val> out{any_value()};
        int more = pick(0, 2);
        for (int i = 0; i < more; ++i) out.push_back(any_value());
        return out;
    }

    void assign(std::vector<Node>& out) {
        Kind kind = static_cast<Kind>(pick(0, 5));
        // a variable seen already keeps its kind; a new one is declared where it is made. Inside a
        // loop only new ones are made: a text joined to itself on every turn would double each time.
        std::string existing = loops_ == 0 && chance(0.3) ? variable_to_change(kind) : "";
        Val value;
        switch (kind) {
            case Kind::Number: value = number(); break;
            case Kind::Text: value = text(); break;
            case Kind::Bool: value = condition(); break;
            case Kind::Numbers: value = numbers(); break;
            case Kind::Texts: value = texts(); break;
            case Kind::Table: value = table(); break;
        }
        std::string name = existing.empty() ? fresh(chance(0.2) ? "\u5024" : "v") : existing;
        // A list or table written out over two lines, as beginners write long ones (the same break in
        // both forms, or none).
        if ((kind == Kind::Numbers || kind == Kind::Texts || kind == Kind::Table) && chance(0.2) &&
            (value.en[0] == '[' || value.en[0] == '{') && value.ja[0] == value.en[0]) {
            std::string en = spread_over_two_lines(value.en), ja = spread_over_two_lines(value.ja);
            if (en != value.en && ja != value.ja) {
                value.en = en;
                value.ja = ja;
            }
        }
        out.push_back(line(name + " = " + value.en, name + " = " + value.ja));
        if (existing.empty()) declare(name, kind);
    }

    void update(std::vector<Node>& out) {
        std::string v = variable_to_change(Kind::Number);
        if (v.empty()) return assign(out);
        Val n = number();
        switch (pick(0, 7)) {
            case 0: out.push_back(line(v + " += " + n.en, v + " += " + n.ja)); return;
            case 1: out.push_back(line(v + " -= " + n.en, v + " -= " + n.ja)); return;
            case 2: {
                // by a small factor: a number multiplied on every turn of a loop soon passes the largest
                static const char* const factors[] = {"2", "-1", "0.5", "1.5", "3", "-0.25", "1.50", "0.500", "-0.250"};
                std::string f = one_of(factors);
                out.push_back(line(v + " *= " + f, chance(0.5) ? v + " *= " + f : v + " = " + v + " * " + f));
                return;
            }
            case 3: {
                Val d = infix(apply(kAbs, n), "+", same("2"));
                out.push_back(line(v + " /= " + d.en, v + " /= " + d.ja));
                return;
            }
            case 4: out.push_back(line("increase " + v + " by " + n.en, v + " \u3092 " + at(n, Hold::Unary).ja + " \u5897\u3084\u3059")); return;
            case 5: out.push_back(line("decrease " + v + " by " + n.en, v + " \u3092 " + at(n, Hold::Unary).ja + " \u6E1B\u3089\u3059")); return;
            case 6: out.push_back(line("add " + n.en + " to " + v, v + " \u306B " + n.ja + " \u3092\u8FFD\u52A0")); return;
            default: out.push_back(line("subtract " + n.en + " from " + v, v + " \u304B\u3089 " + n.ja + " \u3092\u5F15\u304F")); return;
        }
    }

    // A text to put into a list or table: in a loop, one that cannot hold the list or table itself
    // (joined, or shown in a template), which would double it on every turn.
    Val loop_safe_text() { return loops_ > 0 ? literal_text() : text(); }

    void list_change(std::vector<Node>& out) {
        std::string v = variable_to_change(Kind::Numbers);
        std::string t = variable_to_change(Kind::Texts);
        if (v.empty() && t.empty()) return assign(out);
        if (walks_ > 0) {
            // Inside a walk over a list, lists only have items set: the list walked may be the one
            // that grows (or share its items with it), and a walk that takes in an item on every turn
            // never ends.
            const std::string& l = v.empty() ? t : v;
            Val x = v.empty() ? loop_safe_text() : number();
            Val place = item(same(l), apply(kLength, same(l)));
            out.push_back(line(place.en + " = " + x.en, place.ja + " = " + x.ja));
            return;
        }
        if (v.empty() || (!t.empty() && chance(0.4))) {
            Val x = loop_safe_text();
            out.push_back(line("add " + x.en + " to " + t, t + " \u306B " + x.ja + " \u3092\u8FFD\u52A0"));
            if (chance(0.3)) {
                Val y = loop_safe_text();
                Val place = item(same(t), first_position());
                out.push_back(line(place.en + " = " + y.en, place.ja + " = " + y.ja));
            }
            return;
        }
        Val x = number();
        switch (pick(0, 3)) {
            case 0: out.push_back(line("add " + x.en + " to " + v, v + " \u306B " + x.ja + " \u3092\u8FFD\u52A0")); return;
            case 1: {
                Val place = item(same(v), apply(kLength, same(v)));
                out.push_back(line(place.en + " = " + x.en, place.ja + " = " + x.ja));
                return;
            }
            case 2:
                out.push_back(line("add " + x.en + " to " + v, v + " \u306B " + x.ja + " \u3092\u8FFD\u52A0"));
                {
                    // the first item, its position written as an ordinal in Japanese (1番目)
                    static const char* const ones[] = {"1", "1", "01", "0_1", "\uFF11"};
                    const std::string one = one_of(ones);
                    out.push_back(line("remove item " + one + " from " + v,
                                       v + " \u304B\u3089 " + one + "\u756A\u76EE \u3092\u6D88\u3059"));
                }
                return;
            default: out.push_back(line(v + " += " + x.en, v + " += " + x.ja)); return;
        }
    }

    void table_change(std::vector<Node>& out) {
        std::string t = variable_to_change(Kind::Table);
        if (t.empty()) return assign(out);
        Val value = chance(0.5) ? number() : loop_safe_text();
        if (chance(0.3)) {
            // A number as the key: the entry of its text, set and read by the same spelling.
            Val key = spelled_number();
            Val place = item(same(t), key);
            out.push_back(line(place.en + " = " + value.en, place.ja + " = " + value.ja));
            out.push_back(line(say(item(same(t), key))));
            return;
        }
        const Key& k = one_of(kKeys);
        if (k.bare && chance(0.5)) {
            out.push_back(line(t + "." + k.text + " = " + value.en, t + " \u306E " + k.text + " = " + value.ja));
            return;
        }
        // A key of several words: the item of its text, or in Japanese a quoted property.
        std::string ja_target = chance(0.5) ? t + "[" + k.ja + "]" : t + " \u306E " + k.ja;
        out.push_back(line(t + "[" + k.en + "] = " + value.en, ja_target + " = " + value.ja));
        if (chance(0.5)) {
            std::string ja_read = chance(0.5) ? t + "[" + k.ja + "]" : t + " \u306E " + k.ja;
            out.push_back(line(say(Val{t + "[" + k.en + "]", ja_read})));
        }
    }

    Line if_head(const Val& c) { return {"if " + c.en, "\u3082\u3057 " + c.ja + " \u306A\u3089"}; }

    void jump(std::vector<Node>& out) {
        Val c = condition();
        bool leave = chance(0.5);
        Line word{leave ? "break" : "continue", leave ? "\u306C\u3051\u308B" : "\u3064\u304E\u3078"};
        if (chance(0.5)) {
            out.push_back(line("if " + c.en + " then " + word.en, "\u3082\u3057 " + c.ja + " \u306A\u3089 " + word.ja));
            return;
        }
        Node n{{if_head(c)}, {{line(word)}}};
        out.push_back(std::move(n));
    }

    void if_block(std::vector<Node>& out) {
        std::vector<Line> heads{if_head(condition())};
        std::vector<int> sizes{pick(1, 3)};
        int more = pick(0, 2);
        for (int i = 0; i < more; ++i) {
            Val c = condition();
            heads.push_back({"else if " + c.en, "\u305D\u3046\u3067\u306A\u304F\u3082\u3057 " + c.ja + " \u306A\u3089"});
            sizes.push_back(pick(1, 2));
        }
        if (chance(0.5)) {
            heads.push_back({"else", "\u305D\u3046\u3067\u306A\u3051\u308C\u3070"});
            sizes.push_back(pick(1, 2));
        }
        out.push_back(block(heads, sizes));
    }

    void for_range(std::vector<Node>& out) {
        std::string i = fresh("i");
        std::string a = respelled(pick(-2, 4)), b = respelled(pick(-2, 5));
        Node n{{{"for " + i + " from " + a + " to " + b,
                 i + " \u3092 " + a + " \u304B\u3089 " + b + " \u307E\u3067 \u304F\u308A\u304B\u3048\u3059"}},
               {}};
        loop_body(n, i, Kind::Number);
        out.push_back(std::move(n));
    }

    void for_each(std::vector<Node>& out) {
        std::string x = fresh("e");
        Kind kind;
        Val over;
        switch (pick(0, 3)) {
            case 0: over = numbers(); kind = Kind::Number; break;
            case 1: over = texts(); kind = Kind::Text; break;
            case 2: over = literal_text(); kind = Kind::Text; break;
            default: {
                std::string t = variable(Kind::Table);
                over = t.empty() ? texts() : apply(kKeysOf, same(t));
                kind = Kind::Text;
            }
        }
        Node n{{{"for each " + x + " in " + over.en,
                 x + " \u3092 " + at(over, Hold::Unary).ja + " \u304B\u3089 \u3072\u3068\u3064\u305A\u3064"}},
               {}};
        ++walks_;
        loop_body(n, x, kind);
        --walks_;
        out.push_back(std::move(n));
    }

    // A while loop or a forever loop with a counter of its own, so that it always ends.
    void while_loop(std::vector<Node>& out, bool forever) {
        std::string k = fresh("w");
        std::string limit = std::to_string(pick(0, 4));
        out.push_back(line(k + " = 0", k + " = 0"));
        declare(k, Kind::Number, true);
        Line head = forever ? Line{"forever", "\u305A\u3063\u3068 \u304F\u308A\u304B\u3048\u3059"}
                            : Line{"while " + k + " < " + limit,
                                   chance(0.5) ? k + " < " + limit + " \u306E\u9593 \u304F\u308A\u304B\u3048\u3059"
                                               : k + " \u304C " + limit + " \u672A\u6E80 \u306E\u9593 \u304F\u308A\u304B\u3048\u3059"};
        Node n{{head}, {}};
        n.bodies.emplace_back();
        n.bodies[0].push_back(line(k + " += 1", chance(0.5) ? k + " += 1" : k + " \u3092 1 \u5897\u3084\u3059"));
        n.bodies[0].back().kept = true;
        if (forever) {
            Node stop{{if_head(same(k + " > " + limit))}, {{line("break", "\u306C\u3051\u308B")}}, true};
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
        if (chance(0.5)) n.bodies[0].push_back(line(say(same(variable_name))));
        scopes_.pop_back();
        --loops_;
        --nesting_;
    }

    // ---- commands
    Line command_head(const std::string& name, const std::vector<std::string>& params) {
        std::string list;
        for (size_t i = 0; i < params.size(); ++i) list += (i ? ", " : "") + params[i];
        return {"to " + name + "(" + list + ")", "\u3084\u308B\u3053\u3068 " + name + "(" + list + ")"};
    }

    Line return_line(const Val& v) { return {"return " + v.en, at(v, Hold::Unary).ja + " \u3092\u8FD4\u3059"}; }

    Node command() {
        Command c{fresh("f"), {}};
        int params = pick(0, 3);
        std::vector<std::string> names;
        for (int i = 0; i < params; ++i) {
            c.params.push_back(chance(0.6) ? Kind::Number : Kind::Text);
            names.push_back(fresh("a"));
        }
        Node n{{command_head(c.name, names)}, {{}}};
        // Inside a command only its own names are seen.
        std::vector<std::vector<Var>> outer;
        outer.swap(scopes_);
        scopes_.emplace_back();
        for (int i = 0; i < params; ++i) declare(names[static_cast<size_t>(i)], c.params[static_cast<size_t>(i)]);
        int saved_loops = loops_;
        loops_ = 0;
        ++nesting_;
        in_command_ = true;
        int statements = pick(1, 5);
        for (int i = 0; i < statements; ++i) statement(n.bodies[0]);
        in_command_ = false;
        --nesting_;
        loops_ = saved_loops;
        n.bodies[0].push_back(line(return_line(any_value())));
        scopes_.swap(outer);
        commands_.push_back(c);
        return n;
    }

    // A command that calls itself down to zero, building a number or a text.
    Node recursive_command() {
        std::string name = fresh("r"), n = fresh("a");
        bool text_result = chance(0.5);
        Node def{{command_head(name, {n})}, {{}}};
        Val base = text_result ? quoted("") : same("0");
        def.bodies[0].push_back(Node{{if_head(same(n + " <= 0"))}, {{line(return_line(base))}}, true});
        def.bodies[0].back().bodies[0][0].kept = true;
        const std::string letter(1, "abc"[pick(0, 2)]);
        Val rest = text_result ? Val{name + "(" + n + " - 1) + \"" + letter + "\"",
                                     name + "(" + n + " - 1) + \u300C" + letter + "\u300D", Hold::Loose}
                               : same(n + " * 2 + " + name + "(" + n + " - 1)", Hold::Loose);
        def.bodies[0].push_back(line(return_line(rest)));
        recursive_ = name;
        return def;
    }

    void command_call(std::vector<Node>& out) {
        if (!recursive_.empty() && chance(0.3)) {
            int depth = chance(0.1) ? pick(1000, 20000) : pick(0, 60);
            out.push_back(line(say(same(recursive_ + "(" + std::to_string(depth) + ")"))));
            return;
        }
        if (commands_.empty()) return assign(out);
        const Command& c = commands_[static_cast<size_t>(pick(0, static_cast<int>(commands_.size()) - 1))];
        Val call{c.name + "(", c.name + "(", Hold::Atom};
        for (size_t i = 0; i < c.params.size(); ++i) {
            Val arg = c.params[i] == Kind::Number ? number() : text();
            call.en += (i ? ", " : "") + arg.en;
            call.ja += (i ? ", " : "") + arg.ja;
        }
        call.en += ")";
        call.ja += ")";
        out.push_back(chance(0.7) ? line(say(call)) : line(call.en, call.ja));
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

    // "save v to f" and the other commands of a value and a file.
    Line to_file(const char* en_verb, const char* ja_verb, const Val& v, const std::string& f) {
        Val q = quoted(f);
        return {std::string(en_verb) + " " + v.en + " to " + q.en, at(v, Hold::Unary).ja + " \u3092 " + q.ja + " \u306B" + ja_verb};
    }

    // The text of a file: "read f", or in Japanese "f を読む" or "読む(f)".
    Val read_file(const std::string& f) {
        Val q = quoted(f);
        if (chance(0.5)) return {"read " + q.en, q.ja + " \u3092\u8AAD\u3080", Hold::Loose};
        return {"read(" + q.en + ")", "\u8AAD\u3080(" + q.ja + ")", Hold::Atom};
    }

    void files_text(std::vector<Node>& out) {
        std::string f = file("t", "txt");
        out.push_back(line(to_file("save", "\u4FDD\u5B58", any_value(), f)));
        made(f);
        if (chance(0.5)) out.push_back(line(to_file("append", "\u8FFD\u8A18", any_value(), f)));
        out.push_back(line(say(read_file(f))));
        if (chance(0.4)) {
            std::string g = file("c", "txt");
            out.push_back(line(to_file("copy", "\u30B3\u30D4\u30FC", quoted(f), chance(0.3) ? f : g)));
            Val exists{"exists " + quoted(g).en, quoted(g).ja + " \u304C \u3042\u308B", Hold::Loose};
            out.push_back(line(say(std::vector<Val>{exists, apply(kLength, read_file(f))})));
        }
    }

    void files_json(std::vector<Node>& out) {
        std::string f = file("j", "json"), raw = file("j", "txt");
        out.push_back(line(to_file("save", "\u4FDD\u5B58", chance(0.5) ? table() : chance(0.5) ? numbers() : any_value(), f)));
        made(f);
        out.push_back(line(to_file("copy", "\u30B3\u30D4\u30FC", quoted(f), raw)));
        made(raw);
        out.push_back(line(say(read_file(raw))));
        std::string back = fresh("v");
        Val r = read_file(f);
        out.push_back(line(back + " = " + r.en, back + " = " + r.ja));
        out.push_back(line(say(same(back))));
    }

    void files_csv(std::vector<Node>& out) {
        std::string f = file("s", "csv"), raw = file("s", "txt");
        Val rows{"[", "[", Hold::Atom};
        int n = pick(1, 4);
        for (int i = 0; i < n; ++i) {
            Val t = table();
            rows.en += (i ? ", " : "") + t.en;
            rows.ja += (i ? ", " : "") + t.ja;
        }
        rows.en += "]";
        rows.ja += "]";
        out.push_back(line(to_file("save", "\u4FDD\u5B58", rows, f)));
        made(f);
        if (chance(0.5)) out.push_back(line(to_file("append", "\u8FFD\u8A18", table(), f)));
        out.push_back(line(to_file("copy", "\u30B3\u30D4\u30FC", quoted(f), raw)));
        made(raw);
        out.push_back(line(say(read_file(raw))));
        out.push_back(line(say(read_file(f))));
    }

    void folders(std::vector<Node>& out) {
        std::string d = opt_.prefix + "d" + std::to_string(++files_made_);
        Val inner = quoted(d + "/inner");
        out.push_back(line("make folder " + inner.en, inner.ja + " \u3092 \u4F5C\u308B"));
        if (!files_.empty()) {
            const std::string& f = files_[static_cast<size_t>(pick(0, static_cast<int>(files_.size()) - 1))];
            out.push_back(line(to_file("copy", "\u30B3\u30D4\u30FC", quoted(f), d)));
            if (chance(0.5)) out.push_back(line(to_file("move", "\u79FB\u3059", quoted(d + "/" + f), d + "/inner")));
        }
        Val folder = quoted(d);
        Val list = chance(0.5) ? Val{"files in " + folder.en, folder.ja + " \u306E \u30D5\u30A1\u30A4\u30EB\u4E00\u89A7", Hold::Loose}
                               : Val{"(files in " + folder.en + ")", "\u30D5\u30A1\u30A4\u30EB\u4E00\u89A7(" + folder.ja + ")"};
        Val exists{"exists " + inner.en, inner.ja + " \u304C \u3042\u308B", Hold::Loose};
        out.push_back(line(say(std::vector<Val>{list, exists})));
    }

    // A run-time error in a block that never runs: it must still check, and translate, as it stands.
    void dead_error(std::vector<Node>& out) {
        Node n{{if_head(Val{"no", "\u3044\u3044\u3048"})}, {{}}};
        ++nesting_;
        deliberate_error(n.bodies[0], false);
        --nesting_;
        out.push_back(std::move(n));
    }

    // ---- the end of a program that stops with a run-time error
    void deliberate_error(std::vector<Node>& out, bool may_define = true) {
        std::string list = variable(Kind::Numbers), table_var = variable(Kind::Table);
        Val l = list.empty() ? same("[1, 2]") : same(list);
        int roll = pick(0, 17);
        if (roll == 13 && !may_define) roll = 14;
        switch (roll) {
            case 0: out.push_back(line(say(infix(number(), "/", same("0"))))); return;
            case 1: out.push_back(line(say(item(l, same(std::to_string(pick(50, 99))))))); return;
            case 2: {
                Val t = table_var.empty() ? Val{"{a: 1}", "{a: 1}"} : same(table_var);
                out.push_back(line(say(Val{t.en + ".missing_key", t.ja + " \u306E missing_key"})));
                return;
            }
            case 3: out.push_back(line(say(infix(literal_text(), "-", quoted("abc"))))); return;
            case 4: out.push_back(line(say(same("[1] < [2]", Hold::Loose)))); return;
            case 5: {
                Val n = at(number(), Hold::Unary);
                out.push_back(line(say(Val{n.en + " contains 1", n.ja + " \u304C 1 \u3092\u542B\u3080", Hold::Loose})));
                return;
            }
            case 6: out.push_back(line(say(infix(quoted("ab"), "*", same("-1"))))); return;
            case 7: out.push_back(line(say(read_file(opt_.prefix + "missing.txt")))); return;
            case 8: {
                std::string bad = opt_.prefix + "bad";
                out.push_back(line(to_file("save", "\u4FDD\u5B58", quoted("[1, 2,]"), bad + ".txt")));
                out.push_back(line(to_file("copy", "\u30B3\u30D4\u30FC", quoted(bad + ".txt"), bad + ".json")));
                out.push_back(line(say(read_file(bad + ".json"))));
                return;
            }
            case 9: out.push_back(line(say(apply(kToNumber, quoted("abc"))))); return;
            case 10:
                out.push_back(line("remove item 99 from " + (list.empty() ? "[1]" : list),
                                   (list.empty() ? "[1]" : list) + " \u304B\u3089 99\u756A\u76EE \u3092\u6D88\u3059"));
                return;
            case 11: out.push_back(line(say(apply(kAverage, same("[]"))))); return;
            case 12: out.push_back(line(say(infix(Val{"nothing", "\u306A\u3057"}, "+", number())))); return;
            case 13: {
                std::string name = fresh("down"), n = fresh("a");
                out.push_back(Node{{command_head(name, {n})}, {{line(return_line(same(name + "(" + n + " + 1)")))}}});
                out.push_back(line(say(same(name + "(1)"))));
                return;
            }
            case 14: {
                // A position before the first: beginners write it for the last item.
                Val place = item(l, same("-" + std::to_string(pick(1, 3)), Hold::Unary));
                if (chance(0.5)) out.push_back(line(say(place)));
                else out.push_back(line(place.en + " = 5", place.ja + " = 5"));
                return;
            }
            case 15: {
                // A text as the position of a list.
                Val key = quoted(chance(0.5) ? "a" : "a x");
                out.push_back(line(say(Val{at(l, Hold::Atom).en + "[" + key.en + "]", at(l, Hold::Atom).ja + "[" + key.ja + "]"})));
                return;
            }
            default: out.push_back(line(say(apply(kLength, number())))); return;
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
    int walks_ = 0;  // for-each loops around the statement being made
    bool in_command_ = false;
};

void render_into(const std::vector<Node>& nodes, Lang lang, int indent, std::string& out) {
    const std::string pad(static_cast<size_t>(indent) * 2, ' ');
    auto text = [lang](const Line& l) -> const std::string& { return lang == Lang::Ja ? l.ja : l.en; };
    for (const Node& n : nodes) {
        if (!n.block()) {
            out += pad + text(n.heads[0]) + "\n";
            continue;
        }
        for (size_t i = 0; i < n.heads.size(); ++i) {
            out += pad + text(n.heads[i]) + "\n";
            render_into(n.bodies[i], lang, indent + 1, out);
        }
        out += pad + (lang == Lang::Ja ? "\u304A\u308F\u308A" : "end") + "\n";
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

std::string render(const std::vector<Node>& nodes, Lang lang) {
    std::string out;
    render_into(nodes, lang, 0, out);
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
