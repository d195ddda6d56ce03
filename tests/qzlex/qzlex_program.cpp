// qzlex end to end: the built program run as a child process on files in a temporary directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Process.h"
#include "SampleText.h"
#include "lexer/Lexer.h"
#include "util/FileRead.h"

namespace {

using namespace Vastrel;
using Testing::ChildResult;
using Testing::ProgramRun;

using Testing::Repeat;
using Testing::WrappingSource;

// Splits at "\n" and drops it. A text that ends in "\n" gives no empty last line, while an empty
// line in the middle is kept: "a\n\nb\n" gives "a", "" and "b". A "\r" stays in its line, so a
// stray one makes a comparison fail.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // The last line may lack its "\n"; the rest of the text is then taken whole and the loop
        // ends, since there is no end to step past.
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class Qzlex : public ::testing::Test {
protected:
    // The bytes travel as a std::string, so a source may hold NUL bytes, and the name may hold
    // bytes that are not UTF-8.
    void Write(const std::string& name, const std::string& bytes) { Testing::WriteFileBytes(dir / name, bytes); }

    // A run in the temporary directory, with colour off unless the arguments say otherwise.
    ProgramRun In(std::vector<std::string> args) const {
        ProgramRun run;
        run.argv = {QZLEX_PATH};
        run.argv.insert(run.argv.end(), args.begin(), args.end());
        run.workingDirectory = dir.Path();
        // A NO_COLOR inherited from the shell that runs the tests would change what --color=auto
        // does, so it is taken out of the child's environment.
        run.unsetEnvironment = {"NO_COLOR"};
        return run;
    }

    ChildResult Run(std::vector<std::string> args) const { return Testing::RunProgram(In(std::move(args))); }

    // GoogleTest builds a new fixture for each test, so no test sees the files of another and
    // names such as "bad.qz" can be used again.
    Testing::TempDir dir;
};

// The expected lines are compared with all of standard error, so a line too many fails as much as
// a wrong one.
struct DiagnosticCase {
    const char* name;
    std::string source;
    std::vector<std::string> expected;  // the first line, the source line, the caret line, and any note
};

// Columns in the location count bytes from 1, while the caret line counts display columns of the
// excerpt. In Utf8CharactersBeforeTheError the ';' is byte 14, but the two characters of three
// bytes are two columns wide each, so 11 spaces stand before the caret. A tab before the error is
// repeated in the caret line, so that both lines move to the same tab stop.
std::vector<DiagnosticCase> DiagnosticCases() {
    // A byte that is shown as an escape is marked over the escape's width: \x01 takes four
    // columns, and the three bytes of the byte order mark take twelve. An excerpt is cut to 100
    // characters with "..." at the cut side, so after 70,000 spaces the caret stands at 3 + 99 =
    // 102 columns. At most 80 "~" follow a caret.
    return {
        {"InvalidPrintable", "x = a ^ b\n", {"in.qz:1:7: error: invalid character '^'", "x = a ^ b", "      ^"}},
        {"InvalidControlByte", "ab \x01\n", {"in.qz:1:4: error: invalid character \\x01", "ab \\x01", "   ^~~~"}},
        {"InvalidNul", std::string("a\0b", 3), {"in.qz:1:2: error: invalid character \\x00", "a\\x00b", " ^~~~"}},
        {"InvalidUtf8Character",
         "x = \xC3\xA9\n",
         {"in.qz:1:5: error: invalid character \\xC3 (the first byte of the UTF-8 character U+00E9)", "x = \xC3\xA9",
          "    ^"}},
        {"TabBeforeTheError",
         "func\n\tx\t= 1 ;\n",
         {"in.qz:2:8: error: invalid character ';'", "\tx\t= 1 ;", "\t \t    ^"}},
        {"Utf8CharactersBeforeTheError",
         "s = \"\xE6\x97\xA5\xE6\x9C\xAC\" ;",
         {"in.qz:1:14: error: invalid character ';'", "s = \"\xE6\x97\xA5\xE6\x9C\xAC\" ;", "           ^"}},
        {"UnterminatedStringWithCrLf",
         "x = 1\r\ny = \"abc\r\nz",
         {"in.qz:2:5: error: unterminated string literal", "y = \"abc", "    ^~~~"}},
        {"UnterminatedStringOnALongLine",
         "\"" + Repeat("a", 300),
         {"in.qz:1:1: error: unterminated string literal", "\"" + Repeat("a", 99) + "...", "^" + Repeat("~", 80)}},
        {"UnknownOperator", "x =-1\r\n", {"in.qz:1:3: error: unknown operator '=-'", "x =-1", "  ^~"}},
        {"TokenTooLong",
         "x " + Repeat("7", 70000),
         {"in.qz:1:3: error: number too long: the limit is 65,535 bytes", "x " + Repeat("7", 98) + "...",
          "  ^" + Repeat("~", 80)}},
        {"AfterLine65535", Repeat("x\n", 65540) + "y ^", {"in.qz:65541:3: error: invalid character '^'", "y ^", "  ^"}},
        {"ColumnPast65535",
         Repeat(" ", 70000) + ";",
         {"in.qz:1:70001: error: invalid character ';'", "..." + Repeat(" ", 99) + ";", Repeat(" ", 102) + "^"}},
        {"ByteOrderMark",
         "\xEF\xBB\xBF"
         "func",
         {"in.qz:1:1: error: invalid character \\xEF (the first byte of the UTF-8 character U+FEFF)",
          "\\xEF\\xBB\\xBFfunc", "^~~~~~~~~~~~",
          "in.qz:1:1: note: the file starts with a UTF-8 byte order mark; save it without one"}},
    };
}

TEST_F(Qzlex, ReportsEachKindOfErrorWithSourceAndCaret) {
    for (const DiagnosticCase& test : DiagnosticCases()) {
        // Each case writes the same name, because the expected locations all begin with "in.qz".
        Write("in.qz", test.source);
        const ChildResult result = Run({"--color=never", "in.qz"});
        EXPECT_TRUE(result.Exited(1)) << test.name;
        // A file with an error prints no tokens, not even those before the error.
        EXPECT_EQ(result.out, "") << test.name;
        EXPECT_EQ(Lines(result.err), test.expected) << test.name;
    }
}

// Four errors of four kinds; the scanner goes on after each one.
const std::string fourErrors = "a ^ b ; c =- d\n\"open";
// These belong to fourErrors and must change with it: the '^' is at index 2 and so in column 3,
// and the '=-' at index 10 is in column 11. Each piece is one whole diagnostic with its last "\n",
// so pieces joined in order are exactly what standard error holds.
const std::vector<std::string> fourDiagnostics{
    "bad.qz:1:3: error: invalid character '^'\na ^ b ; c =- d\n  ^\n",
    "bad.qz:1:7: error: invalid character ';'\na ^ b ; c =- d\n      ^\n",
    "bad.qz:1:11: error: unknown operator '=-'\na ^ b ; c =- d\n          ^~\n",
    "bad.qz:2:1: error: unterminated string literal\n\"open\n^~~~~\n",
};

// Joins the first count pieces; count must not be above the number of pieces, as nothing here
// checks it.
std::string Joined(const std::vector<std::string>& pieces, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += pieces[i];
    }
    return text;
}

