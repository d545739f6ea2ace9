// The file a picture is written to, replaced whole each time.
//
// A reader of the file sees the older picture or the newer one, never half
// of one, and nothing half-written ever gets a name. Replacing is split, so
// that whoever waits for a picture waits only for the first part:
//
//   replace     the bytes go into a file that has no name yet, which then
//               takes the picture's name in one step;
//   afterwards  what no one waits for, which another thread may do: the
//               older picture's file, left under a temporary name
//               (take_displaced), is removed, and the next picture's file
//               is made ready (make_ready, use_ready), an unnamed file
//               already the size of a picture, so that the next replace
//               only copies bytes into pages it already has. Filling a
//               new file costs several times as much as writing over one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/sys/fd.h"
#include "platform/sys/result.h"

namespace seq {

class PictureFile {
public:
    explicit PictureFile(std::string path);
    ~PictureFile();  // the older picture's file, if still there, goes
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    const std::string& path() const { return path_; }

    // Puts `bytes` in place of the file; the error text when that fails
    // (the file at the path is then as it was). Into the ready file when
    // there is one, else into a named file made as it goes.
    std::optional<std::string> replace(std::span<const std::uint8_t> bytes);
    // The older picture's file under its temporary name, for whoever
    // removes it; "" when there is none. (Not taken, it goes at the next
    // replace or with this object.)
    std::string take_displaced() { return std::exchange(displaced_, {}); }
    // The next picture goes into `file`, an unnamed file of `size` bytes
    // made by make_ready.
    void use_ready(sys::Fd file, std::size_t size);
    bool has_ready() const { return static_cast<bool>(next_); }
    // Writes `bytes` into the ready file at `offset`, ahead of the picture;
    // false when that fails, and the ready file is given up then.
    bool write_ahead(std::size_t offset, std::span<const std::uint8_t> bytes);
    // Puts the ready file in place as the picture, its `size` bytes all
    // written ahead; the error text when that fails, as replace.
    std::optional<std::string> put_ready_in_place(std::size_t size);

    // An unnamed file in `folder` of `size` bytes, written (their pages are
    // in memory then, which is the point: its bytes are not looked at); a
    // closed one when the folder has no unnamed files or the writing fails.
    static sys::Fd make_ready(const std::string& folder, std::size_t size);
    const std::string& folder() const { return folder_; }

private:
    std::optional<std::string> replace_by_named_file(std::span<const std::uint8_t> bytes);
    std::optional<std::string> name_and_put_in_place(sys::Fd file);
    std::optional<std::string> close_and_put_in_place(sys::Fd file, const std::string& made);
    sys::Result<void> put_in_place(const std::string& made);

    std::string path_;
    std::string folder_;
    sys::Fd next_;              // unnamed, ready for the next picture; or closed
    std::size_t next_size_ = 0;  // its size
    std::string displaced_;    // the older picture under a temporary name, or empty
};

}  // namespace seq
