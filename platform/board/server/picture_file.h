// The file a picture is written to, replaced whole each time.
//
// A reader of the file sees the older picture or the newer one, never half
// of one, and nothing half-written ever gets a name. Replacing is split in
// two, so that whoever waits for a picture waits only for the first part:
//
//   replace       the bytes go into a file that has no name yet, which then
//                 takes the picture's name in one step;
//   prepare_next  what is left when no one waits: the older picture's file
//                 is removed, and the next picture's file is made ready, an
//                 unnamed file already the size of a picture, so that the
//                 next replace only copies bytes into pages it already has.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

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
    // (the file at the path is then as it was).
    std::optional<std::string> replace(std::span<const std::uint8_t> bytes);
    // Removes the older picture's file and makes the next one ready, filled
    // with `like` (a picture of the size expected). Without unnamed files
    // in that folder, the next replace makes a named file as it goes.
    void prepare_next(std::span<const std::uint8_t> like);

private:
    std::optional<std::string> replace_by_named_file(std::span<const std::uint8_t> bytes);
    std::optional<std::string> name_and_put_in_place(sys::Fd file);
    std::optional<std::string> close_and_put_in_place(sys::Fd file, const std::string& made);
    sys::Result<void> put_in_place(const std::string& made);

    std::string path_;
    std::string folder_;
    sys::Fd next_;              // unnamed, the size of the last picture; or closed
    std::string displaced_;    // the older picture under a temporary name, or empty
};

}  // namespace seq
