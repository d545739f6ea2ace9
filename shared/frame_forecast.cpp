/*
 * Foretells how one planned step would end, using the folder on disk plus a record of what earlier
 * steps would have done. foresee() picks a rule set by the kind of work: command lines are split
 * into words and judged by their command, while a tool's own renames, erases and creates first
 * pass check_file_name. Both sides find files through look_up(), which lays made_ and gone_ over
 * the disk, and steps that would succeed update those sets. Plans must therefore come in run
 * order, once each. A command that would fail lets the run go on; failing file work of the tool's
 * own stops it.
 */
#include "shared/frame_forecast.h"

#include <cstdlib>
#include <vector>

#include "platform/dosfs/dos_case.h"
#include "platform/dosfs/dosfs.h"
#include "platform/dosfs/host_path.h"
#include "platform/dosfs/new_name.h"
#include "platform/dosfs/typed_name.h"
#include "platform/process/process_start.h"
#include "shared/command_bridge.h"
#include "shared/errors.h"
#include "shared/file_name_check.h"

// POSIX leaves this declaration to the program; the search for the interpreter reads the
// environment through it.
extern char** environ;

namespace seq {

namespace {

using Outcome = Forecast::Outcome;

Forecast going(Outcome outcome, std::string note) {
    Forecast forecast;
    forecast.outcome = outcome;
    forecast.note = std::move(note);
    return forecast;
}

Forecast fails(std::string note) { return going(Outcome::fails, std::move(note)); }

Forecast stops(DosError error, std::string subject, std::string note) {
    Forecast forecast = going(Outcome::stops, std::move(note));
    forecast.error = error;
    forecast.subject = std::move(subject);
    return forecast;
}

// The interpreter's words: blanks and tabs separate them, a double quote
// groups and is dropped.
std::vector<std::string> interpreter_words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (char c : line) {
        // A quote opens a word even when nothing is inside it, so "" gives an empty word. COPY "A
        // B.TGA" C gives three words: COPY, A B.TGA and C. An unclosed quote runs to the end of
        // the line.
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (in_word) words.push_back(std::move(word));
            // A moved-from string has no promised content, so it is emptied before the next word
            // starts.
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

// The length tells a switch from a path that starts at the root: /Y and /-Y are switches,
// /frames/A.TGA is a name.
bool is_switch(std::string_view word) {
    if (word.size() == 2) return word[0] == '/';
    return word.size() == 3 && word[0] == '/' && word[1] == '-';
}

// The leave to replace that COPYCMD gives the interpreter: "/Y" replace,
// "/-Y" ask, the last one written deciding.
std::optional<FrameForecast::Leave> copycmd_leave() {
    const char* value = std::getenv("COPYCMD");
    if (!value) return std::nullopt;
    std::optional<FrameForecast::Leave> leave;
    // Other words in the variable are passed over. With "/Y /-Y" the second overwrites the first
    // and the leave is ask; with neither, the result stays empty and foresee_copy falls back to
    // ask.
    for (const std::string& word : interpreter_words(value)) {
        if (dosfs::equal_ignoring_case(word, "/Y")) leave = FrameForecast::Leave::replace;
        if (dosfs::equal_ignoring_case(word, "/-Y")) leave = FrameForecast::Leave::ask;
    }
    return leave;
}

bool has_wildcard(std::string_view name) { return name.find_first_of("?*") != std::string_view::npos; }

std::string key_of(std::string_view host_path) {
    const auto split = dosfs::split_last(host_path);
    return dosfs::join_path(split.directory, dosfs::dos_upper(split.last));
}

std::string message(DosError error) { return std::string(error_message(error)); }

}  // namespace

FrameForecast::FrameForecast(bool on_terminal) : on_terminal_(on_terminal), copycmd_leave_(copycmd_leave()) {}

// Lays the remembered steps over the disk. The key is filled in even when no entry is there, so
// that a caller can hand the result to make() for a file about to appear. With an error set, the
// key is empty and must not be recorded.
FrameForecast::Found FrameForecast::look_up(std::string_view path) const {
    Found found;
    const auto place = dosfs::resolve_new(path);
    if (!place) {
        found.error = place.error();
        return found;
    }
    found.key = key_of(place->host_path);
    // made_ is asked before gone_ because a name can be in both: renamed away by one frame and
    // made again by a later one, it exists. A made file may not be on disk, so callers test `made`
    // before they ask the disk about its kind or its read-only state.
    if (made_.contains(found.key)) {
        found.host = place->entry_path();
        found.made = true;
    } else if (place->existing && !gone_.contains(found.key)) {
        found.host = place->existing->host_path;
    }
    return found;
}

void FrameForecast::take_away(const Found& found) {
    // Without this, a file made and then taken away would still be found, since look_up asks made_
    // first.
    made_.erase(found.key);
    gone_.insert(found.key);
}

Forecast FrameForecast::foresee(const FramePlan& plan) {
    switch (plan.work) {
    case FramePlan::Work::command: return foresee_command(plan.name);
    case FramePlan::Work::rename: return foresee_rename(plan);
    case FramePlan::Work::erase: return foresee_erase(plan);
    case FramePlan::Work::create: return foresee_create(plan);
    case FramePlan::Work::list_line:
    case FramePlan::Work::nothing: break;
    }
    // A list line or an empty plan is forecast as asked, with no note.
    return {};
}

// ---------------------------------------------------------------------------
// Lines for the interpreter.

Forecast FrameForecast::foresee_command(const std::string& line) {
    // As the bridge refuses a line before anything runs.
    if (line.size() > max_command_line || line.find('\0') != std::string::npos)
        return stops(DosError::illegal_function_call, line, "too long for a command line");
    // As the first command's start would fail, and end the run there.
    if (!interpreter_starts_) interpreter_starts_ = can_start(find_interpreter(environ, default_interpreter()));
    if (!*interpreter_starts_)
        return stops(DosError::illegal_function_call, line, "the command interpreter cannot be started");
    std::vector<std::string> words = interpreter_words(line);
    if (words.empty()) return {};
    const std::string word = words.front();
    words.erase(words.begin());
    if (dosfs::equal_ignoring_case(word, "COPY")) return foresee_copy(words);
    if (dosfs::equal_ignoring_case(word, "REN") || dosfs::equal_ignoring_case(word, "RENAME"))
        return foresee_ren(words);
    if (dosfs::equal_ignoring_case(word, "PICLOAD")) return foresee_viewer(words);
    // A command without rules here is taken to go as asked, and leaves no trace in made_ or gone_.
    return {};
}

Forecast FrameForecast::foresee_copy(const std::vector<std::string>& words) {
    std::optional<Leave> line_leave;
    std::vector<std::string> names;
    for (const std::string& word : words) {
        // The last of /Y, /-Y and /K on the line decides; /B and /V are accepted without effect on
        // the forecast.
        if (!is_switch(word)) names.push_back(word);
        else if (dosfs::equal_ignoring_case(word, "/Y")) line_leave = Leave::replace;
        else if (dosfs::equal_ignoring_case(word, "/-Y")) line_leave = Leave::ask;
        else if (dosfs::equal_ignoring_case(word, "/K")) line_leave = Leave::keep;
        else if (!dosfs::equal_ignoring_case(word, "/B") && !dosfs::equal_ignoring_case(word, "/V"))
            return fails("switch " + word + " refused");
    }
    if (names.size() != 2) return fails("not one source and one target");
    // A switch on the line outranks COPYCMD, and with neither the leave is ask.
    const Leave leave = line_leave ? *line_leave : copycmd_leave_.value_or(Leave::ask);

    const auto source_path = dosfs::typed_host_path(names[0]);
    const auto target_path = dosfs::typed_host_path(names[1]);
    if (!source_path || !target_path) return fails("no such drive");
    if (has_wildcard(names[1])) return fails("name refused: a target with a wildcard");
    // A source with wildcards is the one ordinary file they match.
    Found source;
    if (has_wildcard(dosfs::split_last(*source_path).last)) {
        dosfs::FileSearch search;
        if (!failed(search.first(*source_path))) {
            source = look_up(search.host_path());
            // A second match refuses the copy. When the first search finds nothing, source stays
            // empty and is reported as missing below.
            if (!failed(search.next())) return fails("name refused: the wildcard matches more than one file");
        }
    } else {
        source = look_up(*source_path);
    }
    if (!source.host) return fails("source missing");
    if (!source.made && dosfs::entry_kind(*source.host) != dosfs::EntryKind::ordinary_file)
        return fails("source is no file");

    Found target = look_up(*target_path);
    if (failed(target.error)) return fails("target: " + message(target.error));
    // Into a folder the copy keeps the source's name.
    if (target.host && !target.made && dosfs::entry_kind(*target.host) == dosfs::EntryKind::directory) {
        // COPY ABCD0007.TGA FRAMES, with FRAMES a folder, is judged from here on as a copy to
        // FRAMES/ABCD0007.TGA.
        target = look_up(dosfs::join_path(*target.host, dosfs::split_last(*source.host).last));
        if (failed(target.error)) return fails("target: " + message(target.error));
    }
    if (!target.host) {
        // Recorded so that a later frame with the same target finds it taken, and one that uses it
        // as its source finds it there.
        make(target);
        return {};
    }
    if (!target.made) {
        const dosfs::EntryKind kind = dosfs::entry_kind(*target.host);
        if (kind == dosfs::EntryKind::directory || kind == dosfs::EntryKind::link_to_directory)
            return fails("target is a folder");
        // same_file needs two entries on disk. A target made by an earlier step may have none, so
        // in that case the keys are compared instead.
        if (!source.made && dosfs::same_file(*source.host, *target.host)) return fails("copied onto itself");
    } else if (source.key == target.key) {
        return fails("copied onto itself");
    }
    const bool read_only = !target.made && dosfs::is_read_only(*target.host);
    // Where no one can answer, ask comes to the same as keep. This is tested before the read-only
    // state, so such a target is noted as simply kept.
    if (leave == Leave::keep || (leave == Leave::ask && !on_terminal_))
        return going(Outcome::kept, "target exists: kept");
    if (leave == Leave::ask) {
        // A Yes still keeps a read-only target.
        if (read_only) return going(Outcome::kept_read_only, "target exists, read-only: asked, and kept");
        return going(Outcome::asked, "target exists: asked");
    }
    if (read_only) return going(Outcome::kept_read_only, "target read-only: kept");
    // A replaced target needs no record: its name was taken before the copy and stays taken.
    return {};
}

Forecast FrameForecast::foresee_ren(const std::vector<std::string>& words) {
    if (words.size() != 2) return fails("not one old and one new name");
    const auto old_path = dosfs::typed_host_path(words[0]);
    const auto new_path = dosfs::typed_host_path(words[1]);
    if (!old_path || !new_path) return fails("no such drive");
    if (has_wildcard(words[1])) return fails("name refused: a new name with a wildcard");
    const auto new_split = dosfs::split_last(*new_path);
    if (new_split.last.empty()) return fails("no new name");
    const auto old_split = dosfs::split_last(*old_path);
    // The new name stays in the old one's folder.
    if (!new_split.directory.empty()) {
        // REN A\X.TGA A\Y.TGA passes, because both folders resolve to the same one. The comparison
        // is made on the folders themselves, so two spellings of one folder are accepted.
        const auto a = dosfs::resolve(dosfs::directory_for_call(old_split.directory));
        const auto b = dosfs::resolve(dosfs::directory_for_call(new_split.directory));
        if (!a || !b || !dosfs::same_file(*a, *b)) return fails("new name in another folder");
    }
    const Found old_file = look_up(*old_path);
    if (failed(old_file.error)) return fails(message(old_file.error));
    if (!old_file.host) return fails("source missing");
    const Found new_file = look_up(dosfs::join_path(old_split.directory, new_split.last));
    if (failed(new_file.error)) return fails(message(new_file.error));
    // Taken under any case, unless only by the file itself (a change of case).
    if (new_file.host && new_file.key != old_file.key) return fails("target exists");
    // A plain name is given its upper-case form: onto the name the file
    // already has, REN refuses it as a duplicate.
    if (new_file.host && !old_file.made &&
        dosfs::split_last(*old_file.host).last == dosfs::new_name_form(new_split.last))
        return fails("target exists");
    // The order matters for a change of case, where both names have one key. Taking away first and
    // making second leaves the key in made_; the other way round the file would count as gone for
    // later frames.
    take_away(old_file);
    make(new_file);
    return {};
}

Forecast FrameForecast::foresee_viewer(const std::vector<std::string>& words) {
    if (words.empty()) return {};
    // The viewer adds ".tga" to a name without a dot and opens the name as
    // it stands, or else the file it names ignoring case; only an ordinary
    // file is a picture.
    std::string name = words.front();
    // ABCD0007 becomes ABCD0007.tga. Just the last part is searched, so a dot in a folder name, as
    // in ../ABCD0007, does not hold the extension back.
    if (dosfs::split_last(name).last.find('.') == std::string_view::npos) name += ".tga";
    const Found frame = look_up(name);
    if (!frame.host) return fails("frame missing");
    if (!frame.made && dosfs::entry_kind(*frame.host) != dosfs::EntryKind::ordinary_file)
        return fails("frame is no file");
    return {};
}

// ---------------------------------------------------------------------------
// The tools' own file work: a failure is the error stop.

Forecast FrameForecast::foresee_rename(const FramePlan& plan) {
    // Both names go into the subject, so the error stop shows the whole rename whichever name
    // caused it.
    const std::string subject = plan.name + " -> " + plan.new_name;
    const auto old_checked = check_file_name(plan.name, NameUse::rename);
    if (!old_checked) return stops(old_checked.error(), subject, "name refused");
    const auto new_checked = check_file_name(plan.new_name, NameUse::rename);
    if (!new_checked) return stops(new_checked.error(), subject, "name refused");

    const Found old_file = look_up(old_checked->path);
    if (failed(old_file.error)) return stops(old_file.error, subject, "no such folder");
    if (!old_file.host) return stops(DosError::file_not_found, subject, "missing");
    const Found new_file = look_up(new_checked->path);
    if (failed(new_file.error)) return stops(new_file.error, subject, "no such folder");
    // An equal key means that the new name is the file's own in another case, which is let
    // through.
    if (new_file.host && new_file.key != old_file.key)
        return stops(DosError::file_already_exists, subject, "new name taken");
    // Take away before make, as in foresee_ren, or a change of case would lose the file.
    take_away(old_file);
    make(new_file);
    return {};
}

Forecast FrameForecast::foresee_erase(const FramePlan& plan) {
    const auto checked = check_file_name(plan.name, NameUse::erase);
    if (!checked) return stops(checked.error(), plan.name, "name refused");
    const CheckedName& name = *checked;

    // The files the search finds, in its order, less those an earlier step
    // took away; a plain name finds the one file that lookup gives.
    std::vector<Found> matches;
    if (name.wildcard) {
        dosfs::FileSearch search;
        for (DosError error = search.first(name.path); !failed(error); error = search.next()) {
            Found match;
            match.key = key_of(search.host_path());
            match.host = search.host_path();
            // The search reads the real folder, where files erased or renamed by earlier steps are
            // still present, so those are left out here.
            if (!gone_.contains(match.key)) matches.push_back(std::move(match));
        }
    } else {
        Found match = look_up(name.path);
        // A made file counts as ordinary without a look at the disk. One on disk must be an
        // ordinary file whose name does not open with a dot; otherwise the erase is forecast as
        // missing.
        const bool ordinary = match.made || (match.host && !dosfs::split_last(*match.host).last.starts_with('.') &&
                                             dosfs::entry_kind(*match.host) == dosfs::EntryKind::ordinary_file);
        if (ordinary) matches.push_back(std::move(match));
    }
    if (matches.empty()) return stops(DosError::file_not_found, plan.name, "missing");
    for (const Found& match : matches) {
        // Matches are handled one at a time: with three matches and the second read-only, the
        // first is already recorded as gone when the stop is returned.
        if (!match.made && dosfs::is_read_only(*match.host))
            return stops(DosError::path_file_access_error, plan.name, "read-only");
        take_away(match);
    }
    return {};
}

Forecast FrameForecast::foresee_create(const FramePlan& plan) {
    const auto checked = check_file_name(plan.name, NameUse::create);
    if (!checked) return stops(checked.error(), plan.name, "name refused");
    const Found file = look_up(checked->path);
    if (failed(file.error)) return stops(file.error, plan.name, "no such folder");
    // An existing file is no obstacle by itself, since creating a list may cut it to length 0; the
    // stop comes when the file services would refuse to write it. A file made earlier in the run
    // skips this test.
    if (file.host && !file.made && failed(dosfs::output_file_refusal(*file.host)))
        return stops(DosError::path_file_access_error, plan.name, "read-only, a link or no file of its own");
    make(file);
    return {};
}

}  // namespace seq
