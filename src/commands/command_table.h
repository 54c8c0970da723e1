// The command table: every command darock runs without the screen, with its one-line
// summary, its options and its run function. The command line is parsed by CLI11 from this
// table alone, so each command's --help, its usage errors and its exit statuses come from
// one place.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace darock {

// What the command line gave one command: its positionals in order and each option's
// values in the order given, keyed by the option's name without the dashes. Every value
// has passed its option's check already.
struct Args {
    std::vector<std::string> positional;
    std::multimap<std::string, std::string> opt;

    bool has(const std::string& k) const { return opt.count(k) != 0; }
    std::string get(const std::string& k) const;
    std::vector<std::string> all(const std::string& k) const;
};

// One option: "--name VALUE" (or a flag without a value). `check` returns "" for a good
// value, else why it is refused; the command line is then refused with exit status 2.
struct OptionSpec {
    std::string name;   // without the dashes
    std::string value;  // the value's name in the help ("KW"); empty for a flag
    std::string help;   // one short phrase
    bool repeat = false;
    std::function<std::string(const std::string&)> check;
    std::string short_name = "";  // a one-letter name too ("o" for -o); empty for none
};

struct Positional {
    std::string name;  // "FILE"
    std::string help;
};

struct Command {
    std::string name;
    std::string summary;  // one line, shown in darock --help
    std::vector<Positional> positionals;
    std::vector<OptionSpec> options;
    std::vector<Command> subcommands;  // a command with subcommands runs one of them
    // The exit status: 0 success, 1 refused or failed, 2 usage, 3 (log add) not in tolerance,
    // 4 stored but the output not written.
    std::function<int(const Args&, std::FILE* out, std::FILE* err)> run;
    std::string footer;  // text after the options in --help, lines within 80 columns
};

// Every command, in the order darock --help lists them.
const std::vector<Command>& command_table();

// The whole command line (argv[0] the program). Runs the command it names and returns its
// exit status; help and version are printed on `out` (0), a usage error is one line on `err`
// (2). Without a command, returns nothing and sets `screen_file` to the FILE to start the
// screen with ("" for none).
std::optional<int> run_command_line(int argc, char** argv, std::FILE* out, std::FILE* err,
                                    std::string& screen_file);

// The same for a command line of one command, for callers that have no screen to start:
// a command line without a command is a usage error.
int run_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The --help text of a command path ({} the program, {"station", "set"} a subcommand).
std::string help_text(const std::vector<std::string>& path);

// The exit status of a command whose change was stored but whose output could not be
// written (a full disk, a closed pipe): it wins over 3, since the user has not seen the
// verdict.
inline constexpr int kStoredNotWritten = 4;

// Writes a command's output and flushes it: 0, or 1 after "cannot write the output: why".
int write_output(std::FILE* out, std::FILE* err, const std::string& text);
// The same after a change was committed: `ok` when written, else kStoredNotWritten after
// "stored; could not write the output: why".
int write_after_commit(std::FILE* out, std::FILE* err, const std::string& text, int ok);

// A usage error of a command: one line on `err`, exit status 2.
int usage_error(std::FILE* err, const std::string& command, const std::string& why);

}  // namespace darock
