// What one step of a tool would do, told without doing it: the line a dry
// run shows for it, in the tool's own terms, and what the forecast needs
// to say how it would go.
#pragma once

#include <string>
#include <string_view>

namespace seq {

struct FramePlan {
    enum class Work {
        command,    // a line for the interpreter: COPY, REN, PICLOAD
        rename,     // the tool's own rename, never replacing
        erase,      // the tool's own erase of every file the name matches
        create,     // the tool's own list file, created or cut to 0 bytes
        list_line,  // a line written into that list
        nothing,    // a pass with nothing to do; `name` says why, if anything
    };
    Work work = Work::command;
    std::string name;      // the command line, the (old) file name, or the line
    std::string new_name;  // a rename's new name

    static FramePlan command(std::string line) { return {Work::command, std::move(line), {}}; }
    static FramePlan rename(std::string old_name, std::string new_name) {
        return {Work::rename, std::move(old_name), std::move(new_name)};
    }
    static FramePlan erase(std::string name) { return {Work::erase, std::move(name), {}}; }
    static FramePlan create(std::string name) { return {Work::create, std::move(name), {}}; }
    static FramePlan list_line(std::string line) { return {Work::list_line, std::move(line), {}}; }
    static FramePlan nothing(std::string why = {}) { return {Work::nothing, std::move(why), {}}; }

    // "COPY ABCD0007.TGA WXYZ0007.TGA", "rename ABCD0012.TGA ABCD12.TGA",
    // "erase ABCD0007.TGA", "create ANIM.IFL", the list's line itself, or
    // why nothing would be done.
    std::string shown() const {
        switch (work) {
        case Work::command:
        case Work::list_line:
        case Work::nothing: return name;
        case Work::rename: return "rename " + name + " " + new_name;
        case Work::erase: return "erase " + name;
        case Work::create: return "create " + name;
        }
        return name;
    }
};

}  // namespace seq
