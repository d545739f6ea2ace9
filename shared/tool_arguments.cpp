/*
 * Turns argv into checked answers, or into an exit code that ends the tool at once. The arguments
 * are walked first for --help and --version, then option by option up to the first answer. Chosen
 * options are only collected on the way: their take callbacks run after the answers have passed
 * why_no_answer, or just before an option that runs instead of the dialog. A usage error therefore
 * ends the tool before a callback has switched anything.
 */
#include "shared/tool_arguments.h"

#include <cstdio>

#include "shared/answers.h"
#include "shared/line_editor.h"

namespace seq {

namespace {

constexpr std::string_view end_of_options = "--";

bool is_help_or_version(std::string_view argument) {
    return argument == "--help" || argument == "--version";
}

bool is_dry_run(std::string_view argument) { return argument == "-n" || argument == "--dry-run"; }

// One line on standard error, the form every refusal of the tools takes.
int usage_error(const ProgramInfo& program, const std::string& text) {
    // Copied because %s needs a closing null byte, which a string_view does not promise.
    const std::string name(program.name);
    std::fprintf(stderr, "%s: %s (see '%s --help')\n", name.c_str(), text.c_str(), name.c_str());
    return usage_exit_code;
}

// The match is on the whole name, so "--hold=1" does not find "--hold". The pointer leads into the
// caller's span, which must outlive it; null means no such option.
const ToolOption* find_option(std::span<const ToolOption> options, std::string_view argument) {
    for (const ToolOption& option : options)
        if (option.name == argument) return &option;
    return nullptr;
}

}  // namespace

std::string why_no_answer(std::string_view argument, AnswerKind kind) {
    // A typed line holds no control byte (the keyboard gives none, and one
    // echoed back could steer the terminal) and no more than the line
    // editor takes.
    for (char ch : argument) {
        // Plain char may be signed: a byte such as 0xE9 would then be negative and be refused as
        // lying below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f) return "holds a control character";
    }
    if (argument.size() > LineEditor::max_length)
        return "is longer than the " + std::to_string(LineEditor::max_length) + " characters of an answer";
    if (kind == AnswerKind::text) {
        if (!parse_text_answer(argument)) return "would get \"Redo from start\"";
        return {};
    }
    // Overflow gets its own wording; a redo leaves the switch for the message below it.
    switch (parse_number_answer(argument).kind) {
    case NumberAnswer::Kind::value: return {};
    case NumberAnswer::Kind::overflow: return "would get \"Overflow\" and \"Redo from start\"";
    case NumberAnswer::Kind::redo: break;
    }
    return "is no number: it would get \"Redo from start\"";
}

std::string tool_usage_text(std::span<const QuestionArgument> questions) {
    std::string usage = "[OPTION]... [";
    for (std::size_t i = 0; i < questions.size(); ++i) {
        if (i > 0) usage += ' ';
        usage += questions[i].name;
    }
    usage += ']';
    return usage;
}

ArgumentsOrExit take_tool_arguments(int argc, char** argv, const ProgramInfo& program,
                                    std::span<const QuestionArgument> questions,
                                    std::span<const ToolOption> options) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

    // --help and --version answer only when they stand alone: anything
    // beside them is a mistake the user should hear of.
    for (std::string_view argument : arguments) {
        // Stopping here keeps a later "--help" an answer: in "-- --help" the walk ends at the
        // first argument.
        if (argument == end_of_options || !argument.starts_with('-')) break;
        if (!is_help_or_version(argument)) continue;
        if (arguments.size() == 1) return *answer_standard_option(argument, program);
        return usage_error(program, quoted(argument) + " takes no other argument");
    }

    ToolArguments taken;
    // Index of the first argument not yet taken; after the loop it is the first answer, or
    // arguments.size() when there is none.
    std::size_t next = 0;
    std::vector<const ToolOption*> chosen;
    for (; next < arguments.size(); ++next) {
        const std::string_view argument = arguments[next];
        if (argument == end_of_options) {
            ++next;
            break;
        }
        // A lone "-" is no option: it may be an answer.
        if (!argument.starts_with('-') || argument == "-") break;
        if (is_dry_run(argument)) {
            taken.dry_run = true;
            continue;
        }
        const ToolOption* option = find_option(options, argument);
        if (!option) return refuse_argument(argument, program);
        if (option->run_instead) {
            // Every option it goes with must come before it; what follows
            // is its own.
            for (const ToolOption* before : chosen)
                if (before->take) before->take();
            // next + 1 leaves out the option's own name; when nothing follows it, that equals the
            // size and the span is empty, which subspan allows.
            return option->run_instead(std::span(arguments).subspan(next + 1));
        }
        chosen.push_back(option);
    }

    // With "-n A 5" there are 3 arguments and next is 1, so 2 answers are given.
    const std::size_t given = arguments.size() - next;
    if (given > questions.size()) {
        return usage_error(program, "too many arguments: " + std::to_string(given) + " answers to " +
                                        std::to_string(questions.size()) + " questions");
    }
    for (std::size_t i = 0; i < given; ++i) {
        const std::string_view argument = arguments[next + i];
        const std::string why = why_no_answer(argument, questions[i].kind);
        if (!why.empty()) {
            return usage_error(program, "the answer " + quoted(argument) + " to " +
                                            std::string(questions[i].name) + " " + why);
        }
        taken.answers.emplace_back(argument);
    }
    // Runs in command-line order, and only now that no refusal can follow.
    for (const ToolOption* option : chosen)
        if (option->take) option->take();
    return taken;
}

}  // namespace seq
