/*
 * Builds a CLI11 parser from the command table, parses a command line with it and runs the command
 * that was chosen. add_command walks the table recursively and leaves a Bound for each command,
 * which ties the table's entry to the CLI11 options that receive its values. run_command_line
 * parses, picks the innermost parsed Bound, copies its values into an Args and returns what the
 * command's run function returns; without a command it hands back the FILE for the screen. The
 * write functions turn a failed write or flush into a message and an exit status.
 */
#include "commands/command_table.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sstream>

#include "commands/commands.h"
#include "model/layout.h"

namespace darock {

// An absent option and one given with an empty value both give "", so a caller that must tell them
// apart asks has() first. A repeatable option belongs to all(), since find() may land on any of
// several equal keys.
std::string Args::get(const std::string& k) const {
    auto it = opt.find(k);
    return it == opt.end() ? std::string() : it->second;
}

// A multimap keeps equal keys in the order they were inserted, so the values come out as they
// stood on the command line.
std::vector<std::string> Args::all(const std::string& k) const {
    std::vector<std::string> v;
    for (auto [a, b] = opt.equal_range(k); a != b; ++a) v.push_back(a->second);
    return v;
}

// Built at the first call and kept for the life of the program. Every Bound points at commands and
// options inside this table, so it must stay unchanged while a Parser exists.
const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
        report_command(), pattern_command(), solve_command(), station_command(),
        log_command(),    trend_command(),   proof_command(), model_command()};
    return table;
}

namespace {

constexpr size_t kWidth = 80, kColumn = 26;

// `text` after `left`, the description's words wrapped at 80 columns under the column.
std::string wrapped(std::string left, const std::string& text, size_t column) {
    left = "  " + left;
    std::string out = left;
    size_t at = left.size();
    // A left part that reaches the column gets a line of its own. With the two-space indent, 23
    // characters end at 25 and leave one space before the text; 24 end at 26 and push the text to
    // the next line, where the full column is padded again.
    if (at >= column && !text.empty()) {
        out += "\n";
        at = 0;
    }
    std::istringstream words(text);
    std::string w;
    bool first = true;
    while (words >> w) {
        if (at < column) {
            out.append(column - at, ' ');
            at = column;
        } else if (!first && at + 1 + w.size() > kWidth) {
            // The 1 counts the space before the word: at 74, a word of five letters ends at 80 and
            // stays, one of six starts a new line.
            out += "\n" + std::string(column, ' ');
            at = column;
        } else if (!first) {
            out += ' ';
            ++at;
        }
        out += w;
        at += w.size();
        first = false;
    }
    return out + "\n";
}

// One line of text, its words wrapped at 80 columns.
std::string filled(const std::string& text) {
    std::istringstream words(text);
    std::string out, w;
    size_t at = 0;
    while (words >> w) {
        // A word longer than the width is never split; it stands alone on its line. The test for
        // at > 0 keeps such a word from leaving an empty line before it at the start of the text.
        if (at > 0 && at + 1 + w.size() > kWidth) {
            out += "\n";
            at = 0;
        } else if (at > 0) {
            out += ' ';
            ++at;
        }
        out += w;
        at += w.size();
    }
    return out + "\n";
}

// Sends CLI11's option and subcommand entries through wrapped(). The description is printed by
// make_usage, so make_description has to stay empty or it would appear twice.
class Wrapping : public CLI::Formatter {
  public:
    std::string make_option(const CLI::Option* opt, bool is_positional) const override {
        return wrapped(make_option_name(opt, is_positional) + make_option_opts(opt),
                       make_option_desc(opt), kColumn);
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        return wrapped(sub->get_display_name(true), sub->get_description(), kColumn);
    }
    // The usage line first, then what the command does.
    std::string make_description(const CLI::App*) const override { return ""; }
    // Each line of the description is filled by itself, so the line breaks written in the text
    // stay. The leading newline sets it apart from the usage line.
    std::string description(const CLI::App* app) const {
        std::string d = app->get_description();
        if (d.empty()) return "";
        std::string out = "\n";
        std::istringstream lines(d);
        std::string line;
        while (std::getline(lines, line)) out += filled(line);
        return out;
    }
    // help() called directly on a subcommand passes that subcommand's name alone, so the parents
    // are put in front while climbing: "set", "station set", "darock station set".
    std::string make_usage(const CLI::App* app, std::string name) const override {
        for (const CLI::App* up = app->get_parent(); up; up = up->get_parent())
            name = up->get_name() + " " + name;
        std::string u = CLI::Formatter::make_usage(app, name);
        // "Usage: darock station set [OPTIONS] FILE": short by construction, but wrapped
        // all the same.
        return (u.size() <= kWidth + 1 ? u : filled(u)) + description(app);
    }
};

// CLI11 writes each positional straight into positional_values through a reference. The Bound
// therefore lives behind a unique_ptr, so that growth of the list that owns it doesn't move the
// strings.
struct Bound {
    const Command* command;
    CLI::App* app;
    std::vector<std::pair<const OptionSpec*, CLI::Option*>> options;
    std::vector<CLI::Option*> positionals;
    std::vector<std::string> positional_values;
};

void add_command(CLI::App& parent, const Command& c, std::vector<std::unique_ptr<Bound>>& all,
                 const std::shared_ptr<Wrapping>& fmt) {
    CLI::App* app = parent.add_subcommand(c.name, c.summary);
    app->group("Commands");
    app->formatter(fmt);
    if (!c.footer.empty()) app->footer(c.footer);
    auto b = std::make_unique<Bound>();
    b->command = &c;
    b->app = app;
    // Sized before any add_option call: a later resize could move the strings and leave CLI11 with
    // dangling references.
    b->positional_values.resize(c.positionals.size());
    for (size_t i = 0; i < c.positionals.size(); ++i)
        b->positionals.push_back(
            app->add_option(c.positionals[i].name, b->positional_values[i], c.positionals[i].help)
                ->required()
                ->type_name(""));
    for (const OptionSpec& o : c.options) {
        CLI::Option* opt = nullptr;
        // An empty value name marks a flag. A flag gets its long name and its help only;
        // short_name, repeat and check have no effect on it.
        if (o.value.empty()) {
            opt = app->add_flag("--" + o.name, o.help);
        } else {
            std::string names =
                (o.short_name.empty() ? "" : "-" + o.short_name + ",") + "--" + o.name;
            opt = app->add_option(names, o.help)->type_name(o.value)->expected(1);
            // An option that may not repeat is a parse error when given twice, so neither value
            // wins silently.
            opt->multi_option_policy(o.repeat ? CLI::MultiOptionPolicy::TakeAll
                                              : CLI::MultiOptionPolicy::Throw);
            // One use of a repeatable option may carry several values, and further uses add to
            // them.
            if (o.repeat) opt->type_size(1)->expected(1, CLI::detail::expected_max_vector_size);
            // CLI11 takes a non-empty string from a validator as the reason for refusal, which is
            // the contract of OptionSpec::check too. The empty description keeps CLI11 from adding
            // the validator to the value's name in the help.
            if (o.check)
                opt->check(CLI::Validator([check = o.check](std::string& s) { return check(s); },
                                          "", o.value));
        }
        b->options.emplace_back(&o, opt);
    }
    if (!c.subcommands.empty()) {
        // A command with subcommands needs exactly one of them, so its own run, which may be
        // empty, isn't reached by a line that parsed.
        app->require_subcommand(1, 1);
        for (const Command& s : c.subcommands) add_command(*app, s, all, fmt);
    }
    // Pushed after the recursion, so subcommands stand before their parent in the list.
    all.push_back(std::move(b));
}

struct Parser {
    CLI::App app{"", "darock"};
    std::string file;
    std::vector<std::unique_ptr<Bound>> bound;