TEST_F(Qzlex, ReportsEveryErrorInSourceOrderUpToMaxErrors) {
    Write("bad.qz", fourErrors);
    Write("good.qz", "x");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{}, Joined(fourDiagnostics, 4)},
        {{"--max-errors=0"}, Joined(fourDiagnostics, 4)},
        {{"--max-errors=4"}, Joined(fourDiagnostics, 4)},
        {{"--max-errors=3"},
         Joined(fourDiagnostics, 3) + "bad.qz: note: 1 more error not shown; --max-errors=0 shows every one\n"},
        {{"--max-errors", "1", "--check"},
         Joined(fourDiagnostics, 1) + "bad.qz: note: 3 more errors not shown; --max-errors=0 shows every one\n"},
    };
    // The limit stops the printing, not the counting: with a limit of 3 the note still knows of 1
    // more error, and with 4 there is no note because nothing was held back. 0 means no limit.
    for (const auto& [options, expected] : cases) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--color=never", "bad.qz", "good.qz"});
        const ChildResult result = Run(args);
        EXPECT_TRUE(result.Exited(1)) << testing::PrintToString(options);
        // The file good.qz adds nothing here, so the whole of standard error can be compared with
        // the diagnostics of bad.qz.
        EXPECT_EQ(result.err, expected) << testing::PrintToString(options);
        // A file with errors prints no tokens; the others still do.
        EXPECT_EQ(result.out, std::count(options.begin(), options.end(), "--check") != 0
                                  ? ""
                                  : "good.qz:\n1:1  Token::Identifier         | \"x\"\n");
    }

    // No --max-errors here, so this pins the default of 20. Of the 25 errors 20 are shown in three
    // lines each, and one note follows for the other 5: 61 lines.
    Write("many.qz", Repeat("; ", 25));
    const ChildResult many = Run({"--check", "--color=never", "many.qz"});
    EXPECT_EQ(Lines(many.err).size(), 20 * 3 + 1u);
    EXPECT_EQ(Lines(many.err).back(), "many.qz: note: 5 more errors not shown; --max-errors=0 shows every one");
}

