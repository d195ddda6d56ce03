/*
 * Builds program text from pseudo-random choices, one function at a time, until the next one would
 * not fit. A fresh Writer makes each function, but all of them draw from one Random, so every draw
 * shifts the choices that follow, and adding or removing one changes the rest of the text. Within
 * Writer, statements append whole lines to the output, while types, names and expressions are
 * returned as strings for those lines. Statements and expressions call each other recursively, and
 * a depth argument bounds each recursion: it counts up for blocks and down for expressions.
 */
#include "SourceGenerator.h"

#include <array>
#include <string_view>

namespace Vastrel::Bench {

namespace {

// splitmix64: small, fast, and the same sequence on every platform and library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}

    // The state itself moves only by the addition, which wraps around at 64 bits; the mixing works
    // on a copy. A seed of 0 is therefore as usable as another.
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Yields 0 to bound - 1, so Below(3) gives 0, 1 or 2. The bound must not be 0, as it is a
    // divisor; the same holds for OneIn and for the array given to Pick.
    std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }
    bool OneIn(std::size_t chances) { return Below(chances) == 0; }

    template <typename T, std::size_t N>
    const T& Pick(const std::array<T, N>& items) {
        return items[Below(N)];
    }

private:
    std::uint64_t state;
};

constexpr std::array<std::string_view, 32> nameWords{
    "count", "total", "value", "index", "name",   "result", "buffer", "left",  "right", "node",  "list",
    "size",  "first", "last",  "item",  "key",    "sum",    "data",   "width", "step",  "limit", "offset",
    "depth", "scale", "delta", "score", "weight", "parent", "child",  "head",  "tail",  "level",
};
constexpr std::array<std::string_view, 8> nameSuffixes{"", "", "", "Count", "Index", "Value", "Max", "Next"};
constexpr std::array<std::string_view, 6> typeNames{"int", "str", "bool", "float", "list", "map"};
constexpr std::array<std::string_view, 6> binaryOperators{"+", "-", "*", "/", "%", "=="};
constexpr std::array<std::string_view, 24> proseWords{
    "the", "value", "is",     "kept",   "in",    "range", "while", "we",      "walk",    "over", "each",  "item",
    "and", "sum",   "result", "before", "after", "every", "call",  "returns", "nothing", "when", "empty", "list",
};
constexpr std::array<std::string_view, 4> accentedWords{"café", "naïve", "über", "señal"};

// Keeps references only, so the output string and the generator must outlive it.
class Writer {
public:
    Writer(std::string& out, Random& random) : out(out), random(random) {}

    void Function() {
        if (random.OneIn(2)) {
            Comment(0);
        }
        Line(0, "func <" + Type() + "> " + Name() + "(" + Parameters() + ") {");
        // 3 to 10 statements at the outermost level; a nested one among them can bring many more
        // lines.
        const std::size_t statements = 3 + random.Below(8);
        for (std::size_t i = 0; i < statements; ++i) {
            Statement(1);
        }
        Line(1, "return " + Expression(2));
        Line(0, "}");
        out += '\n';
    }

private:
    std::string& out;
    Random& random;

    void Indent(int depth) { out.append(static_cast<std::size_t>(depth) * 4, ' '); }

    void Line(int depth, const std::string& text) {
        Indent(depth);
        out += text;
        out += '\n';
    }

    std::string Type() { return std::string(random.Pick(typeNames)); }

    std::string Name() {
        std::string name(random.Pick(nameWords));
        name += random.Pick(nameSuffixes);
        return name;
    }

    // One number in four is drawn from 0 to 99999, the others are single digits.
    std::string Number() { return std::to_string(random.OneIn(4) ? random.Below(100000) : random.Below(10)); }

    std::string StringLiteral() {
        std::string text = "\"";
        const std::size_t words = 1 + random.Below(6);
        for (std::size_t i = 0; i < words; ++i) {
            text += i == 0 ? "" : " ";
            text += random.OneIn(20) ? random.Pick(accentedWords) : random.Pick(proseWords);
        }
        // The escape is written as a backslash and an n, not as a line feed, so the literal stays
        // on its line.
        return text + (random.OneIn(8) ? ":\\n\"" : "\"");
    }

    std::string Parameters() {
        std::string parameters;
        const std::size_t count = random.Below(4);
        for (std::size_t i = 0; i < count; ++i) {
            parameters += (i == 0 ? "" : ", ") + Type() + " " + Name();
        }
        return parameters;
    }

    static std::string Enclosed(char open, const std::string& text, char close) {
        std::string enclosed(1, open);
        enclosed += text;
        enclosed += close;
        return enclosed;
    }

    // Unary minus; what comes before an operand is always a space, a bracket or nothing, so the
    // minus never joins another operator's run.
    static std::string Negated(const std::string& text) {
        std::string negated = "-";
        negated += text;
        return negated;
    }