    Parser() {
        auto fmt = std::make_shared<Wrapping>();
        fmt->column_width(kColumn);
        fmt->label("SUBCOMMAND", "COMMAND");
        // An empty label drops the word CLI11 prints beside a required argument.
        fmt->label("REQUIRED", "");
        fmt->label("Positionals", "Arguments");
        app.formatter(fmt);
        app.description(
            "Full-screen monitoring point vector analysis for an AM directional antenna of\n"
            "up to 6 towers and 10 monitoring points (a terminal of at least 80 x 25).\n"
            "With FILE (an array data file or a station file), starts with it loaded.");
        app.set_version_flag("--version", "darock " + std::string(kVersion),
                             "show the version and exit");
        app.set_help_flag("-h,--help", "show this help and exit");
        // CLI11 matches command names before positionals, so a data file called "log" has to be
        // given as "./log".
        app.add_option("FILE", file, "the file to start with")->type_name("");
        app.require_subcommand(0, 1);
        app.footer(
            "Keys at the main prompt:\n"
            "  L  location        D  tower data        M  monitoring point data\n"
            "  I  increment mode  R  reset adjustments F  files (dump, load, save)\n"
            "  S  today's readings, which control explains them\n"
            "  P  pattern view    T  sensitivity table and tolerance envelope\n"
            "  C  clear data      V  version           ? or /  user guide\n"
            "  Q, Esc or Enter    quit (after a question)\n"
            "  Station file: O logbook, N new reading set, G trend, E licence, W pattern\n"
            "  Everywhere: Ctrl-C is Esc, Ctrl-Z suspends (fg returns), Ctrl-\\ is ignored\n"
            "\n"
            "Exit status: 0 on success, 1 when a file is refused or cannot be written,\n"
            "2 for a usage error; log add and log import exit 3 when a set added is not in\n"
            "tolerance; 4 when a change was stored but its output could not be written\n"
            "(4 wins over 3).");
        for (const Command& c : command_table()) add_command(app, c, bound, fmt);
    }