TEST_F(Qzlex, ListsEveryErrorInJsonWhateverMaxErrors) {
    Write("bad.qz", fourErrors);
    Write("good.qz", "x");
    // The errors must be the same with and without --check; only the "tokens" member may differ.
    for (const bool check : {false, true}) {
        std::vector<std::string> args{"--format=json", "--max-errors=1", "bad.qz", "good.qz", "missing.qz"};
        if (check) {
            args.insert(args.begin(), "--check");
        }
        const ChildResult result = Run(args);
        // The missing file decides the status: 2 outranks the 1 of bad.qz.
        EXPECT_TRUE(result.Exited(2));
        const nlohmann::json files = nlohmann::json::parse(result.out);
        ASSERT_EQ(files.size(), 3u);
        const nlohmann::json& errors = files[0]["errors"];
        ASSERT_EQ(errors.size(), 4u) << check;
        // "error" repeats the first entry of "errors", so a reader that wants one error need not
        // look at the list.
        EXPECT_EQ(errors[0], files[0]["error"]);
        // "index" counts bytes from 0 and "column" from 1, hence 10 and 11 for the same operator.
        EXPECT_EQ(errors[2], nlohmann::json::parse(R"({"kind":"lexical","reason":"UnknownSymbolOrOperand",
            "message":"unknown operator '=-'","line":1,"column":11,"index":10,"info":"=-"})"));
        EXPECT_EQ(errors[3]["reason"], "UnterminatedStringLiteral");
        EXPECT_EQ(errors[3]["line"], 2);
        // Three states are kept apart: an empty list for a file without errors, a filled one for
        // lexical errors, and null for a file that could not be read and so was never scanned.
        EXPECT_EQ(files[1]["errors"], nlohmann::json::array());
        EXPECT_TRUE(files[1]["error"].is_null());
        EXPECT_TRUE(files[2]["errors"].is_null());
        EXPECT_EQ(files[2]["error"]["kind"], "read");
        for (const nlohmann::json& file : files) {
            EXPECT_EQ(file.contains("tokens"), !check);
        }
        // Without --check the member is there for every file, but null for one with errors. With
        // --check it is left out altogether.
        if (!check) {
            EXPECT_TRUE(files[0]["tokens"].is_null());
            EXPECT_EQ(files[1]["tokens"].size(), 1u);
        }
    }
}

struct StatusCase {
    std::vector<std::string> files;
    int status;
};

// The statuses are ordered: 0 for no error, 1 for a lexical error, 2 for a file that cannot be
// read. The pairs come in both orders, since a status taken from the last file alone would pass
// only one of them.
TEST_F(Qzlex, ExitStatusIsTheHighestOverAllFiles) {
    Write("good.qz", "x");
    Write("bad.qz", "x ^");
    // A directory can be opened but not read as a file, so it has to end as a read error and not
    // as an empty source.
    std::filesystem::create_directory(dir / "folder");
    const std::vector<StatusCase> cases{
        {{"good.qz"}, 0},
        {{"good.qz", "good.qz"}, 0},
        {{"bad.qz"}, 1},
        {{"good.qz", "bad.qz"}, 1},
        {{"bad.qz", "good.qz"}, 1},
        {{"missing.qz"}, 2},
        {{"folder"}, 2},
        {{"bad.qz", "missing.qz"}, 2},
        {{"missing.qz", "bad.qz", "good.qz"}, 2},
    };
    for (const StatusCase& test : cases) {
        const ChildResult result = Run(test.files);
        EXPECT_TRUE(result.Exited(test.status)) << testing::PrintToString(test.files) << " gave " << result.exitCode;
    }
}

TEST_F(Qzlex, GoesOnAfterAFileThatFailed) {
    Write("good.qz", "x");
    Write("bad.qz", "x ^");
    const ChildResult result = Run({"--color=never", "bad.qz", "missing.qz", "good.qz"});
    EXPECT_TRUE(result.Exited(2));
    // The header "good.qz:" is there because several files were named, although only one of them
    // has tokens to show.
    EXPECT_EQ(result.out, "good.qz:\n1:1  Token::Identifier         | \"x\"\n");
    EXPECT_EQ(result.err,
              "bad.qz:1:3: error: invalid character '^'\nx ^\n  ^\n"
              "qzlex: error: cannot read 'missing.qz': No such file or directory\n");
}

struct ReadErrorCase {
    const char* name;
    std::string file;
    std::string expected;  // standard error
};

TEST_F(Qzlex, NamesUnreadableFilesAsTypedWithTheSystemsWords) {
    // The program runs inside "folder", so the paths with ".." lead back to the temporary
    // directory. They must appear in the message as they were typed, neither resolved nor
    // shortened. The escape byte in a name is the exception: it is printed as \x1B, so that it
    // cannot steer a terminal.
    std::filesystem::create_directories(dir / "folder" / "inner");
    Write("good.qz", "x");
    const std::vector<ReadErrorCase> cases{
        {"Missing", "missing.qz", "qzlex: error: cannot read 'missing.qz': No such file or directory\n"},
        {"Empty", "", "qzlex: error: cannot read '': No such file or directory\n"},
        {"Relative", "../folder/../missing.qz",
         "qzlex: error: cannot read '../folder/../missing.qz': No such file or directory\n"},
        {"Directory", "../folder", "qzlex: error: cannot read '../folder': Is a directory\n"},
        {"FileAsDirectory", "../good.qz/x", "qzlex: error: cannot read '../good.qz/x': Not a directory\n"},
        {"ShownSafely", "a\x1B.qz", "qzlex: error: cannot read 'a\\x1B.qz': No such file or directory\n"},
    };
    for (const ReadErrorCase& test : cases) {
        ProgramRun run = In({test.file});
        // Set after In, which would otherwise leave the run in the temporary directory itself,
        // where the relative paths would mean something else.
        run.workingDirectory = dir / "folder";
        const ChildResult result = Testing::RunProgram(run);
        EXPECT_TRUE(result.Exited(2)) << test.name;
        EXPECT_EQ(result.err, test.expected) << test.name;
    }
}

