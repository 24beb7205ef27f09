// The tools' option table: what a command line does to the target, the
// wording of wrong ones, and the help text laid out from the rows.
#include <gtest/gtest.h>

#include "OptionTable.h"

#include <string>
#include <vector>

namespace {

// The object the rows' apply functions write into; a row that is not given leaves its default,
// such as level 1.
struct Target {
    bool verbose = false;
    double level = 1;
    std::string mode;
    std::vector<std::string> files;
    int modeIndex = 0;
};

// Rows without a name only carry text, which the help prints as it stands; the first one is the
// usage line. A named row ties its name, any alias and whether it takes the next argument as its
// value to the apply function that checks that value.
const cli::OptionRow<Target> kRows[] = {
    {.help = "usage: demo [options] FILE...\n"},
    {.name = "--verbose",
     .alias = "-v",
     .apply =
         [](const cli::OptionArg&, Target* t) {
             t->verbose = true;
             return true;
         },
     .synopsis = "--verbose",
     .help = "say more"},
    {.name = "--level",
     .takesValue = true,
     .apply = [](const cli::OptionArg& a, Target* t) { return a.number(&t->level, 0, 10); },
     .synopsis = "--level N",
     .help = "from 0 to 10\n[1]"},
    {.name = "--mode",
     .takesValue = true,
     .apply =
         [](const cli::OptionArg& a, Target* t) {
             // a.fail returns false with this text as the whole error, as the "--mode medium" case
             // expects.
             if (a.value != "fast" && a.value != "slow") return a.fail("--mode is fast or slow");
             t->mode = a.value;
             // The value's place in the argument list, counting the program name: in
             // ArgumentsDoWhatTheirRowsSay, "slow" follows demo, a.log, -v, --level, -0 and
             // --mode, so its index is 6.
             t->modeIndex = a.index;
             return true;
         },
     .synopsis = "--mode fast|slow|and-a-long-synopsis",
     .help = "speed"},
    // Shown together with --mode's row; takes the same value.
    {.name = "--speed",
     .takesValue = true,
     .apply = [](const cli::OptionArg& a, Target* t) { return a.bad(); }},
    {.help = "\nMore text as it stands.\n"},
};

// Help text starts at column 14. Without an operand function, every argument that is not an option
// is refused as unexpected, as the "file" and "-" cases check.
cli::OptionTable<Target> table(bool ignoreCase, bool operands) {
    cli::OptionTable<Target> t{.rows = kRows, .helpColumn = 14, .ignoreCase = ignoreCase};
    if (operands)
        t.operand = [](const cli::OptionArg& a, Target* target) {
            target->files.push_back(a.value);
            return true;
        };
    return t;
}

struct Parsed {
    bool ok;
    Target target;
    std::string error;
};

// The program name goes first because parseOptions takes the arguments as main gets them and does
// not treat the first one as an operand.
Parsed parse(std::vector<std::string> args, bool ignoreCase = false, bool operands = true) {
    args.insert(args.begin(), "demo");
    Parsed p;
    p.ok = cli::parseOptions(table(ignoreCase, operands), args, &p.target, &p.error);
    return p;
}

} // namespace

// The whole error text is compared. "--level=2" is not split at the '=', and without ignoreCase a
// name must match its case exactly.
TEST(OptionTable, WrongCommandLinesAreRefusedWithTheirText) {
    struct Case {
        std::vector<std::string> args;
        bool operands;
        const char* error;
    } cases[] = {
        {{"--bogus"}, true, "unknown option '--bogus' (see --help)"},
        {{"-x", "a"}, true, "unknown option '-x' (see --help)"},
        {{"--level=2"}, true, "unknown option '--level=2' (see --help)"},
        {{"--VERBOSE"}, true, "unknown option '--VERBOSE' (see --help)"},
        {{"file"}, false, "unexpected argument 'file' (see --help)"},
        {{"-"}, false, "unexpected argument '-' (see --help)"},
        {{"-v", "--level"}, true, "--level needs a value"},
        {{"--level", "11"}, true, "bad value for --level: '11'"},
        {{"--level", "2x"}, true, "bad value for --level: '2x'"},
        {{"--level", ""}, true, "bad value for --level: ''"},
        {{"--level", "nan"}, true, "bad value for --level: 'nan'"},
        {{"--level", "inf"}, true, "bad value for --level: 'inf'"},
        {{"--mode", "medium"}, true, "--mode is fast or slow"},
        {{"--speed", "fast"}, true, "bad value for --speed: 'fast'"},
        // The first wrong argument stops the reading.
        {{"--bogus", "--level"}, true, "unknown option '--bogus' (see --help)"},
    };
    // Each case parses into a fresh Target. A failure names the case only by its first argument,
    // so cases that share one, such as the --level cases, are told apart by their error text.
    for (const Case& c : cases) {
        const Parsed p = parse(c.args, false, c.operands);
        EXPECT_FALSE(p.ok) << c.args.front();
        EXPECT_EQ(p.error, c.error) << c.args.front();
    }
}

TEST(OptionTable, ArgumentsDoWhatTheirRowsSay) {
    // "-0" is taken as --level's value even though it starts with a dash. The lone "-" is an
    // operand and lands after a.log, in order.
    Parsed p = parse({"a.log", "-v", "--level", "-0", "--mode", "slow", "-", "--level", "2.5"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.target.verbose);
    EXPECT_EQ(p.target.level, 2.5); // the last one given counts
    EXPECT_EQ(p.target.mode, "slow");
    EXPECT_EQ(p.target.modeIndex, 6); // of the value, in the list main gets
    EXPECT_EQ(p.target.files, (std::vector<std::string>{"a.log", "-"}));

    // A value may look like an option; names may be in any case when the
    // table says so.
    p = parse({"--MODE", "fast", "-V", "--Level", "-0"}, true);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.target.verbose);
    EXPECT_EQ(p.target.mode, "fast");
    EXPECT_EQ(p.target.level, 0);
    // Only the program name: nothing to read, so the parse succeeds.
    EXPECT_TRUE(parse({}).ok);
}

TEST(OptionTable, HelpTextIsLaidOutFromTheRows) {
    // Each named row is indented by two and its help starts at column 14. A second help line is
    // indented to that column too. --mode's synopsis ends past the column, at character 38, so one
    // space comes before its help. --speed has neither synopsis nor help, so it prints no line.
    EXPECT_EQ(cli::helpText(table(false, false)), "usage: demo [options] FILE...\n"
                                                  "  --verbose   say more\n"
                                                  "  --level N   from 0 to 10\n"
                                                  "              [1]\n"
                                                  "  --mode fast|slow|and-a-long-synopsis speed\n"
                                                  "\n"
                                                  "More text as it stands.\n");
}
