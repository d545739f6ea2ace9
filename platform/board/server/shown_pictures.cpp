/*
 * Keeps a bounded queue of recent screens behind one mutex. take copies the screen outside the
 * lock and publishes it under the lock; latest and find hand out shared pictures without copying
 * their pixels.
 */
#include "platform/board/server/shown_pictures.h"

#include <algorithm>
#include <utility>

namespace seq {

namespace {

std::size_t picture_bytes(const BoardMode& mode) {
    return static_cast<std::size_t>(mode.width) * static_cast<std::size_t>(mode.height) *
               static_cast<std::size_t>(mode.write_pixel_bytes()) +
           colour_table_bytes;
}

}  // namespace

std::size_t ShownPictures::capacity_for(std::size_t bytes) {
    // Pictures of 4 MiB give 64; 100000 bytes would give 2684, held to 250; 300 MiB gives 0,
    // raised to 1.
    return std::clamp<std::size_t>(max_bytes / std::max<std::size_t>(bytes, 1), 1, max_pictures);
}

ShownPictures::ShownPictures(const BoardScreen& screen)
    : capacity_(capacity_for(picture_bytes(screen.mode()))), latest_(std::make_shared<ShownPicture>()) {
    screen.copy_to(latest_->picture);
}

void ShownPictures::take(const BoardScreen& screen, std::string name, std::uint64_t frames) {
    std::shared_ptr<ShownPicture> fresh;
    {
        std::lock_guard lock(mutex_);
        // The oldest picture's memory, when it goes and nobody holds it:
        // a full book then costs no allocation per picture.
        if (book_.size() >= capacity_) {
            // A count of 1 means only the book holds it, and the book is copied from only under
            // this lock. With a capacity of 1 the front is also latest_, so it is not reused.
            if (book_.front().use_count() == 1) fresh = std::move(book_.front());
            book_.pop_front();
        }
    }
    if (!fresh) fresh = std::make_shared<ShownPicture>();
    screen.copy_to(fresh->picture);
    fresh->name = std::move(name);
    fresh->frames = frames;
    std::lock_guard lock(mutex_);
    fresh->serial = next_serial_++;
    book_.push_back(fresh);
    latest_ = std::move(fresh);
}

std::shared_ptr<const ShownPicture> ShownPictures::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

std::shared_ptr<const ShownPicture> ShownPictures::find(std::uint64_t serial) const {
    std::lock_guard lock(mutex_);
    if (book_.empty() || serial < book_.front()->serial || serial > book_.back()->serial) return nullptr;
    // Serials in the book are consecutive, so the distance from the front is the index: with 5 in
    // front, serial 8 is at 3.
    return book_[static_cast<std::size_t>(serial - book_.front()->serial)];
}

std::vector<ShownPictures::Entry> ShownPictures::entries() const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> list;
    list.reserve(book_.size());
    for (const auto& p : book_) list.push_back({p->serial, p->frames, p->name});
    return list;
}

}  // namespace seq