// Runs a copy of the program placed in the temporary directory: the build tree may sit under a folder that the
// unprivileged user cannot reach (a home folder of mode 0700), and then the program would never start.
TEST_F(Qzlex, NamesAFileItMayNotReadUnprivileged) {
    const std::filesystem::path program = dir / "qzlex";
    std::filesystem::copy_file(QZLEX_PATH, program);
    Write("secret.qz", "x");
    // Mode 0 does not stop root, who may read any file, so the run below also drops its
    // privileges; otherwise the test would depend on who runs it.
    chmod((dir / "secret.qz").c_str(), 0);
    ProgramRun run = In({"--format=json", "secret.qz"});
    // Only the program's path changes; the arguments that In placed after it stay.
    run.argv[0] = program.string();
    run.dropPrivileges = true;
    const ChildResult result = Testing::RunProgram(run);
    EXPECT_TRUE(result.Exited(2));
    EXPECT_EQ(result.err, "qzlex: error: cannot read 'secret.qz': Permission denied\n");
    const nlohmann::json files = nlohmann::json::parse(result.out);
    // The JSON holds two wordings of the failure: "reason" is the program's own, "message" the
    // system's, which is also the one on standard error.
    EXPECT_EQ(files[0]["error"], nlohmann::json::parse(R"({"kind":"read","reason":"File reading permissions are denied",
        "message":"Permission denied","path":"secret.qz"})"));
}

// Through a shell: /dev/stdin and "-" on a pipe, a process substitution and a FIFO. Then procfs, which reports a
// size of 0 for files that have content.
TEST_F(Qzlex, ReadsPipesFifosAndDevices) {
    // In single quotes the shell keeps a path with spaces as one word.
    const std::string program = "'" + std::string(QZLEX_PATH) + "'";
    for (const std::string& command :
         {"printf 'a 1' | " + program + " /dev/stdin", "printf 'a 1' | " + program + " -", program + " <(printf 'a 1')",
          "mkfifo fifo && { printf 'a 1' > fifo & } && " + program + " fifo"}) {
        // In gives only the working directory and the environment here; its argv is replaced as a
        // whole by the shell's. It has to be bash, since a plain POSIX sh has no <( )
        // substitution. The writer of the FIFO runs in the background because opening a FIFO
        // blocks until the other end is opened too.
        ProgramRun run = In({});
        run.argv = {"/bin/bash", "-c", command};
        const ChildResult result = Testing::RunProgram(run);
        EXPECT_TRUE(result.Exited(0)) << command << ": " << result.err;
        // One file alone gets no header line, whatever way it is read.
        EXPECT_EQ(result.out, "1:1  Token::Identifier         | \"a\"\n1:3  Token::NumLiteral         | \"1\"\n")
            << command;
    }

    // The text of this file differs from run to run, so the checks ask only for the beginning of
    // standard error and for an invalid character somewhere in it. If the size of 0 were believed,
    // the source would be empty and the status 0.
    const ChildResult proc = Run({"--check", "--color=never", "/proc/self/status"});
    EXPECT_TRUE(proc.Exited(1));  // its text holds characters such as '_'
    EXPECT_EQ(proc.err.rfind("/proc/self/status:", 0), 0u) << proc.err;
    EXPECT_NE(proc.err.find(": error: invalid character"), std::string::npos) << proc.err;
}

TEST_F(Qzlex, RefusesARegularFileOf4GiBFromItsSize) {
    // A sparse file: refused before a byte of it is read.
    Write("big.qz", "");
    // 2^32 bytes is one more than the limit of 4,294,967,295. The file grows without data being
    // written, so the test needs hardly any disk space.
    ASSERT_EQ(truncate((dir / "big.qz").c_str(), std::int64_t{1} << 32), 0);
    const ChildResult result = Run({"--color=never", "--format=json", "big.qz"});
    // Too large a source counts as a lexical error at 1:1, with status 1, and not as a failed read
    // with status 2.
    EXPECT_TRUE(result.Exited(1));
    EXPECT_EQ(result.err, "big.qz:1:1: error: source too large: the limit is 4,294,967,295 bytes\n");
    EXPECT_EQ(nlohmann::json::parse(result.out)[0]["error"]["reason"], "SourceTooLarge");
}

