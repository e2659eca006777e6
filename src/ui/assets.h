#pragma once

#include "ui/canvas.h"

#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace twk::ui {

inline constexpr size_t IMG_CACHE_MAX = 96;

// Where the program's artwork may live, most specific first: inside a packaged bundle, beside
// the executable, in the source tree, then in every folder above the interface code.
std::vector<std::filesystem::path> asset_dir_candidates(bool packaged,
                                                        const std::filesystem::path& executable_dir,
                                                        const std::filesystem::path& source_root,
                                                        const std::filesystem::path& interface_dir);
// The first candidate that exists, else the source tree's assets folder.
std::filesystem::path asset_dir();
std::filesystem::path asset_path(const std::string& name);

// Drawable images by key, at most IMG_CACHE_MAX of them; the least recently used goes first.
class ImageCache {
public:
    const Image* find(const std::string& key);
    void insert(const std::string& key, Image image);
    size_t size() const { return entries_.size(); }
    bool contains(const std::string& key) const { return index_.count(key) != 0; }

private:
    using Entry = std::pair<std::string, Image>;
    std::list<Entry> entries_; // most recent at the back
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

// The part of the brand lockup lettered in gold: warm pixels right of the first 12 % of the
// width, grouped, without the narrow tall marks that trail the lettering. Nothing when the
// lockup holds no such lettering.
std::optional<Bitmap> cut_wordmark(const Bitmap& lockup);

// The artwork the shell and the pages draw, loaded from one folder and kept in caches: a
// missing or unreadable file never stops drawing, it just yields no image.
class ImageAssets {
public:
    explicit ImageAssets(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path path_of(const std::string& name) const { return folder_ / name; }

    // The picture scaled to target_h high (aspect kept), mirrored left to right when asked and,
    // with pad_square, centred on a transparent square of side max(width, target_h) + 40.
    // A missing file gives nothing silently; a broken one says so on the console.
    std::optional<Bitmap> load_image_asset(const std::filesystem::path& path, int target_h = 210,
                                           bool mirror = false, bool pad_square = true);
    Image get_scaled_club_asset(const std::filesystem::path& path, int target_h = 210, bool mirror = false,
                                bool pad_square = true);
    // The overhead club artwork at target_h, turned by the face angle (clockwise for a
    // right-handed golfer, whose picture is the mirrored artwork).
    Image get_rotated_overhead_asset(int target_h, double face_angle, bool mirror = false);

    // Brand artwork for the header: the shield at a height, and the gold wordmark cut from the
    // lockup, 31 pixels high. Each is worked out once, failures included.
    Image shield(int height);
    Image wordmark();

    ImageCache& cache() { return cache_; }

private:
    std::filesystem::path folder_;
    ImageCache cache_;
    std::map<int, Image> shields_;
    std::optional<Image> wordmark_;
};

} // namespace twk::ui