    std::string Operand(int depth) {
        // Cases 4 and 5 recurse, and they can only be drawn while depth is above 0; at 0 the
        // choice is among the first four, which end the recursion. Names have two cases so that
        // they come up more often.
        switch (random.Below(depth > 0 ? 7 : 4)) {
            case 0:
            case 1: return Name();
            case 2: return Number();
            case 3: return random.OneIn(3) ? StringLiteral() : Name() + "[" + Number() + "]";
            case 4: return Call(depth - 1);
            case 5: return Enclosed('(', Expression(depth - 1), ')');
            default: return Negated(Name());
        }
    }

    // One to three operands, all with the same depth: only a call or a bracket uses depth up.
    // Expression(2) can hold a call whose argument holds a bracket, and inside that, at depth 0,
    // the operands are plain.
    std::string Expression(int depth) {
        std::string expression = Operand(depth);
        const std::size_t operations = random.Below(3);
        for (std::size_t i = 0; i < operations; ++i) {
            expression += " ";
            expression += random.Pick(binaryOperators);
            expression += ' ';
            expression += Operand(depth);
        }
        return expression;
    }

    // Takes the depth for its arguments as it is; Operand has already lowered it. Call(2) as a
    // statement thus nests one level deeper than a call inside Expression(2).
    std::string Call(int depth) {
        std::string call = Name() + "(";
        const std::size_t arguments = random.Below(4);
        for (std::size_t i = 0; i < arguments; ++i) {
            call += (i == 0 ? "" : ", ") + Expression(depth);
        }
        return call + ")";
    }

    // One pair of '#' encloses all 1 to 3 lines. The closing '#' ends the comment, so the word
    // lists and the fixed text between must not contain one.
    void Comment(int depth) {
        Indent(depth);
        out += "# ";
        const std::size_t lines = 1 + random.Below(3);
        for (std::size_t line = 0; line < lines; ++line) {
            if (line > 0) {
                out += '\n';
                Indent(depth);
                // Two more spaces put the words of a further line under those after "# ".
                out += "  ";
            }
            const std::size_t words = 4 + random.Below(8);
            for (std::size_t i = 0; i < words; ++i) {
                out += i == 0 ? "" : " ";
                out += random.OneIn(30) ? random.Pick(accentedWords) : random.Pick(proseWords);
            }
            out += random.OneIn(3) ? "; (see \"notes\")." : ".";
        }
        out += " #\n";
    }

    void Block(int depth) {
        // At least one statement, so a block is never empty.
        const std::size_t statements = 1 + random.Below(3);
        for (std::size_t i = 0; i < statements; ++i) {
            Statement(depth);
        }
    }

    void Statement(int depth) {
        // From depth 4 on only the first five cases can be drawn, and none of them opens a block.
        // As a function's body starts at depth 1, the deepest statement is indented by 16 spaces.
        const bool nested = depth < 4;
        switch (random.Below(nested ? 10 : 5)) {
            case 0: Line(depth, Type() + " " + Name() + " = " + Expression(2)); break;
            case 1: Line(depth, Name() + " = " + Expression(2)); break;
            case 2: Line(depth, Name() + "[" + Expression(1) + "] = " + Expression(1)); break;
            case 3: Line(depth, Call(2)); break;
            case 4:
                Comment(depth);
                if (random.OneIn(2)) {
                    out += '\n';
                }
                break;
            case 5:
            case 6: If(depth); break;
            case 7: Loop(depth, "while (" + Name() + " == " + Expression(1) + ") {"); break;
            case 8: Loop(depth, "for (" + Type() + " " + Name() + " : " + Name() + ") {"); break;
            default: Line(depth, "return " + Expression(1)); break;
        }
    }

    void If(int depth) {
        Line(depth, "if (" + Expression(1) + ") {");
        Block(depth + 1);
        // Each further elif has a chance of one in three, so there is no fixed limit, but long
        // chains are rare.
        while (random.OneIn(3)) {
            Line(depth, "} elif (" + Name() + " == " + Number() + ") {");
            Block(depth + 1);
        }
        if (random.OneIn(2)) {
            Line(depth, "} else {");
            Block(depth + 1);
        }
        Line(depth, "}");
    }

    void Loop(int depth, const std::string& head) {
        Line(depth, head);
        Block(depth + 1);
        Line(depth, "}");
    }
};

}  // namespace

std::string GenerateSource(std::size_t size, std::uint64_t seed) {
    Random random(seed);
    std::string source;
    source.reserve(size);
    std::string function;
    for (;;) {
        function.clear();
        Writer(function, random).Function();
        // A function that does not fit is dropped whole, and no shorter one is tried. The loop
        // ends because every function has some text; for a size of 10 even the first is too long,
        // and the result is 10 line feeds.
        if (source.size() + function.size() > size) {
            break;
        }
        source += function;
    }
    // The check above keeps source.size() at or below size, so the subtraction cannot wrap around.
    source.append(size - source.size(), '\n');
    return source;
}

}  // namespace Vastrel::Bench