TEST_F(Qzlex, DumpsTokensWithAlignedPositionsAndAHeaderPerFile) {
    Write("a.qz", "func <int> f() {\n\treturn 10 == \"s\x1B\r\nt\"\n}\n");
    Write("b.qz", "x");
    const ChildResult one = Run({"a.qz"});
    EXPECT_TRUE(one.Exited(0));
    EXPECT_EQ(one.out,
              "1:1   Token::FunctionDef        | EMPTY\n"
              "1:6   Token::OpenCrocodile      | EMPTY\n"
              "1:7   Token::Identifier         | \"int\"\n"
              "1:10  Token::CloseCrocodile     | EMPTY\n"
              "1:12  Token::Identifier         | \"f\"\n"
              "1:13  Token::OpenParen          | EMPTY\n"
              "1:14  Token::CloseParen         | EMPTY\n"
              "1:16  Token::OpenBrace          | EMPTY\n"
              "2:2   Token::Return             | EMPTY\n"
              "2:9   Token::NumLiteral         | \"10\"\n"
              "2:12  Token::Eql                | EMPTY\n"
              "2:16  Token::StringLiteral      | \"s\\x1B\\r\\nt\"\n"
              "4:1   Token::CloseBrace         | EMPTY\n");
    EXPECT_EQ(one.err, "");

    // With more than one file each gets a header, and a blank line stands between them. A file
    // named twice is scanned and printed twice.
    const ChildResult two = Run({"b.qz", "b.qz"});
    EXPECT_EQ(two.out,
              "b.qz:\n1:1  Token::Identifier         | \"x\"\n\n"
              "b.qz:\n1:1  Token::Identifier         | \"x\"\n");
}

TEST_F(Qzlex, CheckPrintsOnlyDiagnostics) {
    Write("good.qz", "x y z");
    Write("bad.qz", "x ^");
    const ChildResult result = Run({"--check", "--color=never", "good.qz", "bad.qz"});
    EXPECT_TRUE(result.Exited(1));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "bad.qz:1:3: error: invalid character '^'\nx ^\n  ^\n");
}

TEST_F(Qzlex, ReadsStandardInputForADash) {
    // Both dashes read the same standard input, so only the first finds any bytes.
    ProgramRun run = In({"-", "-"});
    run.input = "a 1";
    ChildResult result = Testing::RunProgram(run);
    EXPECT_TRUE(result.Exited(0));
    // The second dash finds the input used up: an empty file without tokens.
    EXPECT_EQ(result.out,
              "<stdin>:\n1:1  Token::Identifier         | \"a\"\n1:3  Token::NumLiteral         | \"1\"\n\n<stdin>:\n");

    run = In({"--color=never", "-"});
    run.input = "a ;";
    result = Testing::RunProgram(run);
    EXPECT_TRUE(result.Exited(1));
    EXPECT_EQ(result.err, "<stdin>:1:3: error: invalid character ';'\na ;\n  ^\n");
}

TEST_F(Qzlex, ReportsAFailedWriteOfItsOutput) {
    Write("good.qz", "x");
    Write("bad.qz", "x ^");
    ProgramRun run = In({"--color=never", "good.qz", "bad.qz"});
    // Every write to /dev/full fails with "No space left on device". The diagnostics still arrive
    // on standard error, and the failed write raises the status from the 1 of bad.qz to 2.
    run.stdoutTo = "/dev/full";
    ChildResult result = Testing::RunProgram(run);
    EXPECT_TRUE(result.Exited(2));
    EXPECT_EQ(result.err,
              "bad.qz:1:3: error: invalid character '^'\nx ^\n  ^\n"
              "qzlex: error: cannot write standard output: No space left on device\n");

    run = In({"--format=json", "good.qz"});
    // With descriptor 1 closed the write fails in another way, as a bad descriptor, and has to be
    // reported all the same.
    run.closeStdout = true;
    result = Testing::RunProgram(run);
    EXPECT_TRUE(result.Exited(2));
    EXPECT_EQ(result.err, "qzlex: error: cannot write standard output: Bad file descriptor\n");

    // The help text goes to standard output too, so its loss must not end in status 0.
    run = In({"--help"});
    run.stdoutTo = "/dev/full";
    EXPECT_TRUE(Testing::RunProgram(run).Exited(2));
}