    // The innermost command chosen, or null for none.
    Bound* chosen() {
        // A parent counts as parsed along with its subcommand. For "log add", add comes first in
        // the list and log doesn't replace it, because log's parent is the program and not add.
        Bound* found = nullptr;
        for (auto& b : bound)
            if (b->app->parsed() && (!found || b->app->get_parent() == found->app)) found = b.get();
        return found;
    }
};

int printed(std::FILE* out, std::FILE* err, const std::string& text) {
    return write_output(out, err, text);
}

// Stops below the program itself, whose name usage_error prints: the result is "log add", or ""
// for the program.
std::string command_path(const CLI::App* app) {
    std::string path;
    for (; app && app->get_parent(); app = app->get_parent())
        path = app->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

// The command whose options were being parsed when the error came.
const CLI::App* deepest(const CLI::App& app) {
    for (const CLI::App* s : app.get_subcommands())
        if (s->parsed()) return deepest(*s);
    return &app;
}

}  // namespace

namespace {

// Output may sit in the stream's buffer, so a full disk can show only at the flush; the flush is
// tried even after a short write. errno is cleared first so that an older error isn't reported as
// the reason.
bool written(std::FILE* out, const std::string& text, int& error) {
    errno = 0;
    bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    ok = std::fflush(out) == 0 && ok && !std::ferror(out);
    error = errno;
    return ok;
}

// A stream can fail without setting errno; strerror(0) would then name no error at all.
const char* reason(int error) {
    return error != 0 ? std::strerror(error) : "the output was refused";
}

}  // namespace

int write_output(std::FILE* out, std::FILE* err, const std::string& text) {
    int error = 0;
    if (written(out, text, error)) return 0;
    std::fprintf(err, "darock: cannot write the output: %s\n", reason(error));
    return 1;
}

int write_after_commit(std::FILE* out, std::FILE* err, const std::string& text, int ok) {
    int error = 0;
    if (written(out, text, error)) return ok;
    std::fprintf(err, "darock: stored; could not write the output: %s\n", reason(error));
    return kStoredNotWritten;
}

// For "log add" the line reads "darock log add: why (see darock log add --help)"; an empty command
// leaves out its space as well.
int usage_error(std::FILE* err, const std::string& command, const std::string& why) {
    std::fprintf(err, "darock%s%s: %s (see darock%s%s --help)\n", command.empty() ? "" : " ",
                 command.c_str(), why.c_str(), command.empty() ? "" : " ", command.c_str());
    return 2;
}

std::optional<int> run_command_line(int argc, char** argv, std::FILE* out, std::FILE* err,
                                    std::string& screen_file) {
    // The screen alone: no parser is built, so the start-up touches none of its pages.
    if (argc <= 1) {
        screen_file.clear();
        return std::nullopt;
    }
    Parser p;
    try {
        // CLI11 reports help and version by throwing types derived from ParseError, so the
        // ParseError handler must stay last or they would become usage errors.
        p.app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return printed(out, err, deepest(p.app)->help());
    } catch (const CLI::CallForAllHelp&) {
        return printed(out, err, p.app.help("", CLI::AppFormatMode::All));
    } catch (const CLI::CallForVersion& e) {
        return printed(out, err, std::string(e.what()) + "\n");
    } catch (const CLI::ParseError& e) {
        // CLI11's message can span lines; newlines become spaces to keep the error on one line.
        std::string why = e.what();
        for (char& ch : why)
            if (ch == '\n') ch = ' ';
        return usage_error(err, command_path(deepest(p.app)), why);
    }
    Bound* b = p.chosen();
    if (!b) {
        screen_file = p.file;
        return std::nullopt;
    }
    // The program's own FILE belongs to the screen, so with a command it is refused instead of
    // being ignored.
    if (!p.file.empty()) return usage_error(err, "", "a FILE goes after the command");
    Args a;
    a.positional = b->positional_values;
    for (auto& [spec, opt] : b->options) {
        // Only options actually given enter Args, which is what makes has() work; a flag is stored
        // with an empty value.
        if (opt->count() == 0) continue;
        if (spec->value.empty())
            a.opt.emplace(spec->name, "");
        else
            for (const std::string& v : opt->results()) a.opt.emplace(spec->name, v);
    }
    return b->command->run(a, out, err);
}

int run_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    // The strings must outlive the parse and stay in place, since argv points into them; the
    // pointers are taken only after the program's name has been inserted. The closing null follows
    // main's convention and isn't counted in argc.
    std::vector<std::string> words = args;
    words.insert(words.begin(), "darock");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string file;
    std::optional<int> status =
        run_command_line(static_cast<int>(words.size()), argv.data(), out, err, file);
    if (status) return *status;
    // Reached for empty args and for a line that holds only a FILE.
    return usage_error(err, "", "no command");
}

std::string help_text(const std::vector<std::string>& path) {
    Parser p;
    CLI::App* app = &p.app;
    // get_subcommand throws for an unknown name, so the path must name existing commands.
    for (const std::string& n : path) app = app->get_subcommand(n);
    return app->help();
}

}  // namespace darock
