// The command lines of the tools, read against a table of options. Each row
// names an option, says whether it takes a value, what it does to the tool's
// options and how --help shows it; the help text is made from the same rows,
// so the two cannot disagree. Wrong command lines get one wording in every
// tool: "unknown option '--x' (see --help)", "--x needs a value",
// "bad value for --x: 'v'".
//
// Plain C++ without the system's types, so that every tool can use it on
// every platform; a tool with UTF-16 arguments passes them as UTF-8.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace cli {

// One option (or operand) as given on the command line, handed to its row's
// action.
struct OptionArg {
    std::string name;  // as typed; the operand itself for an operand
    std::string value; // the next argument, for an option that takes one; the operand
    int index = 0;     // where `value` (or the option, when it takes none) is in the argument list
    std::string* error = nullptr;

    // Sets the error text and returns false.
    bool fail(std::string text) const;
    // "bad value for NAME: 'VALUE'", returning false.
    bool bad() const;
    // The value as a finite decimal number from lo to hi, or bad().
    bool number(double* out, double lo, double hi) const;
};

template <class Target> using OptionAction = bool (*)(const OptionArg& arg, Target* target);

// A row of the table: an option, how it is read and how --help shows it.
template <class Target> struct OptionRow {
    const char* name = nullptr;      // as typed; nullptr for a row of help text only
    const char* alias = nullptr;     // another spelling
    bool takesValue = false;         // the next argument is its value
    OptionAction<Target> apply = {}; // what the option does; false (error set) refuses it
    const char* synopsis = nullptr;  // the first column of the help text; nullptr: none
    const char* help = nullptr;      // the description beside it, or text as it stands
};

// The rows and how they are read and shown.
//
// The help text is the rows' texts in table order: an option's synopsis in
// the first column and its description from `helpColumn` on (its further
// lines indented to the column), or, for a row without a synopsis or name,
// its text as it stands. A named row without a synopsis shows nothing (its
// option is shown by the row before it).
template <class Target> struct OptionTable {
    std::span<const OptionRow<Target>> rows;
    size_t helpColumn = 24;
    bool ignoreCase = false; // names match in any ASCII case: --HELP is --help
    // What an argument that is not an option does ("-" is not one, as it
    // names standard input); nullptr: such an argument is refused.
    OptionAction<Target> operand = {};
};

// --x, -x (but not "-" alone).
bool looksLikeOption(const std::string& arg);
bool sameName(const std::string& typed, const char* name, bool ignoreCase);
std::string unknownOptionText(const std::string& arg);
std::string unexpectedArgumentText(const std::string& arg);
std::string missingValueText(const std::string& name);
// Appends one row's lines of the help text.
void appendHelp(const char* name, const char* synopsis, const char* help, size_t column,
                std::string* out);

template <class Target>
const OptionRow<Target>* findOption(const OptionTable<Target>& table, const std::string& typed) {
    for (const OptionRow<Target>& row : table.rows)
        if (row.name && (sameName(typed, row.name, table.ignoreCase) ||
                         (row.alias && sameName(typed, row.alias, table.ignoreCase))))
            return &row;
    return nullptr;
}

// Reads the command line as main gets it (the program's name first) into
// *target, row by row in the order given; false, with the reason in *error,
// at the first wrong argument. Rules between options are the caller's, once
// this has read them all.
template <class Target>
bool parseOptions(const OptionTable<Target>& table, const std::vector<std::string>& args,
                  Target* target, std::string* error) {
    for (size_t i = 1; i < args.size(); ++i) {
        OptionArg arg{args[i], {}, static_cast<int>(i), error};
        const OptionRow<Target>* row = findOption(table, arg.name);
        if (!row) {
            if (looksLikeOption(arg.name)) return arg.fail(unknownOptionText(arg.name));
            if (!table.operand) return arg.fail(unexpectedArgumentText(arg.name));
            arg.value = arg.name;
            if (!table.operand(arg, target)) return false;
            continue;
        }
        if (row->takesValue) {
            if (i + 1 >= args.size()) return arg.fail(missingValueText(arg.name));
            arg.value = args[++i];
            arg.index = static_cast<int>(i);
        }
        if (!row->apply(arg, target)) return false;
    }
    return true;
}

template <class Target> std::string helpText(const OptionTable<Target>& table) {
    std::string out;
    for (const OptionRow<Target>& row : table.rows)
        appendHelp(row.name, row.synopsis, row.help, table.helpColumn, &out);
    return out;
}

} // namespace cli