TEST_F(Qzlex, WritesOneJsonDocumentThatKeepsEveryByte) {
    // Kept as an array because its length is needed: the literal holds a NUL, and a std::string
    // made from a plain pointer would end there. The -1 leaves out the array's own terminator.
    const char aSource[] = "name 42\n\"caf\xC3\xA9\" \"\x80\xFFz\" \"nul\0x\"";
    Write("a.qz", std::string(aSource, sizeof aSource - 1));
    Write("bad.qz", "ok\n  x =- 1");
    // A name that is not valid UTF-8, which JSON cannot carry as it is.
    Write("b\xFF.qz", "");
    const ChildResult result = Run({"--format=json", "a.qz", "bad.qz", "missing.qz", "b\xFF.qz"});
    EXPECT_TRUE(result.Exited(2));
    const nlohmann::json files = nlohmann::json::parse(result.out);
    ASSERT_EQ(files.size(), 4u);

    const nlohmann::json& a = files[0];
    EXPECT_EQ(a["path"], "a.qz");
    EXPECT_TRUE(a["error"].is_null());
    const nlohmann::json& tokens = a["tokens"];
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0], nlohmann::json::parse(R"({"type":"Token::Identifier","class":"UserDefined","line":1,
        "column":1,"index":0,"length":4,"text":"name"})"));
    EXPECT_EQ(tokens[1], nlohmann::json::parse(R"({"type":"Token::NumLiteral","class":"UserDefined","line":1,
        "column":6,"index":5,"length":2,"text":"42"})"));
    // Valid UTF-8 goes into "text" unchanged and needs no "text_hex".
    EXPECT_EQ(tokens[2]["text"], "caf\xC3\xA9");
    EXPECT_FALSE(tokens[2].contains("text_hex"));
    // Each byte that is not valid UTF-8 becomes U+FFFD, the three bytes EF BF BD, so "text" alone
    // would lose 80 and FF. "text_hex" keeps the real bytes.
    EXPECT_EQ(tokens[3]["text"], "\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_EQ(tokens[3]["text_hex"], "80ff7a");
    EXPECT_EQ(tokens[3]["line"], 2);
    // The opening quote is in column 9; the position is that of the text after it. The é before it
    // counts as two bytes.
    EXPECT_EQ(tokens[3]["column"], 10);
    // A NUL is valid UTF-8, so it stays in "text". The expected string needs its length, or it
    // would end at the NUL.
    EXPECT_EQ(tokens[4]["text"], std::string("nul\0x", 5));
    EXPECT_EQ(tokens[4]["length"], 5);

    EXPECT_TRUE(files[1]["tokens"].is_null());
    EXPECT_EQ(files[1]["error"], nlohmann::json::parse(R"({"kind":"lexical","reason":"UnknownSymbolOrOperand",
        "message":"unknown operator '=-'","line":2,"column":5,"index":7,"info":"=-"})"));

    EXPECT_EQ(files[2]["path"], "missing.qz");
    EXPECT_EQ(files[2]["error"], nlohmann::json::parse(R"({"kind":"read","reason":"File cannot be found",
        "message":"No such file or directory","path":"missing.qz"})"));

    // The path follows the rule of the token text: 62 ff 2e 71 7a are the bytes of "b", FF and
    // ".qz".
    EXPECT_EQ(files[3]["path_hex"], "62ff2e717a");
    // An empty file is a success: an empty list and not null.
    EXPECT_EQ(files[3]["tokens"], nlohmann::json::array());
}

TEST_F(Qzlex, JsonWithCheckCarriesNoTokens) {
    Write("good.qz", "x");
    Write("bad.qz", "^");
    const ChildResult result = Run({"--format=json", "--check", "good.qz", "bad.qz"});
    EXPECT_TRUE(result.Exited(1));
    const nlohmann::json files = nlohmann::json::parse(result.out);
    ASSERT_EQ(files.size(), 2u);
    for (const nlohmann::json& file : files) {
        // The member has to be absent, not null, for the file with an error as well as for the
        // good one.
        EXPECT_FALSE(file.contains("tokens"));
    }
    EXPECT_TRUE(files[0]["error"].is_null());
    EXPECT_EQ(files[1]["error"]["reason"], "InvalidCharacter");
}

// An unset NO_COLOR and an empty one are different inputs, hence the optional.
struct ColourCase {
    const char* name;
    std::string option;
    std::optional<std::string> noColour;  // the value of NO_COLOR, or unset
    bool terminal;                        // whether standard error is a terminal
    bool coloured;
};

TEST_F(Qzlex, ColoursDiagnosticsOnlyWhereWanted) {
    Write("bad.qz", "x ^");
    // An empty NO_COLOR counts as unset. An explicit always or never wins over both NO_COLOR and
    // the kind of output; only auto looks at them.
    const std::vector<ColourCase> cases{
        {"AutoOnATerminal", "--color=auto", std::nullopt, true, true},
        {"AutoIsTheDefault", "--check", std::nullopt, true, true},
        {"AutoIntoAFile", "--color=auto", std::nullopt, false, false},
        {"AutoWithNoColor", "--color=auto", "1", true, false},
        {"AutoWithEmptyNoColor", "--color=auto", "", true, true},
        {"Always", "--color=always", std::nullopt, false, true},
        {"AlwaysDespiteNoColor", "--color=always", "1", false, true},
        {"Never", "--color=never", std::nullopt, true, false},
    };
    for (const ColourCase& test : cases) {
        // The missing file adds a message of the program's own, which is coloured by other text
        // than a diagnostic with a location; both are checked below.
        ProgramRun run = In({test.option, "bad.qz", "missing.qz"});
        if (test.noColour) {
            run.environment = {"NO_COLOR=" + *test.noColour};
            // In asks for NO_COLOR to be removed, which would contradict the value set here.
            run.unsetEnvironment.clear();
        }
        run.stderrToTerminal = test.terminal;
        const ChildResult result = Testing::RunProgram(run);
        EXPECT_TRUE(result.Exited(2)) << test.name;
        if (test.coloured) {
            EXPECT_NE(result.err.find("bad.qz:1:3:\033[0m \033[1;31merror:\033[0m"), std::string::npos) << test.name;
            EXPECT_NE(result.err.find("\n  \033[32m^\033[0m\n"), std::string::npos) << test.name;
            EXPECT_NE(result.err.find("qzlex: \033[1;31merror:\033[0m "), std::string::npos) << test.name;
        } else {
            // Without colour not one escape byte may be left, so the search is for the byte itself
            // and not for a certain sequence.
            EXPECT_EQ(result.err.find('\033'), std::string::npos) << test.name;
            EXPECT_NE(result.err.find("bad.qz:1:3: error: invalid character '^'"), std::string::npos) << test.name;
        }
    }
}

TEST_F(Qzlex, KeepsEscapeBytesOffStandardOutput) {
    Write("a.qz", "\"\x1B[31m\r\x07\" x");
    // Even with colour forced on, token text goes out escaped: the literal's escape byte and "\r"
    // must not reach the output raw, and its two tokens fill just two lines.
    const ChildResult result = Run({"--color=always", "a.qz"});
    EXPECT_TRUE(result.Exited(0));
    EXPECT_EQ(result.out.find('\033'), std::string::npos);
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
    EXPECT_EQ(Lines(result.out).size(), 2u);
}

// Reads the LINE:COL at the start of a dumped line. stoul stops at the first character that is not
// a digit, so the padding and the token after the column do no harm: "1:10  Token" gives 1 and 10.
// A line that does not begin with a number makes it throw.
std::pair<std::uint32_t, std::uint32_t> ParsePosition(const std::string& line) {
    const std::size_t colon = line.find(':');
    return {static_cast<std::uint32_t>(std::stoul(line.substr(0, colon))),
            static_cast<std::uint32_t>(std::stoul(line.substr(colon + 1)))};
}

TEST_F(Qzlex, PositionsMatchTheReferenceAtEveryToken) {
    const std::string source = WrappingSource();
    Write("wide.qz", source);
    // The source is also scanned in this process, which gives the byte index of each token to look
    // up in the reference. The program must print the same number of tokens, or the loop below
    // would pair the wrong ones.
    auto tokens = QZV::Lexer::TokenizeFile(source);
    ASSERT_TRUE(tokens.Success());

    const ChildResult text = Run({"wide.qz"});
    const ChildResult json = Run({"--format=json", "wide.qz"});
    ASSERT_TRUE(text.Exited(0));
    ASSERT_TRUE(json.Exited(0));
    const std::vector<std::string> lines = Lines(text.out);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    const nlohmann::json& jsonTokens = document[0]["tokens"];
    ASSERT_EQ(lines.size(), tokens.Result().size());
    ASSERT_EQ(jsonTokens.size(), tokens.Result().size());

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::uint32_t index = tokens.Result()[i].index;
        const Util::StringLocation reference = Util::GetLocationAtStringIndex(source, index);
        const auto [line, column] = ParsePosition(lines[i]);
        // The reference holds lines and columns modulo 65536, the program prints them in full, so
        // only the remainders can be compared: column 70001 matches 4465 in the reference.
        ASSERT_EQ(line % 65536, reference.line) << "token " << i;
        ASSERT_EQ(column % 65536, reference.column) << "token " << i;
        // Text and JSON come from two runs, and their positions must agree in full, without the
        // remainder.
        ASSERT_EQ(jsonTokens[i]["line"], line) << "token " << i;
        ASSERT_EQ(jsonTokens[i]["column"], column) << "token " << i;
        ASSERT_EQ(jsonTokens[i]["index"], index) << "token " << i;
    }
    // The remainders cannot tell 70001 from 4465, so two positions past 65535 are also checked in
    // full. The numbers 22 and 27 are places in WrappingSource and move if tokens are added before
    // them.
    EXPECT_EQ(ParsePosition(lines[22]), std::make_pair(4u, 70001u));  // far
    EXPECT_EQ(ParsePosition(lines[27]), std::make_pair(70005u, 2u));  // late
}

TEST_F(Qzlex, RunsTheExampleProgram) {
    const ChildResult result = Run({EXAMPLES_DIR "/Fib.qz"});
    EXPECT_TRUE(result.Exited(0));
    // One line for each token and no header, as there is one file. The count belongs to the
    // example and changes with it.
    EXPECT_EQ(Lines(result.out).size(), 65u);
    EXPECT_EQ(result.err, "");
}

// Only the COL of PATH:LINE:COL follows --column-unit; the excerpt, the caret and the JSON stay as they are.
TEST_F(Qzlex, CountsDisplayColumnsInTheLocationOnlyWhenAsked) {
    // In bytes the '=' is in column 8: a tab, a quote, three bytes, a quote and a space come
    // before it. In display columns the tab reaches to column 8 and the character is two wide, so
    // it is in column 14.
    Write("wide.qz", "\t\"\u6f22\" =- 1\n");
    const ChildResult bytes = Run({"--check", "wide.qz"});
    const ChildResult display = Run({"--check", "--column-unit=display", "wide.qz"});
    EXPECT_TRUE(display.Exited(1));
    EXPECT_EQ(bytes.err.substr(0, bytes.err.find(": error")), "wide.qz:1:8");
    EXPECT_EQ(display.err.substr(0, display.err.find(": error")), "wide.qz:1:14");
    // From ": error" on, message, excerpt and caret must be the same in both runs.
    EXPECT_EQ(display.err.substr(display.err.find(": error")), bytes.err.substr(bytes.err.find(": error")));
    EXPECT_EQ(Run({"--format=json", "--column-unit=display", "wide.qz"}).out, Run({"--format=json", "wide.qz"}).out);
}

struct UsageCase {
    std::vector<std::string> args;
    std::string message;  // after "qzlex: error: "
};

TEST_F(Qzlex, RejectsUsageErrorsWithTheUsageLine) {
    // The file exists and can be read, so that only the option can be the reason for the failure.
    Write("good.qz", "x");
    const std::vector<UsageCase> cases{
        {{}, "no input files"},
        {{"--bogus", "good.qz"}, "unknown option '--bogus'"},
        {{"-x", "good.qz"}, "unknown option '-x' (a file whose name starts with '-' goes after --)"},
        {{"--format=xml", "good.qz"}, "invalid value 'xml' for --format: use text, json or sarif"},
        {{"--color", "sometimes", "good.qz"}, "invalid value 'sometimes' for --color: use auto, always or never"},
        {{"--column-unit=char", "good.qz"}, "invalid value 'char' for --column-unit: use byte or display"},
        {{"--max-errors=2x", "good.qz"}, "invalid value '2x' for --max-errors: use a whole number, 0 for no limit"},
        {{"--check=yes", "good.qz"}, "option '--check' takes no value"},
        {{"--help=1"}, "option '--help' takes no value"},
        {{"good.qz", "--format"}, "option '--format' needs a value"},
    };
    for (const UsageCase& test : cases) {
        const ChildResult result = Run(test.args);
        EXPECT_TRUE(result.Exited(2)) << testing::PrintToString(test.args) << " gave " << result.exitCode;
        // A usage error stops the program before it prints a token, even where a good file comes
        // before the faulty option.
        EXPECT_EQ(result.out, "") << testing::PrintToString(test.args);
        EXPECT_EQ(result.err,
                  "qzlex: error: " + test.message +
                      "\nUsage: qzlex [OPTION]... [--] FILE...\nRun 'qzlex --help' for more information.\n");
    }
}

TEST_F(Qzlex, TakesTheLastOfARepeatedOptionAndFilesAfterADoubleDash) {
    Write("-x.qz", "x");
    // Both spellings of an option with a value are used, "--format=json" and "--format text", and
    // the later one wins. After "--" even names that begin with "-" are files.
    const ChildResult result = Run({"--format=json", "--format", "text", "--", "-x.qz", "--check"});
    EXPECT_TRUE(result.Exited(2));  // "--check" is a file after "--", and there is none of that name
    EXPECT_EQ(result.out, "-x.qz:\n1:1  Token::Identifier         | \"x\"\n");
    EXPECT_EQ(result.err, "qzlex: error: cannot read '--check': No such file or directory\n");
}

TEST_F(Qzlex, HasHelpAndVersion) {
    const ChildResult help = Run({"--help"});
    EXPECT_TRUE(help.Exited(0));
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the usage line.
    EXPECT_EQ(help.out.rfind("Usage: qzlex [OPTION]... [--] FILE...\n", 0), 0u);
    for (const char* part : {"--max-errors=N", "qzlex -- -file.qz", "\"text_hex\"", "NO_COLOR",
                             "  1  a file has a lexical error\n", "A file with a lexical error prints\nnothing"}) {
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(help.out.find("REQUIRED"), std::string::npos);
    EXPECT_EQ(help.err, "");
    // No good.qz is written in this test, yet the help comes out unchanged: a request for help is
    // answered without reading the files named beside it.
    EXPECT_EQ(Run({"good.qz", "-h"}).out, help.out);

    const ChildResult version = Run({"--version"});
    EXPECT_TRUE(version.Exited(0));
    EXPECT_EQ(version.out, "qzlex " QZLEX_VERSION "\n");
}

TEST_F(Qzlex, CreatesNoLogFile) {
    // A copy of the program in a directory of its own: a log file beside it or in the working directory
    // would show up there.
    const std::filesystem::path program = dir / "qzlex";
    std::filesystem::copy_file(QZLEX_PATH, program);
    Write("in.qz", "x ^");
    // One file with a lexical error and one that cannot be read, so that both kinds of failure
    // happen in the run.
    ProgramRun run = In({"in.qz", "missing.qz"});
    run.argv[0] = program.string();
    EXPECT_TRUE(Testing::RunProgram(run).Exited(2));

    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        entries.push_back(entry.path().filename().string());
    }
    // A directory_iterator gives its entries in no set order, so they are sorted before the
    // comparison.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"in.qz", "qzlex"}));
}

}  // namespace
